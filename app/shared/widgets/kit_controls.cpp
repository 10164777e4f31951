/*
 * Draws and builds the small shared controls of the interface. Vector icons are painted on a
 * 24-unit grid into pixmaps scaled to the requested size and pixel ratio, and the primary button,
 * error box and back arrow reuse them. The progress ring runs a looping angle animation only while
 * shown; the primary button hosts one as a child and centres it with its busy label. fadeIn pairs
 * a custom graphics effect with property animations and removes the effect when they end. The
 * other helpers build labels, scroll columns, page backgrounds, timed notices and a wheel filter
 * from the theme's looks.
 */
#include "shared/widgets/kit_controls.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "core/theme/palette.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/painter_paths.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta::kit {

namespace {

// Icons are drawn on a 24 x 24 grid.
void drawIcon(QPainter& p, Icon icon, const QColor& color) {
    // Outline icons use this 2-unit round-capped pen; filled icons switch to no pen and a solid
    // brush in their own case.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Email: {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2.5, 2.5);
        p.drawPath(polylinePath({{4, 7.5}, {12, 13}, {20, 7.5}}));
        break;
    }
    case Icon::Shield:
    case Icon::ShieldCheck: {
        QPainterPath shield = polylinePath({{12, 2.5}, {20, 5.5}, {20, 11}});
        shield.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
        shield.cubicTo(7.5, 19.8, 4, 16, 4, 11);
        shield.lineTo(4, 5.5);
        shield.closeSubpath();
        // Only the plain shield gets a translucent fill; the checked one stays an outline.
        if (icon == Icon::Shield) {
            QColor fill = color;
            fill.setAlphaF(0.18);
            p.setBrush(fill);
        }
        p.drawPath(shield);
        // The tick sits half a unit higher on the filled shield.
        const double lift = icon == Icon::ShieldCheck ? 0.0 : 0.5;
        p.drawPath(polylinePath({{8.5, 12 - lift}, {11, 14.5 - lift}, {15.5, 9.5 - lift}}));
        break;
    }
    case Icon::Error: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.2), 1.3, 1.3);
        break;
    }
    case Icon::Group: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        QPainterPath body;
        body.moveTo(2.5, 19);
        body.cubicTo(2.5, 14.5, 5.5, 13, 9, 13);
        body.cubicTo(12.5, 13, 15.5, 14.5, 15.5, 19);
        body.closeSubpath();
        p.drawPath(body);
        QColor faded = color;
        // The second figure takes 70% of the colour's own alpha, so it reads as standing behind
        // the first.
        faded.setAlphaF(color.alphaF() * 0.7);
        p.setBrush(faded);
        p.drawEllipse(QPointF(16.5, 8.5), 3, 3);
        QPainterPath body2;
        body2.moveTo(16.8, 19);
        body2.cubicTo(16.8, 16.5, 16.2, 14.8, 15, 13.8);
        body2.cubicTo(19, 13.2, 21.5, 15, 21.5, 19);
        body2.closeSubpath();
        p.drawPath(body2);
        break;
    }
    case Icon::Bolt: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(polygonPath({{13.5, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 10}, {13, 10}}));
        break;
    }
    case Icon::PaperPlane: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(polygonPath({{2.5, 11}, {21.5, 3}, {17, 20.5}, {11.5, 15.5}, {17.5, 7.5}, {9.5, 14}}));
        p.drawPath(polygonPath({{9.8, 15}, {11.2, 16.3}, {9.8, 20.5}}));
        break;
    }
    case Icon::Play: {
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(polygonPath({{10, 8.8}, {15.5, 12}, {10, 15.2}}));
        break;
    }
    case Icon::Back: {
        // One path holds the shaft and the two strokes of the head.
        QPainterPath arrow = polylinePath({{19, 12}, {5, 12}});
        addPolyline(arrow, {{11, 6}, {5, 12}, {11, 18}});
        p.drawPath(arrow);
        break;
    }
    }
}

ThemeData& theme() {
    // Copied from the dark theme once, on first use; the controls here read this copy.
    static ThemeData data = AppTheme::darkTheme();
    return data;
}

}  // namespace

QString htmlColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio) {
    // A ratio of zero or less falls back to 1.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The pixmap holds size x dpr device pixels, and the scale maps the 24-unit grid onto size
    // logical pixels: size 20 at ratio 2 gives a 40 x 40 pixmap and a scale of 20/24.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    drawIcon(painter, icon, color);
    return pixmap;
}

// ---- ProgressRing --------------------------------------------------------------------------

ProgressRing::ProgressRing(int diameter, QColor color, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(std::move(color)) {
    // Clicks go through to whatever lies beneath, such as the busy button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter_, diameter_);
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setDuration(900);
    // A loop count of -1 spins until stopped; each 360-degree turn takes 900 ms.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ProgressRing::sizeHint() const {
    return {diameter_, diameter_};
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Under reduced motion the animation never starts, and paintEvent draws the ring at angle 0.
    if (!Motion::reduced()) {
        spin_.start();
    }
}

void ProgressRing::hideEvent(QHideEvent* event) {
    // Stopping when hidden keeps a ring on an unseen page from repainting.
    spin_.stop();
    QWidget::hideEvent(event);
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a ninth of the diameter but never under 2: diameter 18 gives 2, and 36 gives
    // 4. The box is inset by half the stroke so it fits.
    const qreal stroke = std::max<qreal>(2.0, diameter_ / 9.0);
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = color_;
    track.setAlphaF(0.25);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(box);
    p.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = spin_.state() == QAbstractAnimation::Running ? spin_.currentValue().toReal() : 0.0;
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. At angle 0
    // the arc starts at the top and the negative span draws three quarters clockwise; a growing
    // angle turns the start clockwise.
    p.drawArc(box, static_cast<int>((90 - angle) * 16), -270 * 16);
}

// ---- PrimaryButton -------------------------------------------------------------------------

PrimaryButton::PrimaryButton(QWidget* parent)
    : QPushButton(parent), ring_(new ProgressRing(18, Qt::white, this)) {
    // Only setBusy shows the ring.
    ring_->hide();
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void PrimaryButton::setLabel(const QString& label) {
    label_ = label;
    setText(label);
    setAccessibleName(label);
    update();
}

void PrimaryButton::setIcon(Icon icon) {
    hasIcon_ = true;
    icon_ = icon;
    update();
}

void PrimaryButton::setBusy(bool busy, const QString& busyLabel) {
    busy_ = busy;
    busyLabel_ = busyLabel;
    // Disabled, the button ignores clicks while busy; placeRing runs again because the busy
    // label's width moves the ring.
    setEnabled(!busy);
    ring_->setVisible(busy);
    placeRing();
    update();
}

QSize PrimaryButton::sizeHint() const {
    return {200, 52};
}

QSize PrimaryButton::minimumSizeHint() const {
    return {120, 52};
}

void PrimaryButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeRing();
}

void PrimaryButton::placeRing() {
    const QFontMetrics metrics(theme().filledButton.text.font());
    // Measured in the font paintEvent draws with. The ring, a 10-pixel gap and the label are
    // centred as one block: a 200-wide button, an 18-pixel ring and a label 72 wide give a total
    // of 100, so the ring sits at x 50.
    const int textWidth = busyLabel_.isEmpty() ? 0 : metrics.horizontalAdvance(busyLabel_) + 10;
    const int total = ring_->width() + textWidth;
    ring_->move((width() - total) / 2, (height() - ring_->height()) / 2);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    const ThemeData& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = t.colors.primary;
    if (!isEnabled()) {
        // A busy button stays more opaque than an idle disabled one, so it reads as working rather
        // than off.
        fill.setAlphaF(busy_ ? 0.6 : 0.35);
    } else if (isDown()) {
        fill = fill.darker(115);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), t.filledButton.radius, t.filledButton.radius);
    // A focused, enabled button gets a 1.5-pixel border inset by 1, so the edge does not cut it.
    if (hasFocus() && isEnabled()) {
        p.setPen(QPen(AppTheme::darkTheme().signIn.checkboxBorder, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), t.filledButton.radius, t.filledButton.radius);
    }

    QFont font = t.filledButton.text.font();
    p.setFont(font);
    QColor textColor = Qt::white;
    // Busy text stays fully white; only an idle disabled label fades.
    if (!isEnabled() && !busy_) {
        textColor.setAlphaF(0.7);
    }
    p.setPen(textColor);
    if (busy_) {
        if (!busyLabel_.isEmpty()) {
            const QRect textRect(ring_->geometry().right() + 10, 0, width(), height());
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, busyLabel_);
        }
        // While busy, the idle icon and label are not drawn.
        return;
    }
    const QFontMetrics metrics(font);
    const int iconSize = 20;
    const int gap = hasIcon_ ? 10 : 0;
    const int textWidth = metrics.horizontalAdvance(label_);
    const int total = (hasIcon_ ? iconSize : 0) + gap + textWidth;
    // Icon, gap and label are centred together: width 200, a 20-pixel icon, a gap of 10 and a
    // label 80 wide give a total of 110, x 45, and the label starting at 75.
    int x = (width() - total) / 2;
    if (hasIcon_) {
        // Painted in the text colour, so the icon fades with the label when disabled.
        p.drawPixmap(x, (height() - iconSize) / 2, iconPixmap(icon_, iconSize, textColor, devicePixelRatioF()));
        x += iconSize + gap;
    }
    p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- ErrorBox ------------------------------------------------------------------------------

ErrorBox::ErrorBox(QWidget* parent) : QFrame(parent), text_(new QLabel(this)) {
    const ThemeData& t = theme();
    QColor tint = t.colors.error;
    tint.setAlphaF(0.12);
    QColor border = t.colors.error;
    border.setAlphaF(0.45);
    // The fill is the error colour at 12% and the border at 45%, with radius 12.
    styleOutlinedFrame(this, QStringLiteral("authErrorBox"), tint, border, 12);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(iconPixmap(Icon::Error, 20, t.colors.error, devicePixelRatioF()));
    icon->setFixedSize(20, 20);
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // Aligned to the top so the icon stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    // Plain text, so a message with angle brackets shows as written and not as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("background: transparent; border: none; color: %1; font-size: 14px;")
                             .arg(cssColor(AppTheme::darkTheme().signIn.errorText)));
    layout->addWidget(text_, 1);
}

void ErrorBox::setText(const QString& text) {
    text_->setText(text);
}

QString ErrorBox::text() const {
    return text_->text();
}

// ---- CheckBox, ClickableLabel, BackButton --------------------------------------------------

CheckBox::CheckBox(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
    setFocusPolicy(Qt::StrongFocus);
}

void CheckBox::paintEvent(QPaintEvent*) {
    const ThemeData& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Two pixels of margin leave a 20 x 20 box in the fixed 24 x 24 widget; the tick's points are
    // fractions of that box.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawRoundedRect(box, 5, 5);
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        // Unticked, the border turns to the primary colour while focused; one more pixel of inset
        // keeps the 2-pixel pen inside.
        p.setPen(QPen(hasFocus() ? t.colors.primary : t.secondaryText, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
}

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Emits only for a left-button release inside the label, so pressing and dragging off cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

BackButton::BackButton(QWidget* parent) : QToolButton(parent) {
    // Drawn at a fixed pixel ratio of 2, so the arrow stays sharp on high-density screens.
    setIcon(QIcon(iconPixmap(Icon::Back, 24, Qt::white, 2.0)));
    setIconSize(QSize(24, 24));
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    // in_window_overlay::visibleBackButton finds buttons by this mark, and
    // KeyboardNavigation::escape clicks them on Escape.
    in_window_overlay::markBackButton(this);
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 22px; }"
                                 " QToolButton:hover { background-color: %1; }")
                      .arg(palette::css(palette::hoverTint)));
}

QWidget* loadingPane(QWidget* parent, int diameter, const QColor& color) {
    auto* pane = new QWidget(parent);
    auto* column = new QVBoxLayout(pane);
    // Equal stretches above and below centre the ring vertically, and AlignHCenter centres it
    // across.
    column->addStretch(1);
    column->addWidget(new ProgressRing(diameter, color, pane), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return pane;
}

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent, TextGround ground) {
    auto* label = new QLabel(text, parent);
    // Plain text, so the given text is never read as markup.
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, style, ground);
    return label;
}

void styleAccentButton(QPushButton* button, bool filled, bool greyWhenDisabled) {
    setLook(button, filled ? Look::AccentFilled
                           : (greyWhenDisabled ? Look::AccentOutlinedGreyDisabled : Look::AccentOutlined));
}

QPushButton* makeTextButton(const QString& label, QWidget* parent) {
    auto* button = lookButton(label, Look::TextAction, parent);
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* addCentredScrollColumn(QBoxLayout* outer, int maxWidth) {
    auto* scroll = new QScrollArea();
    // Resizable, so the holder follows the viewport's width; with the horizontal bar off, wrapped
    // labels get that width and their full height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLook(scroll, Look::TransparentScrollArea);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    setLook(holder, Look::Transparent);
    scroll->setWidget(holder);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(holder);
    column->setMaximumWidth(maxWidth);
    centre->addStretch();
    // The column's stretch of 100 against the spacers' 0 gives it the width up to maxWidth, and
    // the two spacers share the rest, centring it; AlignTop keeps a short column at the top.
    centre->addWidget(column, 100, Qt::AlignTop);
    centre->addStretch();
    // The scroll area takes all spare height in outer; the caller gives the column its layout.
    outer->addWidget(scroll, 1);
    return column;
}

void setPageBackground(QWidget* page, const QColor& color) {
    // Without auto-fill, the palette's Window colour is not painted and the parent shows through.
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    pagePalette.setColor(QPalette::Window, color);
    page->setPalette(pagePalette);
}

QLabel* showNotice(QWidget* host, const QString& text, int durationMs) {
    QWidget* window = host ? host->window() : nullptr;
    // A null host, or one without a window, shows nothing and answers nullptr.
    if (!window) {
        return nullptr;
    }
    // A child of the window, so it floats over whatever page is showing.
    auto* notice = new QLabel(window);
    notice->setObjectName(QStringLiteral("authNotice"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setText(text);
    // Styled by type, not by name: a feature that renames its notice keeps the look.
    setLook(notice, Look::NoticeToast);
    // Above the tab bar or a composer when the page has one, never on them.
    notice_placement::placeNotice(notice);
    notice->show();
    notice->raise();
    // The notice deletes itself after durationMs; the timer is tied to the notice and does nothing
    // if the notice goes first.
    QTimer::singleShot(durationMs, notice, &QObject::deleteLater);
    return notice;
}

// ---- FadeSlideEffect -----------------------------------------------------------------------

FadeSlideEffect::FadeSlideEffect(QObject* parent) : QGraphicsEffect(parent) {}

void FadeSlideEffect::setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
}

void FadeSlideEffect::setOffset(qreal offset) {
    offset_ = offset;
    // The bounding rectangle is refreshed because the painted area moves with the offset.
    updateBoundingRect();
    update();
}

void FadeSlideEffect::draw(QPainter* painter) {
    // At zero opacity nothing is drawn, not even the source.
    if (opacity_ <= 0.0) {
        return;
    }
    QPoint origin;
    // Taken in device coordinates, so the world transform is reset and the offset is converted
    // from logical to device pixels: an offset of 10 at ratio 2 shifts 20 pixels down.
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity_);
    painter->drawPixmap(origin + QPoint(0, qRound(offset_ * pixmap.devicePixelRatio())), pixmap);
    painter->restore();
}

void fadeIn(QWidget* widget, int durationMs, int delayMs, double slideFraction) {
    if (!widget || Motion::reduced()) {
        return;
    }
    auto* effect = new FadeSlideEffect(widget);
    effect->setOpacity(0.0);
    // The slide starts slideFraction of the preferred height below rest, with a height of at least
    // 1: 0.1 of a 200-pixel hint is 20. A fraction of 0 gives no offset and no slide animation.
    const qreal startOffset = slideFraction * std::max(widget->sizeHint().height(), 1);
    effect->setOffset(startOffset);
    widget->setGraphicsEffect(effect);

    // Parented to the widget, so the animations go with it; DeleteWhenStopped removes the group
    // once it ends.
    auto* sequence = new QSequentialAnimationGroup(widget);
    if (delayMs > 0) {
        sequence->addPause(delayMs);
    }
    auto* together = new QParallelAnimationGroup(sequence);
    auto* fade = new QPropertyAnimation(effect, "opacity", together);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    together->addAnimation(fade);
    if (slideFraction > 0.0) {
        auto* slide = new QPropertyAnimation(effect, "offset", together);
        slide->setStartValue(startOffset);
        slide->setEndValue(0.0);
        slide->setDuration(durationMs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        together->addAnimation(slide);
    }
    sequence->addAnimation(together);
    // At rest the widget paints directly again (no effect pass per frame).
    QObject::connect(sequence, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    QObject::connect(Motion::instance(), &Motion::reducedChanged, sequence, [sequence](bool reduced) {
        if (reduced) {
            // Turning reduced motion on midway jumps the group to its end, so finished fires and
            // the widget shows still.
            sequence->setCurrentTime(sequence->totalDuration());
        }
    });
    sequence->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- guardWheel ----------------------------------------------------------------------------

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // A wheel over an unfocused widget is withheld from it and marked ignored, so it can
            // go on to the widgets around it, such as a scroll area.
            if (widget && !widget->hasFocus()) {
                event->ignore();
                return true;
            }
        }
        // All other events pass through untouched.
        return false;
    }
};

}  // namespace

void guardWheel(QWidget* widget) {
    if (widget) {
        // Taken by a click or the tab key, never by the wheel itself.
        widget->setFocusPolicy(Qt::StrongFocus);
        // The filter is a child of the widget, so it is deleted with it.
        widget->installEventFilter(new WheelGuard(widget));
    }
}

}  // namespace korvanta::kit

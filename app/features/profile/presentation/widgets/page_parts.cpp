/*
 * Builds the shared parts of the profile pages. These are styled plain-text labels, icon buttons,
 * an app bar whose back button pops or falls back to a location, and a scroll column. It also
 * provides painted rounded cards and pills, tappable menu rows, pull-to-refresh on a scroll area,
 * and overlays laid over the whole window. The custom widgets paint their own backgrounds in
 * paintEvent, and labels are given a transparent background so that painting shows through. An
 * Overlay is a child of the window: it re-places its panel on window resizes and content layout
 * requests, and deletes itself after finish().
 */
#include "features/profile/presentation/widgets/page_parts.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/elided_lines.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"

#include <QApplication>

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace korvanta::page_parts {

QString textCss(int size, int weight, const QColor& color) {
    // For example, textCss(15, 500, white) gives "font-size: 15px; font-weight: 500; color: "
    // followed by cssColor's text for white.
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;").arg(size).arg(weight).arg(cssColor(color));
}

QLabel* plainText(const QString& text, const QString& css, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    // Plain text, so user names and bios containing markup appear literally instead of being
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    // The transparent background lets the parent's painted card or bar show behind the label.
    label->setStyleSheet(css + QStringLiteral(" background: transparent;"));
    return label;
}

QToolButton* iconButton(const QIcon& icon, int iconSize, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    // Auto-raise with the style sheet below leaves the button borderless, with a round tint only
    // on hover.
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; border-radius: 18px; }"
                                         "QToolButton:hover { background: #22FFFFFF; }"));
    // Keyboard focus wears the application's focus ring, not a look of its own.
    return button;
}

// ---- PageAppBar ------------------------------------------------------------------------------

PageAppBar::PageAppBar(const QString& title, QList<QWidget*> actions, QWidget* parent) : QWidget(parent), fullTitle_(title) {
    setObjectName(QStringLiteral("pageAppBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    back_ = iconButton(lineIcon(LineIcon::back, Qt::white), 24, QStringLiteral("pageBack"), this);
    row->addWidget(back_);
    row->addSpacing(12);  // the app bars' distance between the arrow and the title
    // The label is made empty and the text is set after the plain-text format, so the title is
    // never interpreted as rich text.
    title_ = new FittedTitleLabel(QString(), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    title_->setStyleSheet(textCss(19, 700, Qt::white) + QStringLiteral(" background: transparent;"));
    title_->setObjectName(QStringLiteral("pageTitle"));
    // The stretch factor 1 gives the title all the width between the back arrow and the actions.
    row->addWidget(title_, 1);
    for (QWidget* action : actions) {
        // The actions are reparented, so the bar owns them and deletes them with itself.
        action->setParent(this);
        row->addWidget(action);
    }
    // fallbackLocation is read when the arrow is clicked, so a value assigned after construction
    // still applies.
    connect(back_, &QToolButton::clicked, this, [this] { leavePage(this, fallbackLocation); });
}

void PageAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

void PageAppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A mostly opaque near-black fill painted over the whole bar.
    painter.fillRect(rect(), QColor(0x0D, 0x0D, 0x0D, 0xCC));
}

void leavePage(QWidget* widget, const QString& fallback) {
    // Without a widget or a router nothing happens.
    platform::router::Router* router = widget ? platform::router::Navigator::routerOf(widget) : nullptr;
    if (!router) {
        return;
    }
    // Pops when there is history; otherwise, for a page reached directly, goes to the fallback
    // location.
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(fallback);
    }
}

// The scroll area is returned and the inner column layout is written to *column, which must point
// to a valid pointer; callers add their widgets to that layout.
QScrollArea* scrollColumn(QVBoxLayout** column, int margin, int spacing, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal bar makes the content follow the viewport's width, so
    // long texts wrap instead of scrolling sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport does not fill its background, so the page behind it stays visible.
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setStyleSheet(QStringLiteral("QWidget#scrollContent { background: transparent; }"));
    // The column keeps its own height at the top; any room left goes below it, so wrapped
    // texts never get stretched apart.
    auto* holder = new QVBoxLayout(content);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    auto* inner = new QWidget(content);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    holder->addWidget(inner);
    // The stretch under the inner column takes the spare height.
    holder->addStretch(1);
    area->setWidget(content);
    *column = layout;
    return area;
}

// ---- Card ----------------------------------------------------------------------------------

Card::Card(QColor fill, QColor border, int radius, QWidget* parent)
    : QFrame(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {
    // The card paints its own rounded fill, so the widget's rectangular background must stay
    // transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    // Children go in column_, with 16 px on the sides and 14 px at top and bottom unless a caller
    // changes the margins.
    column_->setSpacing(8);
}

void Card::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A half-pixel inset puts the 1 px border on pixel centres, so its outer edge is not clipped
    // by the widget's rectangle.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(path, fill_);
    // A default-constructed, invalid border colour means the card has a fill only.
    if (border_.isValid()) {
        painter.setPen(QPen(border_, 1));
        painter.drawPath(path);
    }
}

QWidget* tagPill(const QString& label, const QColor& color, std::optional<LineIcon> icon, QWidget* parent) {
    QColor tint = color;
    // The fill is the colour at 16% opacity and the edge the same colour at 50%, so one colour
    // gives a matching pill.
    tint.setAlphaF(0.16);
    QColor edge = color;
    edge.setAlphaF(0.5);
    auto* pill = new Card(tint, edge, 12, parent);
    // Tighter margins than a card's default, for a single-line tag.
    pill->column()->setContentsMargins(10, 4, 10, 4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    if (icon) {
        auto* glyph = new QLabel(pill);
        // The pixmap is drawn at the device pixel ratio so the 14 px icon stays sharp on
        // high-density screens.
        glyph->setPixmap(lineIconPixmap(*icon, color, 14, pill->devicePixelRatioF()));
        glyph->setStyleSheet(QStringLiteral("background: transparent;"));
        row->addWidget(glyph);
    }
    QLabel* text = plainText(label, textCss(12, 600, color), pill, false);
    text->setObjectName(QStringLiteral("tagLabel"));
    row->addWidget(text);
    pill->column()->addLayout(row);
    // The Maximum horizontal policy keeps the pill at its content's width instead of stretching
    // across a row.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// ---- TapRow --------------------------------------------------------------------------------

TapRow::TapRow(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    // The theme is read once, so the subtitle and chevron colours are fixed when the row is built.
    const ThemeData theme = AppTheme::darkTheme();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    // The left margin leaves room for the leading icon, which paintEvent draws at x 16. With a 24
    // px icon the texts start at 16 + 24 + 16 = 56.
    row_->setContentsMargins(16 + iconSize_ + 16, 10, 12, 10);
    row_->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainText(title, textCss(15, 500, Qt::white), this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    // The labels ignore the mouse, so presses reach the button underneath and make it clickable
    // across its whole area.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_ = plainText(subtitle, textCss(12, 400, theme.secondaryText), this);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);
    chevron_ = new QLabel(this);
    chevron_->setPixmap(lineIconPixmap(LineIcon::chevronRight, theme.secondaryText, 18, devicePixelRatioF()));
    chevron_->setStyleSheet(QStringLiteral("background: transparent;"));
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(chevron_);
    trailing_ = chevron_;
}

void TapRow::setTitleColor(const QColor& color) {
    title_->setStyleSheet(textCss(15, 500, color) + QStringLiteral(" background: transparent;"));
}

void TapRow::setSubtitle(const QString& subtitle) {
    // subtitleFull_ keeps the whole text while the label may show a shortened one.
    subtitleFull_ = subtitle;
    subtitle_->setText(subtitle);
    if (subtitleMaxLines_ > 0) {
        // With a line limit, the tooltip gives the full text behind the ellipsis.
        subtitle_->setToolTip(subtitle);
        // Before the first layout the label's width can be 0; elideSubtitle then does nothing and
        // resizeEvent elides later.
        elideSubtitle(subtitle_->width());
    }
    subtitle_->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

void TapRow::setSubtitleMaxLines(int lines) {
    // The full text is read before the limit changes, because subtitleText returns subtitleFull_
    // or the label's text depending on subtitleMaxLines_.
    const QString full = subtitleText();
    subtitleMaxLines_ = lines;
    subtitleFull_ = full;
    // A limit of 0 means free word wrap. With a limit, the Ignored policy stops the label's long
    // text from dictating the row's width.
    subtitle_->setWordWrap(lines == 0);
    subtitle_->setSizePolicy(lines == 0 ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSubtitle(subtitleFull_);
}

QString TapRow::elidedSubtitle(int textWidth) const {
    // Polishing first applies the style sheet's font size, so measuring uses the font actually
    // shown.
    subtitle_->ensurePolished();
    return elideToLines(subtitleFull_, subtitle_->font(), textWidth, subtitleMaxLines_);
}

void TapRow::elideSubtitle(int textWidth) {
    if (subtitleMaxLines_ > 0 && textWidth > 0) {
        subtitle_->setText(elidedSubtitle(textWidth));
        updateGeometry();
    }
}

QString TapRow::titleText() const { return title_->text(); }
QString TapRow::subtitleText() const {
    // A hidden subtitle counts as no subtitle.
    if (subtitle_->isHidden()) return QString();
    return subtitleMaxLines_ > 0 ? subtitleFull_ : subtitle_->text();
}

void TapRow::setTrailing(QWidget* trailing) {
    // The previous trailing widget leaves the layout. The built-in chevron is only hidden so it
    // can be shown again later; any other widget is deleted.
    if (trailing_ && trailing_ != trailing) {
        row_->removeWidget(trailing_);
        trailing_->hide();
        if (trailing_ != chevron_) {
            trailing_->deleteLater();
        }
    }
    // Passing null leaves the row with no trailing widget.
    trailing_ = trailing;
    if (trailing) {
        trailing->setParent(this);
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row_->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

void TapRow::setIconSize(int size) {
    iconSize_ = size;
    // The left margin includes the icon size, so it is recomputed.
    row_->setContentsMargins(16 + iconSize_ + 16, 10, 12, 10);
    update();
}

void TapRow::setLeadingIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

QSize TapRow::sizeHint() const {
    const QSize content = row_->sizeHint();
    // The row is at least 200 px wide and 56 px tall, whatever its content asks for.
    return {std::max(content.width(), 200), std::max(content.height(), 56)};
}

bool TapRow::hasHeightForWidth() const { return true; }

int TapRow::heightForWidth(int width) const {
    // The texts' wrapped heights at the width they get beside the icon and the trailing view.
    const QMargins margins = row_->contentsMargins();
    // For example, at 360 px with a 24 px icon the margins take 56 + 12, and an 18 px chevron plus
    // 8 px spacing leaves 266 px for the texts. The width never goes below 40.
    int textWidth = width - margins.left() - margins.right();
    if (trailing_ && !trailing_->isHidden()) {
        textWidth -= trailing_->sizeHint().width() + row_->spacing();
    }
    textWidth = std::max(textWidth, 40);
    const auto wrapped = [textWidth](const QLabel* label) {
        label->ensurePolished();
        // The measuring rectangle is very tall, so the height reflects the full word-wrapped text.
        return label->fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, label->text())
            .height();
    };
    int height = margins.top() + margins.bottom() + wrapped(title_);
    if (!subtitle_->isHidden() && !subtitle_->text().isEmpty()) {
        if (subtitleMaxLines_ > 0) {
            // The elided text's line breaks are counted, and each line is given the font's line
            // spacing.
            const int lines = static_cast<int>(elidedSubtitle(textWidth).count(QLatin1Char('\n'))) + 1;
            // The 2 px match the spacing between the title and the subtitle.
            height += 2 + subtitle_->fontMetrics().lineSpacing() * lines;
        } else {
            height += 2 + wrapped(subtitle_);
        }
    }
    // The height is never less than 56, matching sizeHint's minimum.
    return std::max(height + 10, 56);
}

QSize TapRow::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void TapRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed, hovered and focused rows get a rounded tint, stronger while pressed.
    if (isDown() || underMouse() || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 12, 12);
        painter.fillPath(path, QColor(255, 255, 255, isDown() ? 34 : 18));
    }
    if (!icon_.isNull()) {
        // The icon is centred vertically at x 16, inside the room the left margin reserves.
        const QRect box(16, (height() - iconSize_) / 2, iconSize_, iconSize_);
        icon_.paint(&painter, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
}

void TapRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The subtitle is elided again for the new width, reduced by the same amounts that
    // heightForWidth subtracts.
    if (subtitleMaxLines_ > 0) {
        const QMargins margins = row_->contentsMargins();
        int textWidth = event->size().width() - margins.left() - margins.right();
        if (trailing_ && !trailing_->isHidden()) {
            textWidth -= trailing_->sizeHint().width() + row_->spacing();
        }
        elideSubtitle(textWidth);
    }
    // Wrapped titles need their height for the new width.
    updateGeometry();
}

// ---- PullToRefresh ---------------------------------------------------------------------------

PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, int threshold)
    : QObject(area), area_(area), onRefresh_(std::move(onRefresh)), threshold_(threshold) {
    // Wheel and mouse events reach the viewport, not the scroll area, so the filter sits there.
    area->viewport()->installEventFilter(this);
}

void PullToRefresh::trigger() {
    // The pull is reset before the callback, so a refresh needs a fresh pull.
    pulled_ = 0;
    if (onRefresh_) {
        onRefresh_();
    }
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (watched != area_->viewport()) {
        return false;
    }
    // Pulling only counts while the content is scrolled to its top.
    const bool atTop = area_->verticalScrollBar()->value() == area_->verticalScrollBar()->minimum();
    switch (type) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (atTop && dy > 0) {
            // Half the wheel delta is accumulated. One standard notch of 120 adds 60, so with a
            // threshold of 100 the second upward notch triggers.
            pulled_ += dy / 2.0;
            if (pulled_ >= threshold_) {
                trigger();
            }
        } else {
            // Scrolling down, or scrolling away from the top, cancels a partial pull.
            pulled_ = 0;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (atTop) {
            // A press away from the top records nothing, so the release that follows cannot
            // trigger.
            dragStart_ = static_cast<QMouseEvent*>(event)->position().y();
        }
        break;
    case QEvent::MouseButtonRelease:
        // A drag triggers when the release is at least threshold_ pixels below the press.
        if (dragStart_ && static_cast<QMouseEvent*>(event)->position().y() - *dragStart_ >= threshold_) {
            trigger();
        }
        dragStart_.reset();
        break;
    default:
        break;
    }
    // Events are never consumed, so the scroll area still scrolls and clicks as usual.
    return false;
}

// ---- Overlay -----------------------------------------------------------------------------------

namespace {

// The panel of an overlay: a rounded box in the sheet or dialog colour.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(Overlay::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        // Translucent so that the corners outside the rounded path stay see-through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const int radius = kind_ == Overlay::Kind::sheet ? theme.bottomSheet.topRadius : theme.dialog.radius;
        QRectF box = rect();
        if (kind_ == Overlay::Kind::sheet) {
            // The box reaches one radius below the widget, so the lower rounded corners fall
            // outside and only the top corners show as rounded.
            box.adjust(0, 0, 0, radius);  // square lower corners
        }
        path.addRoundedRect(box, radius, radius);
        QColor fill = kind_ == Overlay::Kind::sheet ? theme.bottomSheet.background : theme.dialog.background;
        // The alpha is forced to full, so the panel is opaque even if the theme colour is not.
        fill.setAlpha(255);
        painter.fillPath(path, fill);
        if (kind_ == Overlay::Kind::sheet) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.bottomSheet.dragHandle);
            // A 32 × 4 drag handle, centred 10 px below the top edge.
            painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 10, 32, 4), 2, 2);
        }
    }

private:
    Overlay::Kind kind_;
};

}  // namespace

Overlay::Overlay(QWidget* window, QWidget* content, Kind kind)
    : QWidget(window), kind_(kind), content_(content) {
    setObjectName(kind == Kind::sheet ? QStringLiteral("overlaySheet") : QStringLiteral("overlayDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new OverlayPanel(kind, this);
    auto* column = new QVBoxLayout(panel_);
    // Sheets get 8 px on the sides and 24 px on top to clear the drag handle; dialogs get 20 px
    // around and 12 px at the bottom.
    column->setContentsMargins(kind == Kind::sheet ? 8 : 20, kind == Kind::sheet ? 24 : 20, kind == Kind::sheet ? 8 : 20,
                               kind == Kind::sheet ? 16 : 12);
    column->addWidget(content);
    // The window is watched for resizes and the content for layout requests; see eventFilter.
    window->installEventFilter(this);
    content->installEventFilter(this);
    place();
    show();
    raise();
    // The overlay takes focus so Escape reaches keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    // Once the content is polished its texts know their heights.
    QTimer::singleShot(0, this, &Overlay::place);
}

Overlay* Overlay::open(QWidget* anchor, QWidget* content, Kind kind) {
    // Without a window, the content that was handed over is deleted and no overlay opens.
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    return new Overlay(window, content, kind);
}

Overlay* Overlay::openDialog(QWidget* anchor, const QString& title, const QString& message, QList<Button> buttons) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* heading = plainText(title, textCss(20, 700, Qt::white), content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    QLabel* body = plainText(message, textCss(14, 400, QColor(0xFFCCCCCC)), content);
    body->setObjectName(QStringLiteral("dialogMessage"));
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    column->addLayout(row);
    // The buttons are made before the dialog opens, so it takes their height; they reach the
    // dialog through this pointer once it exists.
    const auto guard = std::make_shared<QPointer<Overlay>>();
    // made collects the buttons so dialogButtons() can return them after the dialog opens.
    QList<QAbstractButton*> made;
    for (const Button& entry : buttons) {
        auto* button = new QPushButton(entry.label, content);
        button->setCursor(Qt::PointingHandCursor);
        const QColor color = entry.color.isValid() ? entry.color : theme.colors.primary;
        button->setStyleSheet(
            entry.emphasised
                ? QStringLiteral("QPushButton { background: %1; color: #FF000000; border: none; border-radius: 10px;"
                                 " padding: 8px 16px; font-weight: 600; } QPushButton:disabled { background: #55FFFFFF; }")
                      .arg(cssColor(color))
                : QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                                 " font-weight: 600; } QPushButton:focus, QPushButton:hover { background: #22FFFFFF;"
                                 " border-radius: 10px; }")
                      .arg(cssColor(color)));
        row->addWidget(button);
        made.append(button);
        const QVariant value = entry.value;
        const bool closes = entry.closes;
        // The button is the connection's context, so the handler goes away with the button. The
        // guard is empty until the dialog exists, and it clears if the overlay is deleted.
        connect(button, &QPushButton::clicked, button, [guard, value, closes] {
            QPointer<Overlay> overlay = *guard;
            if (!overlay) {
                return;
            }
            // buttonPressed is emitted first. A slot may delete the overlay, so the pointer is
            // checked again before finishing.
            emit overlay->buttonPressed(value);
            if (overlay && closes) {
                overlay->finish(value);
            }
        });
    }
    // If opening fails, open() has already deleted content together with the buttons.
    Overlay* overlay = open(anchor, content, Kind::dialog);
    if (!overlay) {
        return nullptr;
    }
    *guard = overlay;
    overlay->buttons_ = made;
    return overlay;
}

QList<QAbstractButton*> Overlay::dialogButtons() const { return buttons_; }

void Overlay::finish(const QVariant& result) {
    // closed_ makes finish run only once, so a dismiss after a closing button, or a second click,
    // does nothing.
    if (closed_) {
        return;
    }
    closed_ = true;
    hide();
    emit finished(result);
    // deleteLater, not delete, so slots connected to finished can still use the overlay while they
    // run.
    deleteLater();
}

void Overlay::dismiss() { finish(QVariant()); }

void Overlay::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    setGeometry(window->rect());
    // A sheet is at most 640 px wide, and a dialog at most 400 px with 24 px kept clear on each
    // side; neither is narrower than 200. A 360 px window gives a 312 px dialog or a 360 px sheet.
    const int maxWidth = kind_ == Kind::sheet ? std::min(width(), 640) : std::min(width() - 48, 400);
    panel_->setFixedWidth(std::max(200, maxWidth));
    QLayout* layout = panel_->layout();
    layout->activate();
    // The wanted height is the largest of the height for this width, the size hint and the minimum
    // size.
    int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panel_->width()) : 0;
    wanted = std::max({wanted, layout->totalSizeHint().height(), layout->totalMinimumSize().height()});
    // A sheet is capped at 85% of the window height and a dialog at the height minus 48, with 60
    // px as the floor. An 800 px window caps a sheet at 680.
    const int height = std::min(wanted, kind_ == Kind::sheet ? this->height() * 85 / 100 : this->height() - 48);
    panel_->setFixedHeight(std::max(height, 60));
    if (kind_ == Kind::sheet) {
        // A sheet sits centred against the bottom edge; a dialog is centred in both directions.
        panel_->move((width() - panel_->width()) / 2, this->height() - panel_->height());
    } else {
        panel_->move((width() - panel_->width()) / 2, (this->height() - panel_->height()) / 2);
    }
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Content that grows or shrinks (a row showing its progress) gets its room.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !closed_) {
        // The call is posted rather than made inside the filter, and it is skipped once the
        // overlay is closing.
        QTimer::singleShot(0, this, &Overlay::place);
    }
    // Returning false lets the window and the content handle their own events as well.
    return false;
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A dark translucent scrim dims the page behind the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Only presses outside the panel dismiss the overlay; presses on the panel go to its children.
    if (!panel_->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    // Escape dismisses the overlay; other keys go to the base handler.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korvanta::page_parts

/*
 * Builds the pieces of the dark-themed pages. Ground and label helpers style widgets through style
 * sheets keyed on object names. Builders return a layout or a small struct of the parts a caller
 * still fills in and places. PageAppBar, Card and TapRow paint themselves. Colours are read from
 * AppTheme::darkTheme() when each piece is built or painted. TapRow reserves the icon's room in
 * its left layout margin and paints the icon itself. It keeps the full subtitle apart from the
 * shown, possibly elided text, so heightForWidth and resizeEvent can recompute the elided form for
 * any width.
 */
#include "shared/widgets/kit_page.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/line_icons.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace korvanta::kit {

QLabel* plainText(const QString& text, const TextStyle& style, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    // Plain text format shows any markup in the text literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    setTextStyle(label, style);
    return label;
}

void setGround(QWidget* widget, const QString& name, const QColor& ground) {
    widget->setObjectName(name);
    // A plain QWidget paints a style-sheet background only with this attribute set.
    widget->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so children with other names do not take on the background.
    widget->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: %2; }").arg(name, cssColor(ground)));
}

QVBoxLayout* screenColumn(QWidget* screen, const QString& name) {
    setGround(screen, name, AppTheme::darkTheme().colors.background);
    auto* column = bareColumn(screen);
    return column;
}

QWidget* surfaceBar(QWidget* parent, const QString& name) {
    auto* bar = new QWidget(parent);
    setGround(bar, name, AppTheme::darkTheme().colors.surface);
    return bar;
}

PushedPage buildPushedPage(QWidget* screen) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page has no parent yet; it is owned once the caller adds it to outer.
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = bareColumn(page);
    return {outer, page, column};
}

QToolButton* iconButton(const QIcon& icon, int iconSize, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // Padding 6 around a 24 icon gives a 36 box, and the 18 radius turns it into a circle.
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; border-radius: 18px; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(palette::css(palette::hoverTint)));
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
    // The arrow's connection is made at the end of the constructor.
    back_ = iconButton(lineIcon(LineIcon::back, Qt::white), 24, QStringLiteral("pageBack"), this);
    row->addWidget(back_);
    row->addSpacing(12);  // the app bars' distance between the arrow and the title
    title_ = new FittedTitleLabel(QString(), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    setTextStyle(title_, TextStyle{19, 700, Qt::white});
    title_->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(title_, 1);
    // Actions are reparented to the bar and follow the title, which takes the stretch of 1.
    for (QWidget* action : actions) {
        action->setParent(this);
        row->addWidget(action);
    }
    // fallbackLocation is read at click time, so setting the public field after construction still
    // takes effect.
    connect(back_, &QToolButton::clicked, this, [this] { leavePage(this, fallbackLocation); });
}

void PageAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

void PageAppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Near-black fill with alpha 0xCC (204 of 255, about 80% opaque) over whatever lies beneath.
    painter.fillRect(rect(), QColor(0x0D, 0x0D, 0x0D, 0xCC));
}

QHBoxLayout* backBarRow(QWidget* bar, const QString& backName, const QMargins& margins, QObject* receiver,
                        std::function<void()> onBack) {
    // The row has no parent; the caller installs or nests it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins);
    row->setSpacing(4);
    auto* back = new BackButton(bar);
    back->setObjectName(backName);
    // Connected with receiver as context, so the callback is dropped once receiver is destroyed.
    QObject::connect(back, &QToolButton::clicked, receiver, std::move(onBack));
    row->addWidget(back);
    row->addSpacing(12);
    return row;
}

void leavePage(QWidget* widget, const QString& fallback) {
    // A null widget or a widget with no router leaves the page as it is.
    platform::router::Router* router = widget ? platform::router::Navigator::routerOf(widget) : nullptr;
    if (!router) {
        return;
    }
    // Popping is preferred; fallback is used only when the stack has nothing to pop.
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(fallback);
    }
}

MessagePane messagePane(QWidget* parent, const QString& name, CommunityIcon icon, const QString& text) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    auto* column = new QVBoxLayout(pane);
    // The leading stretch pushes the icon and text down; failurePane adds the closing stretch that
    // centres them.
    column->addStretch(1);
    column->addWidget(new CommunityIconView(icon, 48, theme.mutedText, pane), 0, Qt::AlignHCenter);
    QLabel* label = plainText(text, TextStyle{15, 0, theme.secondaryText}, pane);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return {pane, column, label};
}

FailurePane failurePane(QWidget* parent, const QString& name, const QString& text) {
    const ThemeData theme = AppTheme::darkTheme();
    // The pane becomes name + "Error" and, inside messagePane, its label name + "ErrorText".
    const auto [pane, column, label] = messagePane(parent, name + QStringLiteral("Error"), CommunityIcon::cloudOff, text);
    auto* retry = new QPushButton(platform::i18n::tr(QStringLiteral("common.retry")), pane);
    retry->setObjectName(name + QStringLiteral("Retry"));
    retry->setFlat(true);
    setLook(retry, Look::RetryLink);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    // This stretch balances the leading one, centring icon, text and button vertically.
    column->addStretch(1);
    return {pane, label, retry};
}

void styleOutlinedFrame(QFrame* frame, const QString& name, const QColor& fill, const QColor& border, int radius,
                        double borderWidth) {
    frame->setObjectName(name);
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: %2; border: %3px solid %4; border-radius: %5px; }")
            .arg(name, cssColor(fill), QString::number(borderWidth), cssColor(border))
            .arg(radius));
}

QFrame* outlinedFrame(QWidget* parent, const QString& name, const QColor& fill, const QColor& border, int radius) {
    auto* frame = new QFrame(parent);
    styleOutlinedFrame(frame, name, fill, border, radius);
    return frame;
}

QVBoxLayout* scrollAreaColumn(QScrollArea* area, const QString& name, const QMargins& margins, int spacing) {
    auto* content = new QWidget(area);
    content->setObjectName(name);
    content->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(name));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    // setWidget hands the content to the area.
    area->setWidget(content);
    return column;
}

void replaceShown(QVBoxLayout* body, QPointer<QWidget>& shown, QWidget* next) {
    // A null or already-deleted shown is skipped and next is simply added.
    if (shown) {
        body->removeWidget(shown);
        // Hiding at once stops the old view from showing while its deletion is pending.
        shown->hide();
        shown->deleteLater();
    }
    shown = next;
    body->addWidget(next);
}

QWidget* loadingRingPane(const QString& name, int diameter) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(new ProgressRing(diameter, AppTheme::darkTheme().colors.primary, holder), 0,
                      Qt::AlignCenter);
    layout->addStretch(1);
    return holder;
}

QScrollArea* scrollColumn(QVBoxLayout** column, int margin, int spacing, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the content as wide as the viewport; the horizontal bar is never
    // shown.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setStyleSheet(QStringLiteral("QWidget#scrollContent { background: transparent; }"));
    // The column keeps its own height at the top; any room left goes below it, so wrapped
    // texts never get stretched apart.
    auto* holder = bareColumn(content);
    auto* inner = new QWidget(content);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    holder->addWidget(inner);
    holder->addStretch(1);
    area->setWidget(content);
    *column = layout;
    return area;
}

// ---- Card ----------------------------------------------------------------------------------

Card::Card(QColor fill, QColor border, int radius, QWidget* parent)
    : QFrame(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {
    // Translucent, so only the rounded path painted below is visible.
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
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
    // The half-pixel inset keeps the 1 px outline inside the widget instead of clipped at its
    // edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(path, fill_);
    // An invalid border colour, the default, draws no outline.
    if (border_.isValid()) {
        painter.setPen(QPen(border_, 1));
        painter.drawPath(path);
    }
}

// ---- TapRow --------------------------------------------------------------------------------

TapRow::TapRow(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    const ThemeData theme = AppTheme::darkTheme();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    // The left margin reserves the icon's room: 16 + 24 + 16 = 56 at the default size; paintEvent
    // draws the icon at x 16.
    row_->setContentsMargins(16 + iconSize_ + 16, 10, 12, 10);
    row_->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainText(title, TextStyle{15, 500, Qt::white}, this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    // The labels pass mouse events through so presses reach the button.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_ = plainText(subtitle, TextStyle{12, 400, theme.secondaryText}, this);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty subtitle is hidden, dropping its line from the height.
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);
    chevron_ = new QLabel(this);
    chevron_->setPixmap(lineIconPixmap(LineIcon::chevronRight, theme.secondaryText, 18, devicePixelRatioF()));
    chevron_->setStyleSheet(QStringLiteral("background: transparent;"));
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(chevron_);
    // trailing_ starts as the chevron, which setTrailing hides but never deletes.
    trailing_ = chevron_;
}

void TapRow::setTitleColor(const QColor& color) {
    setTextStyle(title_, TextStyle{15, 500, color});
}

void TapRow::setSubtitle(const QString& subtitle) {
    // The full text is kept apart from the possibly elided shown text.
    subtitleFull_ = subtitle;
    subtitle_->setText(subtitle);
    if (subtitleMaxLines_ > 0) {
        subtitle_->setToolTip(subtitle);
        // At width 0, before the first layout, elision is skipped; resizeEvent does it once a
        // width is known.
        elideSubtitle(subtitle_->width());
    }
    subtitle_->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

void TapRow::setSubtitleMaxLines(int lines) {
    // The full text is read before the mode changes, because subtitleText() answers by the current
    // mode.
    const QString full = subtitleText();
    subtitleMaxLines_ = lines;
    subtitleFull_ = full;
    subtitle_->setWordWrap(lines == 0);
    // An ignored horizontal policy stops the long unelided text from widening the row.
    subtitle_->setSizePolicy(lines == 0 ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSubtitle(subtitleFull_);
}

QString TapRow::elidedSubtitle(int textWidth) const {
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
    // A hidden subtitle reports empty even if its label still holds text.
    if (subtitle_->isHidden()) return QString();
    return subtitleMaxLines_ > 0 ? subtitleFull_ : subtitle_->text();
}

void TapRow::setTrailing(QWidget* trailing) {
    if (trailing_ && trailing_ != trailing) {
        row_->removeWidget(trailing_);
        trailing_->hide();
        // The chevron is only hidden so it can return; any other trailing view is deleted later.
        if (trailing_ != chevron_) {
            trailing_->deleteLater();
        }
    }
    trailing_ = trailing;
    if (trailing) {
        trailing->setParent(this);
        // A fixed policy keeps the trailing view at its own hint, leaving the rest to the texts.
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row_->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

void TapRow::setIconSize(int size) {
    iconSize_ = size;
    row_->setContentsMargins(16 + iconSize_ + 16, 10, 12, 10);
    update();
}

void TapRow::setLeadingIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

QSize TapRow::sizeHint() const {
    const QSize content = row_->sizeHint();
    // At least 200 by 56, whatever the content asks.
    return {std::max(content.width(), 200), std::max(content.height(), 56)};
}

bool TapRow::hasHeightForWidth() const { return true; }

int TapRow::heightForWidth(int width) const {
    // The texts' wrapped heights at the width they get beside the icon and the trailing view.
    const QMargins margins = row_->contentsMargins();
    // At width 360 with default margins 56 and 12, the text gets 292; a trailing view 18 wide plus
    // spacing 8 leaves 266.
    int textWidth = width - margins.left() - margins.right();
    if (trailing_ && !trailing_->isHidden()) {
        textWidth -= trailing_->sizeHint().width() + row_->spacing();
    }
    // The text width never goes below 40, however narrow the row.
    textWidth = std::max(textWidth, 40);
    const auto wrapped = [textWidth](const QLabel* label) {
        label->ensurePolished();
        return label->fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, label->text())
            .height();
    };
    int height = margins.top() + margins.bottom() + wrapped(title_);
    if (!subtitle_->isHidden() && !subtitle_->text().isEmpty()) {
        if (subtitleMaxLines_ > 0) {
            // Each newline in the elided text is one more line; one line plus 2 spacing per the
            // texts' layout.
            const int lines = static_cast<int>(elidedSubtitle(textWidth).count(QLatin1Char('\n'))) + 1;
            height += 2 + subtitle_->fontMetrics().lineSpacing() * lines;
        } else {
            height += 2 + wrapped(subtitle_);
        }
    }
    // Ten extra pixels are added, and the result never falls below the row's 56 minimum.
    return std::max(height + 10, 56);
}

QSize TapRow::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void TapRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 12, 12);
        // Pressed rows take a stronger white tint (34) than hovered or focused ones (18).
        painter.fillPath(path, QColor(255, 255, 255, isDown() ? 34 : 18));
    }
    if (!icon_.isNull()) {
        // The icon is centred vertically in the room the left margin keeps for it.
        const QRect box(16, (height() - iconSize_) / 2, iconSize_, iconSize_);
        icon_.paint(&painter, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
}

void TapRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (subtitleMaxLines_ > 0) {
        const QMargins margins = row_->contentsMargins();
        // The same width arithmetic as heightForWidth, so elision and the computed height agree.
        int textWidth = event->size().width() - margins.left() - margins.right();
        if (trailing_ && !trailing_->isHidden()) {
            textWidth -= trailing_->sizeHint().width() + row_->spacing();
        }
        elideSubtitle(textWidth);
    }
    // Wrapped titles need their height for the new width.
    updateGeometry();
}

}  // namespace korvanta::kit

/*
 * Builds the community pages' overlays as children of the top-level window. OverlaySheet is a
 * ModalLayer whose panel is anchored to the window's bottom edge. The file also builds the card a
 * ConfirmDialog wraps, and a transient notice label. Sheets and notices carry the communityOverlay
 * property, which openOverlays looks for among the window's direct children. A sheet is created by
 * open(), filled by the caller through body() or addAction(), and placed again when its content
 * changes or its handle is dragged; closeThen() closes it once, before running any callback.
 */
#include "shared/widgets/community_overlays.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/notice_placement.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

namespace {

// A dynamic property that marks a widget as an overlay for openOverlays.
const char kOverlayProperty[] = "communityOverlay";
// The sheet's drag handle: the subtitle grey, faint.
constexpr QRgb kHandleColour = palette::withAlpha(palette::secondaryText, 77);

QString css(const QColor& color) { return cssColor(color); }

// A wrapped plain-text line of the dialog card, named `name`, in the look `style` gives.
QLabel* dialogText(const QString& text, const QString& name, const QString& style, QWidget* card) {
    auto* label = new QLabel(text, card);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // Word wrap combined with the fixed width from ConfirmDialog::place lets long text grow the
    // card's height instead of its width.
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

// -------------------------------------------------------------------------------- sheet ---

OverlaySheet::OverlaySheet(QWidget* window) : ModalLayer(window) {
    setObjectName(QStringLiteral("overlaySheet"));
    setProperty(kOverlayProperty, true);
    QWidget* panel = new QWidget(this);
    setPanel(panel);
    panel->setObjectName(QStringLiteral("overlaySheetPanel"));
    // A plain QWidget paints its style-sheet background and rounded corners only with this
    // attribute.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#overlaySheetPanel { background-color: %1;"
                                         " border-top-left-radius: 20px; border-top-right-radius: 20px; }")
                             .arg(kit::htmlColor(QColor(palette::card))));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 10, 0, 16);
    outer->setSpacing(6);
    handle_ = new QWidget(panel);
    handle_->setObjectName(QStringLiteral("overlaySheetHandle"));
    handle_->setFixedSize(40, 4);
    handle_->setAttribute(Qt::WA_StyledBackground);
    handle_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 2px;").arg(palette::css(kHandleColour)));
    outer->addWidget(handle_, 0, Qt::AlignHCenter);
    auto* bodyHost = new QWidget(panel);
    body_ = new QVBoxLayout(bodyHost);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    // Stretch 1 gives the body all the height beyond the handle and margins when the panel is
    // taller than its content, as with a height fraction.
    outer->addWidget(bodyHost, 1);
    // Content added after opening changes the panel's height: place it again when its layout
    // asks for room.
    panel->installEventFilter(this);
    // The window's Escape closes it wherever the focus is.
    registerInWindow();
}

OverlaySheet* OverlaySheet::open(QWidget* host, const QString& title, double heightFraction) {
    // With no host or no window, nothing is created and null is returned.
    QWidget* window = host ? host->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    auto* sheet = new OverlaySheet(window);
    // Set before place() so the very first placement already uses the fraction.
    sheet->heightFraction_ = heightFraction;
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, sheet->panel());
        label->setObjectName(QStringLiteral("overlaySheetTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700; padding: 8px 20px;"));
        // The title becomes the body's first widget, above anything the caller adds.
        sheet->body_->addWidget(label);
    }
    sheet->place();
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::PopupFocusReason);
    // The content is added after open(): size the panel again once the caller has filled it.
    QTimer::singleShot(0, sheet, [sheet] { sheet->place(); });
    return sheet;
}

QPushButton* OverlaySheet::addAction(CommunityIcon icon, const QColor& iconColor, const QString& title,
                                     const QString& subtitle, std::function<void()> action,
                                     const QColor& titleColor) {
    auto* button = new QPushButton(panel());
    button->setObjectName(QStringLiteral("overlaySheetAction"));
    button->setProperty("actionTitle", title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // The row is taller when a subtitle adds a second line.
    button->setMinimumHeight(subtitle.isEmpty() ? 52 : 64);
    kit::setLook(button, Look::SheetActionRow);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(16);
    row->addWidget(new CommunityIconView(icon, 24, iconColor, button));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setTextFormat(Qt::PlainText);
    // The labels let clicks through, so the whole row, not only its margins, triggers the button.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(css(titleColor)));
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, button);
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kit::htmlColor(QColor(palette::secondaryText))));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // The action is moved into the lambda and runs only through closeThen, after the sheet has
    // begun closing.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { closeThen(action); });
    body_->addWidget(button);
    return button;
}

void OverlaySheet::closeThen(std::function<void()> then) {
    // beginClose refuses a second close, so a double tap, or Escape during closing, runs no second
    // callback.
    if (!beginClose()) {
        return;
    }
    // Listeners receive closed before the callback runs.
    emit closed();
    // Deletion waits for the event loop, so this object is still valid while then() runs.
    deleteLater();
    if (then) {
        then();
    }
}

void OverlaySheet::setDragRange(double minFraction, double maxFraction) {
    minFraction_ = minFraction;
    // A maximum below the minimum is raised to it, and the current fraction is clamped. Example: a
    // content-sized sheet (fraction 0) given the range 0.4 to 0.9 starts at 0.4.
    maxFraction_ = std::max(minFraction, maxFraction);
    heightFraction_ = std::clamp(heightFraction_, minFraction_, maxFraction_);
    // The bar is small; the strip around it (the panel's top) takes the drag.
    handle_->setFixedSize(96, 24);
    handle_->setStyleSheet(QStringLiteral("background: transparent;"));
    handle_->setCursor(Qt::SizeVerCursor);
    auto* bar = new QWidget(handle_);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 2px;").arg(palette::css(kHandleColour)));
    // Centres the 40×4 bar in the strip: (96−40)/2 = 28 and (24−4)/2 = 10.
    bar->setGeometry(28, 10, 40, 4);
    // From here on, the handle's mouse events reach eventFilter.
    handle_->installEventFilter(this);
    place();
}

void OverlaySheet::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    // The layer covers the whole window, so its dim area takes taps outside the panel.
    setGeometry(window->rect());
    const int width = window->width();
    int height = 0;
    if (heightFraction_ > 0) {
        // Example: a window 800 tall with fraction 0.5 gets a panel 400 high at y 400.
        height = static_cast<int>(window->height() * heightFraction_);
    } else {
        // The width is fixed first so the size hint reflects word wrap at the real width.
        panel()->setFixedWidth(width);
        // The content's height, capped at 90% of the window's height.
        height = std::min(panel()->sizeHint().height(), static_cast<int>(window->height() * 0.9));
    }
    panel()->setGeometry(0, window->height() - height, width, height);
}

bool OverlaySheet::eventFilter(QObject* watched, QEvent* event) {
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonRelease;
    // Dragging works only after setDragRange has set a positive maximum.
    if (watched == handle_ && maxFraction_ > 0 && mouseEvent) {
        QWidget* window = parentWidget();
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton && window) {
                // Records how far below the panel's top the press landed, so the panel keeps that
                // distance instead of jumping to the pointer. A value >= 0 marks a drag in
                // progress.
                dragOffset_ = handle_->mapTo(panel(), mouse->position().toPoint()).y();
                // Returning true consumes the event, so nothing else handles it.
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (dragOffset_ >= 0 && window && window->height() > 0) {
                // Example: window 1000 tall, offset 12, pointer at y 412. The top is 400, giving a
                // fraction of 0.6 before clamping.
                const int top = handle_->mapTo(window, mouse->position().toPoint()).y() - dragOffset_;
                heightFraction_ = std::clamp(double(window->height() - top) / window->height(), minFraction_, maxFraction_);
                place();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragOffset_ >= 0) {
                // Back to -1: moves without a new press are ignored.
                dragOffset_ = -1;
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Only content-sized sheets follow their layout; a sheet with a height fraction keeps its
    // height. Nothing is placed once closing has begun.
    if (watched == panel() && event->type() == QEvent::LayoutRequest && heightFraction_ <= 0 && !isClosing()) {
        // Queued so the placement runs after the layout has handled this request, not inside the
        // event.
        QMetaObject::invokeMethod(this, &OverlaySheet::place, Qt::QueuedConnection);
    }
    // All other events, including those for other watched objects, go on to ModalLayer.
    return ModalLayer::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------- dialog ---

ConfirmFace communityConfirmFace(const QString& title, const QString& text, const QString& cancelLabel,
                                 const QString& confirmLabel, const QColor& confirmColor) {
    // The card is made without a parent; ConfirmDialog takes it over, and ConfirmDialog::open
    // deletes it when there is no window.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("confirmDialogCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#confirmDialogCard { background-color: %1; border-radius: 20px; }")
                            .arg(kit::htmlColor(QColor(palette::input))));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 22, 24, 14);
    layout->setSpacing(12);
    layout->addWidget(dialogText(title, QStringLiteral("confirmDialogTitle"),
                                 QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), card));
    layout->addWidget(
        dialogText(text, QStringLiteral("confirmDialogText"),
                   QStringLiteral("color: %1; font-size: 14px;").arg(kit::htmlColor(QColor(palette::secondaryText))), card));
    // An invalid colour falls back to the primary colour.
    const QColor confirm = confirmColor.isValid() ? confirmColor : QColor::fromRgba(palette::primary);
    auto* cancel = new QPushButton(cancelLabel, card);
    cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    cancel->setFlat(true);
    kit::setLook(cancel, Look::ConfirmCancel);
    auto* ok = new QPushButton(confirmLabel, card);
    ok->setObjectName(QStringLiteral("confirmDialogConfirm"));
    ok->setFlat(true);
    kit::setLook(ok, Look::ConfirmAccept, confirm);
    // endingWith adds the two buttons in a right-aligned row at the end of this column.
    return ConfirmFace::endingWith(card, layout, cancel, ok);
}

QLabel* showCommunityNotice(QWidget* host, const QString& text) {
    QWidget* window = host ? host->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    auto* notice = new QLabel(window);
    notice->setObjectName(QStringLiteral("communityNotice"));
    // Marks the notice so openOverlays finds it.
    notice->setProperty(kOverlayProperty, true);
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setText(text);
    // Taps pass through the notice to the page underneath.
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::setLook(notice, Look::CommunityToast);
    // Above the tab bar and the composer, never on them.
    notice_placement::placeNotice(notice);
    notice->show();
    notice->raise();
    // The notice deletes itself after 3000 ms. The timer is tied to the label, so it goes with the
    // label if that is deleted first.
    QTimer::singleShot(3000, notice, &QObject::deleteLater);
    return notice;
}

QList<QWidget*> openOverlays(QWidget* anyWidgetInWindow) {
    QList<QWidget*> found;
    if (!anyWidgetInWindow) return found;
    // Only direct children of the window are checked, which is where the sheet and the notice are
    // created.
    for (QWidget* child : anyWidgetInWindow->window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden widgets are left out even when marked.
        if (child->property(kOverlayProperty).toBool() && child->isVisible()) {
            found.append(child);
        }
    }
    return found;
}

}  // namespace korvanta

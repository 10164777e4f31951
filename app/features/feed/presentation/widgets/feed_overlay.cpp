/*
 * Puts feed panels and notices above the current top-level window. OverlayLayer::show attaches a
 * panel to a ModalLayer child of the anchor's window. It places the panel either as a bottom sheet
 * across the full width or as a centred dialog, re-places dialogs when their layout changes, and
 * deletes the layer after close. showFeedNotice adds a bar of text with an optional action,
 * replacing any earlier one. The remaining functions build the buttons, labels and confirm panel
 * these overlays use.
 */
#include "features/feed/presentation/widgets/feed_overlay.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/notice_placement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

namespace {

const QColor kCard(palette::card);
const QColor kPrimary(palette::primary);

}  // namespace

OverlayLayer* OverlayLayer::show(QWidget* anchor, QWidget* panel, Kind kind, double heightFraction) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    // Without a window the panel is deleted here, because the caller has handed it over; callers
    // must not use it after a null return.
    if (!window) {
        delete panel;
        return nullptr;
    }
    auto* layer = new OverlayLayer(window, panel, kind, heightFraction);
    // Qualified because the static show hides QWidget::show inside this class.
    layer->QWidget::show();
    layer->raise();
    panel->setFocus(Qt::PopupFocusReason);
    return layer;
}

OverlayLayer::OverlayLayer(QWidget* window, QWidget* panel, Kind kind, double heightFraction)
    : ModalLayer(window), kind_(kind), heightFraction_(heightFraction) {
    setObjectName(kind == Kind::Sheet ? QStringLiteral("feedSheetLayer") : QStringLiteral("feedDialogLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setPanel(panel);
    panel->setParent(this);
    panel->show();
    // The window's Escape closes it wherever the focus is.
    registerInWindow();
    place();
}

void OverlayLayer::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    ModalLayer::place();
    QWidget* panel = this->panel();
    if (!panel) {
        return;
    }
    // A sheet's height is the window height times heightFraction_, at least 160 px: an 800 px
    // window at 0.6 gives 480, and a 200 px window gives 160.
    if (kind_ == Kind::Sheet) {
        // Across the whole width, however wide the window.
        placeAtBottom(std::max(160, int(height() * heightFraction_)), width());
    } else {
        // The width is the window width less 32, kept between 200 and 420: 360 gives 328, 1000
        // gives 420 and 150 gives 200.
        const int w = std::min(std::max(200, width() - 32), 420);
        panel->setFixedWidth(w);
        // The height prefers heightForWidth for wrapped text and falls back to sizeHint. It is
        // capped 32 px below the window height, which after centring leaves 16 px above and below.
        const int h = std::min(panel->heightForWidth(w) > 0 ? panel->heightForWidth(w) : panel->sizeHint().height(),
                               height() - 32);
        panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    // Only dialogs follow their content: a layout change in the panel queues a new place for the
    // next event-loop turn instead of resizing inside the filter.
    if (watched == panel() && event->type() == QEvent::LayoutRequest && kind_ == Kind::Dialog) {
        QTimer::singleShot(0, this, &OverlayLayer::place);
    }
    return ModalLayer::eventFilter(watched, event);
}

void OverlayLayer::close(bool accepted) {
    // When beginClose answers false, nothing is emitted or deleted.
    if (!beginClose()) {
        return;
    }
    emit closed(accepted);
    deleteLater();
}

OverlayPanel::OverlayPanel(QWidget* parent, bool sheet) : QFrame(parent) {
    setObjectName(QStringLiteral("overlayPanel"));
    setAutoFillBackground(false);
    kit::setLook(this, sheet ? Look::FeedSheetPanel : Look::FeedDialogPanel);
}

QFrame* showFeedNotice(QWidget* anchor, const QString& text, const QString& actionLabel,
                       std::function<void()> action, bool persistent, int durationMs, const QColor& background) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    // One notice at a time: a new one replaces the old.
    for (QFrame* old : window->findChildren<QFrame*>(QStringLiteral("feedNotice"), Qt::FindDirectChildrenOnly)) {
        // hide takes the old notice off screen at once, since deleteLater removes it only when
        // control returns to the event loop.
        old->deleteLater();
        old->hide();
    }
    auto* notice = new QFrame(window);
    notice->setObjectName(QStringLiteral("feedNotice"));
    kit::setLook(notice, Look::FeedNotice, background);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 10, 8, 10);
    auto* label = new QLabel(notice);
    label->setObjectName(QStringLiteral("feedNoticeText"));
    // Plain text keeps markup characters in messages from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    row->addWidget(label, 1);
    // The guard turns null once the notice is destroyed, so the click handlers skip deleteLater
    // when the action has already removed the notice.
    QPointer<QFrame> guard(notice);
    if (!actionLabel.isEmpty()) {
        auto* button = makeFlatButton(actionLabel, notice);
        button->setObjectName(QStringLiteral("feedNoticeAction"));
        QObject::connect(button, &QPushButton::clicked, notice, [guard, action]() {
            if (action) {
                action();
            }
            if (guard) {
                guard->deleteLater();
            }
        });
        row->addWidget(button);
    }
    if (persistent) {
        auto* dismiss = new QToolButton(notice);
        dismiss->setObjectName(QStringLiteral("feedNoticeDismiss"));
        dismiss->setText(QStringLiteral("✕"));
        dismiss->setAutoRaise(true);
        kit::setTextStyle(dismiss, TextStyle{14, 0, Qt::white}, TextGround::none);
        QObject::connect(dismiss, &QToolButton::clicked, notice, [guard]() {
            if (guard) {
                guard->deleteLater();
            }
        });
        row->addWidget(dismiss);
    } else {
        // A non-persistent notice removes itself after durationMs; a persistent one stays until
        // its action or dismiss button is clicked.
        QTimer::singleShot(durationMs, notice, &QObject::deleteLater);
    }
    // Above the tab bar and the composer, never on them.
    notice_placement::placeNotice(notice);
    notice->show();
    notice->raise();
    return notice;
}

namespace {

// A pointing-hand button in `look`: a framed one at least 40 px high, else a flat one.
QPushButton* feedButton(const QString& label, QWidget* parent, bool framed, Look look) {
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (framed) {
        button->setMinimumHeight(40);
    } else {
        button->setFlat(true);
    }
    kit::setLook(button, look);
    return button;
}

}  // namespace

QPushButton* makeFilledButton(const QString& label, QWidget* parent) {
    return feedButton(label, parent, true, Look::FeedFilledButton);
}

QPushButton* makeOutlinedButton(const QString& label, QWidget* parent) {
    return feedButton(label, parent, true, Look::FeedOutlinedButton);
}

QPushButton* makeFlatButton(const QString& label, QWidget* parent) {
    return feedButton(label, parent, false, Look::FeedFlatButton);
}

QLabel* makePlainLabel(const QString& text, int pointSize, const QColor& color, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Weight 700 when bold and 0 otherwise; makeElidedLabel uses the same rule.
    kit::setTextStyle(label, TextStyle{pointSize, bold ? 700 : 0, color});
    return label;
}

ElidedLinesLabel* makeElidedLabel(const QString& text, int maxLines, int pointSize, const QColor& color, bool bold,
                                  QWidget* parent) {
    auto* label = new ElidedLinesLabel(text, maxLines, parent);
    kit::setTextStyle(label, TextStyle{pointSize, bold ? 700 : 0, color});
    return label;
}

ConfirmFace feedConfirmFace(const QString& title, const QString& text, const QString& cancelLabel,
                            const QString& confirmLabel) {
    // The panel is created without a parent and is returned inside the face.
    auto* panel = new OverlayPanel;
    panel->setObjectName(QStringLiteral("overlayPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto* heading = makePlainLabel(title, 18, Qt::white, true, panel);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* body = makePlainLabel(text, 14, QColor(palette::secondaryText), false, panel);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* cancel = makeFlatButton(cancelLabel, panel);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto* confirm = makeFilledButton(confirmLabel, panel);
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    confirm->setDefault(true);
    // endingWith receives the cancel and confirm buttons built here. The face is then given the
    // modal scrim, a 420 px maximum width and 16 px side margins, matching the dialog layer's
    // width cap and its margin on each side.
    ConfirmFace face = ConfirmFace::endingWith(panel, column, cancel, confirm);
    face.scrim = ModalLayer::scrim();
    face.maxWidth = 420;
    face.sideMargin = 16;
    return face;
}

}  // namespace korvanta

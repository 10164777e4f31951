/*
 * Builds the map's in-window prompts and its floating notice. A MapPromptOverlay is a ModalLayer
 * over its host: the constructor makes the card and its column, lays the card out at the bottom
 * edge or in the middle, then shows, raises and focuses the layer, so callers only fill content()
 * and listen for closed. finish emits closed and schedules deletion only when beginClose lets it
 * through. showMapNotice builds a frame on the host's window that deletes itself after the
 * duration, or sooner through its action button.
 */
#include "features/map/presentation/widgets/map_prompt_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

MapPromptOverlay::MapPromptOverlay(Kind kind, QWidget* host)
    : ModalLayer(host), kind_(kind), card_(new QFrame(this)), content_(new QVBoxLayout(card_)) {
    setObjectName(QStringLiteral("mapPromptOverlay"));
    registerInWindow();
    setPanel(card_);
    card_->setObjectName(QStringLiteral("mapPromptCard"));
    kit::setLook(card_, kind == Kind::bottomSheet ? Look::MapPromptSheetCard : Look::MapPromptDialogCard);
    content_->setContentsMargins(20, 16, 20, 24);
    content_->setSpacing(12);
    // The overlay's own layout places the card: at the bottom edge, or centred.
    auto* column = new QVBoxLayout(this);
    // The dialog keeps 24 px on each side so the centred card never meets the host's edges; the
    // sheet spans the full width.
    column->setContentsMargins(kind == Kind::bottomSheet ? 0 : 24, 0, kind == Kind::bottomSheet ? 0 : 24, 0);
    // This leading stretch pushes the sheet down to the bottom edge; for the dialog it pairs with
    // the trailing stretch below to centre the card vertically.
    column->addStretch(1);
    if (kind == Kind::bottomSheet) {
        column->addWidget(card_);
    } else {
        card_->setMaximumWidth(360);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // Stretch 100 against 1 and 1 lets the card take the row's width up to its 360 px cap. For
        // a 500 px host, the row has 452 px after the margins, the card takes 360, and the 92 left
        // over is split between the side stretches.
        row->addWidget(card_, 100);
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }
    // Covers the whole host so the scrim spans it.
    setGeometry(host->rect());
    show();
    raise();
    setFocus();
    // Deferred to the next event-loop turn, so place() runs after the caller has filled the card.
    QTimer::singleShot(0, this, [this] { place(); });
}

void MapPromptOverlay::finish(bool accepted) {
    if (!beginClose()) return;
    emit closed(accepted);
    deleteLater();
}

QFrame* showMapNotice(QWidget* host, const QString& text, int durationMs, const QString& actionLabel,
                      std::function<void()> action) {
    // A null host yields nullptr and builds nothing.
    if (!host) return nullptr;
    // On the window, so that it stands above the tab bar rather than on it.
    auto* notice = new QFrame(host->window());
    notice->setObjectName(QStringLiteral("mapNotice"));
    kit::setLook(notice, Look::MapNotice);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 12, 8, 12);
    auto* label = new QLabel(notice);
    label->setObjectName(QStringLiteral("mapNoticeText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    kit::setLook(label, Look::MapNoticeText);
    row->addWidget(label, 1);
    if (!actionLabel.isEmpty()) {
        auto* button = new QPushButton(actionLabel, notice);
        button->setObjectName(QStringLiteral("mapNoticeAction"));
        button->setCursor(Qt::PointingHandCursor);
        kit::setLook(button, Look::MapNoticeAction);
        // The action runs first and may delete the notice itself; the guard then turns the later
        // deleteLater into nothing.
        const QPointer<QFrame> guard(notice);
        QObject::connect(button, &QPushButton::clicked, notice, [guard, action] {
            if (action) action();
            if (guard) guard->deleteLater();
        });
        row->addWidget(button);
    }
    notice_placement::placeNotice(notice);
    notice->show();
    notice->raise();
    // Tied to the notice, so the timer is dropped if the notice goes first.
    QTimer::singleShot(durationMs, notice, &QObject::deleteLater);
    return notice;
}

}  // namespace korvanta

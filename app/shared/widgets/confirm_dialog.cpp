/*
 * Runs a yes/no question as a ModalLayer centred over the window, around a card the caller builds
 * into a ConfirmFace. ask() opens the dialog and awaits its chosen signal as a coroutine. When
 * work is given, a confirm runs that work with the buttons disabled and keeps the dialog open for
 * another answer if the work fails. A guard in the coroutine frame closes the dialog on every exit
 * while it still exists.
 */
#include "shared/widgets/confirm_dialog.h"

#include "platform/async/signal_awaiter.h"

#include <QHBoxLayout>

#include <algorithm>

namespace korvanta {

namespace {

// Closes the dialog when the task that asked goes before it was answered.
struct CloseWhenAskerGoes {
    // The QPointer becomes null if the dialog is deleted first, and the destructor then does
    // nothing.
    QPointer<ConfirmDialog> dialog;
    std::function<void(ConfirmDialog*)> close;
    ~CloseWhenAskerGoes() {
        // Runs when the coroutine frame ends, whether by co_return or by destruction while
        // suspended.
        if (dialog) close(dialog);
    }
};

}  // namespace

ConfirmFace ConfirmFace::endingWith(QWidget* card, QBoxLayout* column, QAbstractButton* cancel,
                                    QAbstractButton* confirm, Order order) {
    QAbstractButton* first = order == Order::cancelFirst ? cancel : confirm;
    QAbstractButton* second = order == Order::cancelFirst ? confirm : cancel;
    auto* row = new QHBoxLayout;
    // The stretch comes first, pushing both buttons to the right end.
    row->addStretch(1);
    row->addWidget(first);
    row->addWidget(second);
    column->addLayout(row);
    // Tab goes through them as they stand, whichever was made first.
    QWidget::setTabOrder(first, second);
    ConfirmFace face;
    face.card = card;
    face.cancel = cancel;
    face.confirm = confirm;
    return face;
}

ConfirmDialog::ConfirmDialog(QWidget* window, ConfirmFace face) : ModalLayer(window, face.scrim), face_(face) {
    setObjectName(QStringLiteral("confirmDialog"));
    // The dialog takes ownership of the card.
    face_.card->setParent(this);
    setPanel(face_.card);
    registerInWindow();
    connect(face_.cancel, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(face_.confirm, &QAbstractButton::clicked, this, [this] { choose(true); });
    place();
    show();
    raise();
    (face_.focus ? face_.focus : face_.cancel)->setFocus(Qt::OtherFocusReason);
}

QPointer<ConfirmDialog> ConfirmDialog::open(QWidget* anchor, ConfirmFace face) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        // With no window, no dialog will own the card, so it is deleted here.
        delete face.card;
        return nullptr;
    }
    return new ConfirmDialog(window, face);
}

Task<bool> ConfirmDialog::ask(QWidget* anchor, ConfirmFace face) {
    const bool confirmed = co_await ask(anchor, face, nullptr);
    co_return confirmed;
}

Task<bool> ConfirmDialog::ask(QWidget* anchor, ConfirmFace face, std::function<Task<bool>()> work) {
    QPointer<ConfirmDialog> dialog = open(anchor, face);
    // No window: the answer is false without asking.
    if (!dialog) co_return false;
    const CloseWhenAskerGoes guard{dialog, [](ConfirmDialog* shown) { shown->closeDialog(); }};
    while (true) {
        const std::optional<bool> choice = co_await platform::async::qSignal(dialog.data(), &ConfirmDialog::chosen);
        // Cancel, an empty result, or a confirm with no work ends the question; the guard then
        // closes the dialog.
        if (!choice || !*choice || !work) {
            co_return choice.value_or(false);  // closed by the guard
        }
        // Busy drops further choices and disables both buttons while the work runs.
        dialog->setBusy(true);
        const bool done = co_await work();
        if (!dialog) co_return done;  // the window went while the work ran
        dialog->setBusy(false);
        // After failed work the loop waits for another answer, with the dialog still open.
        if (done) co_return true;
    }
}

QList<ConfirmDialog*> ConfirmDialog::openIn(QWidget* anchor) {
    QList<ConfirmDialog*> open;
    if (!anchor) return open;
    // Only direct children of the window count, and dialogs already closing are skipped.
    for (ConfirmDialog* dialog : anchor->window()->findChildren<ConfirmDialog*>(Qt::FindDirectChildrenOnly)) {
        if (!dialog->isClosing()) open.append(dialog);
    }
    return open;
}

void ConfirmDialog::place() {
    ModalLayer::place();
    if (!parentWidget()) return;
    // Example: maxWidth 400, a window 360 wide and sideMargin 24 give a card 312 wide.
    const int width = std::min(face_.maxWidth, parentWidget()->width() - 2 * face_.sideMargin);
    panel()->setFixedWidth(width);
    // adjustSize sets the card's height for that width; the card is then centred in the layer.
    panel()->adjustSize();
    panel()->move((this->width() - panel()->width()) / 2, (height() - panel()->height()) / 2);
}

void ConfirmDialog::choose(bool confirmed) {
    // Clicks while the work runs, or after closing has begun, are dropped.
    if (busy_ || isClosing()) return;
    emit chosen(confirmed);
}

void ConfirmDialog::closeDialog() {
    // beginClose lets the dialog close only once.
    if (!beginClose()) return;
    deleteLater();
}

void ConfirmDialog::setBusy(bool busy) {
    busy_ = busy;
    face_.cancel->setEnabled(!busy);
    face_.confirm->setEnabled(!busy);
}

}  // namespace korvanta

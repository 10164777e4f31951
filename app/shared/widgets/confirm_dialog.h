// ConfirmDialog: the application's one way to ask the driver yes or no. A centred card on the
// modal layer; the answer is a Task<bool>: true once the confirm button is pressed, false for
// the cancel button, Escape, a press outside the card, or a window that goes away. A page keeps
// its own look: it builds the card and its two buttons (the face), the dialog does the rest:
//
//   Task<void> OfflineMapsScreen::confirmDelete(QString regionId, ConfirmFace face) {
//       const bool yes = co_await ConfirmDialog::ask(this, face);
//       state_->confirmDelete(regionId, yes);
//   }
//
// The page awaits it in a TaskScope of its own (declared last), so a page that goes closes its
// open question. A question whose confirmation starts work the driver waits for (deleting the
// account) passes that work: the dialog stays up with its buttons disabled while it runs,
// closes when it succeeds, and stays for another try when it fails.
#pragma once

#include "platform/async/task.h"
#include "shared/widgets/modal_layer.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <functional>

class QBoxLayout;

namespace korvanta {

// What a question looks like where it is asked: the card, laid out, with its two buttons in it.
struct ConfirmFace {
    QWidget* card = nullptr;
    QAbstractButton* cancel = nullptr;
    QAbstractButton* confirm = nullptr;
    // The button that has the focus at first (null: cancel). Every question starts on cancel, so
    // an Enter pressed before reading never deletes, calls or leaves anything.
    QAbstractButton* focus = nullptr;
    QColor scrim = ModalLayer::darkScrim();
    // The card's widest, and the room it keeps from the window's sides.
    int maxWidth = 340;
    int sideMargin = 24;

    // Which of the two buttons stands first (left) in the row, and first in the tab order.
    enum class Order { cancelFirst, confirmFirst };
    // The face of `card` whose `column` ends with the two buttons side by side at its right end
    // (they are added there).
    static ConfirmFace endingWith(QWidget* card, QBoxLayout* column, QAbstractButton* cancel,
                                  QAbstractButton* confirm, Order order = Order::cancelFirst);
};

class ConfirmDialog : public ModalLayer {
    Q_OBJECT
public:
    // Asks over `anchor`'s window (no window: false at once).
    static Task<bool> ask(QWidget* anchor, ConfirmFace face);
    // Asks, and on a confirmation runs `work` with the dialog still up; true once the work
    // answered true (the dialog then closes), false when the driver declined.
    static Task<bool> ask(QWidget* anchor, ConfirmFace face, std::function<Task<bool>()> work);

    // The questions open now over `anchor`'s window (tests and the gallery answer them).
    static QList<ConfirmDialog*> openIn(QWidget* anchor);

    QAbstractButton* cancelButton() const { return face_.cancel; }
    QAbstractButton* confirmButton() const { return face_.confirm; }

signals:
    // A button was pressed, or the driver dismissed the dialog (false); ignored while work runs.
    void chosen(bool confirmed);

protected:
    void dismissedByUser() override { choose(false); }
    void place() override;

private:
    ConfirmDialog(QWidget* window, ConfirmFace face);
    static QPointer<ConfirmDialog> open(QWidget* anchor, ConfirmFace face);
    void choose(bool confirmed);
    void closeDialog();
    void setBusy(bool busy);

    ConfirmFace face_;
    bool busy_ = false;
};

}  // namespace korvanta

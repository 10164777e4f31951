// The two ways a card is stored: showLoyaltyAddCardDialog (a card entered by hand: programme,
// number, name and percentages) and showLoyaltySaveSheet (a card just scanned or typed into the
// manual field: the programme preselected from the number, the name suggested). Both wait for
// the programmes first; they end once the form is open (or when there is nothing to open).
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QPointer>
#include <QWidget>

#include "features/loyalty/domain/loyalty_barcode_parser.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korvanta {

class LoyaltyCardFormState;

// Opens the add dialog over host's window. Nothing opens when host has gone meanwhile, when
// the programmes fail to load (a later call loads them again) or when there are none (notice
// "common.failed_to_load").
Task<void> showLoyaltyAddCardDialog(QPointer<QWidget> host, ProviderContainer* container);
// Opens the save sheet for the scan, with the same rules.
Task<void> showLoyaltySaveSheet(QPointer<QWidget> host, ProviderContainer* container, LoyaltyBarcodeScan scan);
// What a scan or a typed number does on a wallet page: opens the save sheet over `host`, run in
// the page's `scope`, while the page lives.
std::function<void(const LoyaltyBarcodeScan&)> loyaltySaveSheetOpener(QWidget* host, ProviderContainer* container,
                                                                     TaskScope* scope);

// The form inside the dialog or the sheet; it owns its state.
class LoyaltyCardFormPanel : public QWidget {
    Q_OBJECT
public:
    LoyaltyCardFormPanel(LoyaltyCardFormState* state, QWidget* noticeHost);

    LoyaltyCardFormState& state() const { return *state_; }
    QComboBox* programBox() const { return program_; }
    QLineEdit* barcodeField() const { return barcode_; }  // the dialog only
    QLineEdit* aliasField() const { return alias_; }
    QLineEdit* discountField() const { return discount_; }
    QLineEdit* cashbackField() const { return cashback_; }
    QLineEdit* bankCashbackField() const { return bankCashback_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

signals:
    void cancelRequested();

private:
    void render();

    LoyaltyCardFormState* state_;
    QPointer<QWidget> noticeHost_;
    QComboBox* program_ = nullptr;
    QLineEdit* barcode_ = nullptr;
    QLineEdit* alias_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QLineEdit* cashback_ = nullptr;
    QLineEdit* bankCashback_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace korvanta

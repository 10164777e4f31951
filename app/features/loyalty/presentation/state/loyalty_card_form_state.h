// LoyaltyCardFormState: the logic of the two forms that store a card (no widgets): the add
// dialog for a card typed by hand and the save sheet for a card just scanned. It holds the
// programme choice, the field texts and the running save; the panel renders it on changed().
//
// Saving stores the card, reloads the card lists and asks the backend to synchronise. Once the
// card is stored the form only closes: a failed synchronisation is logged as a warning, and a
// second save never stores the card twice.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QList>
#include <QObject>
#include <QString>

#include "features/loyalty/domain/loyalty_barcode_parser.h"
#include "features/loyalty/domain/loyalty_models.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <optional>

namespace korvanta {

class LoyaltyCardFormState : public QObject {
    Q_OBJECT
public:
    // `programs` must not be empty. With a scan the form is the save sheet, else the dialog.
    LoyaltyCardFormState(ProviderContainer& container, QList<LoyaltyProgram> programs,
                         std::optional<LoyaltyBarcodeScan> scan = std::nullopt, QObject* parent = nullptr);
    ~LoyaltyCardFormState() override;

    const QList<LoyaltyProgram> programs;
    const std::optional<LoyaltyBarcodeScan> scan;
    QString selectedProgramId;
    QString alias;
    QString barcode;  // the dialog's barcode field
    QString discount;
    QString cashback;
    QString bankCashback;
    bool saving = false;
    bool stored = false;

    bool isSheet() const { return scan.has_value(); }
    const LoyaltyProgram* selectedProgram() const;

    // The sheet also suggests the alias (unless the driver wrote one) and the programme's
    // default percentages; the dialog only changes the selection.
    void selectProgram(const QString& programId);
    void setAlias(const QString& text);
    void setBarcode(const QString& text);
    void setDiscount(const QString& text);
    void setCashback(const QString& text);
    void setBankCashback(const QString& text);

    // Stores the card. Ignored while a save runs or once the card is stored.
    void save();

    // The programme the sheet starts with: the first whose code is the scan's programme code,
    // else the first of the list.
    static const LoyaltyProgram& preselect(const QList<LoyaltyProgram>& programs, const std::optional<QString>& code);
    // Commas become points; text that is not a number counts as 0.
    static double readPercent(const QString& text);
    // One decimal: 3 -> "3.0".
    static QString percentText(double value);

signals:
    void changed();
    // The form is done (the card is stored); close it.
    void closeRequested();
    // A short notice for the driver.
    void notice(const QString& text);

private:
    void applyProgramDefaults(const LoyaltyProgram& program);
    Task<void> runSave(QString alias, std::optional<QString> barcode, QString programId, double bankCashback,
                       double cashback, double discount, std::optional<QString> format);

    ProviderContainer& container_;
    TaskScope scope_;  // last: a save still running dies first
};

}  // namespace korvanta

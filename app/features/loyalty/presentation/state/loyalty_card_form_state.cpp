/*
 * Holds the texts of the add dialog and the save sheet and stores the card. The constructor picks
 * the starting programme and fills the texts, the setters only keep text, and selectProgram
 * re-suggests only for a scan. save() turns the texts into numbers and launches runSave in the
 * form's scope, which adds the card, invalidates the cards provider, then asks for a sync and
 * closes.
 */
#include "features/loyalty/presentation/state/loyalty_card_form_state.h"

#include "features/loyalty/data/loyalty_repository.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <cmath>
#include <exception>

namespace korvanta {

LoyaltyCardFormState::LoyaltyCardFormState(ProviderContainer& container, QList<LoyaltyProgram> programList,
                                           std::optional<LoyaltyBarcodeScan> scanned, QObject* parent)
    : QObject(parent), programs(std::move(programList)), scan(std::move(scanned)), container_(container) {
    // Thrown before any field is set, since preselect and first() both need an element.
    if (programs.isEmpty()) throw StateError(QStringLiteral("A card form needs at least one programme"));
    if (scan) {
        const LoyaltyProgram& program = preselect(programs, scan->programCode);
        selectedProgramId = program.id;
        alias = scan->suggestedAlias(program.name);
        applyProgramDefaults(program);
        // Bank cashback has no programme default, so the sheet starts it at zero.
        bankCashback = QStringLiteral("0");
    } else {
        selectedProgramId = programs.first().id;
        discount = cashback = bankCashback = QStringLiteral("0");
    }
}

LoyaltyCardFormState::~LoyaltyCardFormState() = default;

const LoyaltyProgram& LoyaltyCardFormState::preselect(const QList<LoyaltyProgram>& list,
                                                      const std::optional<QString>& code) {
    if (code) {
        for (const LoyaltyProgram& program : list) {
            if (program.code == *code) return program;
        }
    }
    return list.first();
}

double LoyaltyCardFormState::readPercent(const QString& text) {
    QString normalised = text;
    normalised.replace(u',', u'.');
    bool ok = false;
    const double value = normalised.trimmed().toDouble(&ok);
    // ' 3,5 ' reads 3.5; 'abc', an empty text or a non-finite result reads 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString LoyaltyCardFormState::percentText(double value) {
    return QString::number(value, 'f', 1);
}

const LoyaltyProgram* LoyaltyCardFormState::selectedProgram() const {
    for (const LoyaltyProgram& program : programs) {
        if (program.id == selectedProgramId) return &program;
    }
    return nullptr;
}

void LoyaltyCardFormState::applyProgramDefaults(const LoyaltyProgram& program) {
    discount = percentText(program.defaultDiscountPercent);
    cashback = percentText(program.defaultCashbackPercent);
}

void LoyaltyCardFormState::selectProgram(const QString& programId) {
    if (programId == selectedProgramId) return;
    selectedProgramId = programId;
    const LoyaltyProgram* program = selectedProgram();
    // The dialog keeps its texts; an id not in the list still becomes the selection and still
    // emits changed, but nothing is suggested.
    if (scan && program) {
        // Only an alias the sheet suggested itself follows the programme.
        if (alias.isEmpty() || alias.contains(kSuggestedAliasMark)) alias = scan->suggestedAlias(program->name);
        applyProgramDefaults(*program);
    }
    emit changed();
}

void LoyaltyCardFormState::setAlias(const QString& text) { alias = text; }
void LoyaltyCardFormState::setBarcode(const QString& text) { barcode = text; }
void LoyaltyCardFormState::setDiscount(const QString& text) { discount = text; }
void LoyaltyCardFormState::setCashback(const QString& text) { cashback = text; }
void LoyaltyCardFormState::setBankCashback(const QString& text) { bankCashback = text; }

void LoyaltyCardFormState::save() {
    // saving stops a double tap while the request runs; stored stops a second card after success.
    if (saving || stored) return;
    saving = true;
    // Emitted before the request starts so the panel can show the save running.
    emit changed();
    std::optional<QString> code;
    std::optional<QString> format;
    // A scan always supplies the raw code and format; the typed barcode field counts only in the
    // dialog, and a blank one sends no code.
    if (scan) {
        code = scan->raw;
        format = scan->format;
    } else if (!barcode.trimmed().isEmpty()) {
        code = barcode.trimmed();
    }
    scope_.launch(runSave(alias.trimmed(), code, selectedProgramId, readPercent(bankCashback), readPercent(cashback),
                          readPercent(discount), format));
}

Task<void> LoyaltyCardFormState::runSave(QString cardAlias, std::optional<QString> code, QString programId,
                                         double bank, double cash, double disc, std::optional<QString> format) {
    // Read once, so the add and the sync below use the same repository.
    const auto repository = container_.read(loyaltyRepositoryProvider);
    try {
        // Only a scan sets a format; the dialog calls the overload without one.
        if (format) {
            co_await repository->addCard(cardAlias, code, programId, bank, cash, disc, *format);
        } else {
            co_await repository->addCard(cardAlias, code, programId, bank, cash, disc);
        }
    } catch (...) {
        // Nothing was stored: saving is cleared so the driver can try again, and the error goes
        // out as a notice.
        saving = false;
        const QString text = loyaltyErrorText(errorText(std::current_exception()));
        emit changed();
        emit notice(text);
        co_return;
    }
    stored = true;
    // Invalidated straight after the add, so the lists reload even if the sync below throws.
    container_.invalidate(userLoyaltyCardsProvider);
    try {
        co_await repository->syncCards();
    } catch (...) {
        // The card is stored; the backend fills in what the sync would have on its next run.
        AppLogger::warning(QStringLiteral("Loyalty card sync failed after a card was stored"), std::current_exception());
    }
    saving = false;
    emit notice(loyaltyText(QStringLiteral("loyalty.card_added")));
    emit closeRequested();
}

}  // namespace korvanta

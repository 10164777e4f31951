// LoyaltyRepository: the loyalty wallet's one way to the backend: the programmes, the driver's
// cards (read, added, deleted, synchronised by the "loyalty-sync" server function) and the
// personal price at a station ("rpc_price_for_you"). Card operations let every failure reach
// the caller unlogged; the personal price never fails (a failure is logged and gives none).
#pragma once


#include "features/loyalty/domain/loyalty_models.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

class LoyaltyRepository : public BackendRepository {
public:
    static inline const QString kProgramsTable = QStringLiteral("loyalty_programs");
    static inline const QString kCardsTable = QStringLiteral("user_loyalty_cards");
    static inline const QString kSyncFunction = QStringLiteral("loyalty-sync");
    static inline const QString kPriceProcedure = QStringLiteral("rpc_price_for_you");
    // The only fuel type the personal price is asked for.
    static inline const QString kPriceFuelType = QStringLiteral("petrol_95");

    // `client` may be null (the backend was never initialised): card operations then fail with
    // "Supabase is not initialized" and the personal price is none.
    explicit LoyaltyRepository(BackendSession session);
    virtual ~LoyaltyRepository();

    // Every programme, by name descending (nulls last).
    virtual Task<QList<LoyaltyProgram>> fetchPrograms();
    // The signed-in driver's cards with their programme embedded, newest first. The query
    // names the user explicitly; the backend's row rules stay the real guard.
    virtual Task<QList<UserLoyaltyCard>> fetchUserCards();
    // Inserts one card. A barcode that is not blank is stored in "metadata" with its format and
    // the time of the scan. Throws StateError("Not authenticated") when nobody is signed in.
    virtual Task<void> addCard(QString cardAlias, std::optional<QString> barcode, QString programId,
                               double bankCashbackPercent, double cashbackPercent, double discountPercent,
                               QString barcodeFormat = UserLoyaltyCard::kDefaultBarcodeFormat);
    virtual Task<void> deleteCard(QString cardId);
    // Asks the server function to synchronise the signed-in user's cards; silent when signed out.
    virtual Task<void> syncCards();
    // The personal price at the station for petrol 95, or none (signed out, no price, an error
    // answer, a failure).
    virtual Task<std::optional<PriceForYouResult>> priceForYou(QString stationId);

protected:
    // For test doubles that answer every call themselves.
    LoyaltyRepository() = default;
};

// The repository of the run, over the backend client.
extern const Provider<std::shared_ptr<LoyaltyRepository>> loyaltyRepositoryProvider;

}  // namespace korvanta

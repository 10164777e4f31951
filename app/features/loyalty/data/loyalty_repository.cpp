/*
 * Implements the loyalty repository over the session's backend client. It reads and writes the
 * programme and card tables, calls a server function for synchronisation and calls a stored
 * procedure for the personal price. Rows become models through recordRows, which is given a single
 * error text for a row that is not an object. Only priceForYou catches failures; every other
 * operation lets the client's exceptions reach the caller.
 */
#include "features/loyalty/data/loyalty_repository.h"

#include "core/service_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <exception>
#include <utility>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

namespace {

// The card columns plus the embedded programme's code, name and colour; the client drops the
// blanks outside quotes before sending.
const QString kCardColumns = QStringLiteral(R"(
    *,
    loyalty_programs (code, name, logo_color)
  )");

// One helper, so every read here reports a malformed row with the same message.
template <class T>
QList<T> loyaltyRows(const QJsonArray& rows) {
    return recordRows<T>(rows, QStringLiteral("A loyalty row is not an object"));
}

}  // namespace

LoyaltyRepository::LoyaltyRepository(BackendSession session) : BackendRepository(session) {}

LoyaltyRepository::~LoyaltyRepository() = default;

Task<QList<LoyaltyProgram>> LoyaltyRepository::fetchPrograms() {
    // Selects every column of every programme, ordered by name on the backend.
    const auto response = co_await session().client().from(kProgramsTable).select().order(QStringLiteral("name")).execute();
    co_return loyaltyRows<LoyaltyProgram>(response.rows());
}

Task<QList<UserLoyaltyCard>> LoyaltyRepository::fetchUserCards() {
    auto query = session().client().from(kCardsTable).select(kCardColumns);
    // When nobody is signed in, the user filter is left off and the query still runs, so the
    // backend's row rules alone decide which cards come back.
    if (const auto userId = session().userId()) query = query.eq(QStringLiteral("user_id"), *userId);
    const auto response = co_await query.order(QStringLiteral("created_at")).execute();
    co_return loyaltyRows<UserLoyaltyCard>(response.rows());
}

Task<void> LoyaltyRepository::addCard(QString cardAlias, std::optional<QString> barcode, QString programId,
                                      double bankCashbackPercent, double cashbackPercent, double discountPercent,
                                      QString barcodeFormat) {
    SupabaseClient& backend = session().client();
    const auto userId = session().userId();
    // The check comes before any JSON is built, so nothing is sent when signed out.
    if (!userId) throw StateError(QStringLiteral("Not authenticated"));

    OrderedJsonObject metadata;
    // A barcode of only blanks counts as none: barcodeFormat is then dropped and the row gets no
    // "metadata" key at all.
    if (barcode && !barcode->trimmed().isEmpty()) {
        metadata.insert(QStringLiteral("barcode"), barcode->trimmed());
        metadata.insert(QStringLiteral("barcode_format"), barcodeFormat);
        // The scan time is the moment of insertion, in UTC ISO 8601.
        metadata.insert(QStringLiteral("scanned_at"), DateTime::nowUtc().toIso8601());
    }
    OrderedJsonObject row;
    row.insert(QStringLiteral("user_id"), *userId);
    row.insert(QStringLiteral("program_id"), programId);
    row.insert(QStringLiteral("card_alias"), cardAlias);
    row.insert(QStringLiteral("discount_percent"), discountPercent);
    row.insert(QStringLiteral("cashback_percent"), cashbackPercent);
    row.insert(QStringLiteral("bank_cashback_percent"), bankCashbackPercent);
    if (!metadata.isEmpty()) row.insert(QStringLiteral("metadata"), metadata.toObject());
    co_await backend.from(kCardsTable).insert(row).execute();
}

Task<void> LoyaltyRepository::deleteCard(QString cardId) {
    // Removes by id alone; no user filter is added here.
    co_await session().client().from(kCardsTable).remove().eq(QStringLiteral("id"), cardId).execute();
}

Task<void> LoyaltyRepository::syncCards() {
    const auto userId = session().userId();
    // When signed out, the function is not called and no error is raised.
    if (!userId) co_return;
    OrderedJsonObject body;
    body.insert(QStringLiteral("user_id"), *userId);
    co_await session().client().functions().invoke(kSyncFunction, std::move(body));
}

Task<std::optional<PriceForYouResult>> LoyaltyRepository::priceForYou(QString stationId) {
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_station_id"), stationId);
        params.insert(QStringLiteral("p_fuel_type"), kPriceFuelType);
        const QJsonValue reply = co_await session().client().rpc(kPriceProcedure, std::move(params));
        // A reply that is not an object, such as null or an array, gives none. So does an object
        // with a non-null "error", while an "error" of null is ignored.
        if (!reply.isObject()) co_return std::nullopt;
        const QJsonObject object = reply.toObject();
        if (object.contains(QStringLiteral("error")) && !object.value(QStringLiteral("error")).isNull()) {
            co_return std::nullopt;
        }
        co_return PriceForYouResult::fromJson(object);
    } catch (...) {
        // Any failure, a parse failure in fromJson included, is logged with the station id and
        // becomes none.
        AppLogger::error(QStringLiteral("Price for you failed for station %1").arg(stationId), std::current_exception());
    }
    co_return std::nullopt;
}

const Provider<std::shared_ptr<LoyaltyRepository>> loyaltyRepositoryProvider([](Ref& ref) {
    // Each repository is built from the session that backendSessionProvider gives.
    return std::make_shared<LoyaltyRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta

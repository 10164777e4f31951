/*
 * Stores and reads the user's vehicles and logged trouble codes through the backend client held by
 * the session. Each call builds one table query from the session's client, filters or stamps rows
 * with the signed-in user's id, awaits the request and turns the JSON rows into model records.
 * Vehicle reads and writes pass failures on to the caller, while the recent-codes read swallows
 * them. Logging a code needs two writes in order: a session row first, then an event row that
 * carries that session's id.
 */
#include "features/obd/data/obd_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <exception>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

namespace {

// Shared row converter. The label only shapes the error text, so "vehicle" gives "A vehicle row is
// not an object".
template <class T>
QList<T> obdRows(const QJsonArray& rows, const char* what) {
    return recordRows<T>(rows, QStringLiteral("A %1 row is not an object").arg(QLatin1String(what)));
}

}  // namespace

ObdRepository::ObdRepository(BackendSession session) : BackendRepository(session) {}

ObdRepository::~ObdRepository() = default;

Task<QList<UserVehicle>> ObdRepository::fetchVehicles() {
    auto query = session().client().from(kVehiclesTable).select();
    // Without a signed-in user no filter is added, and the query asks for every row the backend
    // lets through.
    if (const auto userId = session().userId()) query = query.eq(QStringLiteral("user_id"), *userId);
    // Sorted by is_primary first and created_at second; the directions are the query builder's
    // defaults.
    const auto response = co_await query.order(QStringLiteral("is_primary")).order(QStringLiteral("created_at")).execute();
    co_return obdRows<UserVehicle>(response.rows(), "vehicle");
}

Task<UserVehicle> ObdRepository::addVehicle(bool isPrimary, QString make, QString model, std::optional<int> year) {
    SupabaseClient& backend = session().client();
    const auto userId = session().userId();
    // Checked before any request, so a signed-out call never reaches the backend.
    if (!userId) throw StateError(QStringLiteral("Not authenticated"));
    OrderedJsonObject row;
    row.insert(QStringLiteral("user_id"), *userId);
    row.insert(QStringLiteral("make"), make);
    row.insert(QStringLiteral("model"), model);
    // An absent year leaves the key out of the row instead of writing a value.
    if (year) row.insert(QStringLiteral("year"), *year);
    row.insert(QStringLiteral("is_primary"), isPrimary);
    // select().single() makes the insert answer the stored row as one object, so fields the
    // backend fills, such as "id", reach the returned vehicle.
    const auto response = co_await backend.from(kVehiclesTable).insert(row).select().single().execute();
    co_return UserVehicle::fromJson(response.object());
}

Task<QList<ObdDtcEvent>> ObdRepository::fetchRecentDtc() {
    try {
        auto query = session().client().from(kDtcEventsTable).select();
        if (const auto userId = session().userId()) query = query.eq(QStringLiteral("user_id"), *userId);
        // The query and the conversion both sit inside the try, so a bad row fails the same way a
        // network error does.
        const auto response = co_await query.order(QStringLiteral("created_at")).limit(kRecentDtcLimit).execute();
        co_return obdRows<ObdDtcEvent>(response.rows(), "trouble code");
    } catch (...) {
        // The failure ends here: it is logged and the empty list below is returned.
        AppLogger::error(QStringLiteral("Loading recent trouble codes failed"), std::current_exception());
    }
    co_return QList<ObdDtcEvent>();
}

Task<void> ObdRepository::logDtcEvent(std::optional<QString> description, QString code) {
    const auto userId = session().userId();
    if (!userId) co_return;
    // The user id and the client are taken before the local row named `session` is declared,
    // because from that line on the name means the row and not the session accessor.
    SupabaseClient& backend = session().client();
    OrderedJsonObject session;
    session.insert(QStringLiteral("user_id"), *userId);
    session.insert(QStringLiteral("adapter_name"), kManualAdapterName);
    // Only "id" is asked back, since that is all the event row needs.
    const auto created = co_await backend.from(kSessionsTable).insert(session).select(QStringLiteral("id")).single().execute();
    const QJsonValue sessionId = created.object().value(QStringLiteral("id"));
    // Thrown before the event insert, so a session row can stay behind without an event.
    if (!sessionId.isString()) throw FormatException(QStringLiteral("The new OBD session has no text id"));

    OrderedJsonObject event;
    event.insert(QStringLiteral("session_id"), sessionId.toString());
    event.insert(QStringLiteral("user_id"), *userId);
    event.insert(QStringLiteral("dtc_code"), code);
    // An absent description is written as JSON null.
    event.insert(QStringLiteral("description"), jsonOrNull(description));
    co_await backend.from(kDtcEventsTable).insert(event).execute();
}

// One repository is built on the session that backendSessionProvider gives, through ref.watch.
const Provider<std::shared_ptr<ObdRepository>> obdRepositoryProvider([](Ref& ref) {
    return std::make_shared<ObdRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta

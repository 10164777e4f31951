/*
 * Reads and resolves moderation reports directly with the backend client. loadReports runs three
 * filtered queries one after another through a single helper; each query takes only pending rows,
 * newest first, capped at kListLimit, and the rows are kept as raw JSON objects for the page. The
 * chat resolution updates the report first and only then calls the ban procedure, for a "resolved"
 * status with a user to ban; an exception from the update ends the coroutine before the ban. The
 * provider builds an instance over the container's required backend session.
 */
#include "features/admin/data/moderation_backend.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

namespace {

// The newest pending rows of `table` (at most the page's limit); with `reportedColumn`, only
// the rows where that column is set.
Task<QList<QJsonObject>> pendingReports(BackendSession session, QString table, QString select, QString reportedColumn) {
    auto query = session.client().from(table).select(select).eq(QStringLiteral("status"), QStringLiteral("pending"));
    // Post and station reports share the "reports" table; this filter on the reported column is
    // what separates the two lists.
    if (!reportedColumn.isEmpty()) query = query.notIsNull(reportedColumn);
    const auto response =
        co_await query.order(QStringLiteral("created_at"), false, false).limit(ModerationBackend::kListLimit).execute();
    co_return objectRows(response.rows(), QStringLiteral("A report row is not an object"));
}

}  // namespace

ModerationBackend::ModerationBackend(BackendSession session) : BackendRepository(session) {}

ModerationBackend::~ModerationBackend() = default;

Task<ModerationReports> ModerationBackend::loadReports() {
    ModerationReports reports;
    // Awaited one after another, so a failure while reading an earlier list leaves the later lists
    // unread.
    reports.chatReports = co_await pendingReports(session(), QStringLiteral("chat_reports"), kChatSelect, {});
    reports.postReports =
        co_await pendingReports(session(), QStringLiteral("reports"), kPostSelect, QStringLiteral("reported_post_id"));
    reports.stationReports = co_await pendingReports(session(), QStringLiteral("reports"), kStationSelect,
                                                     QStringLiteral("reported_station_id"));
    co_return reports;
}

Task<void> ModerationBackend::resolveChatReport(QString reportId, QString status, std::optional<QString> banUserId,
                                                std::optional<QString> roomId) {
    const std::optional<QString> userId = session().userId();
    // With no signed-in user the reviewer is written as JSON null, both in the update and in the
    // ban's p_banned_by.
    const QJsonValue reviewer = userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null);
    OrderedJsonObject values;
    values.insert(QStringLiteral("status"), status);
    values.insert(QStringLiteral("reviewed_by"), reviewer);
    co_await session().client().from(QStringLiteral("chat_reports")).update(values).eq(QStringLiteral("id"), reportId).execute();
    // A "dismissed" status, or a call without a user to ban, stops after the update.
    if (status == QLatin1String("resolved") && banUserId) {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_user_id"), *banUserId);
        params.insert(QStringLiteral("p_room_id"), jsonOrNull(roomId));
        params.insert(QStringLiteral("p_banned_by"), reviewer);
        params.insert(QStringLiteral("p_reason"), QStringLiteral("moderation_action"));
        params.insert(QStringLiteral("p_duration"), QStringLiteral("7d"));
        co_await session().client().rpc(QStringLiteral("bot_ban_user"), std::move(params));
    }
}

Task<void> ModerationBackend::resolvePostReport(QString reportId, QString status) {
    OrderedJsonObject values;
    values.insert(QStringLiteral("status"), status);
    co_await session().client().from(QStringLiteral("reports")).update(values).eq(QStringLiteral("id"), reportId).execute();
}

const Provider<std::shared_ptr<ModerationBackend>> moderationBackendProvider([](Ref& ref) {
    return std::make_shared<ModerationBackend>(ref.watch(backendSessionProvider).required());
});

}  // namespace korvanta

/*
 * Reads and updates the signed-in user's rows in "notifications" through the backend session's
 * query builder. getNotifications and markAllAsRead log and rethrow every failure. getUnreadCount
 * swallows its failures and answers 0. The providers build one repository from the container's
 * session and read the unread count through it.
 */
#include "shared/repositories/notification_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>

#include <exception>

namespace korvanta {

using platform::supabase::CountOption;
using platform::supabase::OrderedJsonObject;

NotificationRepository::NotificationRepository(BackendSession session) : BackendRepository(session) {}

NotificationRepository::~NotificationRepository() = default;

Task<QList<QJsonObject>> NotificationRepository::getNotifications() {
    try {
        // Throws when signed out. The catch below logs that throw and rethrows it, like a failed
        // request.
        const QString id = session().requireUserId();
        // The range bounds are inclusive, so 0 to kPageSize - 1 is 50 rows, newest first by
        // created_at.
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("notifications"))
                                     .select()
                                     .eq(QStringLiteral("user_id"), id)
                                     .order(QStringLiteral("created_at"), false, false)
                                     .range(0, kPageSize - 1)
                                     .execute())
                                    .rows();
        co_return objectRows(rows, QStringLiteral("A notification row is not an object"));
    } catch (...) {
        AppLogger::error(QStringLiteral("getNotifications failed"), std::current_exception());
        throw;
    }
}

Task<qint64> NotificationRepository::getUnreadCount() {
    // userId() rather than requireUserId(): being signed out is an answer of 0, not a failure.
    const std::optional<QString> id = session().userId();
    if (!id) {
        co_return 0;
    }
    try {
        // head() with an exact count asks only for the number of matching rows. No row data comes
        // back, so only response.count is read.
        const auto response = co_await session().client()
                                  .from(QStringLiteral("notifications"))
                                  .select(QStringLiteral("id"))
                                  .eq(QStringLiteral("user_id"), *id)
                                  .eq(QStringLiteral("is_read"), false)
                                  .count(CountOption::Exact)
                                  .head()
                                  .execute();
        // A reply without a count is read as 0.
        co_return response.count.value_or(0);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Get unread count error: ") + errorText(std::current_exception()));
    }
    co_return 0;
}

// Only rows still unread are updated. Rows already read are left untouched, and a user with none
// updates nothing.
Task<void> NotificationRepository::markAllAsRead() {
    const std::optional<QString> id = session().userId();
    if (!id) {
        co_return;
    }
    try {
        OrderedJsonObject values;
        values.insert(QStringLiteral("is_read"), true);
        co_await session().client()
            .from(QStringLiteral("notifications"))
            .update(values)
            .eq(QStringLiteral("user_id"), *id)
            .eq(QStringLiteral("is_read"), false)
            .execute();
        AppLogger::info(QStringLiteral("Notifications marked as read"));
    } catch (...) {
        AppLogger::error(QStringLiteral("markAllAsRead failed"), std::current_exception());
        throw;
    }
}

// Unlike the post and station providers, this one calls required() on the session before building
// the repository.
const Provider<std::shared_ptr<NotificationRepository>> notificationRepositoryProvider([](Ref& ref) {
    return std::make_shared<NotificationRepository>(ref.watch(backendSessionProvider).required());
});

const FutureProvider<qint64> unreadNotificationCountProvider(
    [](Ref& ref) { return readFrom(ref.watch(notificationRepositoryProvider), &NotificationRepository::getUnreadCount); });

}  // namespace korvanta

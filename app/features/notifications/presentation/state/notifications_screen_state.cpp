/*
 * Loads notifications through an auto-disposed future provider, reports each change of it as
 * changed(), and runs mark-all-read as a task in its own scope. A successful mark bumps marks_,
 * which face() hands to ListAnswer together with the value, and invalidates both the list and the
 * unread count; a failure only re-emits changed() and sends a notice. The static helpers turn one
 * JSON row into NotificationItemData: the icon and colour come from the type string, the age text
 * from created_at, and the unread flag from is_read.
 */
#include "features/notifications/presentation/state/notifications_screen_state.h"

#include "core/theme/palette.h"
#include "core/utils/time_ago.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/repositories/notification_repository.h"

#include <exception>

namespace korvanta {

namespace {

Task<QList<QJsonObject>> fetchNotifications(std::shared_ptr<NotificationRepository> repository) {
    co_return co_await repository->getNotifications();
}

}  // namespace

const FutureProvider<QList<QJsonObject>> notificationsProvider(
    [](Ref& ref) { return fetchNotifications(ref.watch(notificationRepositoryProvider)); }, Lifetime::AutoDispose);

NotificationsScreenState::NotificationsScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    // Changes are reported only while subscription_ lives; the value itself is read back through
    // notifications().
    subscription_ = container_.listen(notificationsProvider, [this](const AsyncValue<QList<QJsonObject>>&) {
        emit changed();
    });
}

NotificationsScreenState::~NotificationsScreenState() = default;

AsyncValue<QList<QJsonObject>> NotificationsScreenState::notifications() const {
    return container_.read(notificationsProvider);
}

ListFace NotificationsScreenState::face(const AsyncValue<QList<QJsonObject>>& value) {
    // marks_ is passed with the value, so ListAnswer can tell rows fetched before the last
    // successful mark from rows fetched after it.
    return answer_.face(value, marks_);
}

void NotificationsScreenState::refresh() { container_.invalidate(notificationsProvider); }

void NotificationsScreenState::markAllAsRead() {
    // A second request while one is running is ignored; runMarkAllAsRead clears marking_ whether
    // the request succeeds or fails.
    if (marking_) {
        return;
    }
    marking_ = true;
    scope_.launch(runMarkAllAsRead());
}

Task<void> NotificationsScreenState::runMarkAllAsRead() {
    std::exception_ptr failure;
    try {
        co_await container_.read(notificationRepositoryProvider)->markAllAsRead();
    } catch (...) {
        // Already logged by the repository; the list stays as it is, and the user is told.
        failure = std::current_exception();
    }
    // marking_ is cleared before changed() is emitted, so any redraw sees isMarking() as false.
    marking_ = false;
    if (!failure) {
        // marks_ is bumped before the invalidation, so the reload that follows counts as answering
        // this mark.
        ++marks_;
        container_.invalidate(notificationsProvider);
        container_.invalidate(unreadNotificationCountProvider);
    }
    // changed() is emitted on failure too, so the view redraws with marking_ false.
    emit changed();
    if (failure) {
        emit notice(platform::i18n::tr(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText(failure));
    }
}

CommunityIcon NotificationsScreenState::iconForType(const QString& type) {
    if (type == QLatin1String("fuel_alert")) return CommunityIcon::fuelPump;
    if (type == QLatin1String("tanker_alert")) return CommunityIcon::lorry;
    if (type == QLatin1String("post_helpful")) return CommunityIcon::thumbUp;
    if (type == QLatin1String("post_reply")) return CommunityIcon::chatBubbleFilled;
    if (type == QLatin1String("badge_earned")) return CommunityIcon::trophy;
    if (type == QLatin1String("system")) return CommunityIcon::info;
    return CommunityIcon::bell;
}

// Types without a case here, post_reply among them, get the secondary text colour.
QColor NotificationsScreenState::colorForType(const QString& type) {
    if (type == QLatin1String("fuel_alert")) return QColor::fromRgba(palette::success);
    if (type == QLatin1String("tanker_alert")) return QColor::fromRgba(palette::primary);
    if (type == QLatin1String("post_helpful")) return QColor::fromRgba(palette::info);
    if (type == QLatin1String("badge_earned")) return QColor::fromRgba(palette::gold);
    if (type == QLatin1String("system")) return QColor::fromRgba(palette::warning);
    return QColor::fromRgba(palette::secondaryText);
}

QString NotificationsScreenState::timeAgo(const std::optional<QString>& createdAt, const DateTime& now) {
    if (!createdAt) {
        return {};
    }
    const std::optional<DateTime> time = DateTime::tryParse(*createdAt);
    if (!time) {
        return {};
    }
    return timeAgoLine(shortTimeAgo(*time, now));
}

NotificationItemData NotificationsScreenState::itemFor(const QJsonObject& row, const DateTime& now) {
    NotificationItemData item;
    const QString type = row.value(QLatin1String("type")).toString();
    item.icon = iconForType(type);
    item.color = colorForType(type);
    item.title = row.value(QLatin1String("title")).toString();
    item.body = row.value(QLatin1String("body")).toString();
    const QJsonValue created = row.value(QLatin1String("created_at"));
    // A missing or non-string created_at gives an empty age text.
    item.timeText = timeAgo(created.isString() ? std::optional<QString>(created.toString()) : std::nullopt, now);
    const QJsonValue read = row.value(QLatin1String("is_read"));
    // Only an explicit boolean true counts as read; a missing, null or non-boolean is_read makes
    // the row unread.
    item.unread = !(read.isBool() && read.toBool());
    return item;
}

}  // namespace korvanta

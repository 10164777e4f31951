// NotificationRepository: the signed-in user's notifications in the backend table
// "notifications": the 50 newest rows, the number of unread ones, and marking all as read.
// One instance serves the run (notificationRepositoryProvider); it keeps no cache.
#pragma once


#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {


class NotificationRepository : public BackendRepository {
public:
    static constexpr int kPageSize = 50;

    explicit NotificationRepository(BackendSession session);
    virtual ~NotificationRepository();

    // The signed-in user's 50 newest rows; fails with "No authenticated user" when signed out.
    virtual Task<QList<QJsonObject>> getNotifications();
    // The number of unread rows; 0 when signed out or on any failure (logged).
    virtual Task<qint64> getUnreadCount();
    // Marks every unread row read; does nothing when signed out.
    virtual Task<void> markAllAsRead();

protected:
    // For test doubles that answer every call themselves.
    NotificationRepository() = default;
};

// The one repository of the run, over the container's backend client.
extern const Provider<std::shared_ptr<NotificationRepository>> notificationRepositoryProvider;

// The unread count (kept); the notifications page refreshes it after marking all read.
extern const FutureProvider<qint64> unreadNotificationCountProvider;

}  // namespace korvanta

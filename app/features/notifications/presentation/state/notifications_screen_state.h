// NotificationsScreenState: the notifications page's logic without widgets: the list from
// notificationsProvider, refreshing it, marking all as read, and the pure rules of an item
// (kind icon and colour, the age text).
#pragma once

#include "shared/widgets/community_icons.h"
#include "shared/widgets/list_answer.h"
#include "platform/async/task_scope.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

// The page's list: loaded afresh at each opening (dropped when no view watches it).
extern const FutureProvider<QList<QJsonObject>> notificationsProvider;

// What one notification row shows.
struct NotificationItemData {
    CommunityIcon icon = CommunityIcon::bell;
    QColor color;
    QString title;
    QString body;
    QString timeText;
    bool unread = true;
};

class NotificationsScreenState : public QObject {
    Q_OBJECT
public:
    explicit NotificationsScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~NotificationsScreenState() override;

    AsyncValue<QList<QJsonObject>> notifications() const;
    // What the page shows for `value` (see ListAnswer): a failed refresh keeps the rows under a
    // status line, but once all were marked read the rows on screen are out of date, and a
    // failed reload shows the failure view instead of them.
    ListFace face(const AsyncValue<QList<QJsonObject>>& value);
    void refresh();
    // Marks all read, then refreshes the list and the unread count; a failure changes nothing
    // and is told through notice().
    void markAllAsRead();
    bool isMarking() const { return marking_; }

    static CommunityIcon iconForType(const QString& type);
    static QColor colorForType(const QString& type);
    // "" for an absent or unreadable time; "now", "<n> min ago", "<n>h ago", "<n>d ago".
    static QString timeAgo(const std::optional<QString>& createdAt, const DateTime& now = DateTime::now());
    static NotificationItemData itemFor(const QJsonObject& row, const DateTime& now = DateTime::now());

signals:
    void changed();
    // A short notice for the user: "mark all read" failed, with the reason.
    void notice(const QString& text);

private:
    Task<void> runMarkAllAsRead();

    ProviderContainer& container_;
    platform::state::ProviderSubscription subscription_;
    bool marking_ = false;
    int marks_ = 0;  // successful "mark all read"s: the question the rows on screen answer
    ListAnswer<int> answer_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta

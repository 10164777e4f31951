// ChatListScreenState: the chat tab's state and logic without widgets: the rooms from
// chatRoomsProvider, the search text, the pinned and hidden rooms (kept in "chat_prefs"), the
// selection mode, and the pure rules the page shows them by (sort, multilingual search, titles,
// times, the SOS request). ChatListScreen renders it on changed().
#pragma once

#include "features/chat/data/chat_prefs_store.h"
#include "platform/async/task_scope.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"
#include "shared/repositories/chat_repository.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

class ChatListScreenState : public QObject {
    Q_OBJECT
public:
    explicit ChatListScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~ChatListScreenState() override;

    // ---- fields the page shows ----
    QString query;                 // the search text as typed
    QStringList pinnedRoomIds;     // in the order added; stored
    QStringList hiddenRoomIds;     // in the order added; stored
    bool selectionMode = false;
    QStringList selectedRoomIds;   // not stored
    bool prefsLoaded = false;

    // The provider's state (the previous list or failure stays while it loads again).
    AsyncValue<QList<ChatRoomListItem>> rooms() const;
    // The loaded rooms that are not hidden, sorted (global, pinned, activity).
    QList<ChatRoomListItem> visibleSortedRooms() const;
    // Those of them the search accepts.
    QList<ChatRoomListItem> shownRooms() const;
    // Rooms of the current list that are hidden (the restore sheet's rows).
    QList<ChatRoomListItem> hiddenRooms() const;

    // ---- input ----
    void setQuery(const QString& text);
    void togglePin(const QString& roomId);
    void toggleHide(const QString& roomId);
    void setSelectionMode(bool on);
    // Toggles a room's selection (a global room is ignored).
    void toggleSelected(const ChatRoomListItem& item);
    void selectAll();
    void pinSelected();
    void hideSelected();
    // Loads the rooms again (pull-to-refresh, retry, return from a room).
    void reload();

    // ---- the link to the backend ----
    // The backend does not answer: the list's channel lost its link, or the last load got no
    // answer. The rooms shown stay; the list loads again by itself when the channel joins.
    bool connectionDown() const;
    // The last load failed while rooms are shown (they stay).
    bool refreshFailed() const;
    void linkChanged(LiveLinkEvent event);

    // The location that opens the room (title in the query).
    static QString roomLocation(const ChatRoomListItem& item);
    // A notice before opening: an empty non-direct room without members.
    static bool showsOpenRoomInfo(const ChatRoomListItem& item);

    // ---- SOS request ----
    // The room the request goes to for the user's country code (none: "RU").
    static std::optional<ChatRoomListItem> sosTarget(const QList<ChatRoomListItem>& sortedVisible,
                                                     const std::optional<QString>& userCountryCode);
    static QString sosRequestText(const QString& fuel, const QString& note);
    // "/chat/<id>?name=<stored name>&prefill=<request>".
    static QString sosLocation(const ChatRoomListItem& target, const QString& fuel, const QString& note);
    // The signed-in user's country code, when the profile is loaded and has one.
    std::optional<QString> userCountryCode() const;

    // ---- pure rules ----
    static QString displayTitle(const ChatRoomListItem& item);
    // "" without a time; "HH:mm" on today's local date, else "dd.MM".
    static QString formatRoomTime(const std::optional<DateTime>& time, const DateTime& now = DateTime::now());
    static bool matchesQuery(const ChatRoomListItem& item, const QString& query);
    static QList<ChatRoomListItem> sortRooms(QList<ChatRoomListItem> rooms, const QStringList& pinned);

signals:
    void changed();

private:
    Task<void> loadPrefs();
    // Runs `change` now when the preferences are loaded, else right after they are.
    void whenPrefsLoaded(std::function<void()> change);
    void writePinned();
    void writeHidden();
    QStringList selectableIds() const;

    ProviderContainer& container_;
    std::shared_ptr<ChatPrefsStore> prefs_;
    std::shared_ptr<ChatRepository> repository_;
    std::shared_ptr<ChatRoomChannel> linkChannel_;
    bool linkLost_ = false;
    QList<std::function<void()>> pendingChanges_;
    platform::state::ProviderSubscription roomsSubscription_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta

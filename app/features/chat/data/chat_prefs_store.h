// ChatPrefsStore: the chat list's pinned and hidden rooms, kept in the box "chat_prefs" under
// "pinned_rooms" and "hidden_rooms" (each a list of room ids in the order they were added).
// It reads through the container's box store; a stored value that is not a list of texts reads
// as an empty list, and a box that cannot be opened reads as empty lists too.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/boxes/box_store.h"
#include "platform/state/provider.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace korvanta {

struct ChatPrefs {
    QStringList pinnedRooms;
    QStringList hiddenRooms;

    bool operator==(const ChatPrefs&) const = default;
};

class ChatPrefsStore {
public:
    static inline const QString kBox = QStringLiteral("chat_prefs");
    static inline const QString kPinnedKey = QStringLiteral("pinned_rooms");
    static inline const QString kHiddenKey = QStringLiteral("hidden_rooms");

    // `store` may be null: nothing is kept.
    explicit ChatPrefsStore(platform::boxes::BoxStore* store) : store_(store) {}
    virtual ~ChatPrefsStore() = default;

    // Opens the box when needed and reads both lists. Never fails.
    virtual Task<ChatPrefs> load();
    // Writes one list (the box is opened when needed); a failure is logged and swallowed.
    virtual Task<void> savePinned(QStringList roomIds);
    virtual Task<void> saveHidden(QStringList roomIds);
    // Writes the given lists in this order, hidden first, without the caller waiting: the
    // writes belong to the store, so a page that closes meanwhile does not cancel them.
    void saveInBackground(std::optional<QStringList> hidden, std::optional<QStringList> pinned);

private:
    Task<void> save(QString key, QStringList roomIds);
    static Task<void> saveBoth(ChatPrefsStore* self, std::optional<QStringList> hidden,
                               std::optional<QStringList> pinned);

    platform::boxes::BoxStore* store_;
    platform::async::TaskScope writes_;  // last: destroyed first
};

// The store over the container's box store (none: a store that keeps nothing).
extern const platform::state::Provider<std::shared_ptr<ChatPrefsStore>> chatPrefsStoreProvider;

}  // namespace korvanta

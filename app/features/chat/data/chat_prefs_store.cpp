/*
 * Reads and writes the chat list's pinned and hidden room lists in a key-value box. load opens the
 * box through the store, and saves go through BoxHelper::putIn. Every failure is logged and
 * swallowed, and a null store makes both a no-op. saveInBackground runs its writes on the store's
 * own task scope, hidden list first. The provider builds the store over the container's box store,
 * or with none when reading that provider throws.
 */
#include "features/chat/data/chat_prefs_store.h"

#include "core/service_providers.h"
#include "platform/boxes/box.h"
#include "platform/boxes/box_helper.h"
#include "platform/log/app_logger.h"

#include <exception>

namespace korvanta {

using platform::boxes::BoxValue;

namespace {

QStringList textListOr(const std::shared_ptr<platform::boxes::Box>& box, const QString& key) {
    const std::optional<BoxValue> value = box->value(key);
    // An absent key and a stored null both read as an empty list; a value of any other type also
    // ends up empty through value_or.
    if (!value || value->isNull()) {
        return {};
    }
    return value->as<QStringList>().value_or(QStringList());
}

}  // namespace

Task<ChatPrefs> ChatPrefsStore::load() {
    if (!store_) {
        // With no store, nothing is read and both lists are empty.
        co_return ChatPrefs{};
    }
    try {
        const std::shared_ptr<platform::boxes::Box> box = co_await store_->open(kBox);
        co_return ChatPrefs{textListOr(box, kPinnedKey), textListOr(box, kHiddenKey)};
    } catch (...) {
        AppLogger::warning(QStringLiteral("Chat preferences could not be read"), std::current_exception());
    }
    // Reached only after a failed open or read.
    co_return ChatPrefs{};
}

Task<void> ChatPrefsStore::savePinned(QStringList roomIds) { return save(kPinnedKey, std::move(roomIds)); }

Task<void> ChatPrefsStore::saveHidden(QStringList roomIds) { return save(kHiddenKey, std::move(roomIds)); }

// Shared by both save methods: key picks the list, and the whole list is written under it.
Task<void> ChatPrefsStore::save(QString key, QStringList roomIds) {
    if (!store_) {
        co_return;
    }
    try {
        co_await platform::boxes::BoxHelper::putIn(store_, kBox, key, BoxValue(std::move(roomIds)));
    } catch (...) {
        AppLogger::warning(QStringLiteral("Chat preferences could not be written"), std::current_exception());
    }
}

void ChatPrefsStore::saveInBackground(std::optional<QStringList> hidden, std::optional<QStringList> pinned) {
    // Each call launches its own task on writes_; the order holds within one call only.
    writes_.launch(saveBoth(this, std::move(hidden), std::move(pinned)));
}

Task<void> ChatPrefsStore::saveBoth(ChatPrefsStore* self, std::optional<QStringList> hidden,
                                    std::optional<QStringList> pinned) {
    // The hidden write is awaited before the pinned one starts, so the two writes of one call
    // never overlap; a missing list is skipped.
    if (hidden) {
        co_await self->saveHidden(std::move(*hidden));
    }
    if (pinned) {
        co_await self->savePinned(std::move(*pinned));
    }
}

namespace {

platform::boxes::BoxStore* boxStoreOrNull(platform::state::Ref& ref) {
    try {
        // Any exception from watching the box store provider gives null.
        return ref.watch(boxStoreProvider);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

const platform::state::Provider<std::shared_ptr<ChatPrefsStore>> chatPrefsStoreProvider(
    [](platform::state::Ref& ref) { return std::make_shared<ChatPrefsStore>(boxStoreOrNull(ref)); });

}  // namespace korvanta

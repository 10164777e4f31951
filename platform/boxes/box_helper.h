// BoxHelper: how the application reads and writes boxes, as static calls over the process's
// box store (set once by the composition root).
//   get        reads an already open box; the default when the box is not open, the key is
//              absent, the value is null or of another kind, or anything fails. Never opens.
//   put        opens the box when needed and writes; every failure is logged and swallowed.
//   box        the open box, opening it when needed; failures reach the caller.
//   boxOrNull  the box only when it is already open.
#pragma once

#include "platform/async/task.h"
#include "platform/boxes/box_store.h"

#include <memory>

namespace korvanta::platform::boxes {

class BoxHelper {
public:
    BoxHelper() = delete;

    // The store the calls use; null (the start) makes get/boxOrNull answer nothing, put a
    // logged no-op and box a StateError. The store must outlive its use here.
    static void setStore(BoxStore* store) noexcept;
    static BoxStore* store() noexcept;

    template <typename T>
    static T get(const QString& boxName, const BoxKey& key, T defaultValue) noexcept;
    static QString get(const QString& boxName, const BoxKey& key, const char* defaultValue) noexcept {
        return get<QString>(boxName, key, QString::fromUtf8(defaultValue));
    }

    static async::Task<void> put(QString boxName, BoxKey key, BoxValue value);
    static async::Task<std::shared_ptr<Box>> box(QString boxName);
    static std::shared_ptr<Box> boxOrNull(const QString& boxName) noexcept;

    // The same rules over a given store (null: not set up), for owners of a store reference.
    static std::optional<BoxValue> storedValueIn(const BoxStore* store, const QString& boxName,
                                                 const BoxKey& key) noexcept;
    static async::Task<void> putIn(BoxStore* store, QString boxName, BoxKey key, BoxValue value);

private:
    static std::optional<BoxValue> storedValue(const QString& boxName, const BoxKey& key) noexcept;
};

template <typename T>
T BoxHelper::get(const QString& boxName, const BoxKey& key, T defaultValue) noexcept {
    try {
        std::optional<BoxValue> stored = storedValue(boxName, key);
        if (!stored || stored->isNull()) {
            return defaultValue;
        }
        if (std::optional<T> typed = stored->template as<T>()) {
            return std::move(*typed);
        }
    } catch (...) {
    }
    return defaultValue;
}

} // namespace korvanta::platform::boxes

// The static box facade over the process's box store.
#include "platform/boxes/box_helper.h"

#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

namespace korvanta::platform::boxes {
namespace {

// Null until setStore is called; every call here reads it without a lock.
BoxStore* gStore = nullptr;

} // namespace

void BoxHelper::setStore(BoxStore* store) noexcept {
    gStore = store;
}

BoxStore* BoxHelper::store() noexcept {
    return gStore;
}

std::optional<BoxValue> BoxHelper::storedValue(const QString& boxName, const BoxKey& key) noexcept {
    return storedValueIn(gStore, boxName, key);
}

std::optional<BoxValue> BoxHelper::storedValueIn(const BoxStore* store, const QString& boxName,
                                                 const BoxKey& key) noexcept {
    // Every failure, including a throw from openedBox or value, becomes nullopt, which keeps the
    // noexcept promise and sends get to its default.
    try {
        if (!store) {
            return std::nullopt;
        }
        const std::shared_ptr<Box> box = store->openedBox(boxName);
        // openedBox finds only a box already open; a box not yet open gives nullopt and is not
        // opened.
        return box ? box->value(key) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

async::Task<void> BoxHelper::put(QString boxName, BoxKey key, BoxValue value) {
    // Failures are logged inside putIn, so awaiting put does not throw for a missing store or a
    // failed write.
    co_await putIn(gStore, std::move(boxName), std::move(key), std::move(value));
}

async::Task<void> BoxHelper::putIn(BoxStore* store, QString boxName, BoxKey key, BoxValue value) {
    try {
        if (!store) {
            // Thrown only to reach the catch below, where the missing store is logged like any
            // other failure.
            throw StateError(QStringLiteral("The box store is not set up"));
        }
        std::shared_ptr<Box> opened = co_await store->open(boxName);
        opened->put(key, value);
    } catch (...) {
        // By design the caller cannot tell; the log can.
        AppLogger::warning(QStringLiteral("BoxHelper.put(%1, %2) failed").arg(boxName, key.describe()),
                           std::current_exception());
    }
}

async::Task<std::shared_ptr<Box>> BoxHelper::box(QString boxName) {
    // Unlike put, a missing store and any failure of open reach the awaiting caller.
    if (!gStore) {
        throw StateError(QStringLiteral("The box store is not set up"));
    }
    co_return co_await gStore->open(boxName);
}

std::shared_ptr<Box> BoxHelper::boxOrNull(const QString& boxName) noexcept {
    // Never opens: a box not yet open gives null, as does an unset store.
    return gStore ? gStore->openedBox(boxName) : nullptr;
}

} // namespace korvanta::platform::boxes

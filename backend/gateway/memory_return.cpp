#include "backend/gateway/memory_return.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>

#include <malloc.h>

namespace korvanta::gateway {

namespace {

constexpr qint64 kSpacingMs = 1000;

// The heap is the process's own, so is what paces its trimming.
std::atomic<qint64> lastTrimMs{-kSpacingMs};
std::atomic<bool> trimQueued{false};

qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

}  // namespace

void returnFreedMemory() {
    const qint64 now = nowMs();
    qint64 last = lastTrimMs.load();
    if (now - last >= kSpacingMs && lastTrimMs.compare_exchange_strong(last, now)) {
        malloc_trim(0);
        return;
    }
    if (QAbstractEventDispatcher::instance() == nullptr || trimQueued.exchange(true)) return;
    QTimer::singleShot(kSpacingMs, [] {
        trimQueued = false;
        returnFreedMemory();
    });
}

}  // namespace korvanta::gateway

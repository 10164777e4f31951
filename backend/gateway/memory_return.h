// Gives the heap's free memory back to the system after a burst of large frees (request bodies,
// replies held in memory). The C library keeps what a program frees for its next allocations, so
// a burst of a few hundred megabytes would otherwise stay with the gateway for as long as it runs.
// What counts as a burst is judged from what the memory holds over all clients (MemoryBurst), not
// from one connection: steady traffic, slow readers included, never asks.
#pragma once

#include <QtGlobal>

namespace korvanta::gateway {

// Asks for the heap's free pages to go back to the system. Cheap and safe from any thread at any
// rate: the work runs on a thread of its own, a moment after the call (so that what the caller is
// letting go is freed by then), at most once a second; calls while one is waiting add nothing, and
// a call while one runs makes one more after it.
void returnFreedMemory();

// Follows an amount of memory held for clients (told of each change) and says when a burst of it
// has ended: the amount reached `high` and has since fallen to `low` or less (and once more when it
// reaches nothing, for what was freed on the rest of the way down). An amount that stays below
// `high` never ends a burst, however often it rises and falls. Not thread-safe.
class MemoryBurst {
public:
    MemoryBurst(qint64 high, qint64 low) : high_(qMax<qint64>(1, high)), low_(qBound<qint64>(0, low, high_ - 1)) {}

    // The amount held now; true when the memory freed since is worth giving back.
    bool ended(qint64 held) {
        if (held >= high_) {
            reached_ = true;
            draining_ = false;
            return false;
        }
        if (reached_ && held <= low_) {
            reached_ = false;
            draining_ = held > 0;
            return true;
        }
        if (draining_ && held <= 0) {
            draining_ = false;
            return true;
        }
        return false;
    }

private:
    qint64 high_;
    qint64 low_;
    bool reached_ = false;
    bool draining_ = false;
};

}  // namespace korvanta::gateway

// Gives the heap's free memory back to the system after a burst of large frees (request bodies,
// replies held in memory). The C library keeps what a program frees for its next allocations, so
// a burst of a few hundred megabytes would otherwise stay with the gateway for as long as it runs.
#pragma once

namespace korvanta::gateway {

// Asks for the heap's free pages to go back to the system. Cheap and safe from any thread at any
// rate: the work runs on a thread of its own, a moment after the call (so that what the caller is
// letting go is freed by then), at most once a second; calls while one is waiting add nothing, and
// a call while one runs makes one more after it.
void returnFreedMemory();

}  // namespace korvanta::gateway

// Heap memory the gateway frees stays with the process unless it is handed back: after a burst of
// large replies or bodies the gateway would keep its peak size for as long as it runs.
#pragma once

namespace korvanta::gateway {

// Hands freed heap memory back to the system. Cheap to call often: it trims at most about once a
// second, and a call within that time trims once more when it has passed (for what the rest of a
// burst frees), from the calling thread's event loop.
void returnFreedMemory();

}  // namespace korvanta::gateway

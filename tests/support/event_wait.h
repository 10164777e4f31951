// How long a test waits for an event it expects before it calls the event missing. A wait ends
// as soon as its event comes, so the length costs a passing test nothing; it only has to lie far
// beyond what anything takes on a busy machine (a shared CI runner, two processors beside other
// builds), where the same steps take many times what they take on an idle one.
#pragma once

namespace korvanta::test {

constexpr int kEventWaitMs = 30000;

}  // namespace korvanta::test

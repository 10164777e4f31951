// FakeUserRepository: the user repository without a backend, for page and routing tests. It
// counts the last-activity records and answers the platform counts it is given, or a failure;
// a test that wants to see a page while its counts load closes statsGate and opens it when done
// (an optional delay remains for tests that only need the load to take a while).
#pragma once

#include "platform/async/sleep.h"
#include "platform/core/exception.h"
#include "shared/repositories/user_repository.h"
#include "tests/support/task_gate.h"

#include <chrono>

namespace korvanta::testing {

class FakeUserRepository : public UserRepository {
public:
    Task<void> updateLastActive() override {
        ++lastActiveCalls;
        co_return;
    }
    Task<PlatformStats> getPlatformStats() override {
        ++statsCalls;
        co_await statsGate.wait();
        if (statsDelay.count() > 0) {
            co_await platform::async::sleepFor(statsDelay);
        }
        if (failStats) {
            throw Exception(QStringLiteral("offline"));
        }
        co_return stats;
    }

    PlatformStats stats{12840, 317};
    bool failStats = false;
    std::chrono::milliseconds statsDelay{0};
    // Open unless a test holds the counts back.
    test::TaskGate statsGate{true};
    int statsCalls = 0;
    int lastActiveCalls = 0;
};

}  // namespace korvanta::testing

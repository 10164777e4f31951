// FakeUserRepository: the user repository without a backend, for page and routing tests. It
// counts the last-activity records and answers the platform counts it is given, after an
// optional delay (so a page can be seen while its counts load) or with a failure.
#pragma once

#include "platform/async/sleep.h"
#include "platform/core/exception.h"
#include "shared/repositories/user_repository.h"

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
    int statsCalls = 0;
    int lastActiveCalls = 0;
};

}  // namespace korvanta::testing

// BackendTest: the fixture of the gateway's own tests: the running backend's settings and a
// raw client for it; without a backend the test skips (or fails where the test command
// requires one). signIn makes a fresh user through the outbox.
#pragma once

#include "backend/gateway/gateway_config.h"
#include "tests/backend/backend_client.h"
#include "tests/support/backend_required.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvanta::testing {

// A time bound of the gateway's answers, as measured against a plain or AddressSanitizer build.
// The test command also runs these tests against a ThreadSanitizer build of the gateway (the
// tests are built the same way there), which answers several times slower: there the bound only
// catches a gateway that waits behind others without limit.
constexpr qint64 timeBound(qint64 ms) {
#if defined(__SANITIZE_THREAD__)
    return ms * 10;
#else
    return ms;
#endif
}

// The longest a request may take while other clients load the gateway, in a test that checks the
// request does not wait behind their work. Such a wait lasts as long as that work: the stalls
// these tests were written for took 5 to 97 s. A request that does not wait takes a small part of
// that, also on a busy machine, where the load the test makes competes with the answer for the
// processors. So the bound sits at half the shortest of those stalls, and at several times the
// same request measured without the load in the same test where the machine is slow enough for
// that to be more (unloadedMs: the slowest of a few such requests). The answer times the gateway
// is built for are rows of scripts/bench.sh, measured on a Release build.
constexpr qint64 kNotQueuedFloorMs = 2500;
constexpr qint64 notQueuedBound(qint64 unloadedMs) {
    return timeBound(unloadedMs * 8 > kNotQueuedFloorMs ? unloadedMs * 8 : kNotQueuedFloorMs);
}

#ifdef KORVANTA_BACKEND_CONFIG
// The gateway's settings as the backend under test was started with them (programs built
// WITH_CONFIG; call inside ASSERT_NO_FATAL_FAILURE).
inline void loadGatewayConfig(gateway::GatewayConfig* config) {
    QString error;
    ASSERT_TRUE(gateway::GatewayConfig::load(QStringLiteral(KORVANTA_BACKEND_CONFIG), config, &error))
        << qPrintable(error);
}
#endif

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = BackendEnv::load();
        if (!env_) KORVANTA_SKIP_WITHOUT_BACKEND("KORVANTA_BACKEND_ENV is not set: no local backend to test against");
        client_ = std::make_unique<BackendClient>(*env_);
    }

    Session signIn(const QString& prefix) {
        Session s = client_->signIn(BackendClient::uniqueEmail(prefix));
        EXPECT_FALSE(s.accessToken.isEmpty()) << "sign-in failed for " << qPrintable(s.email);
        return s;
    }

    std::optional<BackendEnv> env_;
    std::unique_ptr<BackendClient> client_;
};

}  // namespace korvanta::testing

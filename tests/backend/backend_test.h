// BackendTest: the fixture of the gateway's own tests: the running backend's settings and a
// raw client for it; without a backend the test skips (or fails where the test command
// requires one). signIn makes a fresh user through the outbox.
#pragma once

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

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

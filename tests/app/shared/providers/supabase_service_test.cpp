// SupabaseService: its answers without a backend client, with a signed-in session, and the
// auth-state stream (latest event first, later events, the end when the client goes).
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "shared/services/supabase_service.h"
#include "tests/app/shared/providers/backend_fixture.h"
#include "tests/support/thrown_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using platform::supabase::AuthChangeEvent;
using platform::supabase::AuthState;
using testing::thrownText;

// Collects each AuthState the service's auth stream delivers and sets done when the stream ends;
// keeping the subscription as a member ties the listening to the Recorder's lifetime.
struct Recorder {
    std::vector<AuthState> events;
    bool done = false;
    platform::state::StreamSubscription subscription;

    void listen() {
        // The middle argument is left empty; the last callback marks the end of the stream.
        subscription = SupabaseService::authStateChanges().listen(
            [this](const AuthState& state) { events.push_back(state); }, {},
            [this] { done = true; });
    }
};

TEST(SupabaseServiceTest, WithoutAClientCallsFailOrAnswerNothing) {
    // Stops the test if a process-wide client is left over, since every check below relies on
    // there being none.
    ASSERT_EQ(platform::supabase::SupabaseClient::instance(), nullptr);
    EXPECT_EQ(thrownText([] { SupabaseService::client(); }),
              "Exception: Supabase is not initialized");
    EXPECT_EQ(thrownText([] { SupabaseService::auth(); }), "Exception: Supabase is not initialized");
    // currentUser and isAuthenticated answer empty and false without a client, while client, auth
    // and currentUserId throw.
    EXPECT_FALSE(SupabaseService::currentUser().has_value());
    EXPECT_FALSE(SupabaseService::isAuthenticated());
    EXPECT_EQ(thrownText([] { SupabaseService::currentUserId(); }),
              "Exception: User not authenticated");

    Recorder recorder;
    recorder.listen();
    // Gives the event loop 20 ms to deliver the stream's end; without a client it ends with no
    // event at all.
    testing::spin(20ms);
    EXPECT_TRUE(recorder.done);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(SupabaseServiceTest, SignedInSessionGivesTheUserAndItsId) {
    testing::BackendFixture backend;
    // The stored session for "user-7" sits in the fixture's memory secret store, so start() brings
    // the client up already signed in.
    backend.storeSession("user-7");
    backend.start();
    // Comparing addresses shows the service hands out the fixture's own client and auth objects.
    EXPECT_EQ(&SupabaseService::client(), &backend.client());
    EXPECT_EQ(&SupabaseService::auth(), &backend.client().auth());
    ASSERT_TRUE(SupabaseService::currentUser().has_value());
    EXPECT_EQ(SupabaseService::currentUserId(), "user-7");
    EXPECT_TRUE(SupabaseService::isAuthenticated());

    // The fixture's server answers the sign-out with 204, after which the service no longer has a
    // user.
    waitFor(SupabaseService::auth().signOut());
    EXPECT_FALSE(SupabaseService::isAuthenticated());
    EXPECT_EQ(thrownText([] { SupabaseService::currentUserId(); }),
              "Exception: User not authenticated");
}

TEST(SupabaseServiceTest, AuthStateStreamGivesTheLatestEventThenLaterOnes) {
    testing::BackendFixture backend;
    backend.storeSession("user-1");
    backend.start();

    Recorder first;
    first.listen();
    testing::spin(20ms);
    // Exactly one event: the InitialSession from start-up, delivered to a listener that subscribed
    // after it happened.
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].event, AuthChangeEvent::InitialSession);
    ASSERT_TRUE(first.events[0].session.has_value());
    EXPECT_EQ(first.events[0].session->user.id, "user-1");

    waitFor(SupabaseService::auth().signOut());
    testing::spin(20ms);
    ASSERT_EQ(first.events.size(), 2u);
    EXPECT_EQ(first.events[1].event, AuthChangeEvent::SignedOut);
    EXPECT_FALSE(first.events[1].session.has_value());

    // A listener arriving later starts from the latest event only.
    Recorder second;
    second.listen();
    testing::spin(20ms);
    // Only SignedOut arrives, not the earlier InitialSession.
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0].event, AuthChangeEvent::SignedOut);

    // When the client goes, the stream ends for everyone.
    platform::supabase::SupabaseClient::disposeInstance();
    testing::spin(20ms);
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(second.done);
}

}  // namespace
}  // namespace korvanta

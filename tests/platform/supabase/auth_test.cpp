// Sign-in by codes, sign-out, the session's restore and refresh, the auth-state stream and the
// keeping of the session as a secret.
#include "supabase_test_support.h"

#include "platform/async/sleep.h"
#include "platform/supabase/keychain_secret_store.h"
#include "tests/support/event_wait.h"
#include "tests/support/task_gate.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace korvanta::platform::supabase::testing {
namespace {

using platform::async::waitFor;

// Records the auth-state stream through the subscription API.
struct EventLog {
    // Subscribes as soon as it is built. Each callback appends the event and the access token
    // together, with an empty string when the state has no session, so events and tokens stay
    // index-aligned. Delivery happens while the event loop runs, so checks wait for it with
    // waitUntil.
    explicit EventLog(AuthClient& auth)
        : subscription(auth.onAuthStateChange([this](const AuthState& state) {
              events.append(state.event);
              tokens.append(state.session ? state.session->accessToken : QString());
          })) {}
    QList<AuthChangeEvent> events;
    QStringList tokens;
    // Declared after the two lists, so they are already constructed when the subscription is made
    // and the callback may write to them. The subscription lives as long as the log; cancel()
    // stops further appends.
    AuthSubscription subscription;
};

// QTest::qWaitFor keeps the event loop running until the condition holds or the timeout passes,
// and returns false on timeout, so each ASSERT_TRUE around it fails instead of hanging. The
// default timeout comes from the shared test support.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = korvanta::test::kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// An empty fixture: server, client, store, startClient, signIn and storeSession all come from
// SupabaseTest.
class AuthTest : public SupabaseTest {};

// Pins the exact wire form of a phone code request. The metadata argument lands under "data", and
// create_user, the null captcha token and the sms channel are added without being asked for. No
// session exists yet, so both apikey and the bearer token carry the anon key.
TEST_F(AuthTest, PhoneCodeRequestWire) {
    startClient();
    // The canned reply is queued before the call because the server answers requests in the order
    // they arrive.
    server.enqueue(CannedResponse::json(200, R"({"message_id":"m-1"})"));
    waitFor(client->auth().signInWithPhoneOtp("+79990000000", {{"preferred_locale", "ru"}}));
    // QList::value returns a default-constructed request when nothing was recorded, so a missing
    // request fails the checks below instead of crashing.
    const RecordedRequest request = server.takeRequests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/auth/v1/otp");
    // Compared byte for byte, so the key order and the compact form are part of the contract.
    EXPECT_EQ(request.body,
              R"({"phone":"+79990000000","data":{"preferred_locale":"ru"},"create_user":true,)"
              R"("gotrue_meta_security":{"captcha_token":null},"channel":"sms"})");
    EXPECT_EQ(request.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-supabase-api-version"), "2024-01-01");
    EXPECT_EQ(request.header("X-Client-Info"), "korvanta-tests/1.0");
}

// The three error body forms of the auth service, and a body that is not JSON.
TEST_F(AuthTest, ErrorBodiesBecomeAuthExceptionText) {
    startClient();
    struct Case {
        CannedResponse reply;
        QString text;
    };
    // A plain-text body with the code only in the x-sb-error-code header: the message comes from
    // the body text and the code from the header.
    CannedResponse withHeader = CannedResponse::text(429, "slow down");
    withHeader.headers.emplace_back("x-sb-error-code", "over_sms_send_rate_limit");
    // The first form uses code and message. The second has a numeric code, so the string
    // error_code gives the code and msg gives the message. The OAuth form gives its message
    // through error_description, and its "error" does not become the code, so the text shows
    // "code: null".
    const QList<Case> cases = {
        {CannedResponse::json(400, R"({"code":"phone_provider_disabled","message":"Unsupported phone provider"})"),
         "AuthException(message: Unsupported phone provider, statusCode: 400, code: "
         "phone_provider_disabled)"},
        {CannedResponse::json(422, R"({"code":422,"error_code":"otp_disabled","msg":"Signups not allowed for otp"})"),
         "AuthException(message: Signups not allowed for otp, statusCode: 422, code: "
         "otp_disabled)"},
        {CannedResponse::json(400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})"),
         "AuthException(message: Invalid Refresh Token, statusCode: 400, code: null)"},
        {withHeader,
         "AuthException(message: slow down, statusCode: 429, code: over_sms_send_rate_limit)"},
    };
    // Each case queues one reply and expects the call to throw an AuthException whose toString
    // matches the case exactly.
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        try {
            waitFor(client->auth().signInWithPhoneOtp("+79990000000"));
            // ADD_FAILURE records the failure but keeps looping, so every case runs even when one
            // does not throw.
            ADD_FAILURE() << "expected a failure";
        } catch (const AuthException& error) {
            EXPECT_EQ(error.toString(), c.text);
        }
    }
}

TEST_F(AuthTest, VerifyWritesEveryCodeTypeAndSignsIn) {
    startClient();
    // Each OtpType paired with its wire name. The loop checks that the name maps back to the type
    // and that the name is written as "type" in the request body.
    const QList<std::pair<OtpType, QString>> types = {
        {OtpType::Email, "email"},         {OtpType::Signup, "signup"},
        {OtpType::Invite, "invite"},       {OtpType::MagicLink, "magiclink"},
        {OtpType::Recovery, "recovery"},   {OtpType::EmailChange, "email_change"},
        {OtpType::Sms, "sms"},             {OtpType::PhoneChange, "phone_change"},
    };
    // Created before the loop, so it sees the initial state plus one event per verification, 8 + 1
    // = 9 events in all.
    EventLog log(client->auth());
    for (const auto& [type, name] : types) {
        EXPECT_EQ(otpTypeFromName(name), type);
        // Every token differs through its third argument, so the current and stored tokens
        // identify which verification produced the latest session.
        const QString token = makeJwt(nowSeconds() + 3600, "user-1", name);
        server.enqueue(CannedResponse::json(200, compact(sessionJson(token, "r-" + name))));
        // Only Sms and PhoneChange go through verifyPhoneOtp; the other six go through
        // verifyEmailOtp.
        const bool phone = type == OtpType::Sms || type == OtpType::PhoneChange;
        const AuthResponse response =
            phone ? waitFor(client->auth().verifyPhoneOtp("+79990000000", "123456", type))
                  : waitFor(client->auth().verifyEmailOtp("driver@example.com", "12345678", type));
        ASSERT_TRUE(response.session.has_value());
        EXPECT_EQ(response.session->accessToken, token);
        EXPECT_EQ(response.user->id, "user-1");
        EXPECT_EQ(client->auth().currentSession()->accessToken, token);

        const RecordedRequest request = server.takeRequests().value(0);
        EXPECT_EQ(request.target, "/auth/v1/verify");
        // The body starts with a phone/token or email/token pair. Its security object uses the key
        // captchaToken, while the code request above uses captcha_token; the byte comparison pins
        // both spellings.
        const QByteArray address = phone ? R"("phone":"+79990000000","token":"123456")"
                                         : R"("email":"driver@example.com","token":"12345678")";
        EXPECT_EQ(request.body, "{" + address + R"(,"type":")" + name.toUtf8() +
                                    R"(","redirect_to":null,"gotrue_meta_security":{"captchaToken":null}})");
    }
    // The name has no OtpType, so the lookup yields an empty optional.
    EXPECT_FALSE(otpTypeFromName("email_change_new").has_value());
    // 8 verifications plus the initial state give types.size() + 1 = 9 events.
    ASSERT_TRUE(waitUntil([&] { return log.events.size() == types.size() + 1; }));
    // Index 0 is the replay of the state the listener found when it subscribed.
    EXPECT_EQ(log.events.first(), AuthChangeEvent::InitialSession);
    // Event indexes are the pair index plus one. Recovery is pair 4, so its event is at 5, and a
    // recovery code reports PasswordRecovery instead of SignedIn.
    EXPECT_EQ(log.events.at(5), AuthChangeEvent::PasswordRecovery); // recovery
    // Event 1 comes from the plain Email verification.
    EXPECT_EQ(log.events.at(1), AuthChangeEvent::SignedIn);
    // The newest session is what the store holds.
    waitFor(client->auth().flushStorage());
    const auto stored = store->values().value("sb-127-auth-token");
    EXPECT_TRUE(stored.contains(client->auth().currentSession()->accessToken.toUtf8()));
}

// A refusal names when to try again in its Retry-After header (else in the body's
// retry_after); a wait that is no whole number of seconds within a month names none.
TEST_F(AuthTest, RefusalsCarryTheirWait) {
    startClient();
    struct Case {
        const char* name;
        // An empty header means no Retry-After is added, so only the body can supply a wait.
        QByteArray header;  // empty: none
        QByteArray body;
        std::optional<int> wait;
    };
    const QByteArray refusal = R"({"code":"otp_account_attempts_exceeded","message":"m")";
    // Traced: the header 540 gives 540. With header 7 and body 9 the header wins and gives 7. Body
    // 86400 alone gives 86400, a day being within a month. A date header, -5, 99999999999 and
    // 1e300 all give no wait.
    const QList<Case> cases{
        {"the header", "540", refusal + "}", 540},
        {"the header before the body", "7", refusal + R"(,"retry_after":9})", 7},
        {"the body alone", {}, refusal + R"(,"retry_after":86400})", 86400},
        {"none", {}, refusal + "}", std::nullopt},
        {"a date", "Wed, 21 Oct 2015 07:28:00 GMT", refusal + "}", std::nullopt},
        {"a negative wait", "-5", refusal + R"(,"retry_after":-5})", std::nullopt},
        {"past a month", "99999999999", refusal + R"(,"retry_after":1e300})", std::nullopt},
    };
    for (const Case& c : cases) {
        CannedResponse reply = CannedResponse::json(429, c.body);
        // Appended after the json reply is built, so the reply keeps its content type and only
        // gains this header.
        if (!c.header.isEmpty()) reply.headers.append({"Retry-After", c.header});
        server.enqueue(reply);
        try {
            waitFor(client->auth().verifyEmailOtp("driver@example.com", "00000000"));
            ADD_FAILURE() << c.name;
        } catch (const AuthException& error) {
            // The code is read from the body whatever happens to the wait, so every case checks
            // it.
            EXPECT_EQ(error.code(), "otp_account_attempts_exceeded") << c.name;
            EXPECT_EQ(error.retryAfterSeconds(), c.wait) << c.name;
        }
    }
}

TEST_F(AuthTest, VerifyFailures) {
    startClient();
    // The status is exposed as the string "403", not as an integer.
    server.enqueue(CannedResponse::json(403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})"));
    try {
        waitFor(client->auth().verifyEmailOtp("driver@example.com", "00000000"));
        FAIL();
    } catch (const AuthException& error) {
        EXPECT_EQ(error.code(), "otp_expired");
        EXPECT_EQ(error.status(), "403");
    }
    // A success reply holding a user but no tokens is not a session; verification reports it as an
    // AuthException with a fixed message.
    server.enqueue(CannedResponse::json(200, R"({"user":{"id":"u"}})"));
    try {
        waitFor(client->auth().verifyEmailOtp("driver@example.com", "00000000"));
        FAIL();
    } catch (const AuthException& error) {
        EXPECT_EQ(error.message(), "An error occurred on token verification.");
    }
    // Tokens without a user fail the parse. Session::fromJson requires "user", as SessionTest
    // below shows, so this surfaces as a FormatException.
    server.enqueue(CannedResponse::json(200, R"({"access_token":"a","refresh_token":"r"})"));
    EXPECT_THROW(waitFor(client->auth().verifyEmailOtp("driver@example.com", "1")), FormatException);
    // A body that is not JSON also surfaces as a FormatException.
    server.enqueue(CannedResponse::text(200, "<html>", "text/html"));
    EXPECT_THROW(waitFor(client->auth().verifyEmailOtp("driver@example.com", "1")), FormatException);
    // None of the four failures left a session behind.
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

// Runs the same sign-out once for each status: 204 and the three "no such session" refusals all
// count as a completed sign-out.
TEST_F(AuthTest, SignOutIsLocalFirstAndIgnoresTheServersRefusals) {
    startClient();
    for (const int status : {204, 401, 403, 404}) {
        const QString token = makeJwt(nowSeconds() + 3600);
        signIn(token, "refresh-1");
        // Created after signIn, so the listener's first event is the SignedIn replay and SignedOut
        // follows.
        EventLog log(client->auth());
        bool signedOutWhenAsked = false;
        // The handler records whether the client had already dropped its session when the logout
        // request reached the server. status is captured by value because the loop variable
        // changes on the next pass.
        server.setHandler([&, status](const RecordedRequest&) {
            signedOutWhenAsked = !client->auth().currentSession().has_value();
            return status == 204 ? CannedResponse::empty(204)
                                 : CannedResponse::json(status, R"({"code":"session_not_found","message":"x"})");
        });
        waitFor(client->auth().signOut());
        const RecordedRequest request = server.takeRequests().value(0);
        EXPECT_EQ(request.method, "POST");
        // Only this device's session is ended: the scope is local, not global.
        EXPECT_EQ(request.target, "/auth/v1/logout?scope=local");
        // The token of the session being ended is still sent, even though the session was already
        // cleared locally.
        EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_TRUE(signedOutWhenAsked) << status;
        EXPECT_FALSE(client->auth().currentSession().has_value());
        ASSERT_TRUE(waitUntil([&] { return log.events.contains(AuthChangeEvent::SignedOut); }));
        waitFor(client->auth().flushStorage());
        // After the flush the store holds nothing, so the stored session was removed as well.
        EXPECT_TRUE(store->values().isEmpty());
    }
    // Another failure reaches the caller, but the session is gone all the same.
    signIn(makeJwt(nowSeconds() + 3600), "refresh-2");
    // A 500 is not among the ignored refusals, so the caller sees it, yet the local session is
    // cleared before the request anyway.
    server.setHandler([](const RecordedRequest&) {
        return CannedResponse::json(500, R"({"message":"boom"})");
    });
    EXPECT_THROW(waitFor(client->auth().signOut()), AuthException);
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(AuthTest, StoredSessionIsCurrentWhenStartReturns) {
    const QString token = makeJwt(nowSeconds() + 3600);
    // Written into the store before the client starts, so the start has something to restore.
    storeSession(sessionJson(token, "refresh-1"));
    startClient();
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_EQ(client->auth().currentSession()->accessToken, token);
    EXPECT_EQ(client->auth().currentUser()->id, "user-1");
    // Restoring a stored session reports InitialSession as the latest state.
    EXPECT_EQ(client->auth().latestState().event, AuthChangeEvent::InitialSession);
    // A new listener gets the initial session first.
    EventLog log(client->auth());
    ASSERT_TRUE(waitUntil([&] { return !log.events.isEmpty(); }));
    EXPECT_EQ(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
    EXPECT_EQ(log.tokens.first(), token);
    // Gives any background work 50 ms to send a request, so an empty request list shows that no
    // refresh started.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty()); // unexpired: no refresh
}

TEST_F(AuthTest, ExpiredStoredSessionIsRefreshedInTheBackground) {
    // The stored access token expired 10 seconds ago.
    storeSession(sessionJson(makeJwt(nowSeconds() - 10), "refresh-old"));
    const QString fresh = makeJwt(nowSeconds() + 3600, "user-1", "fresh");
    // Queued before startClient because the refresh may start during the start itself.
    server.enqueue(CannedResponse::json(200, compact(sessionJson(fresh, "refresh-new"))));
    startClient();
    // Current at once, even though expired.
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EventLog log(client->auth());
    ASSERT_TRUE(waitUntil([&] { return log.events.contains(AuthChangeEvent::TokenRefreshed); }));
    const RecordedRequest request = server.takeRequests().value(0);
    EXPECT_EQ(request.target, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(request.body, R"({"refresh_token":"refresh-old"})");
    // The refresh is authorised with the anon key, not with the expired access token.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(client->auth().currentSession()->accessToken, fresh);
    waitFor(client->auth().flushStorage());
    // The stored value now holds the new refresh token, replacing refresh-old.
    EXPECT_TRUE(store->values().value("sb-127-auth-token").contains("refresh-new"));
}

TEST_F(AuthTest, UnreadableStoredSessionIsDiscarded) {
    // Raw bytes that do not parse, written straight into the store under the session key.
    waitFor(store->write("sb-127-auth-token", "{not json"));
    // Created before startClient so the warning logged during the start is captured.
    CapturedLog log;
    startClient();
    EXPECT_FALSE(client->auth().currentSession().has_value());
    waitFor(client->auth().flushStorage());
    // The unreadable entry is removed, not left for the next start.
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_TRUE(log.contains("unreadable"));
}

TEST_F(AuthTest, BackgroundRefreshBeforeExpiryUsesEachRefreshTokenOnce) {
    // Expires within the threshold (3 ticks of 400 ms): the first tick refreshes.
    storeSession(sessionJson(makeJwt(nowSeconds() + 1), "refresh-1"));
    // Auto-refresh with a 400 ms tick and no margin, so the only trigger is the tick threshold
    // named above.
    SupabaseOptions opts = options();
    opts.autoRefreshToken = true;
    opts.autoRefreshTick = 400ms;
    opts.expiryMargin = 0ms;
    int served = 0;
    // Each reply is a session that expires one second later and carries refresh-(served+1). The
    // first reply therefore hands out refresh-2, and the second request must send it.
    server.setHandler([&](const RecordedRequest&) {
        ++served;
        // Each new session again expires soon, so the next tick refreshes again.
        return CannedResponse::json(
            200, compact(sessionJson(makeJwt(nowSeconds() + 1, "user-1", QString::number(served)),
                                     QStringLiteral("refresh-%1").arg(served + 1))));
    });
    startClient(opts);
    // Waits up to 5 seconds for two refresh requests.
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    // Stops further ticks, so no more refreshes are sent while the test ends.
    client->auth().stopAutoRefresh();
    const QList<RecordedRequest> requests = server.requests();
    EXPECT_EQ(requests.at(0).body, R"({"refresh_token":"refresh-1"})");
    EXPECT_EQ(requests.at(1).body, R"({"refresh_token":"refresh-2"})");
}

TEST_F(AuthTest, RequestsRefreshAnExpiringTokenFirstAndShareOneExchange) {
    startClient();
    // Expires in 10 seconds, inside the 30 s margin, so the next request refreshes first.
    signIn(makeJwt(nowSeconds() + 10), "refresh-1"); // within the 30 s margin
    const QString fresh = makeJwt(nowSeconds() + 3600, "user-1", "fresh");
    // The token reply is delayed 50 ms so the second read arrives while the exchange is still
    // pending. Every other path answers with an empty array.
    server.setHandler([&](const RecordedRequest& request) {
        if (request.path() == "/auth/v1/token") {
            CannedResponse reply = CannedResponse::json(200, compact(sessionJson(fresh, "refresh-2")));
            reply.delayMs = 50;
            return reply;
        }
        return CannedResponse::json(200, "[]");
    });
    // Owns the two launched tasks; waitUntil below runs the event loop until both have finished.
    TaskScope scope;
    int finished = 0;
    // The lambda captures nothing and takes its inputs as parameters, which are copied into each
    // coroutine frame.
    const auto read = [](SupabaseClient* c, int* done) -> Task<void> {
        co_await c->from("t").select().execute();
        ++*done;
    };
    scope.launch(read(client.get(), &finished));
    scope.launch(read(client.get(), &finished));
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    const QList<RecordedRequest> requests = server.takeRequests();
    // Traced: one token exchange plus two reads makes 3. A fourth request would mean the reads did
    // not share one exchange.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.at(0).path(), "/auth/v1/token");
    // Both reads carry the refreshed token, not the expiring one.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(requests.at(i).header("Authorization"), "Bearer " + fresh.toUtf8());
    }
}

TEST_F(AuthTest, RefusedRefreshSignsOutAndAnExpiredTokenIsNotSent) {
    startClient();
    // Already expired 5 seconds ago.
    signIn(makeJwt(nowSeconds() - 5), "refresh-used");
    EventLog log(client->auth());
    // Waits for the SignedIn replay, so the last event checked below can only have come from the
    // refusal.
    ASSERT_TRUE(waitUntil([&] { return !log.events.isEmpty(); }));
    // Queued for the refresh that the select triggers before anything else.
    server.enqueue(CannedResponse::json(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})"));
    try {
        // The select waits for the refresh. The refusal reaches the caller as an AuthException,
        // and the select itself is never sent.
        waitFor(client->from("t").select().execute());
        FAIL() << "the expired token must not be sent";
    } catch (const AuthException& error) {
        EXPECT_EQ(error.code(), "refresh_token_already_used");
    }
    // The only request is the refused refresh.
    EXPECT_EQ(server.takeRequests().size(), 1); // the refresh only
    EXPECT_FALSE(client->auth().currentSession().has_value());
    // A refused refresh signs out and announces it on the stream.
    EXPECT_EQ(log.events.last(), AuthChangeEvent::SignedOut);
    waitFor(client->auth().flushStorage());
    EXPECT_TRUE(store->values().isEmpty());
}

TEST_F(AuthTest, NetworkOrServerFailureKeepsTheSessionAndRetries) {
    storeSession(sessionJson(makeJwt(nowSeconds() - 5), "refresh-1"));
    const QString fresh = makeJwt(nowSeconds() + 3600, "user-1", "fresh");
    int attempts = 0;
    server.setHandler([&](const RecordedRequest&) {
        ++attempts;
        // The first two attempts drop the connection and the third gets a 503; only the fourth
        // succeeds.
        if (attempts <= 2) {
            return CannedResponse::drop();
        }
        if (attempts == 3) {
            return CannedResponse::json(503, R"({"message":"upstream"})");
        }
        return CannedResponse::json(200, compact(sessionJson(fresh, "refresh-2")));
    });
    startClient();
    EventLog log(client->auth());
    ASSERT_TRUE(waitUntil([&] { return log.events.contains(AuthChangeEvent::TokenRefreshed); }));
    // Dropped connections and server errors never sign out.
    EXPECT_FALSE(log.events.contains(AuthChangeEvent::SignedOut));
    EXPECT_EQ(client->auth().currentSession()->accessToken, fresh);
    // Every attempt, the successful one included, sends refresh-1, since no earlier attempt
    // replaced it.
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.body, R"({"refresh_token":"refresh-1"})");
    }
}

TEST_F(AuthTest, ExplicitRefreshFailureKeepsAnUnexpiredSession) {
    startClient();
    // Expires in 20 seconds: inside the margin, so requests try a refresh, but not yet expired.
    const QString token = makeJwt(nowSeconds() + 20);
    signIn(token, "refresh-1");
    server.setHandler([](const RecordedRequest&) { return CannedResponse::drop(); });
    // A dropped connection surfaces as a NetworkException and leaves the session as it was.
    EXPECT_THROW(waitFor(client->auth().refreshSession()), NetworkException);
    EXPECT_EQ(client->auth().currentSession()->accessToken, token);
    // A request still goes out with the unexpired token (its refresh failing again).
    server.setHandler([](const RecordedRequest& request) {
        return request.path() == "/auth/v1/token" ? CannedResponse::drop()
                                                  : CannedResponse::json(200, "[]");
    });
    // Clears the record, so last() below is the select's request.
    server.takeRequests();
    waitFor(client->from("t").select().execute());
    // The refresh failed again, but the token is still unexpired, so the select goes out with it.
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer " + token.toUtf8());
}

TEST_F(AuthTest, StreamGivesTheLatestEventFirstThenEveryLaterOne) {
    startClient();
    signIn(makeJwt(nowSeconds() + 3600), "refresh-1");
    // Subscribed after the sign-in, it gets only the latest event, SignedIn, not the
    // InitialSession that came before it.
    EventLog late(client->auth());
    ASSERT_TRUE(waitUntil([&] { return !late.events.isEmpty(); }));
    EXPECT_EQ(late.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});

    server.enqueue(CannedResponse::empty(204));
    waitFor(client->auth().signOut());
    // The test expects the SignedOut event to have been delivered by the time signOut's task
    // finishes.
    EXPECT_EQ(late.events.last(), AuthChangeEvent::SignedOut);
    // After cancel, the next sign-in is not recorded, so the count stays 2.
    late.subscription.cancel();
    signIn(makeJwt(nowSeconds() + 3600), "refresh-2");
    EXPECT_EQ(late.events.size(), 2);

    // A listener subscribed just before an event gets only that newer event.
    EventLog racing(client->auth());
    server.enqueue(CannedResponse::empty(204));
    waitFor(client->auth().signOut());
    // Lets queued deliveries run before the list is checked.
    QTest::qWait(20);
    EXPECT_EQ(racing.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedOut});
}

TEST_F(AuthTest, GetUserUsesTheSessionToken) {
    startClient();
    const QString token = makeJwt(nowSeconds() + 3600);
    signIn(token, "refresh-1");
    // The user reply comes from userJson, and its email is what the check below reads.
    server.enqueue(CannedResponse::json(200, compact(userJson("user-1"))));
    const User user = waitFor(client->auth().getUser());
    EXPECT_EQ(user.email, "driver@example.com");
    const RecordedRequest request = server.takeRequests().value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/auth/v1/user");
    // Fetches the user with the session's token, not the anon key.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
}

// A keyring that fails: one warning, then memory only.
class BrokenStore : public SecretStore {
public:
    // Counts every call. read and write always throw; the co_return after the throw makes each
    // body a coroutine.
    Task<std::optional<QByteArray>> read(QString) override {
        ++calls;
        throw Exception("no secret service");
        co_return std::nullopt;
    }
    Task<void> write(QString, QByteArray) override {
        ++calls;
        throw Exception("no secret service");
        co_return;
    }
    // Counts the call and completes without throwing.
    Task<void> remove(QString) override {
        ++calls;
        co_return;
    }
    // The test expects 1 after the whole sign-in, so after the failed read at start the fallback
    // never called this store again.
    int calls = 0;
};

// A keyring that never answers (a locked keyring waiting for a password prompt).
class SilentStore : public SecretStore {
public:
    // Each operation sleeps for an hour, so only the fallback's own timeout ends a wait on it.
    Task<std::optional<QByteArray>> read(QString) override {
        co_await platform::async::sleepFor(std::chrono::hours(1));
        co_return std::nullopt;
    }
    Task<void> write(QString, QByteArray) override { co_await platform::async::sleepFor(std::chrono::hours(1)); }
    Task<void> remove(QString) override { co_await platform::async::sleepFor(std::chrono::hours(1)); }
};

TEST_F(AuthTest, UnavailableKeyringKeepsTheSessionInMemoryOnly) {
    auto broken = std::make_unique<BrokenStore>();
    BrokenStore* primary = broken.get();
    // Wraps the failing store with a one-second timeout. The raw pointer kept above reads the call
    // count after ownership moves.
    auto fallback = std::make_shared<FallbackSecretStore>(std::move(broken), 1s);
    CapturedLog log;
    SupabaseOptions opts = options();
    opts.secretStore = fallback;
    startClient(opts);
    // The read at start threw, so the fallback switched to memory at once.
    EXPECT_TRUE(fallback->memoryOnly());
    const QString token = makeJwt(nowSeconds() + 3600);
    signIn(token, "refresh-1");
    waitFor(client->auth().flushStorage());
    // The session is still readable from the fallback's memory.
    EXPECT_EQ(waitFor(fallback->read("sb-127-auth-token"))->contains(token.toUtf8()), true);
    EXPECT_EQ(primary->calls, 1); // never asked again
    int warnings = 0;
    for (const QString& line : log.lines()) {
        warnings += line.contains("keyring is not available") ? 1 : 0;
    }
    // One warning for the whole run, even though the session was written afterwards.
    EXPECT_EQ(warnings, 1);

    // The silent read ends after the 100 ms timeout with no value and switches this fallback to
    // memory.
    auto silent = std::make_shared<FallbackSecretStore>(std::make_unique<SilentStore>(), 100ms);
    EXPECT_FALSE(waitFor(silent->read("k")).has_value());
    EXPECT_TRUE(silent->memoryOnly());
}

// A keyring with no default collection yet: reading answers at once, but every write waits for
// the user to answer the system's "new keyring password" prompt, which may come long after the
// session store stopped waiting, or be cancelled. The entries outlive the store (a restart).
class PromptingKeyring : public SecretStore {
public:
    // Holds a pointer to a hash owned by the caller, so entries outlive this store and a new store
    // can read them. The hash must outlive every store built on it.
    explicit PromptingKeyring(QHash<QString, QByteArray>* entries) : entries_(entries) {}

    // Answers at once, without going through the prompt.
    Task<std::optional<QByteArray>> read(QString key) override {
        const auto it = entries_->constFind(key);
        co_return it == entries_->constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    // Inserts only after answer() returns, so a cancelled prompt leaves the entry unwritten.
    Task<void> write(QString key, QByteArray value) override {
        co_await answer();
        entries_->insert(key, value);
    }
    Task<void> remove(QString key) override {
        co_await answer();
        entries_->remove(key);
    }

    // Closed until open() is called. While it is closed, writes and removals wait on it, and
    // waiting() counts them.
    test::TaskGate prompt;
    // When true, every answer throws after it is counted.
    bool cancelled = false;
    int answered = 0;

private:
    // Waits only while the gate is closed, and counts the answer before a cancellation throws, so
    // dismissed prompts are counted too.
    Task<void> answer() {
        if (!prompt.isOpen()) {
            co_await prompt.wait();
        }
        ++answered;
        if (cancelled) {
            throw Exception("Keyring error 4: the prompt was dismissed");
        }
    }

    QHash<QString, QByteArray>* entries_;
};

// Counts log lines carrying the fallback's keyring warning.
int keyringWarnings(const CapturedLog& log) {
    int warnings = 0;
    for (const QString& line : log.lines()) {
        warnings += line.contains("keyring is not available") ? 1 : 0;
    }
    return warnings;
}

// The prompt answered after the store stopped waiting: nothing crashes, the session is in
// memory at once, the late answer still stores it, and the next run starts signed in.
TEST_F(AuthTest, KeyringPromptAnsweredAfterTheTimeoutKeepsTheSession) {
    QHash<QString, QByteArray> entries;
    CapturedLog log;
    auto keyring = std::make_unique<PromptingKeyring>(&entries);
    PromptingKeyring* prompting = keyring.get();
    // A 50 ms timeout, far shorter than the prompt, which stays closed until the test opens it.
    auto fallback = std::make_shared<FallbackSecretStore>(std::move(keyring), 50ms);
    SupabaseOptions opts = options();
    opts.secretStore = fallback;
    startClient(opts);
    // The read at start answered at once, so the keyring is still in use.
    EXPECT_FALSE(fallback->memoryOnly());

    const QString first = makeJwt(nowSeconds() + 3600, "user-1", "first");
    signIn(first, "refresh-1");
    waitFor(client->auth().flushStorage());
    // The write waited on the closed gate past 50 ms, so the fallback turned to memory.
    EXPECT_TRUE(fallback->memoryOnly());
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_TRUE(waitFor(fallback->read("sb-127-auth-token"))->contains(first.toUtf8()));
    // One write is parked on the gate.
    EXPECT_EQ(prompting->prompt.waiting(), 1); // the keyring's write is still pending

    // A newer session while the prompt is still open, then the user answers.
    const QString second = makeJwt(nowSeconds() + 3600, "user-1", "second");
    signIn(second, "refresh-2");
    waitFor(client->auth().flushStorage());
    // Releases the parked write. The newer session must be the one that finally reaches the
    // keyring.
    prompting->prompt.open();
    // The fallback returns to the keyring once a late write completes.
    ASSERT_TRUE(waitUntil([&] { return !fallback->memoryOnly(); }));
    // The keyring holds the second session, not the first one that started the pending write.
    EXPECT_TRUE(entries.value("sb-127-auth-token").contains(second.toUtf8()));
    // The timeout and the later recovery together logged one warning.
    EXPECT_EQ(keyringWarnings(log), 1);

    // From now on the keyring is used directly, signing out included.
    waitFor(client->auth().signOut());
    waitFor(client->auth().flushStorage());
    // The sign-out removes the entry from the keyring itself, since the gate stays open now.
    EXPECT_FALSE(entries.contains("sb-127-auth-token"));
    // Signs in again so the next run has a session to restore.
    signIn(second, "refresh-2");
    waitFor(client->auth().flushStorage());

    // The next run reads the session from the keyring.
    client.reset();
    fallback.reset();
    // A fresh keyring over the same hash stands for the restart.
    auto nextRun = std::make_shared<FallbackSecretStore>(std::make_unique<PromptingKeyring>(&entries), 50ms);
    opts.secretStore = nextRun;
    startClient(opts);
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_EQ(client->auth().currentSession()->accessToken, second);
    // The read answered at once, so the next run starts on the keyring.
    EXPECT_FALSE(nextRun->memoryOnly());
    // The same log spans both runs, and the second run added no warning.
    EXPECT_EQ(keyringWarnings(log), 1);
}

// A cancelled prompt, before or after the store stopped waiting: the session stays in memory
// with one warning and the keyring is not asked again.
TEST_F(AuthTest, CancelledKeyringPromptKeepsTheSessionInMemory) {
    for (const bool afterTimeout : {false, true}) {
        SCOPED_TRACE(afterTimeout ? "cancelled after the timeout" : "cancelled in time");
        QHash<QString, QByteArray> entries;
        CapturedLog log;
        auto keyring = std::make_unique<PromptingKeyring>(&entries);
        PromptingKeyring* prompting = keyring.get();
        // Every answer throws, whichever run opens the gate.
        prompting->cancelled = true;
        // Opened now, the first write is answered, and cancelled, within the timeout. Otherwise it
        // stays parked past the 50 ms until the gate is opened below.
        if (!afterTimeout) {
            prompting->prompt.open();
        }
        auto fallback = std::make_shared<FallbackSecretStore>(std::move(keyring), 50ms);
        SupabaseOptions opts = options();
        opts.secretStore = fallback;
        startClient(opts);

        const QString token = makeJwt(nowSeconds() + 3600);
        signIn(token, "refresh-1");
        waitFor(client->auth().flushStorage());
        // In the after-timeout pass this releases the parked write; in the other pass the gate is
        // already open.
        prompting->prompt.open();
        // Waits for the single cancelled answer.
        ASSERT_TRUE(waitUntil([&] { return prompting->answered == 1; }));
        // A second sign-in would reach the keyring again if it were still in use; answered staying
        // at 1 shows it is not.
        signIn(token, "refresh-2");
        waitFor(client->auth().flushStorage());

        EXPECT_TRUE(fallback->memoryOnly());
        EXPECT_EQ(prompting->answered, 1);
        // The cancelled write never inserted anything.
        EXPECT_TRUE(entries.isEmpty());
        ASSERT_TRUE(client->auth().currentSession().has_value());
        EXPECT_TRUE(waitFor(fallback->read("sb-127-auth-token"))->contains("refresh-2"));
        EXPECT_EQ(keyringWarnings(log), 1);
        // The client holds the fallback, which holds the keyring pointing at this iteration's
        // hash, so it is dropped before the hash goes out of scope.
        client.reset();
    }
}

// Without a session bus (tests, CI) the real keyring store fails cleanly and the client runs on
// memory only.
TEST_F(AuthTest, RealKeyringWithoutSessionBusFallsBackToMemory) {
    // With a session bus address set, the real keyring may answer, and the fallback could not be
    // tested.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "a session bus is present; the keyring may answer";
    }
    // Five seconds is the longest the start may wait for the real store.
    auto fallback = std::make_shared<FallbackSecretStore>(
        std::make_unique<KeychainSecretStore>("korvanta-tests"), 5s);
    SupabaseOptions opts = options();
    opts.secretStore = fallback;
    startClient(opts);
    // The real store failed at start, so the client runs on memory only.
    EXPECT_TRUE(fallback->memoryOnly());
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(AuthTest, NoTokenInAnyLogLineOrSettingsFile) {
    CapturedLog log;
    // Expires in 5 seconds, inside the margin, so starting triggers a background refresh.
    const QString first = makeJwt(nowSeconds() + 5, "user-1", "first");
    const QString second = makeJwt(nowSeconds() + 3600, "user-1", "second");
    storeSession(sessionJson(first, "refresh-first"));
    startClient(); // refreshes in the background (expires within the margin)
    server.setHandler([&](const RecordedRequest& request) {
        if (request.path() == "/auth/v1/token") {
            return CannedResponse::json(200, compact(sessionJson(second, "refresh-second")));
        }
        // Every other path is refused with a 400, so the rpc call and the sign-out both fail and
        // log errors.
        return CannedResponse::json(400, R"({"code":"x","message":"bad"})");
    });
    EventLog events(client->auth());
    ASSERT_TRUE(waitUntil([&] { return events.events.contains(AuthChangeEvent::TokenRefreshed); }));
    EXPECT_THROW(waitFor(client->rpc("f", {{"p", 1}})), PostgrestException);
    // Unlike 401, 403 and 404, a 400 from logout reaches the caller as an AuthException.
    EXPECT_THROW(waitFor(client->auth().signOut()), AuthException);

    // The application's settings go through QSettings: nothing of the session may be there.
    QSettings settings;
    // Writes pending settings to disk, so the file scan below sees current contents.
    settings.sync();
    // Both access tokens and both refresh tokens; none may appear in a log line or a file.
    const QStringList secrets = {first, second, "refresh-first", "refresh-second"};
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
    // Each writable location is scanned recursively for files.
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::AppConfigLocation,
                                QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Files over 4 MiB and files that cannot be opened are skipped.
            if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray content = file.readAll();
            for (const QString& secret : secrets) {
                EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString();
            }
        }
    }
    // Without this check, an empty capture would let the log scan above pass without testing
    // anything.
    EXPECT_FALSE(log.lines().isEmpty()); // the capture did see the client's entries
}

TEST(SupabaseInstanceTest, InitializeRestoresTheSessionBeforeReturning) {
    // A standalone test without the fixture, so it builds its own server, network manager and
    // store.
    RecordingServer server;
    ASSERT_TRUE(server.listen());
    QNetworkAccessManager manager;
    auto store = std::make_shared<MemorySecretStore>();
    const QString token = makeJwt(nowSeconds() + 3600);
    // Stored before initialize so the session can be restored during it.
    waitFor(store->write("sb-127-auth-token", compact(sessionJson(token, "refresh-1"))));

    EXPECT_EQ(SupabaseClient::instance(), nullptr);
    // The URL is given with a trailing slash, and the check below expects it without one.
    SupabaseClient* client = waitFor(SupabaseClient::initialize(server.baseUrl().toString() + "/",
                                                                kAnonKey, fastOptions(&manager, store)));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(SupabaseClient::instance(), client);
    EXPECT_EQ(client->auth().currentSession()->accessToken, token);
    EXPECT_EQ(client->url(), server.baseUrl());
    // A second initialize while an instance exists throws StateError.
    EXPECT_THROW(waitFor(SupabaseClient::initialize(server.baseUrl().toString(), kAnonKey,
                                                    fastOptions(&manager, store))),
                 StateError);
    // Disposing clears the instance, so later tests start without one.
    SupabaseClient::disposeInstance();
    EXPECT_EQ(SupabaseClient::instance(), nullptr);

    // An empty URL, a non-HTTP scheme, text that is no URL and a blank key each make the
    // constructor throw StateError.
    for (const auto& [url, key] : QList<std::pair<QString, QString>>{
             {"", "k"}, {"ftp://x.y", "k"}, {"not a url", "k"}, {"http://x.y", " "}}) {
        EXPECT_THROW(SupabaseClient(url, key, fastOptions(&manager, store)), StateError)
            << url.toStdString();
    }
}

TEST(SessionTest, ReadsExpiryFromTheTokenAndRefusesIncompleteSessions) {
    // A fixed clock, so every expiry below is exact arithmetic.
    const qint64 now = 1'700'000'000;
    QJsonObject json = sessionJson(makeJwt(now + 100), "r");
    // Gives the session a stored expiry of now+999, while the JWT itself says now+100.
    json.insert("expires_at", static_cast<double>(now + 999));
    // The JWT's exp wins, giving now+100.
    EXPECT_EQ(Session::fromJson(json, now).expiresAt, now + 100); // the JWT's exp wins
    json.insert("access_token", "opaque-token");
    // An opaque token has no readable exp, so the stored expires_at gives now+999.
    EXPECT_EQ(Session::fromJson(json, now).expiresAt, now + 999);
    json.remove("expires_at");
    json.insert("expires_in", 60);
    // With neither, expires_in is added to now: now+60.
    EXPECT_EQ(Session::fromJson(json, now).expiresAt, now + 60);

    // Each of access_token, refresh_token and user is required; removing any one makes the parse
    // throw.
    for (const char* key : {"access_token", "refresh_token", "user"}) {
        QJsonObject broken = sessionJson("a", "r");
        broken.remove(key);
        EXPECT_THROW(Session::fromJson(broken, now), FormatException) << key;
    }
    QJsonObject noId = sessionJson("a", "r");
    noId.insert("user", QJsonObject{{"email", "x"}});
    // A user without an id is also refused.
    EXPECT_THROW(Session::fromJson(noId, now), FormatException);

    // Two segments give no expiry.
    EXPECT_FALSE(jwtExpiry("a.b").has_value());
    // A middle segment that is not base64url gives no expiry.
    EXPECT_FALSE(jwtExpiry("a.!!!.c").has_value());
    // An oversized token gives no expiry.
    EXPECT_FALSE(jwtExpiry(QString(20000, 'a') + ".b.c").has_value());
    // A well-formed token yields its exp claim, 42.
    EXPECT_EQ(jwtExpiry(makeJwt(42)), 42);
}

} // namespace
} // namespace korvanta::platform::supabase::testing

// AuthRepository against recorded replies: the code request's body, the reply decoding and
// completion, the error mapping, the masking, the code kinds sent to the auth service, the
// SMS request and the account requests.
#include "features/auth/data/auth_repository.h"

#include "platform/async/wait_for.h"
#include "platform/i18n/translator.h"
#include "platform/log/log_capture.h"
#include "tests/platform/supabase/supabase_test_support.h"
#include "tests/support/test_environment.h"
#include "tests/support/translation_loaders.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace platform::supabase::testing;

// The address typed in most cases here. kTypedMasked is its masked form: the first character is
// kept and the rest of the part before "@" becomes "***".
const QString kTyped = QStringLiteral("driver@example.com");
const QString kTypedMasked = QStringLiteral("d***@example.com");

class AuthRepositoryTest : public RepositoryTest<AuthRepository> {
protected:
    std::unique_ptr<AuthRepository> makeRepository(platform::supabase::SupabaseClient* backend) override {
        return std::make_unique<AuthRepository>(backend, QStringLiteral("help@korvanta.test"));
    }

    // The message of the plain exception signInWithEmail fails with.
    QString failureOf(const QString& email = kTyped) {
        try {
            waitFor(repository->signInWithEmail(email));
        } catch (const Exception& e) {
            // The text form must be exactly "Exception: " plus the message. A failure whose
            // toString carries a different prefix fails here even though the catch clause accepts
            // it.
            EXPECT_EQ(e.toString(), QStringLiteral("Exception: ") + e.message());
            return e.message();
        }
        // This sentinel is returned when nothing was thrown, so the caller's EXPECT_EQ reports a
        // readable mismatch instead of stopping the test.
        return QStringLiteral("<no failure>");
    }
};

// The typed address has spaces on both sides and is sent trimmed. The reply's locale "en" and type
// "signup" pass into the result unchanged.
TEST_F(AuthRepositoryTest, CodeRequestSendsTrimmedAddressAndRussian) {
    server.enqueue(CannedResponse::json(
        200, R"({"ok":true,"data":{"email":"driver@example.com","locale":"en","verification_type":"signup",)"
             R"("masked_email":"d***@example.com"}})"));
    const EmailOtpRequestResult result = waitFor(repository->signInWithEmail(QStringLiteral("  driver@example.com ")));
    EXPECT_EQ(result, (EmailOtpRequestResult{kTyped, "en", "signup", kTypedMasked}));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path(), "/functions/v1/send-email-otp");
    // The body is compared byte for byte, so the key order (email, then preferred_locale) is part
    // of the contract. The locale sent is "ru" even though the reply answers "en".
    EXPECT_EQ(requests[0].body, R"({"email":"driver@example.com","preferred_locale":"ru"})");
    // Each function call carries the anonymous key in the "apikey" header.
    EXPECT_EQ(requests[0].header("apikey"), platform::supabase::testing::kAnonKey.toUtf8());
}

TEST_F(AuthRepositoryTest, SuccessfulRepliesAreCompleted) {
    struct Case {
        const char* name;
        CannedResponse reply;
        EmailOtpRequestResult expected;
        bool assumedDelivery = false;
    };
    // assumedDelivery is set only for bodies that do not parse as a JSON object (empty, plain
    // text, an array). These complete as a success built from the typed address, "ru" and "email".
    // "ok without data" and "data not an object" complete the same way but without the delivery
    // warning. A text body that holds a padded JSON object is still parsed.
    const QList<Case> cases{
        {"empty JSON body", CannedResponse::json(200, ""), {kTyped, "ru", "email", kTypedMasked}, true},
        {"plain text that is not JSON", CannedResponse::text(200, "sent!"), {kTyped, "ru", "email", kTypedMasked}, true},
        {"JSON that is not an object", CannedResponse::json(200, "[1,2]"), {kTyped, "ru", "email", kTypedMasked}, true},
        {"ok without data", CannedResponse::json(200, R"({"ok":true})"), {kTyped, "ru", "email", kTypedMasked}},
        {"data not an object", CannedResponse::json(200, R"({"ok":true,"data":"x"})"),
         {kTyped, "ru", "email", kTypedMasked}},
        {"address without masked form shows it unmasked",
         CannedResponse::json(200, R"({"ok":true,"data":{"email":" other@example.org "}})"),
         {"other@example.org", "ru", "email", "other@example.org"}},
        {"masked form without address is kept",
         CannedResponse::json(200, R"({"ok":true,"data":{"masked_email":"x***@y.z","verification_type":null}})"),
         {kTyped, "ru", "email", "x***@y.z"}},
        {"JSON object sent as plain text",
         CannedResponse::text(200, R"( {"ok":true,"data":{"email":"a@b.cd","masked_email":"a@b.cd"}} )"),
         {"a@b.cd", "ru", "email", "a@b.cd"}},
    };
    for (const Case& c : cases) {
        // The capture is created inside the loop, so each case sees only its own log lines.
        platform::log::LogCapture log;
        server.enqueue(c.reply);
        EXPECT_EQ(waitFor(repository->signInWithEmail(kTyped)), c.expected) << c.name;
        // Addresses reach the log masked, never whole.
        EXPECT_EQ(log.contains(QStringLiteral("send-email-otp: empty/unparsed body, assuming delivery for d***@example.com")),
                  c.assumedDelivery)
            << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("Custom email OTP sent to ") +
                                 (c.expected.email == "a@b.cd" ? QStringLiteral("***@b.cd")
                                                                 : EmailOtpRequestResult::maskEmailStatic(c.expected.email))))
            << c.name;
        // The whole typed address never reaches the log, in any case, success or fallback.
        EXPECT_FALSE(log.contains(kTyped)) << c.name;
    }
}

TEST_F(AuthRepositoryTest, FailuresMapToKeysOrServerTexts) {
    const QString unavailable = QStringLiteral("auth.email_service_unavailable");
    struct Case {
        const char* name;
        CannedResponse reply;
        QString message;
    };
    const QString longText(1000, QLatin1Char('x'));
    // The order of mapping is as follows. A known error_code becomes "auth." plus the code. A null
    // error_code falls back to "code". An unknown error_code hides "code" and moves on to the
    // trimmed user_message, then the trimmed error, then the generic key. ok must be the boolean
    // true. A 200 with a mistyped field or broken JSON counts as a failure. Server texts longer
    // than 300 characters are cut to 300 plus "…": 1000 × "x" gives 300 × "x" and U+2026.
    const QList<Case> cases{
        {"200 with ok false and a rate limit", CannedResponse::json(200, R"({"ok":false,"error_code":"otp_rate_limit"})"),
         "auth.otp_rate_limit"},
        {"429 with the same object", CannedResponse::json(429, R"({"ok":false,"error_code":"otp_rate_limit"})"),
         "auth.otp_rate_limit"},
        {"ok as text does not count", CannedResponse::json(200, R"({"ok":"true"})"), unavailable},
        {"turnstile required", CannedResponse::json(400, R"({"error_code":"turnstile_required"})"),
         "auth.turnstile_required"},
        {"error_code null falls back to code", CannedResponse::json(400, R"({"error_code":null,"code":"turnstile_failed"})"),
         "auth.turnstile_failed"},
        {"unknown error_code hides code: user message",
         CannedResponse::json(400, R"({"error_code":"other","code":"turnstile_failed","user_message":" Try later "})"),
         "Try later"},
        {"unknown error_code hides code: error",
         CannedResponse::json(400, R"({"error_code":"other","code":"turnstile_failed","error":"boom"})"), "boom"},
        {"unknown error_code hides code: nothing else",
         CannedResponse::json(400, R"({"error_code":"other","code":"turnstile_failed"})"), unavailable},
        {"blank user message, padded error", CannedResponse::json(400, R"({"user_message":"   ","error":"  word  "})"),
         "word"},
        {"user message of another kind", CannedResponse::json(400, R"({"user_message":5,"error":"e"})"), "e"},
        {"plain-text error body", CannedResponse::text(500, "Internal error"), unavailable},
        {"empty error body", CannedResponse::json(502, ""), unavailable},
        {"reply field of the wrong type", CannedResponse::json(200, R"({"ok":true,"data":{"email":5}})"), unavailable},
        {"broken JSON body", CannedResponse::json(200, R"({"ok":tr)"), unavailable},
        {"no network", CannedResponse::drop(), unavailable},
        {"overlong server text is cut",
         CannedResponse::json(400, QJsonDocument(QJsonObject{{"user_message", longText}}).toJson(QJsonDocument::Compact)),
         QString(300, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        platform::log::LogCapture log;
        server.enqueue(c.reply);
        EXPECT_EQ(failureOf(), c.message) << c.name;
        // Every failure path, the dropped connection included, logs the same "signInWithEmail
        // failed" line.
        EXPECT_TRUE(log.contains(QStringLiteral("signInWithEmail failed"))) << c.name;
    }
}

// A code refused for longer than a minute or two (the day's codes used up, many unused ones asked
// for from this device) says when the next one may be asked for, in the application's texts.
TEST_F(AuthRepositoryTest, LongWaitsForACodeSayWhen) {
    // Texts are loaded from the translation file so the wait message comes out in Russian. The
    // TestEnvironment installs the translator for as long as env lives.
    const auto translator = testing::fileTranslator(QStringLiteral(KORVANTA_AUTH_TRANSLATIONS));
    testing::TestEnvironment env;
    env.useTranslator(translator.get());
    struct Case {
        int retryAfter;
        QString message;
    };
    const QString until = QStringLiteral("Слишком много запросов кода. Новый код можно будет запросить через %1.");
    // Waits of 60 s and 0 s keep the plain rate-limit key. 540 s shows as 9 minutes and 7200 s as
    // exactly 2 hours. 7470 s is 2 h plus 270 s, and the 270 s (4.5 min) appear as "5 мин".
    const QList<Case> cases{
        {60, QStringLiteral("auth.otp_rate_limit")},
        {0, QStringLiteral("auth.otp_rate_limit")},
        {540, until.arg(QStringLiteral("9 мин"))},
        {7200, until.arg(QStringLiteral("2 ч"))},
        {7470, until.arg(QStringLiteral("2 ч 5 мин"))},
    };
    for (const Case& c : cases) {
        server.enqueue(CannedResponse::json(
            429, QJsonDocument(QJsonObject{{"ok", false}, {"error_code", "otp_rate_limit"}, {"retry_after", c.retryAfter}})
                     .toJson(QJsonDocument::Compact)));
        EXPECT_EQ(failureOf(), c.message) << c.retryAfter;
    }
}

TEST(EmailOtpRequestResultTest, Masking) {
    // Reading the cases: the input is trimmed first, and only the first "@" counts. Nothing
    // changes when "@" is at index 0, at index 1, last, or missing. The first character is kept
    // whole, so a surrogate-pair emoji followed by "@" is masked with the full emoji and never
    // split. A blank input gives "".
    const QList<std::pair<QString, QString>> cases{
        {"driver@example.com", "d***@example.com"},
        {"  anna@mail.ru  ", "a***@mail.ru"},
        {"ab@c.d", "a***@c.d"},
        {"a@b.c", "a@b.c"},                // "@" at position 1
        {"@example.com", "@example.com"},  // at position 0
        {"driver@", "driver@"},            // "@" last
        {"no-at-sign", "no-at-sign"},
        {" ", ""},
        {"first@second@host", "f***@second@host"},
        {QStringLiteral("\U0001F600x@y.z"), QStringLiteral("\U0001F600***@y.z")},
        {QStringLiteral("\U0001F600@y.z"), QStringLiteral("\U0001F600***@y.z")},  // never half a character
    };
    for (const auto& [input, masked] : cases) {
        EXPECT_EQ(EmailOtpRequestResult::maskEmailStatic(input), masked) << input.toStdString();
    }
}

TEST(EmailOtpRequestResultTest, ReadingAndCompleting) {
    // An empty object reads as defaults: no address, "ru", "email", no masked form. A field of the
    // wrong JSON type ("locale" as a number, "masked_email" as an object) throws FormatException.
    EXPECT_EQ(EmailOtpRequestResult::fromJson({}), (EmailOtpRequestResult{"", "ru", "email", ""}));
    EXPECT_THROW(EmailOtpRequestResult::fromJson({{"locale", 1}}), FormatException);
    EXPECT_THROW(EmailOtpRequestResult::fromJson({{"masked_email", QJsonObject()}}), FormatException);
    const EmailOtpRequestResult empty{"", "en", "signup", ""};
    EXPECT_EQ(empty.withFallbackEmail("  "), empty);
    EXPECT_EQ(empty.withFallbackEmail(" x1@y.z "), (EmailOtpRequestResult{"x1@y.z", "en", "signup", "x***@y.z"}));
    const EmailOtpRequestResult named{"a@b.c", "ru", "email", ""};
    EXPECT_EQ(named.withFallbackEmail("other@x.y"), named);
}

TEST_F(AuthRepositoryTest, VerificationSendsTheMappedCodeKind) {
    // Kinds the auth service accepts pass through. Both email_change variants collapse to
    // "email_change", and "sms" or an empty kind become "email".
    const QList<std::pair<QString, QString>> cases{
        {"email", "email"},       {"signup", "signup"},         {"invite", "invite"},
        {"magiclink", "magiclink"}, {"recovery", "recovery"},     {"email_change", "email_change"},
        {"email_change_current", "email_change"}, {"email_change_new", "email_change"},
        {"sms", "email"},         {"", "email"},
    };
    for (const auto& [kind, sent] : cases) {
        // Each iteration queues a fresh session reply, because every verification consumes one
        // reply and signs in.
        server.enqueue(CannedResponse::json(
            200, platform::supabase::testing::compact(
                     platform::supabase::testing::sessionJson(makeJwt(nowSeconds() + 3600), "refresh-1"))));
        waitFor(repository->verifyEmailOtp(kTyped, QStringLiteral("12345678"), kind));
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 1) << kind.toStdString();
        const QJsonObject body = platform::supabase::testing::bodyObject(requests[0]);
        EXPECT_EQ(requests[0].path(), "/auth/v1/verify");
        EXPECT_EQ(body.value("type").toString(), sent) << kind.toStdString();
        EXPECT_EQ(body.value("email").toString(), kTyped);
        EXPECT_EQ(body.value("token").toString(), QStringLiteral("12345678"));
        ASSERT_TRUE(repository->currentUser().has_value());
    }
}

TEST_F(AuthRepositoryTest, WrongCodeFailsUnchanged) {
    platform::log::LogCapture log;
    // This is a 403 with the service's expired-code body. The repository rethrows it as
    // AuthException without mapping it to a key.
    server.enqueue(CannedResponse::json(403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})"));
    EXPECT_THROW(waitFor(repository->verifyEmailOtp(kTyped, QStringLiteral("00000000"), QStringLiteral("email"))),
                 AuthException);
    // A failed verification leaves no user behind.
    EXPECT_FALSE(repository->currentUser().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("verifyEmailOtp failed")));
}

TEST_F(AuthRepositoryTest, PhoneCodes) {
    server.enqueue(CannedResponse::json(200, R"({"message_id":"m1"})"));
    waitFor(repository->signInWithPhone(QStringLiteral("+79990000000"), QStringLiteral("ru")));
    auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = platform::supabase::testing::bodyObject(requests[0]);
    EXPECT_EQ(body.value("phone").toString(), QStringLiteral("+79990000000"));
    // The locale travels inside the user metadata object "data", and create_user lets an unknown
    // number sign up.
    EXPECT_EQ(body.value("data").toObject(), (QJsonObject{{"preferred_locale", "ru"}}));
    EXPECT_TRUE(body.value("create_user").toBool());

    // A disabled phone provider is turned into a fixed English hint, thrown as a plain Exception.
    server.enqueue(CannedResponse::json(400, R"({"code":"phone_provider_disabled","message":"Unsupported phone provider"})"));
    try {
        waitFor(repository->signInWithPhone(QStringLiteral("+79990000000"), QStringLiteral("ru")));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: Phone sign-in is currently disabled. Please use Email sign-in."));
    }
    // Other phone errors, such as the SMS rate limit, stay AuthException.
    server.enqueue(CannedResponse::json(429, R"({"code":"over_sms_send_rate_limit","message":"slow down"})"));
    EXPECT_THROW(waitFor(repository->signInWithPhone(QStringLiteral("+79990000000"), QStringLiteral("ru"))),
                 AuthException);
}

TEST_F(AuthRepositoryTest, AccountRequestWithoutSessionWritesNothing) {
    for (int i = 0; i < 2; ++i) {
        try {
            // Both account requests check for a session before sending anything.
            waitFor(i == 0 ? repository->withdrawConsent(QStringLiteral("ru")) : repository->deleteAccount(QStringLiteral("ru")));
            FAIL() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No authenticated user"));
        }
    }
    // requests() is read without taking, so anything sent by either call would show up here.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthRepositoryTest, AccountRequestsWriteTwoRowsThenSignOut) {
    struct Case {
        bool deletion;
        const char* table;
        const char* reason;
        QString title;
    };
    // Each case signs in again, because the previous iteration ended signed out. The three queued
    // replies answer in order the request row (201), the notification (201) and the logout (204).
    for (const Case& c : {Case{false, "consent_withdrawal_requests", "User initiated consent withdrawal from mobile app settings",
                                QStringLiteral("Запрос на отзыв согласия получен")},
                           Case{true, "account_deletion_requests", "User initiated account deletion from mobile app settings",
                                QStringLiteral("Запрос на удаление аккаунта получен")}}) {
        signIn(makeJwt(nowSeconds() + 3600), "refresh-1");
        server.enqueue(CannedResponse::empty(201));
        server.enqueue(CannedResponse::empty(201));
        server.enqueue(CannedResponse::empty(204));
        waitFor(c.deletion ? repository->deleteAccount(QStringLiteral("ru")) : repository->withdrawConsent(QStringLiteral("ru")));
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 3) << c.table;
        EXPECT_EQ(requests[0].path(), QByteArray("/rest/v1/") + c.table);
        // The request row is compared byte for byte: user id, the signed-in address, the locale
        // and the fixed reason, in that key order.
        EXPECT_EQ(requests[0].body, QByteArray(R"({"user_id":"user-1","email":"driver@example.com","preferred_locale":"ru","reason":")") +
                                        c.reason + "\"}");
        EXPECT_EQ(requests[1].path(), "/rest/v1/notifications");
        const QJsonObject note = platform::supabase::testing::bodyObject(requests[1]);
        EXPECT_EQ(note.value("title").toString(), c.title);
        EXPECT_EQ(note.value("body").toString(),
                  QStringLiteral("Мы получили ваш запрос. Напишите на help@korvanta.test, если нужна помощь."));
        EXPECT_EQ(note.value("type").toString(), QStringLiteral("system"));
        EXPECT_TRUE(requests[1].body.startsWith(R"({"user_id":"user-1","title":)"));
        EXPECT_EQ(requests[2].path(), "/auth/v1/logout");
        EXPECT_FALSE(repository->currentUser().has_value());
    }
}

TEST_F(AuthRepositoryTest, FailedRequestRowKeepsTheUserSignedIn) {
    signIn(makeJwt(nowSeconds() + 3600), "refresh-1");
    // A permission error on the first insert stops the sequence. Only one request goes out, no
    // notification or logout follows, and the session stays.
    server.enqueue(CannedResponse::json(403, R"({"message":"denied","code":"42501"})"));
    EXPECT_THROW(waitFor(repository->deleteAccount(QStringLiteral("ru"))), PostgrestException);
    EXPECT_EQ(server.takeRequests().size(), 1);
    EXPECT_TRUE(repository->currentUser().has_value());
}

TEST(AuthRepositoryProviderTest, FailsWithoutBackend) {
    ProviderContainer container;
    QString failure = QStringLiteral("<no failure>");
    try {
        // The test passes only when read throws. A null repository leaves the sentinel in failure,
        // and a built one fails the EXPECT_EQ.
        const auto repository = container.read(authRepositoryProvider);
        EXPECT_EQ(repository, nullptr) << "a repository was built without a backend";
    } catch (const Exception& e) {
        failure = e.toString();
    }
    EXPECT_EQ(failure, QStringLiteral("Exception: Supabase is not initialized"));
}

}  // namespace
}  // namespace korvanta

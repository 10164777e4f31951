// Sign-in codes against a crowd: wrong guesses at one account's codes, from any number of client
// addresses and whether or not they asked for the code, stay within the account's bounds, while
// its owner signs in from a machine it signed in from before and is told how long to wait on a
// new one. Raw connections from loopback addresses of their own (127.x.y.z) stand for the
// crowd's machines and the owner's; time passes by moving the account's rows (and the crowd's
// guesses) into the past.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/gateway/gateway_config.h"
#include "backend/gateway/sign_in_addresses.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"
#include "tests/backend/sign_in_time.h"

using korvanta::gateway::GatewayConfig;
using korvanta::gateway::SignInAddresses;
using korvanta::testing::BackendClient;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::privateLoopback;
using korvanta::testing::loadGatewayConfig;

namespace {

constexpr int kDaySeconds = 24 * 60 * 60;

class SignInTest : public korvanta::testing::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config_));
        ASSERT_GT(config_.codeRateLimitSeconds, 0) << "these tests move time on by the minute between requests";
    }

    static QString newEmail(const char* prefix) { return BackendClient::uniqueEmail(QString::fromLatin1(prefix)).toLower(); }

    // A machine of its own: a connection from a loopback address no other test uses.
    std::unique_ptr<RawConnection> machine() {
        auto m = std::make_unique<RawConnection>(*env_, privateLoopback());
        EXPECT_TRUE(m->connected());
        return m;
    }

    HttpResult post(RawConnection& from, const QByteArray& path, const QJsonObject& body) {
        from.write(RawConnection::requestBytes("POST", path, from.host(), env_->anonKey, {},
                                               QJsonDocument(body).toJson(QJsonDocument::Compact)));
        return from.readReply(10000);
    }
    HttpResult ask(RawConnection& from, const QString& email) {
        return post(from, "/functions/v1/send-email-otp", {{QStringLiteral("email"), email}});
    }
    HttpResult verify(RawConnection& from, const QString& email, const QString& code) {
        return post(from, "/auth/v1/verify",
                    {{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}});
    }
    // Asks for a code from `from` and signs in with the one in the newest mail.
    bool signInOn(RawConnection& from, const QString& email) {
        const HttpResult asked = ask(from, email);
        EXPECT_EQ(asked.status, 200) << asked.body.constData();
        const HttpResult signedIn = verify(from, email, client_->codeFromOutbox(email));
        EXPECT_EQ(signedIn.status, 200) << signedIn.body.constData();
        return asked.status == 200 && signedIn.status == 200;
    }

    static QString wrongCode(const QString& code) {
        return code == QStringLiteral("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    }
    static QString errorCode(const HttpResult& r) { return QString::fromUtf8(r.header("x-sb-error-code")); }

    // A guess refused, not judged: 429 with `code` and the seconds until it may succeed, from
    // `least` to `most`, in the header and the body.
    static void expectRefusal(const HttpResult& r, const char* code, int least, int most, const char* what) {
        EXPECT_EQ(r.status, 429) << what << ": " << r.body.constData();
        EXPECT_EQ(errorCode(r), QString::fromLatin1(code)) << what;
        const QByteArray header = r.header("Retry-After");
        const int wait = header.toInt();
        EXPECT_FALSE(header.isEmpty()) << what;
        EXPECT_GE(wait, least) << what;
        EXPECT_LE(wait, most) << what;
        EXPECT_EQ(r.object().value(QLatin1String("retry_after")).toInt(-1), wait) << what;
    }
    // Refused because the account's guesses from addresses it did not sign in from are spent,
    // until they may free (at most `most` seconds).
    static void expectAccountRefusal(const HttpResult& r, int most, const char* what) {
        expectRefusal(r, "otp_account_attempts_exceeded", 1, most, what);
    }

    // Mails to `email` in the development mailbox's log.
    qsizetype mailsTo(const QString& email) const {
        QFile log(QDir(env_->outboxDir).filePath(QStringLiteral("outbox.log")));
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return log.readAll().count(("To: " + email + '\n').toUtf8());
    }

    void letTimePass(const QString& email, int seconds, const QStringList& clients = {}) {
        korvanta::testing::letSignInTimePass(*env_, email, seconds, clients);
    }
    // A stranger asks for `email`'s code, and strangers who never asked spend the guesses all
    // addresses share at it, each sending as many wrong codes as an address may. Answers the code.
    QString spendACodesGuesses(const QString& email) {
        const HttpResult asked = ask(*machine(), email);
        EXPECT_EQ(asked.status, 200) << asked.body.constData();
        const QString code = client_->codeFromOutbox(email);
        const int guessers = (config_.codeMaxTotalAttempts + config_.codeMaxAttempts - 1) / config_.codeMaxAttempts;
        for (int g = 0; g < guessers; ++g) {
            const auto guesser = machine();
            for (int i = 0; i < config_.codeMaxAttempts; ++i) {
                const HttpResult r = verify(*guesser, email, wrongCode(code));
                EXPECT_EQ(r.status, 403) << "guesser " << g << ": " << r.body.constData();
                if (r.status != 403) return code;
            }
        }
        return code;
    }

    void letAMinutePass(const QString& email, const QStringList& clients = {}) {
        letTimePass(email, config_.codeRateLimitSeconds + 1, clients);
    }

    GatewayConfig config_;
};

// A crowd of addresses asks for an account's code once a minute and each sends as many wrong
// codes as an address may, minute after minute. Their guesses that are judged stay within the
// code's bound and, over the minutes, the account's day, whatever the crowd's size (past them a
// guess is refused with the wait, even the right code on a new machine); the owner's own wrong
// codes count too. Each minute the owner, from the machine it signed in from before, asks for a
// code, gets a fresh one (the crowd guessed at the last) and signs in.
TEST_F(SignInTest, ACrowdAskingForACodeIsJudgedWithinTheAccountsBounds) {
    const QString email = newEmail("signin-crowd");
    const auto owner = machine();
    ASSERT_TRUE(signInOn(*owner, email));
    letAMinutePass(email);

    // Enough addresses that each guessing on a budget of its own would pass the code's bound twice.
    const int addresses = 2 * config_.codeMaxTotalAttempts / config_.codeMaxAttempts + 1;
    const int minutes = config_.codeAccountMaxFailures / config_.codeMaxTotalAttempts + 2;
    std::vector<std::unique_ptr<RawConnection>> crowd;
    QStringList crowdAddresses;
    for (int a = 0; a < addresses; ++a) {
        crowd.push_back(machine());
        crowdAddresses << crowd.back()->socket().localAddress().toString();
    }

    // The owner mistypes its code as often as an address may: then its right code is refused too.
    ASSERT_EQ(ask(*owner, email).status, 200);
    QString code = client_->codeFromOutbox(email);
    for (int i = 0; i < config_.codeMaxAttempts; ++i) ASSERT_EQ(verify(*owner, email, wrongCode(code)).status, 403);
    expectRefusal(verify(*owner, email, code), "otp_attempts_exceeded", 1, config_.codeRateLimitSeconds,
                  "the owner's right code after its own wrong ones");
    int judgedAtCode = config_.codeMaxAttempts;
    int judgedToday = config_.codeMaxAttempts;

    for (int minute = 0; minute < minutes; ++minute) {
        SCOPED_TRACE(testing::Message() << "minute " << minute);
        int refused = 0;
        for (auto& stranger : crowd) {
            const HttpResult asked = ask(*stranger, email);
            ASSERT_EQ(asked.status, 200) << asked.body.constData();
            // One guess more than an address may make: that one is never judged.
            for (int i = 0; i <= config_.codeMaxAttempts; ++i) {
                const HttpResult r = verify(*stranger, email, wrongCode(code));
                if (r.status == 403) {
                    EXPECT_LT(i, config_.codeMaxAttempts) << "a guess past the address's own was judged";
                    ++judgedAtCode;
                    ++judgedToday;
                } else if (errorCode(r) == QLatin1String("otp_attempts_exceeded")) {
                    EXPECT_EQ(i, config_.codeMaxAttempts) << "an address was refused before it used its guesses";
                    expectRefusal(r, "otp_attempts_exceeded", 1, config_.codeRateLimitSeconds, "the address's last guess");
                    ++refused;
                } else {
                    expectAccountRefusal(r, kDaySeconds, "a stranger's guess past the account's bounds");
                    ++refused;
                }
            }
        }
        EXPECT_LE(judgedAtCode, config_.codeMaxTotalAttempts) << "the crowd's guesses at one code went past its bound";
        EXPECT_LE(judgedToday, config_.codeAccountMaxFailures) << "the crowd's guesses went past the account's day";
        EXPECT_GT(refused, 0) << "the crowd was not held back";
        // The crowd asked for the code: the newest mail holds it. Not even the right one is
        // judged from an address the account never signed in from (the owner's new machine).
        code = client_->codeFromOutbox(email);
        expectAccountRefusal(verify(*machine(), email, code), kDaySeconds, "the right code from a new machine");

        letAMinutePass(email, crowdAddresses);
        const HttpResult asked = ask(*owner, email);
        ASSERT_EQ(asked.status, 200) << asked.body.constData();
        const QString fresh = client_->codeFromOutbox(email);
        if (judgedAtCode > 0) {
            EXPECT_NE(fresh, code) << "a code the crowd guessed at was mailed to the owner again";
        }
        const HttpResult signedIn = verify(*owner, email, fresh);
        EXPECT_EQ(signedIn.status, 200) << "the crowd kept the owner out of its own machine: " << signedIn.body.constData();
        judgedAtCode = 0;
        letAMinutePass(email, crowdAddresses);
    }
    EXPECT_EQ(judgedToday, config_.codeAccountMaxFailures) << "the account's day was not spent: the crowd was too small";
}

// An address the account signed in from is held to a day's wrong codes of its own: past them
// even the right code is refused there, however often it asks, while another machine the owner
// signed in from still signs in; a day later it guesses again.
TEST_F(SignInTest, AMachineTheAccountSignedInFromHasADayOfWrongCodesOfItsOwn) {
    const QString email = newEmail("signin-own-day");
    const auto owner = machine();
    const auto laptop = machine();
    ASSERT_TRUE(signInOn(*owner, email));
    letAMinutePass(email);
    ASSERT_TRUE(signInOn(*laptop, email));

    int wrong = 0;
    while (wrong < config_.codeKnownAddressMaxFailures) {
        letAMinutePass(email);
        ASSERT_EQ(ask(*owner, email).status, 200);
        const QString code = client_->codeFromOutbox(email);
        for (int i = 0; i < config_.codeMaxAttempts && wrong < config_.codeKnownAddressMaxFailures; ++i, ++wrong) {
            ASSERT_EQ(verify(*owner, email, wrongCode(code)).status, 403) << "wrong code " << wrong;
        }
    }
    letAMinutePass(email);
    ASSERT_EQ(ask(*owner, email).status, 200);
    const QString code = client_->codeFromOutbox(email);
    // Told to ask again once the day's oldest wrong code is a day old, not in a minute.
    expectRefusal(verify(*owner, email, code), "otp_attempts_exceeded", config_.codeRateLimitSeconds + 1, kDaySeconds,
                  "a machine past its day's wrong codes");
    EXPECT_EQ(verify(*laptop, email, code).status, 200) << "one machine's wrong codes kept the owner out of another";

    letTimePass(email, kDaySeconds + 1);
    ASSERT_TRUE(signInOn(*owner, email)) << "the machine's wrong codes held it back for more than a day";
}

// An address that used its guesses at a code, whether it asked for the code or not, is refused
// even the right code and told so, with when it may ask again (its minute between requests; at
// once for one that never asked); once it may, the refusal says so, and asking gives it more.
TEST_F(SignInTest, AnAddressThatUsedItsGuessesIsToldWhenToAskAgain) {
    struct Case {
        const char* name;
        bool asks;  // the guessing address asked for the code itself
        int least;  // the wait it is told, in seconds
        int most;
    };
    const QList<Case> cases = {
        {"an address that asked for the code", true, 1, config_.codeRateLimitSeconds},
        {"an address that never asked", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = newEmail("signin-own-tries");
        const auto asker = machine();
        ASSERT_EQ(ask(*asker, email).status, 200);
        const QString code = client_->codeFromOutbox(email);
        const auto other = machine();
        RawConnection& guesser = c.asks ? *asker : *other;
        for (int i = 0; i < config_.codeMaxAttempts; ++i) ASSERT_EQ(verify(guesser, email, wrongCode(code)).status, 403);
        expectRefusal(verify(guesser, email, code), "otp_attempts_exceeded", c.least, c.most, "the right code");
        letAMinutePass(email);
        expectRefusal(verify(guesser, email, code), "otp_attempts_exceeded", 0, 0, "the right code once it may ask");
        ASSERT_EQ(ask(guesser, email).status, 200);
        EXPECT_EQ(client_->codeFromOutbox(email), code);
        const HttpResult signedIn = verify(guesser, email, code);
        EXPECT_EQ(signedIn.status, 200) << signedIn.body.constData();
    }
}

// The account remembers only the newest few addresses it signed in from: once the crowd spent
// the code's guesses, the oldest of a few more machines than that is refused like a stranger
// while the newest signs in.
TEST_F(SignInTest, TheAccountKnowsOnlyTheNewestFewMachines) {
    const QString email = newEmail("signin-few");
    std::vector<std::unique_ptr<RawConnection>> machines;
    for (int m = 0; m <= SignInAddresses::kKept; ++m) {
        machines.push_back(machine());
        ASSERT_TRUE(signInOn(*machines.back(), email)) << "machine " << m;
        letAMinutePass(email);
    }
    const QString code = spendACodesGuesses(email);
    ASSERT_FALSE(HasFailure()) << "the code's guesses were not spent";
    expectAccountRefusal(verify(*machines.front(), email, code), config_.codeLifetimeSeconds,
                         "the oldest machine, past the newest few");
    EXPECT_EQ(verify(*machines.back(), email, code).status, 200) << "the newest machine is not known";
}

// The owner on a new machine while strangers spend a code's guesses: its right code is refused
// with a wait, and strangers asking for the code every minute meanwhile do not keep that code
// alive: after the wait the owner asks there and signs in with the code then mailed.
TEST_F(SignInTest, TheWaitANewMachineIsToldHoldsWhileStrangersKeepAsking) {
    const QString email = newEmail("signin-wait");
    const QString code = spendACodesGuesses(email);
    ASSERT_FALSE(HasFailure()) << "the code's guesses were not spent";
    const qsizetype mails = mailsTo(email);

    const auto owner = machine();
    ASSERT_EQ(ask(*owner, email).status, 200);
    const HttpResult refused = verify(*owner, email, code);
    expectAccountRefusal(refused, config_.codeLifetimeSeconds, "the right code from a new machine");
    const int wait = refused.header("Retry-After").toInt();
    for (int waited = 0; waited < wait; waited += config_.codeRateLimitSeconds + 1) {
        const HttpResult asked = ask(*machine(), email);
        EXPECT_TRUE(asked.status == 200 || asked.status == 429) << asked.body.constData();
        letAMinutePass(email);
    }
    EXPECT_EQ(mailsTo(email), mails) << "a code whose guesses were spent was mailed again";
    ASSERT_EQ(ask(*owner, email).status, 200);
    const QString fresh = client_->codeFromOutbox(email);
    EXPECT_NE(fresh, code);
    const HttpResult signedIn = verify(*owner, email, fresh);
    EXPECT_EQ(signedIn.status, 200) << "the wait the owner was told did not hold: " << signedIn.body.constData();
}

// A machine the account signed in from gets its code mailed however strangers ask: within the
// minute of a stranger's mail, and past the day's mails strangers used up. It has a day's
// mails of its own, past which it gets no more (the newest mail's code still signs it in).
TEST_F(SignInTest, AMachineTheAccountSignedInFromGetsItsMailsWhateverStrangersAsk) {
    const QString email = newEmail("signin-mails");
    const auto owner = machine();
    ASSERT_TRUE(signInOn(*owner, email));
    letAMinutePass(email);

    ASSERT_EQ(ask(*machine(), email).status, 200);
    qsizetype mails = mailsTo(email);
    ASSERT_EQ(ask(*owner, email).status, 200);
    EXPECT_EQ(mailsTo(email), ++mails) << "a stranger's mail within the minute held back the owner's";

    for (int m = 0; m < config_.codeAccountDailyLimit; ++m) {
        letAMinutePass(email);
        const HttpResult asked = ask(*machine(), email);
        ASSERT_EQ(asked.status, 200) << asked.body.constData();
    }
    mails = mailsTo(email);
    letAMinutePass(email);
    ASSERT_EQ(ask(*machine(), email).status, 200);
    EXPECT_EQ(mailsTo(email), mails) << "strangers got more than the day's mails";
    ASSERT_EQ(ask(*owner, email).status, 200);
    EXPECT_EQ(mailsTo(email), ++mails) << "strangers using up the day's mails held back the owner's";

    // The owner's own day: it has had two mails.
    for (int m = 2; m < config_.codeAccountDailyLimit; ++m) {
        letAMinutePass(email);
        ASSERT_EQ(ask(*owner, email).status, 200);
        EXPECT_EQ(mailsTo(email), ++mails) << "mail " << m;
    }
    letAMinutePass(email);
    ASSERT_EQ(ask(*owner, email).status, 200);
    EXPECT_EQ(mailsTo(email), mails) << "the owner's machine got more than a day's mails";
    EXPECT_EQ(verify(*owner, email, client_->codeFromOutbox(email)).status, 200);
}

}  // namespace

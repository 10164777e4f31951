// The sign-in page states without widgets: each over a container with the repository doubles
// and a box store in a temporary folder. What they check: one request at a time, where each
// state moves next, what reaches the settings box, and how failures read.
#include "core/service_providers.h"
#include "features/auth/presentation/state/eula_screen_state.h"
#include "features/auth/presentation/state/login_screen_state.h"
#include "features/auth/presentation/state/otp_screen_state.h"
#include "features/auth/presentation/state/welcome_screen_state.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box.h"
#include "shared/services/app_settings_store.h"
#include "tests/app/features/auth/auth_test_support.h"

#include <QSignalSpy>

namespace korvanta {
namespace {

using testing::FakeAuthRepository;
using testing::FakeUserRepository;
using testing::waitUntil;

// Each test gets a fresh temporary folder, a box store with the settings box already open, a fake
// auth repository the test can steer and inspect, and a provider container that hands these
// doubles to the screen states.
class AuthStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<platform::boxes::BoxStore>(folder.path());
        // The settings box is opened and awaited before any state exists, so writes made by the
        // states and reads made through settings() hit an open box.
        platform::async::waitFor(store->open(QStringLiteral("settings")));
        auth = std::make_shared<FakeAuthRepository>();
        // The container holds a raw pointer to the store, so the store has to outlive the
        // container.
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            authRepositoryProvider.overrideWithValue(auth),
            userRepositoryProvider.overrideWithValue(std::make_shared<FakeUserRepository>()),
            boxStoreProvider.overrideWithValue(store.get()),
        });
    }

    // A new AppSettingsStore is built over the shared box store on each call, so it reads whatever
    // the states have already written there.
    AppSettingsStore settings() const { return AppSettingsStore(store.get()); }

    // Members are destroyed in reverse order: the container goes first, then auth, then the store,
    // and the folder goes last, after nothing uses it any more.
    QTemporaryDir folder;
    std::unique_ptr<platform::boxes::BoxStore> store;
    std::shared_ptr<FakeAuthRepository> auth;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(AuthStatesTest, LoginValidatesThenRequestsOneCodeAndMovesToTheCodePage) {
    LoginScreenState state(*container);
    QSignalSpy moves(&state, &LoginScreenState::navigateRequested);

    // The address has no '@', so submit stops at validation: it sets a field error, sends no
    // request and never turns loading on.
    state.setEmail(QStringLiteral("driver-at-example"));
    state.submit();
    EXPECT_EQ(state.fieldError, QStringLiteral("Please enter a valid email"));
    EXPECT_FALSE(state.loading);
    EXPECT_TRUE(auth->emailRequests.isEmpty());

    state.setEmail(QStringLiteral("  driver@example.com "));
    state.submit();
    // loading is already true here, so this press adds no request, and emailRequests ends with one
    // entry.
    state.submit();  // a second press while the first runs is ignored
    EXPECT_TRUE(state.loading);
    // waitUntil polls while events run and returns false if the condition never holds, so a
    // missing navigation fails the assertion instead of hanging.
    ASSERT_TRUE(waitUntil([&] { return moves.count() == 1; }));
    EXPECT_EQ(auth->emailRequests, QStringList{"driver@example.com"});
    EXPECT_TRUE(moves.at(0).at(0).toString().startsWith("/otp?email=driver%40example.com"));
    // The chosen locale is kept for the code page's resend.
    EXPECT_EQ(settings().get(settings_keys::preferredLocale), "ru");
}

TEST_F(AuthStatesTest, LoginFailureShowsTheTextWithoutItsPrefixAndAllowsAnotherTry) {
    // The fake fails the email request with this text, and the state is expected to show it alone,
    // with no prefix in front.
    auth->emailFailure = QStringLiteral("Service down");
    LoginScreenState state(*container);
    state.setEmail(QStringLiteral("driver@example.com"));
    state.submit();
    ASSERT_TRUE(waitUntil([&] { return !state.loading; }));
    EXPECT_EQ(state.error, QStringLiteral("Service down"));

    // Clearing the failure lets the same state submit again; the fake counts both attempts, so
    // emailRequests reaches 2.
    auth->emailFailure.reset();
    QSignalSpy moves(&state, &LoginScreenState::navigateRequested);
    state.submit();
    ASSERT_TRUE(waitUntil([&] { return moves.count() == 1; }));
    EXPECT_EQ(auth->emailRequests.size(), 2);
}

TEST_F(AuthStatesTest, WelcomeAsksForTheTermsAndAnAddressBeforeOneRequest) {
    WelcomeScreenState state(*container);
    QSignalSpy moves(&state, &WelcomeScreenState::navigateRequested);

    // Undecided terms block the request the same way unticked terms do: an error is set and
    // nothing is sent.
    state.setTermsAccepted(std::nullopt);  // undecided counts as off
    state.setEmail(QStringLiteral("driver@example.com"));
    state.submitEmail();
    EXPECT_TRUE(state.error.has_value());
    EXPECT_TRUE(auth->emailRequests.isEmpty());

    state.setTermsAccepted(true);
    state.setEmail(QStringLiteral("no address"));
    state.submitEmail();
    EXPECT_TRUE(state.error.has_value());
    // An invalid address also hides the enter-code button, because there is no address to enter a
    // code for.
    EXPECT_FALSE(state.showsEnterCodeButton()) << "no address to enter a code for";

    state.setEmail(QStringLiteral("driver@example.com"));
    state.submitEmail();
    state.submitEmail();
    ASSERT_TRUE(waitUntil([&] { return moves.count() == 1; }));
    EXPECT_EQ(auth->emailRequests.size(), 1);
    EXPECT_EQ(settings().get(settings_keys::preferredLocale), "ru");
}

TEST_F(AuthStatesTest, CodeVerifiesOnTheEighthDigitAndAWrongCodeReadsAsInvalid) {
    OtpScreenArgs args;
    args.email = QStringLiteral("driver@example.com");
    OtpScreenState state(*container, args);
    QSignalSpy moves(&state, &OtpScreenState::navigateRequested);

    // setCode keeps only the digits and returns them: "12-34 5x" becomes "12345", and five digits
    // are too few to start a verification.
    EXPECT_EQ(state.setCode(QStringLiteral("12-34 5x")), "12345");
    EXPECT_TRUE(auth->verifyCalls.isEmpty());
    // The closed gate holds the fake's answer, so the verifyOtp call below arrives while the first
    // verification is still pending.
    auth->gate.close();
    state.setCode(QStringLiteral("00000000"));  // eight digits start the verification
    state.verifyOtp();                            // ignored while it runs
    auth->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !state.loading; }));
    ASSERT_EQ(auth->verifyCalls.size(), 1);
    // The fake rejects "00000000", so the state ends with an error and no navigation, and
    // verifyCalls shows the blocked second call added nothing.
    EXPECT_TRUE(state.error.has_value());
    EXPECT_EQ(moves.count(), 0);

    // Entering the fake's correct code verifies by itself and moves to "/map"; the call type is
    // "email" because only an email was passed in args.
    state.setCode(auth->correctCode);
    ASSERT_TRUE(waitUntil([&] { return moves.count() == 1; }));
    EXPECT_EQ(moves.at(0).at(0).toString(), "/map");
    EXPECT_EQ(auth->verifyCalls.last().type, "email");
}

// A code refused for other reasons than being wrong says what happened and when to try again,
// in the application's texts; a wrong or expired one reads alike whatever the service said.
TEST_F(AuthStatesTest, RefusedCodesSayWhatHappenedAndWhen) {
    // The translator is loaded from the configured translations path and installed, so every
    // expected text below is the Russian translation.
    const auto translator = testing::fileTranslator(QStringLiteral(KORVANTA_AUTH_TRANSLATIONS));
    testing::TestEnvironment env;
    env.useTranslator(translator.get());
    // This shared prefix ends with a space, and each case appends its own time ending, or "позже."
    // when no retry time is given.
    const QString otherDevices = QStringLiteral(
        "Слишком много неверных кодов для этого аккаунта с других устройств. Войдите с устройства, с которого уже "
        "входили, или попробуйте снова ");
    struct Case {
        QString refusal;  // empty: the code is wrong (403 otp_expired)
        std::optional<int> retryAfter;
        QString text;
    };
    // The retry seconds are shown in the largest whole units, rounded up: 42 gives 42 s, 30 and 60
    // give 1 min, 540 gives 9 min, 10800 gives 3 h, 86400 gives 24 h rather than days, and 5430
    // gives 1 h 31 min because the remaining 1830 s round up to 31 min. A retry time of 0 is
    // treated like no retry time, and an unknown refusal falls back to the wrong-code text.
    const QList<Case> cases{
        {{}, std::nullopt, QStringLiteral("Неверный или просроченный код. Попробуйте ещё раз.")},
        {QStringLiteral("over_request_rate_limit"), 60,
         QStringLiteral("Слишком много неверных попыток. Подождите минуту и попробуйте снова.")},
        {QStringLiteral("otp_attempts_exceeded"), 42,
         QStringLiteral("Слишком много неверных попыток. Запросите код ещё раз через 42 с.")},
        {QStringLiteral("otp_attempts_exceeded"), 60,
         QStringLiteral("Слишком много неверных попыток. Запросите код ещё раз через 1 мин.")},
        {QStringLiteral("otp_attempts_exceeded"), 3 * 3600,
         QStringLiteral("Слишком много неверных попыток. Запросите код ещё раз через 3 ч.")},
        {QStringLiteral("otp_attempts_exceeded"), 0, QStringLiteral("Слишком много неверных попыток. Запросите код ещё раз.")},
        {QStringLiteral("otp_attempts_exceeded"), std::nullopt,
         QStringLiteral("Слишком много неверных попыток. Запросите код ещё раз.")},
        {QStringLiteral("otp_account_attempts_exceeded"), 540, otherDevices + QStringLiteral("через 9 мин.")},
        {QStringLiteral("otp_account_attempts_exceeded"), 30, otherDevices + QStringLiteral("через 1 мин.")},
        {QStringLiteral("otp_account_attempts_exceeded"), 86400, otherDevices + QStringLiteral("через 24 ч.")},
        {QStringLiteral("otp_account_attempts_exceeded"), 5430, otherDevices + QStringLiteral("через 1 ч 31 мин.")},
        {QStringLiteral("otp_account_attempts_exceeded"), std::nullopt, otherDevices + QStringLiteral("позже.")},
        {QStringLiteral("some_future_refusal"), 60, QStringLiteral("Неверный или просроченный код. Попробуйте ещё раз.")},
    };
    // A new state is built for each case after the fake is configured, and entering eight digits
    // starts one verification whose refusal the state turns into text.
    for (const Case& c : cases) {
        auth->verifyRefusal = c.refusal;
        auth->verifyRetryAfter = c.retryAfter;
        OtpScreenArgs args;
        args.email = QStringLiteral("driver@example.com");
        OtpScreenState state(*container, args);
        state.setCode(QStringLiteral("87654321"));
        // The refusal name is printed with any failed assertion so the failing case can be told
        // apart.
        ASSERT_TRUE(waitUntil([&] { return !state.loading; })) << c.refusal.toStdString();
        EXPECT_EQ(state.error, c.text) << c.refusal.toStdString();
    }
}

TEST_F(AuthStatesTest, PhoneResendTakesTheKeptLocale) {
    // The locale is written and awaited before the state is built, so the resend can read "kk"
    // from the settings box.
    platform::async::waitFor(settings().put(settings_keys::preferredLocale, QStringLiteral("kk")));
    OtpScreenArgs args;
    args.phone = QStringLiteral("+79990001122");
    args.method = QStringLiteral("phone");
    OtpScreenState state(*container, args);
    QSignalSpy notices(&state, &OtpScreenState::noticeRequested);
    // With the gate closed, the first resend stays pending, so the second one runs into the
    // one-at-a-time rule and sends nothing.
    auth->gate.close();
    state.resendOtp();
    state.resendOtp();  // one resend at a time
    auth->gate.open();
    ASSERT_TRUE(waitUntil([&] { return notices.count() == 1; }));
    ASSERT_EQ(auth->phoneRequests.size(), 1);
    // The phone resend takes both the number from args and the stored locale, recorded as one
    // pair.
    EXPECT_EQ(auth->phoneRequests.first(), std::make_pair(QStringLiteral("+79990001122"), QStringLiteral("kk")));
}

TEST_F(AuthStatesTest, TermsAreStoredOnceAndOnlyWhenTicked) {
    int accepted = 0;
    EulaScreenState state(*container, [&accepted] { ++accepted; });
    // Confirming without the box ticked writes nothing and never calls the callback.
    state.confirm();
    EXPECT_FALSE(settings().get(settings_keys::eulaAccepted));

    state.setRulesAccepted(true);
    state.confirm();
    state.confirm();  // a second press while storing does nothing
    ASSERT_TRUE(waitUntil([&] { return accepted > 0; }));
    // The short wait gives a second callback time to arrive, if one would, before the count is
    // checked.
    QTest::qWait(20);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(settings().get(settings_keys::eulaAccepted));
}

// A write that fails leaves the page where it was, unticked, with one line saying why; the
// next try, once the store can be written, goes through.
TEST_F(AuthStatesTest, TermsThatCannotBeStoredComeBackUntickedAndCanBeTriedAgain) {
    // Closing our own handle and letting another holder lock the box makes every write from the
    // state fail with a lock error until release().
    store->close(QStringLiteral("settings"));
    testing::BoxHeldElsewhere holder(folder.path(), QStringLiteral("settings"));
    ASSERT_TRUE(holder.held());
    int accepted = 0;
    EulaScreenState state(*container, [&accepted] { ++accepted; });

    // Running this twice shows that a second failure after re-ticking is reported the same way as
    // the first.
    for (int attempt = 0; attempt < 2; ++attempt) {  // not only the first failure comes back
        state.setRulesAccepted(true);
        // Ticking the box again clears the previous failure text.
        EXPECT_TRUE(state.failureText.isEmpty());
        state.confirm();
        // confirming() is already true right after the call, before the write has failed.
        EXPECT_TRUE(state.confirming());
        ASSERT_TRUE(waitUntil([&] { return !state.confirming(); }));
        EXPECT_FALSE(state.rulesAccepted);
        EXPECT_TRUE(state.failureText.contains(QStringLiteral("другой копии Korvanta")))
            << state.failureText.toStdString();
        // The failure must fit on one line, so no newline is allowed in it.
        EXPECT_FALSE(state.failureText.contains(QLatin1Char('\n')));
        EXPECT_EQ(accepted, 0);
    }

    // Once the holder lets go, the same state writes on the next confirm and the callback runs
    // exactly once.
    holder.release();
    state.setRulesAccepted(true);
    EXPECT_TRUE(state.failureText.isEmpty());
    state.confirm();
    ASSERT_TRUE(waitUntil([&] { return accepted == 1; }));
    EXPECT_TRUE(settings().get(settings_keys::eulaAccepted));
}

TEST_F(AuthStatesTest, TermsFailureLinesNameTheCause) {
    // A lock error maps to the line about another copy, and any other exception maps to the
    // general unavailable-storage line.
    const QString locked = EulaScreenState::failureTextFor(
        std::make_exception_ptr(platform::boxes::BoxLockedError(QStringLiteral("held"))));
    const QString other =
        EulaScreenState::failureTextFor(std::make_exception_ptr(Exception(QStringLiteral("disk full"))));
    EXPECT_TRUE(locked.contains(QStringLiteral("другой копии"))) << locked.toStdString();
    EXPECT_TRUE(other.contains(QStringLiteral("хранилище настроек недоступно"))) << other.toStdString();
    // A null exception pointer gets the same general line as an unrecognised error.
    EXPECT_EQ(EulaScreenState::failureTextFor(nullptr), other);

    // No box store at all: the same general line, and the callback does not run.
    auto bare = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        boxStoreProvider.overrideWithValue(static_cast<platform::boxes::BoxStore*>(nullptr)),
    });
    int accepted = 0;
    // This container has a null box store, so confirm cannot write; it ends with the general line
    // and never runs the callback.
    EulaScreenState state(*bare, [&accepted] { ++accepted; });
    state.setRulesAccepted(true);
    state.confirm();
    ASSERT_TRUE(waitUntil([&] { return !state.confirming(); }));
    EXPECT_EQ(state.failureText, other);
    EXPECT_EQ(accepted, 0);
}

}  // namespace
}  // namespace korvanta

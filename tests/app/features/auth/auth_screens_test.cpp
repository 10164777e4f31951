// The welcome, login, one-time-code and terms pages through real events on offscreen widgets:
// validation texts, the way to the code page with the masked address, automatic verification,
// wrong codes, resend notices, double submissions, the terms flag across a restart, the
// outside links, the counts row; and a picture of every page.
#include "features/auth/presentation/state/welcome_screen_state.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/readable_width.h"
#include "tests/app/features/auth/auth_test_support.h"
#include "tests/support/manual_animation_clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace korvanta::testing {
namespace {

using platform::boxes::BoxHelper;

// Notices are labels named "authNotice" placed somewhere under the window. Callers pass the
// navigator window and poll until this stops returning null.
QLabel* findNotice(QWidget* window) {
    return window->findChild<QLabel*>(QStringLiteral("authNotice"));
}

// ---- welcome ---------------------------------------------------------------------------------

using WelcomePageTest = AuthPagesTest;

TEST_F(WelcomePageTest, AddressWithoutAtShowsTheHintAndSendsNothing) {
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    // A text with no "@" and a blank field both give the same hint, and the field is cleared
    // between tries.
    for (const QString& typed : {QStringLiteral("driver.example.com"), QStringLiteral("   ")}) {
        welcome->emailField()->clear();
        QTest::keyClicks(welcome->emailField(), typed);
        QTest::mouseClick(welcome->submitButton(), Qt::LeftButton);
        EXPECT_TRUE(welcome->errorBox()->isVisible());
        EXPECT_EQ(welcome->errorBox()->text(), t("auth.email_verification_hint"));
        // The text must differ from the raw key, which shows a translator is installed and the key
        // was resolved.
        EXPECT_NE(welcome->errorBox()->text(), QStringLiteral("auth.email_verification_hint"));
    }
    EXPECT_TRUE(auth->emailRequests.isEmpty());
    // The way to the code page appears only after a request has failed, so it stays hidden after a
    // validation error.
    EXPECT_FALSE(welcome->enterCodeButton()->isVisible());
    snapshot("welcome_error");
}

TEST_F(WelcomePageTest, UntickedTermsStopBeforeTheAddress) {
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    // The terms box starts ticked, and one click unticks it. Return in the field submits just as
    // the button does.
    EXPECT_TRUE(welcome->termsCheckBox()->isChecked());
    QTest::mouseClick(welcome->termsCheckBox(), Qt::LeftButton);
    QTest::keyClicks(welcome->emailField(), "driver@example.com");
    QTest::keyClick(welcome->emailField(), Qt::Key_Return);
    EXPECT_EQ(welcome->errorBox()->text(), t("auth.terms_checkbox_required"));
    EXPECT_EQ(welcome->emailField()->text(), QStringLiteral("driver@example.com"));
    EXPECT_TRUE(auth->emailRequests.isEmpty());
}

TEST_F(WelcomePageTest, ValidAddressReachesTheCodePageWithTheMaskedAddress) {
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    QTest::keyClicks(welcome->emailField(), " anna+fuel@mail.ru ");
    QTest::mouseClick(welcome->submitButton(), Qt::LeftButton);
    // The button turns busy and disabled at the click, before any reply arrives.
    EXPECT_TRUE(welcome->submitButton()->isBusy());
    EXPECT_FALSE(welcome->submitButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return page<OtpScreen>() != nullptr; }));
    // The request carries the trimmed address with its "+" kept. The locale is stored in the
    // settings box as a side effect of submitting.
    EXPECT_EQ(auth->emailRequests, QStringList{"anna+fuel@mail.ru"});
    EXPECT_EQ(BoxHelper::get<QString>("settings", "preferred_locale", QString()), QStringLiteral("ru"));
    const auto& query = router->currentState().queryParameters;
    EXPECT_EQ(query.value("email"), QStringLiteral("anna+fuel@mail.ru"));
    EXPECT_EQ(query.value("maskedEmail"), QStringLiteral("a***@mail.ru"));
    EXPECT_EQ(query.value("verificationType"), QStringLiteral("email"));
    EXPECT_EQ(query.value("method"), QStringLiteral("email"));
    auto* otp = page<OtpScreen>();
    EXPECT_EQ(otp->sentToLabel()->text(), t("auth.otp_sent_email", {{"email", "a***@mail.ru"}}));
}

TEST_F(WelcomePageTest, ReplyWithoutAddressUsesTheTypedOne) {
    // The reply here has neither an address nor a masked form. The code page then gets the typed
    // address for both and takes the reply's "signup" type.
    auth->emailResult = EmailOtpRequestResult{QString(), "ru", "signup", QString()};
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    QTest::keyClicks(welcome->emailField(), "driver@example.com");
    QTest::keyClick(welcome->emailField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page<OtpScreen>() != nullptr; }));
    const auto& query = router->currentState().queryParameters;
    EXPECT_EQ(query.value("email"), QStringLiteral("driver@example.com"));
    EXPECT_EQ(query.value("maskedEmail"), QStringLiteral("driver@example.com"));
    EXPECT_EQ(query.value("verificationType"), QStringLiteral("signup"));
}

TEST_F(WelcomePageTest, SecondSubmitWhileRunningIsIgnored) {
    // The closed gate holds the auth reply, so the two Returns, the click and the direct state
    // call below all land while the first request runs.
    auth->gate.close();
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    QTest::keyClicks(welcome->emailField(), "driver@example.com");
    QTest::keyClick(welcome->emailField(), Qt::Key_Return);
    QTest::keyClick(welcome->emailField(), Qt::Key_Return);
    QTest::mouseClick(welcome->submitButton(), Qt::LeftButton);
    welcome->state().submitEmail();
    auth->gate.open();
    ASSERT_TRUE(waitUntil([&] { return page<OtpScreen>() != nullptr; }));
    EXPECT_EQ(auth->emailRequests.size(), 1);
}

TEST_F(WelcomePageTest, FailedRequestShowsTheTranslatedErrorAndTheWayToTheCodePage) {
    auth->emailFailure = QStringLiteral("auth.otp_rate_limit");
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    QTest::keyClicks(welcome->emailField(), "driver@example.com");
    QTest::mouseClick(welcome->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !welcome->state().loading; }));
    EXPECT_EQ(welcome->errorBox()->text(), t("auth.otp_rate_limit"));
    EXPECT_EQ(welcome->emailField()->text(), QStringLiteral("driver@example.com"));
    EXPECT_FALSE(welcome->submitButton()->isBusy());
    ASSERT_TRUE(welcome->enterCodeButton()->isVisible());
    snapshot("welcome_rate_limited");

    // A server text is shown as it is.
    auth->emailFailure = QStringLiteral("Сервер занят");
    QTest::mouseClick(welcome->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !welcome->state().loading; }));
    EXPECT_EQ(welcome->errorBox()->text(), QStringLiteral("Сервер занят"));

    QTest::mouseClick(welcome->enterCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page<OtpScreen>() != nullptr; }));
    // Two requests means one for each submit. The code-page button itself sends nothing and only
    // navigates, with "@" encoded as %40 and the typed address standing in as the masked form.
    EXPECT_EQ(auth->emailRequests.size(), 2);
    EXPECT_EQ(location(), QStringLiteral("/otp?email=driver%40example.com&maskedEmail=driver%40example.com"
                                         "&verificationType=email&method=email"));
}

TEST_F(WelcomePageTest, CountsRowAndItsRefresh) {
    // The closed stats gate holds the first counts load, so the row can be checked while it is
    // still empty.
    users->statsGate.close();
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    ASSERT_EQ(users->statsGate.waiting(), 1) << "the first load is held";
    EXPECT_FALSE(welcome->statsRow()->isVisible()) << "empty while the first load runs";
    // The form below stays where it is when the counts arrive (and when an error shows under
    // the field): a click aimed at it lands where it was aimed.
    const auto placeOf = [&](QWidget* w) { return w->mapTo(welcome, QPoint(0, 0)); };
    // Pending layout requests are flushed before each position is read, so the comparison sees the
    // settled layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint fieldBefore = placeOf(welcome->emailField());
    users->statsGate.open();
    ASSERT_TRUE(waitUntil([&] { return welcome->statsRow()->isVisible(); }));
    EXPECT_EQ(users->statsCalls, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(placeOf(welcome->emailField()), fieldBefore);
    welcome->state().setEmail(QStringLiteral("not an address"));
    welcome->state().submitEmail();
    ASSERT_TRUE(waitUntil([&] { return welcome->errorBox()->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(placeOf(welcome->emailField()), fieldBefore);
    welcome->state().setEmail(QString());
    const auto labels = welcome->statsRow()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) {
        texts << label->text();
    }
    // The total appears in the compact form that formatCompactNumber produces, for example 12840
    // as "12.8K".
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("12.8K"))) << texts.join(' ').toStdString();
    EXPECT_TRUE(texts.join(' ').contains(t("auth.live_online")));
    snapshot("welcome");

    // The timer's tick fetches again: the row stays while it runs, and a failure empties it.
    users->failStats = true;
    users->statsGate.close();
    // The timer's signal is emitted by hand instead of waiting 45 s for a real tick.
    emit welcome->state().statsTimer().timeout({});
    ASSERT_TRUE(waitUntil([&] { return users->statsGate.waiting() == 1; })) << "the tick fetched nothing";
    EXPECT_TRUE(welcome->statsRow()->isVisible()) << "the counts went while the refresh ran";
    users->statsGate.open();
    ASSERT_TRUE(waitUntil([&] { return !welcome->statsRow()->isVisible(); }));
    EXPECT_EQ(users->statsCalls, 2);
    // A failed refresh hides the row but keeps the timer running at its 45 s interval.
    EXPECT_EQ(welcome->state().statsTimer().interval(), 45'000);
    EXPECT_TRUE(welcome->state().statsTimer().isActive());
}

TEST_F(WelcomePageTest, EntranceAnimatesOnceAndHoldsStillWhenAsked) {
    {
        // Motion is forced on, and the manual clock drives the animations, for this block only.
        ReducedMotionOverride moving(false);
        test::ManualAnimationClock clock;  // the entrance runs on the test's time
        show("/welcome");
        auto* welcome = page<WelcomeScreen>();
        const auto opacityOf = [](QWidget* widget) {
            QGraphicsEffect* effect = widget->graphicsEffect();
            return effect ? effect->property("opacity").toDouble() : 1.0;
        };
        EXPECT_NE(welcome->emailField()->graphicsEffect(), nullptr) << "the field waits to fade in";
        EXPECT_NE(welcome->submitButton()->graphicsEffect(), nullptr);
        // Advancing by 0 starts the clock. At that point the field's fade effect is at opacity 0.
        clock.advanceBy(0);
        EXPECT_EQ(opacityOf(welcome->emailField()), 0.0);

        // One part after another: the field starts at 350 ms, the button at 430 ms.
        clock.advanceBy(300);
        EXPECT_EQ(opacityOf(welcome->emailField()), 0.0) << "the field came before its turn";
        snapshot("welcome_entering");
        clock.advanceBy(100);  // 400 ms
        EXPECT_GT(opacityOf(welcome->emailField()), 0.0);
        EXPECT_LT(opacityOf(welcome->emailField()), 1.0);
        EXPECT_EQ(opacityOf(welcome->submitButton()), 0.0);
        // The last part ends at 930 ms; then every part paints directly.
        clock.advanceBy(500);  // 900 ms
        EXPECT_NE(welcome->submitButton()->graphicsEffect(), nullptr) << "the button settled early";
        clock.advanceBy(40);
        // At 940 ms, past the 930 ms end, the effects have been removed from both widgets.
        EXPECT_EQ(welcome->submitButton()->graphicsEffect(), nullptr);
        EXPECT_EQ(welcome->emailField()->graphicsEffect(), nullptr);
        snapshot("welcome_animated_end");
    }
    // Once the override and the clock go out of scope, a new welcome page shows without effects
    // and with a still background.
    show("/welcome");
    auto* still = page<WelcomeScreen>();
    EXPECT_EQ(still->emailField()->graphicsEffect(), nullptr);
    EXPECT_EQ(still->submitButton()->graphicsEffect(), nullptr);
    EXPECT_FALSE(still->background()->isAnimating());
}

TEST(WelcomeFormatTest, CompactNumbers) {
    // Below 1000 the number is shown as it is. Otherwise it is divided by 1000 or 1000000 and
    // shown with one decimal. The ".0" is dropped only for an exact multiple: 1000 gives "1K".
    // 999999 stays in the K range and rounds to "1000.0K", and 1999999 gives "2.0M".
    const QList<std::pair<qint64, QString>> cases{{0, "0"},          {999, "999"},        {1000, "1K"},
                                                  {1500, "1.5K"},    {999999, "1000.0K"}, {1000000, "1M"},
                                                  {2500000, "2.5M"}, {1999999, "2.0M"},   {12840, "12.8K"}};
    for (const auto& [n, text] : cases) {
        EXPECT_EQ(WelcomeScreenState::formatCompactNumber(n), text) << n;
    }
}

TEST_F(WelcomePageTest, LinkThatCannotOpenShowsANotice) {
    show("/welcome");
    auto* welcome = page<WelcomeScreen>();
    QStringList opened;
    // The opener records the address and then throws. A thrown failure, like a false result, ends
    // in the link notice with the address filled in.
    welcome->state().linkOpener = [&opened](QString url) -> Task<bool> {
        opened.append(url);
        throw Exception(QStringLiteral("no handler"));
    };
    welcome->state().openExternal(QStringLiteral("https://korvanta.app/terms"));
    ASSERT_TRUE(waitUntil([&] { return findNotice(navigator.get()) != nullptr; }));
    EXPECT_EQ(findNotice(navigator.get())->text(), t("auth.link_open_failed", {{"url", "https://korvanta.app/terms"}}));
    EXPECT_EQ(opened, QStringList{"https://korvanta.app/terms"});
}

// ---- login -----------------------------------------------------------------------------------

using LoginPageTest = AuthPagesTest;

TEST_F(LoginPageTest, ValidatorTextsAndTheWayToTheCodePage) {
    show("/login");
    auto* login = page<LoginScreen>();
    ASSERT_NE(login, nullptr);
    // The address field has focus as soon as the page opens.
    EXPECT_TRUE(login->emailField()->hasFocus());
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
    EXPECT_EQ(login->fieldErrorLabel()->text(), t("auth.email_verification_hint"));
    QTest::keyClicks(login->emailField(), "abc");
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
    // The second text is an untranslated English literal, while the empty-field hint goes through
    // the translator.
    EXPECT_EQ(login->fieldErrorLabel()->text(), QStringLiteral("Please enter a valid email"));
    EXPECT_TRUE(auth->emailRequests.isEmpty());
    snapshot("login_invalid");

    // The back arrow with nothing below does nothing.
    QTest::mouseClick(login->backButton(), Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/login"));

    login->emailField()->clear();
    QTest::keyClicks(login->emailField(), "driver@example.com");
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
    EXPECT_FALSE(login->fieldErrorLabel()->isVisible());
    EXPECT_TRUE(login->submitButton()->isBusy());
    // A second click and a direct submit while the first request runs are both ignored.
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
    login->state().submit();
    ASSERT_TRUE(waitUntil([&] { return page<OtpScreen>() != nullptr; }));
    EXPECT_EQ(auth->emailRequests, QStringList{"driver@example.com"});
    // The code page gets the masked address that the repository reply or the masking supplies.
    EXPECT_EQ(router->currentState().queryParameters.value("maskedEmail"), QStringLiteral("d***@example.com"));
}

TEST_F(LoginPageTest, FailedRequestKeepsTheAddress) {
    auth->emailFailure = QStringLiteral("auth.otp_rate_limit");
    show("/login");
    auto* login = page<LoginScreen>();
    QTest::keyClicks(login->emailField(), "driver@example.com");
    QTest::keyClick(login->emailField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !login->state().loading; }));
    EXPECT_EQ(login->errorBox()->text(), t("auth.otp_rate_limit"));
    // After a failed request the address stays in the field, so the user can retry without typing
    // it again.
    EXPECT_EQ(login->emailField()->text(), QStringLiteral("driver@example.com"));
    snapshot("login_error");
}

// ---- one-time code -----------------------------------------------------------------------------

using OtpPageTest = AuthPagesTest;

// The address has its "@" encoded, and the type is "signup", so verification must carry the type
// from the location.
const QString kOtpLocation = QStringLiteral(
    "/otp?email=driver%40example.com&maskedEmail=d***%40example.com&verificationType=signup&method=email");

TEST_F(OtpPageTest, EightDigitsVerifyWithoutAButton) {
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    ASSERT_NE(otp, nullptr);
    EXPECT_TRUE(otp->codeField()->hasFocus());
    // markedCell is the index of the cell that takes the next digit. It reads 0 when empty and 3
    // after three digits, and stops at 7, the last of the eight cells.
    EXPECT_EQ(otp->codeRow()->markedCell(), 0);
    QTest::keyClicks(otp->codeField(), "123");
    EXPECT_EQ(otp->codeRow()->markedCell(), 3);
    snapshot("otp_typing");
    QTest::keyClicks(otp->codeField(), "45678");
    EXPECT_EQ(otp->codeRow()->markedCell(), 7);
    // The eighth digit starts verification by itself, and a success leads to the map.
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/map"); }));
    ASSERT_EQ(auth->verifyCalls.size(), 1);
    // Verification uses the full address from the location, not the masked one.
    EXPECT_EQ(auth->verifyCalls[0].target, QStringLiteral("driver@example.com"));
    EXPECT_EQ(auth->verifyCalls[0].code, QStringLiteral("12345678"));
    EXPECT_EQ(auth->verifyCalls[0].type, QStringLiteral("signup"));
}

TEST_F(OtpPageTest, WrongCodeShowsTheInvalidCodeText) {
    // The auth double accepts only its correct code, so "87654321" is refused as an invalid code.
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    QTest::keyClicks(otp->codeField(), "87654321");
    ASSERT_TRUE(waitUntil([&] { return otp->errorBox()->isVisible(); }));
    EXPECT_EQ(otp->errorBox()->text(), t("auth.invalid_code"));
    EXPECT_EQ(location(), kOtpLocation);
    // After the refusal the page stays put and the button leaves its busy state, ready for another
    // try.
    EXPECT_FALSE(otp->verifyButton()->isBusy());
    snapshot("otp_invalid");
}

// A device turned away for too many wrong codes is told to wait, not that its code is wrong.
TEST_F(OtpPageTest, TooManyWrongCodesShowTheWaitText) {
    // verifyRefusal makes verification fail with this service code instead of a wrong-code
    // refusal.
    auth->verifyRefusal = QStringLiteral("over_request_rate_limit");
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    QTest::keyClicks(otp->codeField(), "12345678");
    ASSERT_TRUE(waitUntil([&] { return otp->errorBox()->isVisible(); }));
    EXPECT_EQ(otp->errorBox()->text(), t("auth.too_many_code_attempts"));
    EXPECT_EQ(location(), kOtpLocation);
}

TEST_F(OtpPageTest, ShortCodeAndPastedLetters) {
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    QTest::keyClicks(otp->codeField(), "1234567");
    // Seven digits and the button give the full-code hint, and no verification call is made.
    QTest::mouseClick(otp->verifyButton(), Qt::LeftButton);
    EXPECT_EQ(otp->errorBox()->text(), t("auth.enter_full_code"));
    EXPECT_TRUE(auth->verifyCalls.isEmpty());

    otp->codeField()->clear();
    // Everything but digits is dropped from the pasted text and the rest is cut to eight:
    // 1234567899 becomes 12345678. That completes the code and verifies it.
    otp->codeField()->insert(QStringLiteral("Code: 12-34 ab 56-78-99"));
    EXPECT_EQ(otp->codeField()->text(), QStringLiteral("12345678"));
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/map"); }));
    EXPECT_EQ(auth->verifyCalls.size(), 1);
}

TEST_F(OtpPageTest, SecondVerificationWhileRunningIsIgnored) {
    auth->gate.close();
    // Making the typed code wrong means the error box marks the end of the one verification that
    // ran.
    auth->correctCode = QStringLiteral("00000000");
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    QTest::keyClicks(otp->codeField(), "12345678");
    EXPECT_TRUE(otp->verifyButton()->isBusy());
    // Removing and retyping the last digit, and the button, while it runs.
    QTest::keyClick(otp->codeField(), Qt::Key_Backspace);
    QTest::keyClicks(otp->codeField(), "8");
    otp->state().verifyOtp();
    auth->gate.open();
    ASSERT_TRUE(waitUntil([&] { return otp->errorBox()->isVisible(); }));
    EXPECT_EQ(auth->verifyCalls.size(), 1);
}

TEST_F(OtpPageTest, ResendNoticeAndSecondResendIgnored) {
    show(kOtpLocation);
    auto* otp = page<OtpScreen>();
    // With the gate closed, the second resend click arrives while the first is still running.
    auth->gate.close();
    QTest::mouseClick(otp->resendButton(), Qt::LeftButton);
    QTest::mouseClick(otp->resendButton(), Qt::LeftButton);
    auth->gate.open();
    ASSERT_TRUE(waitUntil([&] { return findNotice(navigator.get()) != nullptr; }));
    EXPECT_EQ(findNotice(navigator.get())->text(), t("auth.resend_code"));
    EXPECT_EQ(auth->emailRequests, QStringList{"driver@example.com"});
    // Typing goes to the code cells again after the click.
    EXPECT_TRUE(otp->codeField()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "12");
    EXPECT_EQ(otp->codeField()->text(), QStringLiteral("12"));
    EXPECT_EQ(otp->codeRow()->markedCell(), 2);
    otp->codeField()->clear();
    snapshot("otp_resent");

    auth->emailFailure = QStringLiteral("auth.otp_rate_limit");
    // The old notice is deleted so the wait below sees only the notice from the next resend.
    delete findNotice(navigator.get());
    QTest::mouseClick(otp->resendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return findNotice(navigator.get()) != nullptr; }));
    EXPECT_EQ(findNotice(navigator.get())->text(), t("auth.otp_rate_limit"));
    EXPECT_FALSE(otp->errorBox()->isVisible()) << "a failed resend shows a notice, not the form's error";
}

TEST_F(OtpPageTest, PhoneModeAndBareLocation) {
    // In phone mode the resend sends the phone number with locale "ru", and verification uses type
    // "sms".
    BoxHelper::get<QString>("settings", "preferred_locale", QString());
    show("/otp?phone=%2B79990000000&method=phone");
    auto* otp = page<OtpScreen>();
    EXPECT_EQ(otp->sentToLabel()->text(), t("auth.otp_sent", {{"phone", "+79990000000"}}));
    QTest::mouseClick(otp->resendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !auth->phoneRequests.isEmpty(); }));
    EXPECT_EQ(auth->phoneRequests[0], (std::pair<QString, QString>{"+79990000000", "ru"}));
    QTest::keyClicks(otp->codeField(), "12345678");
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/map"); }));
    EXPECT_EQ(auth->verifyCalls[0].type, QStringLiteral("sms"));

    // A location without parameters gives an empty address in the sent-to line and the default
    // method "email".
    show("/otp");
    otp = page<OtpScreen>();
    EXPECT_EQ(otp->sentToLabel()->text(), t("auth.otp_sent_email", {{"email", ""}}));
    EXPECT_EQ(otp->state().args.method, QStringLiteral("email"));
}

TEST_F(OtpPageTest, BackArrowLeadsToTheLoginForm) {
    show(kOtpLocation);
    // The back arrow leads to the login form, so the user can change the address.
    QTest::mouseClick(page<OtpScreen>()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page<LoginScreen>() != nullptr; }));
    EXPECT_EQ(location(), QStringLiteral("/login"));
}

// ---- terms -------------------------------------------------------------------------------------

using EulaPageTest = AuthPagesTest;

TEST_F(EulaPageTest, AcceptingOnceReachesTheMapAndSurvivesARestart) {
    show("/eula");
    auto* eula = page<EulaScreen>();
    ASSERT_NE(eula, nullptr);
    // Continue stays disabled until the box is ticked. Clicking the label ticks the box too.
    EXPECT_FALSE(eula->continueButton()->isEnabled());
    snapshot("eula");
    QTest::mouseClick(eula->acceptLabel(), Qt::LeftButton);
    EXPECT_TRUE(eula->acceptCheckBox()->isChecked());
    EXPECT_TRUE(eula->continueButton()->isEnabled());
    QTest::mouseClick(eula->acceptCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(eula->continueButton()->isEnabled());
    QTest::mouseClick(eula->acceptCheckBox(), Qt::LeftButton);
    snapshot("eula_ticked");
    QTest::mouseClick(eula->continueButton(), Qt::LeftButton);
    eula->state().confirm();  // a second press while storing does nothing more
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/map"); }));
    EXPECT_TRUE(BoxHelper::get<bool>("settings", "eula_accepted", false));

    // A restart: a new store over the same folder reads the flag back.
    navigator.reset();
    router.reset();
    closeStore();
    openStore();
    EXPECT_TRUE(BoxHelper::get<bool>("settings", "eula_accepted", false));
}

// Another copy of the program holds the settings: the page says so in one line and stays
// usable; once the store is free, the same page takes the user on.
TEST_F(EulaPageTest, AFailedStoreLeavesThePageUsableAndSaysWhy) {
    // The settings box is closed so another holder can lock it from the same folder.
    store->close(QStringLiteral("settings"));
    BoxHeldElsewhere holder(folder.path(), QStringLiteral("settings"));
    ASSERT_TRUE(holder.held());
    show("/eula");
    auto* eula = page<EulaScreen>();
    ASSERT_NE(eula, nullptr);
    EXPECT_FALSE(eula->failureBox()->isVisible());
    QTest::mouseClick(eula->acceptCheckBox(), Qt::LeftButton);
    QTest::mouseClick(eula->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return eula->failureBox()->isVisible(); }));
    EXPECT_EQ(eula->failureBox()->text(), t("eula.save_failed_locked"));
    // After a failed save the box is unticked and Continue is disabled again, so the user must
    // tick once more to retry.
    EXPECT_FALSE(eula->acceptCheckBox()->isChecked());
    EXPECT_FALSE(eula->continueButton()->isEnabled());
    EXPECT_EQ(location(), QStringLiteral("/eula"));
    snapshot("eula_store_failed");

    QTest::mouseClick(eula->acceptLabel(), Qt::LeftButton);
    EXPECT_TRUE(eula->continueButton()->isEnabled());
    EXPECT_FALSE(eula->failureBox()->isVisible());
    // Once the other holder lets go, the same page saves the flag and goes on to the map.
    holder.release();
    QTest::mouseClick(eula->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/map"); }));
    EXPECT_TRUE(BoxHelper::get<bool>("settings", "eula_accepted", false));
}

TEST_F(EulaPageTest, TextsFallBackToEnglishWithoutTranslations) {
    // With no translator, every text falls back to the English string passed beside its key.
    env.useTranslator(nullptr);
    show("/eula");
    auto* eula = page<EulaScreen>();
    EXPECT_EQ(eula->continueButton()->label(), QStringLiteral("Continue"));
    EXPECT_EQ(eula->acceptLabel()->text(), QStringLiteral("I have read and accept the Terms and Privacy Policy"));
    EXPECT_EQ(eula->termsButton()->text(), QStringLiteral("Read Terms"));
    const auto labels = eula->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) texts << label->text();
    // rules() pairs each rule's key with its English fallback, and each fallback must appear in
    // some label.
    for (const auto& [key, fallback] : EulaScreenState::rules()) {
        EXPECT_TRUE(texts.contains(fallback)) << fallback.toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Terms of Use")));
    snapshot("eula_fallback");

    env.useTranslator(translator.get());
    // With a translator back in place, EulaScreenState::t prefers the translation over the
    // fallback.
    EXPECT_EQ(EulaScreenState::t("eula.continue_button", "Continue"), t("eula.continue_button"));
    EXPECT_NE(t("eula.continue_button"), QStringLiteral("Continue"));
}

TEST_F(EulaPageTest, TermsLinkFailureShowsANotice) {
    show("/eula");
    auto* eula = page<EulaScreen>();
    QStringList opened;
    // A false result, meaning no application took the address, leads to a notice showing the
    // address.
    eula->state().linkOpener = [&opened](QString url) -> Task<bool> {
        opened.append(url);
        co_return false;  // no application takes the address
    };
    QTest::mouseClick(eula->termsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return findNotice(navigator.get()) != nullptr; }));
    EXPECT_TRUE(findNotice(navigator.get())->text().contains(QStringLiteral("https://")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://")));
}

// The notice every page without its own kind shows (profile, settings, wallet, station panel)
// stands above a bar kept at the window's bottom, also after the window changes its size.
TEST(AuthNoticeTest, StandsAboveTheBottomBar) {
    QWidget window;
    // The window is 360×640 and the bar takes its lowest 64 px, from y = 576. markNoticeFloor
    // tells the notice placement to stay above this bar.
    window.resize(360, 640);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 360, 576);
    auto* bar = new QWidget(&window);
    bar->setGeometry(0, 576, 360, 64);
    notice_placement::markNoticeFloor(bar);
    window.show();
    QLabel* notice = auth_ui::showNotice(page, QStringLiteral("Скопировано в буфер обмена, можно вставлять"));
    ASSERT_NE(notice, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(bar->geometry()));
    // The notice's bottom stays at least kGap above the top of the bar.
    EXPECT_LE(notice->geometry().bottom(), bar->y() - notice_placement::kGap);
    window.resize(420, 860);
    bar->setGeometry(0, 796, 420, 64);
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(bar->geometry()));
    // After the resize the bar sits at y = 796, so a notice below 640 has moved with it. Its width
    // follows the window, less kSideMargin on each side.
    EXPECT_GT(notice->y(), 640);  // followed the bar down
    EXPECT_EQ(notice->width(), 420 - 2 * notice_placement::kSideMargin);
}

// ---- small and wide windows -----------------------------------------------------------------

// Nothing of a widget is cut at the window's left or right edge (a page may scroll it out of
// sight vertically).
bool insideWindow(const QWidget* widget) {
    // Only the horizontal extent is checked, measured in the top-level window's coordinates.
    const int left = widget->mapTo(widget->window(), QPoint(0, 0)).x();
    return left >= 0 && left + widget->width() <= widget->window()->width();
}

TEST_F(OtpPageTest, TheEightCellsFitTheSmallestWindow) {
    show(kOtpLocation);
    for (const int width : {360, 420, 1920}) {
        SCOPED_TRACE(width);
        navigator->resize(width, 640);
        // The short wait lets the resize and relayout finish before the cells are measured.
        QTest::qWait(20);
        auto* row = page<OtpScreen>()->codeRow();
        EXPECT_TRUE(insideWindow(row));
        const QRectF first = row->cellRect(0);
        const QRectF last = row->cellRect(OtpScreenState::kCodeLength - 1);
        EXPECT_GE(first.left(), 0.0);
        EXPECT_LE(last.right(), row->width() + 0.5);
        // Cells shrink to fit but never below kMinimumScale of their full width, with 0.5 px
        // allowed for fractional rectangles.
        EXPECT_GE(first.width(), OtpCodeRow::kCellWidth * OtpCodeRow::kMinimumScale - 0.5);
        EXPECT_LE(first.width(), double(OtpCodeRow::kCellWidth));
        EXPECT_LT(first.right(), row->cellRect(1).left()) << "cells keep a gap";
    }
    navigator->resize(360, 640);
    snapshot("otp_360");
}

TEST_F(EulaPageTest, SmallWindowKeepsThePageInsideAndAWideOneAReadableFooter) {
    show("/eula");
    auto* eula = page<EulaScreen>();
    ASSERT_NE(eula, nullptr);
    navigator->resize(360, 640);
    QTest::qWait(20);
    // The links stand one under the other, and no part of the column is cut at the right.
    EXPECT_TRUE(insideWindow(eula->termsButton()));
    EXPECT_TRUE(insideWindow(eula->privacyButton()));
    // At 360 px the privacy link sits below the terms link. The scroll area's content is no wider
    // than its viewport, so nothing scrolls sideways.
    EXPECT_GT(eula->privacyButton()->mapTo(eula, QPoint(0, 0)).y(), eula->termsButton()->mapTo(eula, QPoint(0, 0)).y());
    auto* area = eula->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    snapshot("eula_360");

    navigator->resize(1920, 1080);
    QTest::qWait(20);
    // Side by side again, and the continue button keeps the reading column's width, centred.
    EXPECT_EQ(eula->privacyButton()->mapTo(eula, QPoint(0, 0)).y(), eula->termsButton()->mapTo(eula, QPoint(0, 0)).y());
    auto* button = eula->continueButton();
    EXPECT_LE(button->width(), ReadableWidth::kReadableWidth);
    const int left = button->mapTo(eula, QPoint(0, 0)).x();
    // The gaps to the left and to the right of the button differ by at most 1 px, so it stays
    // centred.
    EXPECT_LE(std::abs(left - (eula->width() - left - button->width())), 1);
}

}  // namespace
}  // namespace korvanta::testing

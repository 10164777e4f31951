/*
 * Holds and drives the one-time-code page. Typed text is filtered to at most eight digits, and an
 * eighth digit or a verifyOtp call starts one verification at a time. Verification and resending
 * run as tasks in scope_. Each reads the auth repository from the container and picks the phone or
 * e-mail call by args.method. A successful verification asks for the map location and leaves
 * loading set. A failed one puts a chosen text in error and clears loading. A resend reports only
 * through noticeRequested and never touches error.
 */
#include "features/auth/presentation/state/otp_screen_state.h"

#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_flow.h"
#include "platform/core/exception.h"
#include "shared/services/app_settings_store.h"
#include "platform/i18n/translator.h"

namespace korvanta {

OtpScreenState::OtpScreenState(ProviderContainer& container, OtpScreenArgs arguments, QObject* parent)
    : QObject(parent), args(std::move(arguments)), container_(container) {}

OtpScreenState::~OtpScreenState() = default;

// The phone method answers the phone number even when it is empty; otherwise the masked address,
// falling back to the plain address when the masked one is empty.
QString OtpScreenState::targetLabel() const {
    if (isPhone()) {
        return args.phone;
    }
    return args.maskedEmail.isEmpty() ? args.email : args.maskedEmail;
}

// Scans left to right, keeps only the ASCII digits 0 to 9 and stops at the eighth one kept: "12-34
// 56 78 90" gives "12345678", and the trailing "90" is dropped.
QString OtpScreenState::digitsOnly(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
            if (digits.size() == kCodeLength) {
                break;
            }
        }
    }
    return digits;
}

// Only a change in the kept digits emits changed and may verify, so pasting the same eight digits
// again does not start a second verification; verifyOtp itself also returns early while one runs.
QString OtpScreenState::setCode(const QString& text) {
    const QString kept = digitsOnly(text);
    if (kept != code) {
        code = kept;
        emit changed();
        if (code.size() == kCodeLength) {
            verifyOtp();
        }
    }
    // Answering the kept digits lets the field drop non-digits and a ninth digit as soon as they
    // are typed.
    return code;
}

void OtpScreenState::verifyOtp() {
    if (loading) {
        return;  // one verification at a time
    }
    // Reached from the button with fewer than eight digits: a hint is shown and the service is not
    // called.
    if (code.size() != kCodeLength) {
        error = platform::i18n::tr(QStringLiteral("auth.enter_full_code"));
        emit changed();
        return;
    }
    // Set before the launch so a second tap, or an eighth digit typed again during the request,
    // returns at the guard above; the old message is cleared while the request runs.
    loading = true;
    error.reset();
    emit changed();
    // The code goes in by value, so edits made while the request runs do not change what is
    // verified.
    scope_.launch(runVerify(code));
}

Task<void> OtpScreenState::runVerify(QString typed) {
    try {
        const auto repository = container_.read(authRepositoryProvider);
        if (isPhone()) {
            co_await repository->verifyPhoneOtp(args.phone, typed);
        } else {
            co_await repository->verifyEmailOtp(args.email, typed, args.verificationType);
        }
        // On success loading stays true and no changed follows, so the busy state remains and
        // further verifications stay ignored.
        emit navigateRequested(auth_flow::kMapLocation);
        co_return;
    } catch (const AuthException& failure) {
        error = failureText(failure);
    } catch (...) {
        // Any failure that is not an AuthException reads as an invalid code.
        error = platform::i18n::tr(QString::fromUtf8("auth.invalid_code"));
    }
    // Only failures reach this point, and clearing loading lets the user try again.
    loading = false;
    emit changed();
}

QString OtpScreenState::failureText(const AuthException& failure) {
    // The failure's own text is not shown: a wrong, expired or unverifiable code reads alike.
    // Only a refusal that is not about the code says what happened and when to try again.
    if (failure.code() == QLatin1String("over_request_rate_limit")) {
        return platform::i18n::tr(QStringLiteral("auth.too_many_code_attempts"));
    }
    if (failure.code() == QLatin1String("otp_attempts_exceeded")) {
        // This device used its tries at the code: a new request gives it more, once its minute
        // between requests is over.
        const std::optional<int> wait = failure.retryAfterSeconds();
        // Without a positive wait from the service, the message says the tries are used but gives
        // no time.
        if (!wait || *wait <= 0) {
            return platform::i18n::tr(QStringLiteral("auth.code_attempts_used"));
        }
        // A wait under a minute uses the seconds text, so 45 fills "seconds" with "45"; a wait of
        // a minute or more, such as 120, uses the repository's waitText.
        const QString time = *wait < 60 ? platform::i18n::tr(QStringLiteral("auth.wait_seconds"),
                                                             {{QStringLiteral("seconds"), QString::number(*wait)}})
                                        : AuthRepository::waitText(*wait);
        return platform::i18n::tr(QStringLiteral("auth.code_attempts_used_wait"), {{QStringLiteral("time"), time}});
    }
    if (failure.code() == QLatin1String("otp_account_attempts_exceeded")) {
        // Wrong codes from machines the account never signed in from: one it signed in from
        // is still let in, anywhere else only after the wait.
        const std::optional<int> wait = failure.retryAfterSeconds();
        if (!wait || *wait <= 0) {
            return platform::i18n::tr(QStringLiteral("auth.account_code_attempts_later"));
        }
        return platform::i18n::tr(QStringLiteral("auth.account_code_attempts"),
                                  {{QStringLiteral("time"), AuthRepository::waitText(*wait)}});
    }
    // Every other failure code, and a missing one, shows the invalid-code text.
    return platform::i18n::tr(QStringLiteral("auth.invalid_code"));
}

void OtpScreenState::resendOtp() {
    if (resending_) {
        return;  // one request at a time
    }
    // Cleared again at the end of runResend, whether the request succeeded or failed.
    resending_ = true;
    scope_.launch(runResend());
}

Task<void> OtpScreenState::runResend() {
    QString notice;
    try {
        const auto repository = container_.read(authRepositoryProvider);
        if (isPhone()) {
            // A copy of the key whose default is the current locale code, so a device with no
            // stored preference sends the locale in use.
            SettingKey<QString> localeKey = settings_keys::preferredLocale;
            localeKey.defaultValue = auth_flow::currentLocaleCode();
            const QString locale = container_.read(appSettingsStoreProvider)->get(localeKey);
            co_await repository->signInWithPhone(args.phone, locale);
        } else {
            co_await repository->signInWithEmail(args.email);
        }
        notice = platform::i18n::tr(QStringLiteral("auth.resend_code"));
    } catch (...) {
        // The failure becomes a notice through displayError; error and loading are left as they
        // were.
        notice = auth_flow::displayError(std::current_exception());
    }
    // Cleared before the notice is emitted, so a handler of noticeRequested already sees
    // resending() as false.
    resending_ = false;
    emit noticeRequested(notice);
}

}  // namespace korvanta

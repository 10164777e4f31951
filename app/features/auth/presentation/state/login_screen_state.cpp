/*
 * Holds the logic of the e-mail login form. submit() checks the address, marks the form loading
 * and launches runSubmit. runSubmit saves the current locale, asks the auth repository to send a
 * one-time code, and then asks the page to navigate to the code page. On failure, runSubmit clears
 * loading and stores a displayable error.
 */
#include "features/auth/presentation/state/login_screen_state.h"

#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_flow.h"
#include "shared/services/app_settings_store.h"
#include "platform/i18n/translator.h"

namespace korvanta {

LoginScreenState::LoginScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

LoginScreenState::~LoginScreenState() = default;

void LoginScreenState::setEmail(const QString& text) {
    // Returning early on the same text keeps a write-back from the page from emitting another
    // changed.
    if (email == text) {
        return;
    }
    email = text;
    emit changed();
}

std::optional<QString> LoginScreenState::validateEmail(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return platform::i18n::tr(QStringLiteral("auth.email_verification_hint"));
    }
    // For example, "  " fails the first check and gets the hint, "abc" gets the English line, and
    // " a@b " passes; submit() trims it to "a@b".
    if (!value.contains(QLatin1Char('@'))) {
        return QStringLiteral("Please enter a valid email");
    }
    return std::nullopt;
}

void LoginScreenState::submit() {
    if (loading) {
        return;  // one request at a time
    }
    fieldError = validateEmail(email);
    if (fieldError) {
        emit changed();  // the error box stays as it was
        return;
    }
    loading = true;
    error.reset();
    emit changed();
    scope_.launch(runSubmit(email.trimmed()));
}

Task<void> LoginScreenState::runSubmit(QString address) {
    try {
        co_await container_.read(appSettingsStoreProvider)
            ->put(settings_keys::preferredLocale, auth_flow::currentLocaleCode());
        const auto repository = container_.read(authRepositoryProvider);
        const EmailOtpRequestResult result = co_await repository->signInWithEmail(address);
        // When the reply leaves the e-mail or its masked form empty, the typed address fills in.
        // On success loading stays true, because the page is leaving.
        emit navigateRequested(auth_flow::otpVerificationLocation(
            result.email.isEmpty() ? address : result.email,
            result.maskedEmail.isEmpty() ? address : result.maskedEmail, result.verificationType));
        co_return;
    } catch (...) {
        error = auth_flow::displayError(std::current_exception());
    }
    loading = false;
    emit changed();
}

}  // namespace korvanta

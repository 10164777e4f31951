/*
 * Keeps the welcome page's form state and turns its actions into a code request, navigation and
 * notices. A submit checks the terms box and then the address. It then runs runSubmit in scope_,
 * which stores the preferred locale, asks the auth repository for an e-mail code and navigates to
 * the code page with what the service answered. A timer started in the constructor invalidates the
 * platform stats provider every kStatsRefreshMs. Outside links open through linkOpener, and a
 * failed open becomes a notice.
 */
#include "features/auth/presentation/state/welcome_screen_state.h"

#include "features/auth/data/auth_repository.h"
#include "shared/services/app_settings_store.h"
#include "platform/i18n/translator.h"
#include "shared/repositories/user_repository.h"

#include <cmath>

namespace korvanta {

WelcomeScreenState::WelcomeScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), linkOpener(auth_flow::platformLinkOpener()), container_(container) {
    statsTimer_.setInterval(kStatsRefreshMs);
    // The timer is a member, so it stops when the state is destroyed; each timeout only
    // invalidates the provider and leaves refetching to whoever reads it.
    connect(&statsTimer_, &QTimer::timeout, this, [this] { container_.invalidate(platformStatsProvider); });
    statsTimer_.start();
}

WelcomeScreenState::~WelcomeScreenState() = default;

void WelcomeScreenState::setEmail(const QString& text) {
    if (email == text) {
        return;
    }
    // Editing the field leaves the error in place.
    email = text;
    emit changed();
}

void WelcomeScreenState::setTermsAccepted(std::optional<bool> accepted) {
    // A missing value (an undecided checkbox) becomes false; changed is emitted even when the
    // value is the same.
    termsAccepted = accepted.value_or(false);
    emit changed();
}

bool WelcomeScreenState::showsEnterCodeButton() const {
    // True only while a message is shown and the trimmed address holds an "@", as after a failed
    // code request; the user can then go to the code page with that address.
    return error.has_value() && email.trimmed().contains(QLatin1Char('@'));
}

void WelcomeScreenState::submitEmail() {
    if (loading) {
        return;  // one request at a time: the done key must not send a second one
    }
    // The terms box is checked before the address, so an empty field with the box unticked shows
    // the terms message.
    if (!termsAccepted) {
        error = platform::i18n::tr(QStringLiteral("auth.terms_checkbox_required"));
        emit changed();
        return;
    }
    const QString address = email.trimmed();
    // Only a blank address or one without "@" is refused here; "a@" passes and is left to the
    // service.
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        error = platform::i18n::tr(QStringLiteral("auth.email_verification_hint"));
        emit changed();
        return;
    }
    // loading is set before the launch, so the guard above holds for the whole request.
    loading = true;
    error.reset();
    emit changed();
    scope_.launch(runSubmit(address));
}

Task<void> WelcomeScreenState::runSubmit(QString address) {
    try {
        // The locale is stored first; if storing throws, no code is requested and the failure is
        // shown like a failed request.
        co_await container_.read(appSettingsStoreProvider)
            ->put(settings_keys::preferredLocale, auth_flow::currentLocaleCode());
        const std::shared_ptr<AuthRepository> repository = container_.read(authRepositoryProvider);
        const EmailOtpRequestResult result = co_await repository->signInWithEmail(address);
        // The page stays shown until the code page replaces it, so the button keeps its ring.
        goToOtpScreen(address, result.email, result.maskedEmail, result.verificationType);
        co_return;
    } catch (...) {
        error = auth_flow::displayError(std::current_exception());
    }
    loading = false;
    emit changed();
}

void WelcomeScreenState::goToOtpScreen(const QString& typed, const QString& email, const QString& masked,
                                       const QString& type) {
    // Falls back to the typed address when the service answers an empty address or an empty masked
    // form, so an empty masked form shows the typed address in full.
    emit navigateRequested(auth_flow::otpVerificationLocation(email.isEmpty() ? typed : email,
                                                              masked.isEmpty() ? typed : masked, type));
}

void WelcomeScreenState::goToOtpWithEmailOnly() {
    const QString address = email.trimmed();
    // With no service answer, the trimmed typed address serves both as the address and as its
    // label, and the verification type is fixed to "email".
    emit navigateRequested(auth_flow::otpVerificationLocation(address, address, QStringLiteral("email")));
}

void WelcomeScreenState::openExternal(const QString& url) {
    scope_.launch(runOpenExternal(url));
}

Task<void> WelcomeScreenState::runOpenExternal(QString url) {
    const bool opened = co_await auth_flow::openLink(linkOpener, url);
    if (!opened) {
        // No in-app browser on the desktop: tell the user where the page is instead.
        emit noticeRequested(platform::i18n::tr(QStringLiteral("auth.link_open_failed"), {{QStringLiteral("url"), url}}));
    }
}

QString WelcomeScreenState::formatCompactNumber(qint64 n) {
    // Exact multiples print whole, so 2000 gives "2K" and 3000000 gives "3M". Others get one
    // decimal of the scaled value: 1500 gives "1.5K", and 999999 gives 999.999 rounded to
    // "1000.0K", because only values from 1000000 up use M.
    const auto compact = [](qint64 value, double unit, const char* suffix) {
        // The double unit is cast back to an integer for the exact-multiple test and the whole
        // division.
        const QString text = value % static_cast<qint64>(unit) == 0
                                 ? QString::number(value / static_cast<qint64>(unit))
                                 : QString::number(static_cast<double>(value) / unit, 'f', 1);
        return text + QLatin1String(suffix);
    };
    if (n >= 1'000'000) {
        return compact(n, 1e6, "M");
    }
    if (n >= 1'000) {
        return compact(n, 1e3, "K");
    }
    // Below 1000, negative values included, the plain number is returned.
    return QString::number(n);
}

}  // namespace korvanta

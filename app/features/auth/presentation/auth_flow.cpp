/*
 * Holds helpers the sign-in pages share. Failure texts become page text: the prefix is stripped,
 * the text trimmed and "auth." keys translated. The interface language falls back to "ru".
 * openLink wraps an opener so that a missing or failing one answers false instead of throwing.
 */
#include "features/auth/presentation/auth_flow.h"

#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/navigation/app_routes.h"


namespace korvanta::auth_flow {

QString otpVerificationLocation(const QString& email, const QString& maskedEmail,
                                const QString& verificationType) {
    // The router's table builds the same location; one implementation serves both.
    return AppRoutes::otpVerificationLocation(email, maskedEmail, verificationType);
}

QString displayErrorText(const QString& failureText) {
    QString text = failureText;
    // Only the first occurrence is removed; 11 is the length of "Exception: ". For example
    // "Exception: auth.some_key " becomes "auth.some_key", which is then looked up as a
    // translation key.
    const qsizetype prefix = text.indexOf(QLatin1String("Exception: "));
    if (prefix >= 0) {
        text.remove(prefix, 11);
    }
    text = text.trimmed();
    if (text.startsWith(QLatin1String("auth."))) {
        return platform::i18n::tr(text);
    }
    return text;
}

QString displayError(std::exception_ptr failure) {
    return displayErrorText(errorText(std::move(failure)));
}

QString currentLocaleCode() {
    const auto* translator = platform::i18n::Translator::current();
    // A translator whose code is empty counts the same as no translator, so the caller always gets
    // a non-empty code.
    return translator && !translator->localeCode().isEmpty() ? translator->localeCode() : QStringLiteral("ru");
}

Task<bool> openLink(LinkOpener opener, QString url) {
    bool opened = false;
    try {
        // An empty opener leaves opened false without a call.
        if (opener) {
            opened = co_await opener(url);
        }
    } catch (...) {
        // An exception thrown by the call or while awaiting its task is logged, and opened stays
        // false.
        AppLogger::warning(QString::fromUtf8("Opening an outside link failed"), std::current_exception());
    }
    co_return opened;
}

}  // namespace korvanta::auth_flow

/*
 * Holds the logic of the terms page. It tracks the acceptance tick, writes the acceptance flag to
 * the settings store, and runs the page's callback only after that write succeeds. confirm() marks
 * the page busy and launches runConfirm. The coroutine either calls onAccepted_ or resets the tick
 * and fills failureText from failureTextFor. Link opening runs as a second coroutine on the same
 * scope and reports a failure through noticeRequested. The static t() helper gives each text a
 * fixed fallback when no translation exists.
 */
#include "features/auth/presentation/state/eula_screen_state.h"

#include "shared/services/app_settings_store.h"
#include "platform/boxes/box.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"

namespace korvanta {

EulaScreenState::EulaScreenState(ProviderContainer& container, std::function<void()> onAccepted, QObject* parent)
    : QObject(parent),
      linkOpener(auth_flow::platformLinkOpener()),
      container_(container),
      onAccepted_(std::move(onAccepted)) {}

EulaScreenState::~EulaScreenState() = default;

QString EulaScreenState::t(const QString& key, const QString& fallback) {
    const QString text = platform::i18n::tr(key);
    // The translator returns the key itself when nothing is found. For example, an untranslated
    // "eula.save_failed" yields the Russian fallback line instead of the raw key.
    return text == key ? fallback : text;
}

const QList<std::pair<QString, QString>>& EulaScreenState::rules() {
    // Built once, on the first call, and shared by every later call. The keys pair with the
    // English fallbacks that t() uses.
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("eula.rule_respectful"), QStringLiteral("Be respectful to other users.")},
        {QStringLiteral("eula.rule_no_spam"), QStringLiteral("Do not spam, flood, or advertise.")},
        {QStringLiteral("eula.rule_accurate_reports"), QStringLiteral("Share accurate and honest fuel reports.")},
        {QStringLiteral("eula.rule_no_illegal"), QStringLiteral("Do not post illegal, hateful, or explicit content.")},
        {QStringLiteral("eula.rule_moderation"), QStringLiteral("Violations may lead to moderation actions or bans.")},
        {QStringLiteral("eula.rule_report_block"), QStringLiteral("Use report/block tools for abusive users.")},
    };
    return list;
}

void EulaScreenState::setRulesAccepted(std::optional<bool> accepted) {
    rulesAccepted = accepted.value_or(false);
    // Unticking keeps the last failure line shown; only ticking clears it.
    if (rulesAccepted) failureText.clear();
    emit changed();
}

void EulaScreenState::confirm() {
    if (!rulesAccepted || confirming_) {
        return;
    }
    // The flag is set before the launch, so a second press arriving while the write is pending is
    // turned away by the guard above.
    confirming_ = true;
    emit changed();
    scope_.launch(runConfirm());
}

QString EulaScreenState::failureTextFor(std::exception_ptr error) {
    try {
        // The exception is rethrown only to sort it by type. A null pointer, or any type other
        // than a locked box, gets the generic line.
        if (error) std::rethrow_exception(error);
    } catch (const platform::boxes::BoxLockedError&) {
        return t(QStringLiteral("eula.save_failed_locked"),
                 QStringLiteral("Не удалось сохранить согласие: настройки открыты в другой копии Korvanta."));
    } catch (...) {
    }
    return t(QStringLiteral("eula.save_failed"),
             QStringLiteral("Не удалось сохранить согласие: хранилище настроек недоступно."));
}

Task<void> EulaScreenState::runConfirm() {
    std::exception_ptr failure;
    try {
        // putOrFail is used so that a failed write reaches the catch below instead of passing
        // unnoticed.
        co_await container_.read(appSettingsStoreProvider)->putOrFail(settings_keys::eulaAccepted, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Moving on would only bring the same page back through the redirect: stay, start over
        // unticked, and say why.
        AppLogger::warning(QStringLiteral("The terms acceptance could not be stored"), failure);
        // All three fields are reset before the single changed signal, so the page redraws once
        // with the box unticked, usable again and showing the reason.
        confirming_ = false;
        rulesAccepted = false;
        failureText = failureTextFor(failure);
        emit changed();
        co_return;
    }
    // Accepted: the page is leaving, so the button stays busy and a second press (a double
    // click that lands after a write that finished at once) cannot run the callback again.
    emit changed();
    if (onAccepted_) {
        onAccepted_();
    }
}

void EulaScreenState::openExternal(const QString& url) {
    scope_.launch(runOpenExternal(url));
}

// The url is taken by value so the coroutine frame keeps its own copy for as long as the open
// takes.
Task<void> EulaScreenState::runOpenExternal(QString url) {
    const bool opened = co_await auth_flow::openLink(linkOpener, url);
    if (!opened) {
        emit noticeRequested(t(QStringLiteral("auth.link_open_failed"),
                               QStringLiteral("The page could not be opened: ") + url)
                                 .replace(QStringLiteral("{url}"), url));
    }
}

}  // namespace korvanta

/*
 * Backs the settings page without widgets. It reads the stored settings once at construction,
 * mirrors them in public fields, and pushes each change both into the app-wide providers and back
 * to the settings store. Each kind of work runs in its own task scope (store, toggle, link,
 * account). Alert switches go through the notification permission first. Sign-out, deletion and
 * consent withdrawal share accountBusy, so only one runs at a time. The page redraws on changed()
 * and reacts to noticeRequested and navigateRequested.
 */
#include "features/settings/presentation/state/settings_screen_state.h"

#include "features/auth/data/auth_repository.h"
#include "features/auth/data/service_links.h"
#include "core/localization/i18n_text.h"
#include "features/settings/data/notification_permission.h"
#include "platform/log/app_logger.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/services/public_site.h"

#include <cmath>

namespace korvanta {

namespace {

QString withoutScheme(QString url) {
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (url.startsWith(scheme, Qt::CaseInsensitive)) {
            url = url.mid(scheme.size());
        }
    }
    return url;
}

}  // namespace

SettingsScreenState::SettingsScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent),
      linkOpener(auth_flow::platformLinkOpener()),
      container_(container),
      preview_(new SoundPreview(container.read(soundPreviewPlayerFactoryProvider)(), QString(), this)) {
    connect(preview_, &SoundPreview::failed, this,
            [this] { emit noticeRequested(i18n(QStringLiteral("common.error"))); });
    load();
}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::load() {
    const auto store = container_.read(appSettingsStoreProvider);
    if (!store->isBoxOpen(QStringLiteral("settings"))) {
        return;  // the initial values stay, the app-wide values are left as they are
    }
    // A stored value of another kind ends the loading there: what is not applied yet keeps its
    // initial state.
    const std::optional<QString> mode = store->getOfKind(settings_keys::distanceUnitMode);
    // A missing unit mode stops loading before anything is applied, including the repair of an
    // unknown sound.
    if (!mode) return;
    std::optional<QString> sound = store->getOfKind(settings_keys::notificationSound);
    if (!sound) return;
    // A stored sound id that is not among the options is replaced by the default and written back
    // to the store.
    if (!SoundPreview::option(*sound)) {
        sound = SoundPreview::defaultSoundId();
        storeScope_.launch(put(settings_keys::notificationSound, *sound));
    }
    // The unit providers are set before the alert flags are read. A bad flag therefore still
    // leaves the unit mode applied app-wide, while the page fields below keep their initial
    // values. The four fields are only assigned together.
    container_.set(useKilometersProvider, true);
    container_.set(distanceUnitModeProvider, *mode);
    const std::optional<bool> fuel = store->getOfKind(settings_keys::fuelAlerts);
    const std::optional<bool> chat = store->getOfKind(settings_keys::chatAlerts);
    if (!fuel || !chat) return;
    fuelAlerts = *fuel;
    chatAlerts = *chat;
    notificationSound = *sound;
    distanceMode = *mode;
}

// The parameters are taken by value, so the coroutine frame keeps its own copies after the caller
// returns.
Task<void> SettingsScreenState::put(SettingKey<QString> key, QString value) {
    co_await container_.read(appSettingsStoreProvider)->put(key, value);
}

Task<void> SettingsScreenState::putFlag(SettingKey<bool> key, bool value) {
    co_await container_.read(appSettingsStoreProvider)->put(key, value);
}

double SettingsScreenState::alertRadius() const {
    return container_.read(alertRadiusProvider);
}

// The radius goes only to the provider; nothing here writes it to the store.
void SettingsScreenState::setAlertRadius(double kilometres) {
    container_.set(alertRadiusProvider, kilometres);
    emit changed();
}

QString SettingsScreenState::radiusLabel(double kilometres) {
    // std::round rounds halves away from zero, so 12.5 gives "13 km" and 2.4 gives "2 km". The
    // unit is always km, whatever the distance mode.
    return QString::number(static_cast<qint64>(std::round(kilometres))) + QStringLiteral(" km");
}

void SettingsScreenState::setFuelAlerts(bool on) {
    toggleScope_.launch(handleToggle(on, true));
}

void SettingsScreenState::setChatAlerts(bool on) {
    toggleScope_.launch(handleToggle(on, false));
}

// Turning a switch off skips the permission request. Turning it on needs a granted request. The
// field, provider and changed() come before the store write, so the page shows the new value at
// once.
Task<void> SettingsScreenState::handleToggle(bool on, bool fuel) {
    if (on) {
        bool granted = false;
        try {
            granted = co_await container_.read(notificationPermissionProvider)->request();
        } catch (...) {
            // A failing request ends the change: the switch keeps its old position.
            AppLogger::warning(QString::fromUtf8("Notification permission request failed"), std::current_exception());
            emit changed();
            co_return;
        }
        if (!granted) {
            emit changed();  // the switch goes back to its stored position
            co_return;
        }
    }
    if (fuel) {
        fuelAlerts = on;
        container_.set(fuelAlertsEnabledProvider, on);
    } else {
        chatAlerts = on;
        container_.set(chatAlertsEnabledProvider, on);
    }
    emit changed();
    co_await putFlag(fuel ? settings_keys::fuelAlerts : settings_keys::chatAlerts, on);
}

// The id is not checked here; soundLabel falls back to the first option's label for an unknown id.
void SettingsScreenState::chooseSound(const QString& id) {
    notificationSound = id;
    emit changed();
    storeScope_.launch(put(settings_keys::notificationSound, id));
}

// Any other string than "km" or "miles" is stored as given and labelled by distanceModeLabel as
// the auto mode.
void SettingsScreenState::chooseDistanceMode(const QString& mode) {
    container_.set(distanceUnitModeProvider, mode);
    container_.set(useKilometersProvider, true);
    distanceMode = mode;
    emit changed();
    storeScope_.launch(put(settings_keys::distanceUnitMode, mode));
}

QString SettingsScreenState::soundLabel() const {
    const NotificationSoundOption* entry = SoundPreview::option(notificationSound);
    return entry ? entry->label : SoundPreview::options().first().label;
}

QString SettingsScreenState::distanceModeLabel(const QString& mode) {
    if (mode == QLatin1String("km")) return i18n(QStringLiteral("settings.distance_mode_km"));
    if (mode == QLatin1String("miles")) return i18n(QStringLiteral("settings.distance_mode_miles"));
    return i18n(QStringLiteral("settings.distance_mode_auto"));
}

void SettingsScreenState::checkPermission(AppPermissionKind kind) {
    linkScope_.launch(runPermission(kind));
}

// A failed check is only logged; the page gets no notice.
Task<void> SettingsScreenState::runPermission(AppPermissionKind kind) {
    try {
        const auto service = container_.read(appPermissionsServiceProvider);
        co_await service->ensureGranted(kind);
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("Permission check failed"), std::current_exception());
    }
}

Task<void> SettingsScreenState::openSystemSettings() {
    // The desktop's stand-in for the privacy pane is the host's own permissions window; the
    // system address is the way where the host has none.
    try {
        const auto service = container_.read(appPermissionsServiceProvider);
        // True means the host window opened, and the method ends. False or an exception falls
        // through to opening the fixed system settings address through linkOpener.
        if (co_await service->openHostPermissionSettings()) {
            co_return;
        }
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("Permission settings not reachable"), std::current_exception());
    }
    co_await auth_flow::openLink(linkOpener, QString::fromUtf8("x-apple.systempreferences:com.apple.preference.security"));
}

void SettingsScreenState::openLink(const QString& url) {
    // The lambda captures nothing and takes the opener and the address as by-value coroutine
    // parameters. The running task therefore refers neither to this state nor to the caller's
    // string.
    linkScope_.launch([](auth_flow::LinkOpener opener, QString address) -> Task<void> {
        co_await auth_flow::openLink(opener, address);
    }(linkOpener, url));
}

QList<SettingsLink> SettingsScreenState::communityLinks() const {
    // Providers are read on each call. Channel rows show the address without its scheme; the
    // support row shows the bare email and opens it as a mailto: link.
    const PublicSite site = container_.read(publicSiteProvider);
    const ServiceLinks links = container_.read(serviceLinksProvider);
    return {
        {QStringLiteral("settings.website"), site.websiteHost(), site.website},
        {QStringLiteral("settings.tg_channel"), withoutScheme(links.telegramChannelUrl), links.telegramChannelUrl},
        {QStringLiteral("settings.youtube_channel"), withoutScheme(links.youtubeChannelUrl), links.youtubeChannelUrl},
        {QStringLiteral("settings.support"), links.supportEmail, QStringLiteral("mailto:") + links.supportEmail},
    };
}

QList<SettingsLink> SettingsScreenState::legalLinks() const {
    const PublicSite site = container_.read(publicSiteProvider);
    const QString host = site.websiteHost();
    // Each row shows the site host plus its path and opens the site's page for that path. The
    // requisites row also shows the taxpayer number before " · ".
    return {
        // Titles of their own: the sign-in page's "auth.privacy"/"auth.terms" are worded to follow
        // "Продолжая, вы соглашаетесь с" and read wrong standing alone.
        {QStringLiteral("settings.privacy_policy"), host + QStringLiteral("/privacy"), site.page(QStringLiteral("/privacy"))},
        {QStringLiteral("settings.terms_of_use"), host + QStringLiteral("/terms"), site.page(QStringLiteral("/terms"))},
        {QStringLiteral("settings.oferta"), host + QStringLiteral("/oferta"), site.page(QStringLiteral("/oferta"))},
        {QStringLiteral("settings.requisites"), site.taxpayerNumber + QStringLiteral(" · ") + host + QStringLiteral("/requisites"),
         site.page(QStringLiteral("/requisites"))},
    };
}

void SettingsScreenState::signOut() {
    // Repeated taps while any account action runs are ignored.
    if (accountBusy) {
        return;
    }
    accountBusy = true;
    accountScope_.launch(runSignOut());
}

Task<void> SettingsScreenState::runSignOut() {
    bool done = false;
    try {
        const auto repository = container_.read(authRepositoryProvider);
        co_await repository->signOut();
        done = true;
    } catch (...) {
        // The repository has logged it; the page stays and shows nothing.
    }
    // accountBusy is cleared whether or not sign-out worked; navigation to the welcome route
    // happens only on success.
    accountBusy = false;
    if (done) {
        emit navigateRequested(AppRoutes::welcome);
    }
}

// Both share accountRequest; the flag picks deletion (true) or consent withdrawal (false).
Task<bool> SettingsScreenState::deleteAccount() { return accountRequest(true); }
Task<bool> SettingsScreenState::withdrawConsent() { return accountRequest(false); }

Task<bool> SettingsScreenState::accountRequest(bool deletion) {
    if (accountBusy) {
        // A busy call returns false at once, the same answer the caller gets for a failure.
        co_return false;
    }
    accountBusy = true;
    bool done = false;
    try {
        const auto repository = container_.read(authRepositoryProvider);
        const QString locale = container_.read(selectedLocaleProvider);
        if (deletion) {
            co_await repository->deleteAccount(locale);
        } else {
            co_await repository->withdrawConsent(locale);
        }
        done = true;
    } catch (...) {
        // The repository has logged it; the dialog stays open and nothing is shown.
    }
    // done stays false on any exception, so the caller sees false and accountBusy is released
    // either way.
    accountBusy = false;
    co_return done;
}

}  // namespace korvanta

// SettingsScreenState: the logic of the settings page ("/settings") without widgets: the alert
// switches (turning one on asks for notification permission first), the alert sound, the
// distance units and the alert radius, the permission rows, the outside links, sign-out and
// the two account requests, and the sound preview it owns. The four stored settings live in
// the "settings" box under the keys below.
#pragma once

#include "features/auth/presentation/auth_flow.h"
#include "features/settings/presentation/state/sound_preview.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/services/app_permissions_service.h"
#include "shared/services/app_settings_store.h"

#include <QObject>
#include <QString>

namespace korvanta {

namespace settings_keys {
inline const SettingKey<QString> distanceUnitMode{QStringLiteral("settings"), QStringLiteral("settings.distance_unit_mode"),
                                                  QStringLiteral("auto")};
inline const SettingKey<QString> notificationSound{QStringLiteral("settings"), QStringLiteral("settings.notification_sound"),
                                                   QStringLiteral("velmora_ghost_dance")};
inline const SettingKey<bool> fuelAlerts{QStringLiteral("settings"), QStringLiteral("settings.fuel_alerts"), true};
inline const SettingKey<bool> chatAlerts{QStringLiteral("settings"), QStringLiteral("settings.chat_alerts"), false};
}  // namespace settings_keys

// An outside link of the page: its row's title key, the subtitle shown and the address opened.
struct SettingsLink {
    QString titleKey;
    QString subtitle;
    QString url;
};

class SettingsScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr char kVersion[] = "0.11.6";

    explicit SettingsScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~SettingsScreenState() override;

    bool fuelAlerts = true;
    bool chatAlerts = false;
    QString notificationSound = SoundPreview::defaultSoundId();
    QString distanceMode = QStringLiteral("auto");
    // The account request or sign-out running now.
    bool accountBusy = false;

    SoundPreview& preview() { return *preview_; }
    // Opens links outside the application (the platform's URL launcher unless replaced).
    auth_flow::LinkOpener linkOpener;

    double alertRadius() const;
    void setAlertRadius(double kilometres);
    // The radius as the slider's label shows it: rounded half away from zero, then " km".
    static QString radiusLabel(double kilometres);

    void setFuelAlerts(bool on);
    void setChatAlerts(bool on);
    void chooseSound(const QString& id);
    void chooseDistanceMode(const QString& mode);
    // The label of the chosen sound (the first one's when the id is not in the catalogue).
    QString soundLabel() const;
    static QString distanceModeLabel(const QString& mode);

    // Rows 5 to 9: asks the permission service; its answer is not used.
    void checkPermission(AppPermissionKind kind);
    // Row 4's dialog: opens the system's privacy settings.
    Task<void> openSystemSettings();
    void openLink(const QString& url);
    QList<SettingsLink> communityLinks() const;
    QList<SettingsLink> legalLinks() const;

    // Sign-out goes to "/welcome" when it completes; a failure shows nothing.
    void signOut();
    // Both file their request and sign out; true when they completed (then the page goes to
    // "/welcome"), false when they failed (the dialog stays).
    Task<bool> deleteAccount();
    Task<bool> withdrawConsent();

signals:
    void changed();
    void navigateRequested(const QString& location);
    void noticeRequested(const QString& text);

private:
    void load();
    Task<void> handleToggle(bool on, bool fuel);
    Task<void> runSignOut();
    Task<void> runPermission(AppPermissionKind kind);
    Task<void> put(SettingKey<QString> key, QString value);
    Task<void> putFlag(SettingKey<bool> key, bool value);
    Task<bool> accountRequest(bool deletion);

    ProviderContainer& container_;
    SoundPreview* preview_;  // child
    TaskScope linkScope_;
    TaskScope storeScope_;
    TaskScope toggleScope_;
    TaskScope accountScope_;  // the scopes last: destroyed first
};

}  // namespace korvanta

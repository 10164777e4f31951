// SettingsScreen: the settings page ("/settings"): alerts (switches, sound with previews),
// the alert radius, distance units, permissions, data and offline maps, the community links,
// the about section with the licences, and the account (sign-out, deletion, consent
// withdrawal). Its logic lives in SettingsScreenState; this view renders it and opens the
// sheets and dialogs.
#pragma once

#include "features/settings/presentation/state/settings_screen_state.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/state_screen.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QSlider;

namespace korvanta {

namespace kit {
class Overlay;
class TapRow;
}

// The switch of a settings row: shows its value and asks for the other one when pressed; it
// moves only when the page sets a new value.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool value);
    QSize sizeHint() const override { return {46, 26}; }

signals:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool value_ = false;
};

class SettingsScreen : public StateScreen<SettingsScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "settings.title";
    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    SettingsSwitch* fuelSwitch() const { return fuelSwitch_; }
    SettingsSwitch* chatSwitch() const { return chatSwitch_; }
    QSlider* radiusSlider() const { return radius_; }
    QLabel* radiusChip() const { return radiusChip_; }
    kit::TapRow* soundRow() const { return soundRow_; }
    kit::TapRow* unitsRow() const { return unitsRow_; }
    // The row with that object name ("settingsRow_<title key>").
    kit::TapRow* row(const QString& titleKey) const;

    // The sheets and questions (each answers the overlay it opened).
    kit::Overlay* openSoundSheet();
    kit::Overlay* openUnitSheet();
    ConfirmDialog* openPermissionsDialog();
    ConfirmDialog* openAccountDialog(bool deletion);
    kit::Overlay* openLicences();

private:
    void render();
    void navigate(const QString& location);
    // Starts asking (the question opens at once) and answers the dialog it opened.
    ConfirmDialog* startAsking(Task<void> asking);
    Task<void> askToOpenSystemSettings(ConfirmFace face);
    Task<void> askAboutAccount(bool deletion, ConfirmFace face);

    SettingsSwitch* fuelSwitch_ = nullptr;
    SettingsSwitch* chatSwitch_ = nullptr;
    QSlider* radius_ = nullptr;
    QLabel* radiusChip_ = nullptr;
    kit::TapRow* soundRow_ = nullptr;
    kit::TapRow* unitsRow_ = nullptr;
    TaskScope dialogScope_;
    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta

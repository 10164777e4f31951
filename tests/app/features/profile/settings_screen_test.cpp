// The settings page through real widgets and events (offscreen): stored values and their repair,
// translated row titles, alert switches refused by permission, the radius slider, sign-out, the
// account dialogs (by mouse and by keyboard) and the sound sheet.
#include "tests/app/features/profile/profile_pages_fixture.h"

#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/keyboard_navigation.h"

namespace korvanta::testing {
namespace {

// ---- settings -----------------------------------------------------------------------------------

TEST_F(ProfilePagesTest, SettingsLoadsStoredValuesAndRepairsAnUnknownSound) {
    waitFor(settingsStore().put(settings_keys::notificationSound, QStringLiteral("retired_sound")));
    waitFor(settingsStore().put(settings_keys::chatAlerts, true));
    waitFor(settingsStore().put(settings_keys::distanceUnitMode, QStringLiteral("furlongs")));
    container->set(useKilometersProvider, false);
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->fuelSwitch()->value());
    EXPECT_TRUE(settings->chatSwitch()->value());
    EXPECT_EQ(settings->soundRow()->subtitleText(), "Tobrin Ghost Dance");
    EXPECT_EQ(settings->unitsRow()->subtitleText(), env.t("settings.distance_mode_auto"));
    EXPECT_TRUE(container->read(useKilometersProvider));
    EXPECT_EQ(container->read(distanceUnitModeProvider), "furlongs");
    EXPECT_TRUE(waitUntil([&] { return settingsStore().get(settings_keys::notificationSound) == "velmora_ghost_dance"; }));
    EXPECT_EQ(settings->radiusChip()->text(), "5 km");
    // The unit sheet shows no check mark for an unknown mode; choosing miles stores it.
    Overlay* sheet = settings->openUnitSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChildren<QLabel*>("unitCheck").isEmpty());
    QTest::mouseClick(sheet->findChild<TapRow*>("unit_miles"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return settingsStore().get(settings_keys::distanceUnitMode) == "miles"; }));
    EXPECT_EQ(container->read(distanceUnitModeProvider), "miles");
    EXPECT_EQ(settings->unitsRow()->subtitleText(), env.t("settings.distance_mode_miles"));
}

TEST_F(ProfilePagesTest, SettingsLoadingStopsAtAStoredValueOfAnotherKind) {
    // The switches come last: a number under the fuel key leaves all four fields at their start
    // values, while the unit mode read before it has reached the app-wide values.
    waitFor(settingsStore().put(settings_keys::distanceUnitMode, QStringLiteral("miles")));
    waitFor(settingsStore().put(settings_keys::chatAlerts, true));
    waitFor(platform::boxes::BoxHelper::putIn(&env.boxes.store, "settings", "settings.fuel_alerts",
                                              platform::boxes::BoxValue(qint64(0))));
    container->set(useKilometersProvider, false);
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->fuelSwitch()->value());
    EXPECT_FALSE(settings->chatSwitch()->value()) << "the stored chat switch is not applied";
    EXPECT_EQ(settings->unitsRow()->subtitleText(), env.t("settings.distance_mode_auto"));
    EXPECT_EQ(container->read(distanceUnitModeProvider), "miles");
    EXPECT_TRUE(container->read(useKilometersProvider));
}

TEST_F(ProfilePagesTest, SettingsLoadingStopsAtTheFirstValueWhenItIsOfAnotherKind) {
    waitFor(platform::boxes::BoxHelper::putIn(&env.boxes.store, "settings", "settings.distance_unit_mode",
                                              platform::boxes::BoxValue(true)));
    waitFor(settingsStore().put(settings_keys::chatAlerts, true));
    container->set(useKilometersProvider, false);
    container->set(distanceUnitModeProvider, QStringLiteral("km"));
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->chatSwitch()->value());
    EXPECT_FALSE(container->read(useKilometersProvider)) << "no app-wide value is touched";
    EXPECT_EQ(container->read(distanceUnitModeProvider), "km");
}

TEST_F(ProfilePagesTest, SettingsRowTitlesAreTranslatedStandaloneTitles) {
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    QStringList titles;
    for (const TapRow* row : settings->findChildren<TapRow*>()) {
        const QString title = row->titleText();
        titles.append(title);
        // A raw key, or a phrase lifted from the middle of a sentence, starts in lower case.
        ASSERT_FALSE(title.isEmpty());
        EXPECT_TRUE(title.front().isUpper() || title.front().isDigit()) << title.toStdString();
    }
    EXPECT_TRUE(titles.contains(env.t("settings.privacy_policy")));
    EXPECT_TRUE(titles.contains(env.t("settings.terms_of_use")));
    // Rows that only inform carry no chevron.
    for (const char* key : {"settings.carplay_info_title", "settings.cache_clear", "settings.version"}) {
        auto* row = settings->findChild<TapRow*>(QStringLiteral("settingsRow_") + key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->trailing(), nullptr) << key;
    }
    auto* units = settings->findChild<TapRow*>(QStringLiteral("settingsRow_settings.units"));
    ASSERT_NE(units, nullptr);
    EXPECT_NE(units->trailing(), nullptr);
}

TEST_F(ProfilePagesTest, AlertSwitchesAskFirstAndStayOffWhenRefused) {
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    // Refused: stays off, nothing stored, the app-wide value untouched.
    permission->granted = false;
    QTest::mouseClick(settings->chatSwitch(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return permission->requests == 1; }));
    QTest::qWait(30);
    EXPECT_FALSE(settings->chatSwitch()->value());
    EXPECT_FALSE(container->read(chatAlertsEnabledProvider));
    EXPECT_FALSE(stored(settings_keys::chatAlerts.key));
    // A failing request is no answer either.
    permission->fails = true;
    QTest::mouseClick(settings->chatSwitch(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return permission->requests == 2; }));
    QTest::qWait(30);
    EXPECT_FALSE(settings->chatSwitch()->value());
    // Granted: on, app-wide, stored.
    permission->fails = false;
    permission->granted = true;
    QTest::mouseClick(settings->chatSwitch(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return settingsStore().get(settings_keys::chatAlerts); }));
    EXPECT_TRUE(settings->chatSwitch()->value());
    EXPECT_TRUE(container->read(chatAlertsEnabledProvider));
    // Off never asks.
    QTest::mouseClick(settings->fuelSwitch(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !settingsStore().get(settings_keys::fuelAlerts); }));
    EXPECT_EQ(permission->requests, 3);
    EXPECT_FALSE(settings->fuelSwitch()->value());
    EXPECT_FALSE(container->read(fuelAlertsEnabledProvider));
}

TEST_F(ProfilePagesTest, ScrollingThePageOverTheRadiusSliderLeavesTheRadius) {
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    QSlider* slider = settings->radiusSlider();
    EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus) << "the wheel alone must not give it the focus";
    const int before = slider->value();
    const auto wheel = [slider] {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    settings->setFocus();
    wheel();
    EXPECT_EQ(slider->value(), before);
    EXPECT_EQ(settings->radiusChip()->text(), SettingsScreenState::radiusLabel(before));
    // With the focus on it the wheel moves it as usual.
    slider->setFocus();
    wheel();
    EXPECT_NE(slider->value(), before);
}

TEST_F(ProfilePagesTest, RadiusSliderSetsTheAppWideValueAndItsLabel) {
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    settings->radiusSlider()->setFocus();
    QTest::keyClick(settings->radiusSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(container->read(alertRadiusProvider), 50.0);
    EXPECT_EQ(settings->radiusChip()->text(), "50 km");
    QTest::keyClick(settings->radiusSlider(), Qt::Key_Home);
    EXPECT_EQ(settings->radiusChip()->text(), "1 km");
    // Leaving and coming back keeps the radius for the run.
    QTest::keyClick(settings->radiusSlider(), Qt::Key_Right);
    router->go("/start");
    QTest::qWait(10);
    router->go("/settings");
    QTest::qWait(10);
    EXPECT_EQ(page<SettingsScreen>()->radiusChip()->text(), "2 km");
}

TEST_F(ProfilePagesTest, SignOutReachesWelcome) {
    show("/settings", "/start");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings->row("auth.sign_out"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/welcome"; }));
    EXPECT_EQ(auth->signOuts, 1);
}

TEST_F(ProfilePagesTest, AccountDialogsFileTheirRequestOrStayOpen) {
    show("/settings", "/start");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    // Cancel files nothing: a request would start within the click.
    QPointer<ConfirmDialog> dialog = settings->openAccountDialog(true);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_TRUE(auth->deletions.isEmpty());
    EXPECT_FALSE(settings->state().accountBusy);
    // A failure leaves the dialog open and the page in place, once the failed request is back.
    auth->fail = true;
    QPointer<ConfirmDialog> failing = settings->openAccountDialog(false);
    QTest::mouseClick(failing->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return auth->withdrawals.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !settings->state().accountBusy; }));
    ASSERT_TRUE(failing);
    EXPECT_FALSE(failing->isClosing());
    EXPECT_EQ(location(), "/settings");
    ASSERT_TRUE(waitUntil([&] { return failing->cancelButton()->isEnabled(); }));
    QTest::mouseClick(failing->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !failing || failing->isClosing(); }));
    // Confirmed: filed in the interface language, then the welcome page.
    auth->fail = false;
    dialog = settings->openAccountDialog(true);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/welcome"; }));
    EXPECT_EQ(auth->deletions, QStringList{"ru"});
}

// From the keyboard: Enter on the row opens the question, and a second Enter, pressed before
// reading it, lands on cancel: nothing is filed, the driver stays signed in on the page, and the
// focus is back on the row. Opened again from there, Tab goes between its two buttons only.
TEST_F(ProfilePagesTest, AnEnterOnAFreshDeletionQuestionFilesNothing) {
    show("/settings", "/start");
    QApplication::setActiveWindow(navigator.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    KeyboardNavigation keys(navigator.get(), [this] { return navigator.get(); });
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    TapRow* row = settings->row(QStringLiteral("settings.delete_account"));
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    const auto openByKeyboard = [&]() -> QPointer<ConfirmDialog> {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const QList<ConfirmDialog*> open = ConfirmDialog::openIn(settings);
        return open.size() == 1 ? open.first() : nullptr;
    };
    QPointer<ConfirmDialog> dialog = openByKeyboard();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), env.t("settings.delete_account"));
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogMessage")->text(), env.t("settings.delete_account_confirm"));
    EXPECT_EQ(dialog->cancelButton()->text(), env.t("common.cancel"));
    EXPECT_EQ(dialog->confirmButton()->text(), env.t("common.delete"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_TRUE(auth->deletions.isEmpty());
    ASSERT_EQ(location(), "/settings") << "a filed deletion signs the driver out";
    EXPECT_FALSE(settings->state().accountBusy);
    ASSERT_EQ(QApplication::focusWidget(), row);

    dialog = openByKeyboard();
    ASSERT_TRUE(dialog);
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        EXPECT_TRUE(now == dialog->cancelButton() || now == dialog->confirmButton()) << "Tab " << i + 1 << " left the buttons";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_TRUE(auth->deletions.isEmpty());
}

TEST_F(ProfilePagesTest, SoundSheetPreviewsAndChooses) {
    show("/settings");
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    Overlay* sheet = settings->openSoundSheet();
    ASSERT_NE(sheet, nullptr);
    QWidget* second = sheet->findChild<QWidget*>("sound_velmora_glowloop");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->findChild<QWidget*>("soundProgress")->isVisible());
    QTest::mouseClick(second->findChild<QToolButton*>("soundPlay"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return settings->state().preview().isPlaying(); }));
    EXPECT_TRUE(previewLog->calls.contains("setSource :/assets/sounds/velmora/Tobrin_Glowloop.mp3"));
    EXPECT_TRUE(second->findChild<QWidget*>("soundProgress")->isVisible());
    EXPECT_EQ(second->findChild<QLabel*>("soundRemaining")->text().left(4), "-01:");
    // Only the previewed row shows its progress.
    EXPECT_FALSE(sheet->findChild<QWidget*>("sound_velmora_ghost_dance")->findChild<QWidget*>("soundProgress")->isVisible());
    // Choosing a row closes the sheet and stores the sound; the preview goes on.
    QTest::mouseClick(second->findChild<TapRow*>("soundRow"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return settingsStore().get(settings_keys::notificationSound) == "velmora_glowloop"; }));
    EXPECT_EQ(settings->soundRow()->subtitleText(), "Tobrin Glowloop");
    EXPECT_TRUE(settings->state().preview().isPlaying());
}

}  // namespace
}  // namespace korvanta::testing

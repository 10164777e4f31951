// The profile, fuel-hero, settings and badges pages through real widgets and events (offscreen),
// with fakes at the I/O edge: switches refused by permission, the radius, sign-out and the
// account dialogs, the sound sheet and the preview's play / pause / seek / fallback logic with a
// fake player, the editor's save and avatar, the public profile's write button, the fuel-hero
// form and sections, and the badges.
#include "features/fuel_hero/presentation/screens/fuel_hero_screen.h"
#include "features/profile/presentation/screens/badges_screen.h"
#include "features/profile/presentation/screens/edit_profile_screen.h"
#include "features/profile/presentation/screens/profile_screen.h"
#include "features/profile/presentation/screens/user_profile_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "platform/router/router.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/services/app_settings_store.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/pull_to_refresh.h"
#include "tests/app/features/profile/profile_test_support.h"
#include "tests/app/shared/providers/backend_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

namespace korvanta::testing {
namespace {

using kit::Overlay;
using platform::async::waitFor;
using kit::TapRow;
using platform::router::Route;
using platform::router::RouteState;

class ProfilePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previewLog = std::make_shared<FakePreviewPlayer::Log>();
        previewLog->duration = 75'000;
        previewLog->position = 0;
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            userRepositoryProvider.overrideWithValue(std::static_pointer_cast<UserRepository>(users)),
            authRepositoryProvider.overrideWithValue(std::static_pointer_cast<AuthRepository>(auth)),
            fuelHeroRepositoryProvider.overrideWithValue(std::static_pointer_cast<FuelHeroRepository>(hero)),
            chatRepositoryProvider.overrideWithValue(std::static_pointer_cast<ChatRepository>(rooms)),
            avatarImagePickerProvider.overrideWithValue(std::static_pointer_cast<AvatarImagePicker>(picker)),
            notificationPermissionProvider.overrideWithValue(std::static_pointer_cast<NotificationPermission>(permission)),
            soundPreviewPlayerFactoryProvider.overrideWithValue(SoundPreviewPlayerFactory([log = previewLog] {
                return std::unique_ptr<SoundPreviewPlayer>(new FakePreviewPlayer(log));
            })),
        });
    }
    void TearDown() override {
        navigator.reset();
        router.reset();
        container.reset();
    }

    void show(const QString& location, const QString& below = {}) {
        platform::router::RouterConfig config;
        config.initialLocation = below.isEmpty() ? location : below;
        const auto label = [](const char* text) {
            return [text](const RouteState&) -> QWidget* {
                auto* page = new QLabel(QString::fromLatin1(text));
                page->setObjectName(QString::fromLatin1(text));
                return page;
            };
        };
        config.routes = {
            Route::page("/profile", [this](const RouteState&) { return new ProfileScreen(*container); }),
            Route::page("/settings", [this](const RouteState&) { return new SettingsScreen(*container); }),
            Route::page("/badges", [this](const RouteState&) { return new BadgesScreen(*container); }),
            Route::page("/profile/edit", [this](const RouteState&) { return new EditProfileScreen(*container); }),
            Route::page("/fuel-hero", [this](const RouteState&) { return new FuelHeroScreen(*container); }),
            Route::page("/users/:userId",
                        [this](const RouteState& state) {
                            const QString name = state.queryParameters.value("name");
                            return new UserProfileScreen(*container, state.pathParameter("userId"),
                                                         name.isEmpty() ? std::nullopt : std::optional<QString>(name));
                        }),
            Route::page("/welcome", label("welcome")),
            Route::page("/chat", label("chatList")),
            Route::page("/chat/:roomId", label("chatRoom")),
            Route::page("/feed/create", label("createPost")),
            Route::page("/start", label("start")),
        };
        router = std::make_unique<platform::router::Router>(std::move(config));
        navigator = std::make_unique<platform::router::Navigator>(*router);
        navigator->resize(420, 860);
        navigator->show();
        if (!below.isEmpty()) {
            router->push(location);
        }
        QTest::qWait(20);
    }
    template <class Page>
    Page* page() const {
        return qobject_cast<Page*>(navigator->currentPage());
    }
    QString location() const { return router->currentLocation(); }
    AppSettingsStore& settingsStore() { return *container->read(appSettingsStoreProvider); }
    bool stored(const QString& key) const {
        return platform::boxes::BoxHelper::storedValueIn(&env.boxes.store, "settings", key).has_value();
    }
    // The newest notice's text.
    QString notice() const {
        const QList<QLabel*> notices = navigator->window()->findChildren<QLabel*>("authNotice");
        return notices.isEmpty() ? QString() : notices.last()->text();
    }

    PagesEnvironment env;
    std::shared_ptr<FakeUserRepository> users = std::make_shared<FakeUserRepository>();
    std::shared_ptr<FakeAuthRepository> auth = std::make_shared<FakeAuthRepository>();
    std::shared_ptr<FakeFuelHeroRepository> hero = std::make_shared<FakeFuelHeroRepository>();
    std::shared_ptr<FakeChatRepository> rooms = std::make_shared<FakeChatRepository>();
    std::shared_ptr<FakeImagePicker> picker = std::make_shared<FakeImagePicker>();
    std::shared_ptr<FakeNotificationPermission> permission = std::make_shared<FakeNotificationPermission>();
    std::shared_ptr<FakePreviewPlayer::Log> previewLog;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<platform::router::Router> router;
    std::unique_ptr<platform::router::Navigator> navigator;
};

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
    QPointer<Overlay> dialog = settings->openAccountDialog(true);
    ASSERT_EQ(dialog->dialogButtons().size(), 2);
    QTest::mouseClick(dialog->dialogButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog || dialog->isClosed(); }));
    EXPECT_TRUE(auth->deletions.isEmpty());
    EXPECT_FALSE(settings->state().accountBusy);
    // A failure leaves the dialog open and the page in place, once the failed request is back.
    auth->fail = true;
    QPointer<Overlay> failing = settings->openAccountDialog(false);
    QTest::mouseClick(failing->dialogButtons()[1], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return auth->withdrawals.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !settings->state().accountBusy; }));
    ASSERT_TRUE(failing);
    EXPECT_FALSE(failing->isClosed());
    EXPECT_EQ(location(), "/settings");
    failing->dismiss();
    // Confirmed: filed in the interface language, then the welcome page.
    auth->fail = false;
    dialog = settings->openAccountDialog(true);
    QTest::mouseClick(dialog->dialogButtons()[1], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/welcome"; }));
    EXPECT_EQ(auth->deletions, QStringList{"ru"});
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

// ---- the preview's logic with a fake player ------------------------------------------------------

class SoundPreviewTest : public ::testing::Test {
protected:
    SoundPreviewTest() {
        log->duration = 10'000;
        log->position = 0;
        preview = std::make_unique<SoundPreview>(std::make_unique<FakePreviewPlayer>(log), cache.path() + "/previews");
        preview->clock = [this] { return clockMs; };
    }
    SoundPreviewPlayer* player() { return preview->player(); }

    PagesEnvironment env;
    QTemporaryDir cache;
    qint64 clockMs = 1'000;
    std::shared_ptr<FakePreviewPlayer::Log> log = std::make_shared<FakePreviewPlayer::Log>();
    std::unique_ptr<SoundPreview> preview;
};

TEST_F(SoundPreviewTest, PlaysPausesResumesSeeksAndCompletes) {
    log->stopFails = true;  // the first stop finds no source: the start goes on
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls, (QStringList{"stop", "setSource :/assets/sounds/velmora/Tobrin_Ghost_Dance.mp3", "resume"}));
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_TRUE(preview->shownPlaying());
    EXPECT_EQ(preview->duration(), 10'000);
    EXPECT_TRUE(preview->isTicking());
    // Between reports the position follows the clock.
    clockMs += 2'000;
    waitFor(preview->refreshProgress());
    EXPECT_EQ(preview->position(), 2'000);
    // Seeking to the middle asks for 5 000 ms.
    waitFor(preview->seekTo(0.5));
    EXPECT_EQ(log->calls.last(), "seek 5000");
    EXPECT_EQ(preview->position(), 5'000);
    // Pause, then resume from there.
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls.last(), "pause");
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->isTicking());
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls.last(), "resume");
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(preview->position(), 5'000);
    // Completion: idle, the position at the end.
    emit player()->completed();
    EXPECT_FALSE(preview->soundId().has_value());
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(preview->shownPosition(), 10'000);
    // Seeking without a known length does nothing.
    SoundPreview fresh(std::make_unique<FakePreviewPlayer>(log));
    const qsizetype calls = log->calls.size();
    waitFor(fresh.seekTo(0.5));
    EXPECT_EQ(log->calls.size(), calls);
}

TEST_F(SoundPreviewTest, AnotherSoundStartsFromTheBeginningAndOnlyTheLastStartWins) {
    waitFor(preview->playSound("velmora_ghost_dance"));
    clockMs += 3'000;
    waitFor(preview->refreshProgress());
    // Two quick presses: the earlier start never marks its sound as playing.
    preview->play("velmora_midnight_monkey");
    preview->play("velmora_glowloop");
    EXPECT_TRUE(waitUntil([&] { return preview->isPlaying(); }));
    QTest::qWait(30);
    EXPECT_EQ(preview->soundId(), std::optional<QString>("velmora_glowloop"));
    EXPECT_TRUE(log->calls.contains("setSource :/assets/sounds/velmora/Tobrin_Glowloop.mp3"));
    EXPECT_FALSE(log->calls.contains("setSource :/assets/sounds/velmora/Midnight_Monkey.mp3"));
    EXPECT_EQ(preview->position(), 0);
}

TEST_F(SoundPreviewTest, UnplayableAssetFallsBackToOnePrivateCopy) {
    log->unplayable = {":/assets/"};
    waitFor(preview->playSound("velmora_midnight_monkey"));
    ASSERT_TRUE(preview->isPlaying());
    const QString copy = preview->cacheFolder() + "/sounds_velmora_Midnight_Monkey.mp3";
    EXPECT_TRUE(log->calls.contains("setSource " + copy));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(preview->cacheFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const QDateTime written = QFileInfo(copy).lastModified();
    emit player()->completed();
    QTest::qWait(20);
    waitFor(preview->playSound("velmora_midnight_monkey"));
    EXPECT_EQ(QFileInfo(copy).lastModified(), written) << "the copy is reused, not written again";
    // Neither way playable: idle and a failure for the page.
    log->unplayable = {":/assets/", preview->cacheFolder()};
    bool failed = false;
    QObject::connect(preview.get(), &SoundPreview::failed, [&] { failed = true; });
    waitFor(preview->playSound("velmora_glowloop"));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(preview->soundId().has_value());
    EXPECT_FALSE(preview->isPlaying());
}

// ---- profile editor, public profile, profile tab ---------------------------------------------------

TEST_F(ProfilePagesTest, EditorLoadsSavesAndMapsTheDuplicateUserName) {
    AppUser me;
    me.id = "user-1";
    me.displayName = QStringLiteral("Алексей");
    me.username = QStringLiteral("alex");
    me.bio = QStringLiteral("Езжу по М-4");
    users->current = me;
    show("/profile/edit", "/start");
    auto* editor = page<EditProfileScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !editor->state().loading; }));
    EXPECT_EQ(editor->displayNameField()->text(), "Алексей");
    EXPECT_EQ(editor->bioCounter()->text(), QString("%1/200").arg(QString("Езжу по М-4").size()));
    // Bio limit.
    editor->bioField()->setPlainText(QString(250, 'a'));
    EXPECT_EQ(editor->bioField()->toPlainText().size(), 200);
    EXPECT_EQ(editor->bioCounter()->text(), "200/200");
    // A taken user name: the notice, the form stays.
    users->updateFailure = QStringLiteral("duplicate key value violates unique constraint \"users_username_key\"");
    editor->usernameField()->clear();
    QTest::keyClicks(editor->usernameField(), "@taken");
    users->updateGate.close();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "one save at a time";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    users->updateGate.open();
    EXPECT_TRUE(waitUntil([&] { return !editor->state().saving; }));
    EXPECT_EQ(users->updates.size(), 1);
    EXPECT_EQ(users->updates[0].username, std::optional<QString>("taken"));
    EXPECT_EQ(notice(), env.t("profile.username_taken"));
    EXPECT_EQ(location(), "/profile/edit");
    // Saved: back to the page below.
    users->updateFailure.reset();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/start"; }));
}

TEST_F(ProfilePagesTest, EditorAvatarNeedsASignedInUserAndReportsRejectedFiles) {
    show("/profile/edit", "/start");
    auto* editor = page<EditProfileScreen>();
    ASSERT_NE(editor, nullptr);
    // Cancelled: nothing happens.
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return picker->picks == 1 && !editor->state().uploading; }));
    EXPECT_TRUE(users->uploads.isEmpty());
    EXPECT_TRUE(notice().isEmpty());
    // A rejected file: its reason alone.
    picker->rejection = env.t("profile.avatar_not_image");
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("profile.avatar_not_image"); }));
    // Signed out: the general error with the reason.
    picker->rejection.reset();
    picker->picked = PickedImage{"/home/a/Photo.PNG", QByteArray("png-bytes")};
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice().contains("User not authenticated"); }));
    EXPECT_TRUE(users->uploads.isEmpty());
}

TEST_F(ProfilePagesTest, PublicProfileWritesOrExplainsWhyNot) {
    AppUser anna;
    anna.id = "u2";
    anna.role = UserRole::business;
    anna.isSystemDemo = true;
    anna.bio = QStringLiteral("   ");
    users->users.insert("u2", anna);
    show("/users/u2?name=%D0%90%D0%BD%D0%BD%D0%B0", "/start");
    auto* profile = page<UserProfileScreen>();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(waitUntil([&] { return profile->findChild<QLabel*>("userProfileName") != nullptr; }));
    EXPECT_EQ(profile->findChild<QLabel*>("userProfileName")->text(), "Анна");
    EXPECT_NE(profile->findChild<QWidget*>("userProfileBusinessTag"), nullptr);
    EXPECT_NE(profile->findChild<QWidget*>("userProfileSystemTag"), nullptr);
    EXPECT_EQ(profile->findChild<QWidget*>("userProfileBio"), nullptr);
    ASSERT_TRUE(profile->writeButton()->isEnabled());
    EXPECT_EQ(profile->writeButton()->text(), env.t("chat.write_to_user"));
    // A refusal naming invalid_target_user.
    rooms->failure = QStringLiteral("Invalid_Target_User");
    QTest::mouseClick(profile->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("chat.error_invalid_target_user"); }));
    // Opened: the room with its name.
    rooms->failure.reset();
    QTest::mouseClick(profile->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location().startsWith("/chat/room-9"); }));
    EXPECT_EQ(rooms->opened, (QStringList{"u2", "u2"}));
    EXPECT_EQ(location(), "/chat/room-9?name=%D0%90%D0%BD%D0%BD%D0%B0+%D0%9A.");
    // The same profile again: the kept value, no new read.
    router->go("/users/u2");
    QTest::qWait(20);
    EXPECT_EQ(users->requestedIds, QStringList{"u2"});
}

TEST_F(ProfilePagesTest, ProfileTabShowsTheSignedInDriver) {
    BackendFixture backend;
    QJsonObject row = userRow("a1b2c3-d4", "Алексей");
    row.insert("username", "alex_msk");
    row.insert("is_admin", true);
    row.insert("role", "business");
    row.insert("rating", 4);
    row.insert("posts_count", 0);
    row.insert("helpful_count", 3);
    row.insert("last_active_at", DateTime::nowUtc().addSeconds(-330).toIso8601());
    backend.rows.insert("a1b2c3-d4", row);
    backend.storeSession("a1b2c3-d4");
    backend.start();
    show("/profile");
    auto* profile = page<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(waitUntil([&] { return profile->menuRows().size() == 12; }));
    EXPECT_EQ(profile->findChild<QLabel*>("profileName")->text(), "Алексей");
    EXPECT_EQ(profile->findChild<QLabel*>("profileUsername")->text(), "@alex_msk");
    EXPECT_EQ(profile->findChild<QLabel*>("profileLastSeen")->text(), env.t("profile.online_now"));
    EXPECT_EQ(profile->findChild<QPushButton*>("profileIdButton")->text(), "ID: a1b2c3");
    EXPECT_NE(profile->findChild<QWidget*>("profileBusinessTag"), nullptr);
    EXPECT_EQ(profile->findChild<QWidget*>("profileStatsEmpty"), nullptr) << "helpful 3: no hint";
    QStringList values;
    for (QLabel* value : profile->findChildren<QLabel*>("statValue")) {
        values.append(value->text());
    }
    EXPECT_EQ(values, (QStringList{"0", "3", "4.0"}));
    EXPECT_EQ(profile->menuRows()[9]->subtitleText(), env.t("profile.country_ru"));
    auto* edit = profile->findChild<QPushButton*>("profileEditButton");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), env.t("profile.edit_profile"));
    EXPECT_FALSE(edit->icon().isNull()) << "the pencil";
    // The id is copied whole.
    QTest::mouseClick(profile->findChild<QPushButton*>("profileIdButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "a1b2c3-d4");
    EXPECT_EQ(notice(), "ID " + env.t("chat.copied"));
    // The badges row leads to the six badges.
    QTest::mouseClick(profile->menuRows()[2], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/badges"; }));
    ASSERT_NE(page<BadgesScreen>(), nullptr);
    const QList<QLabel*> badges = page<BadgesScreen>()->findChildren<QLabel*>("badgeTitle");
    ASSERT_EQ(badges.size(), 6);
    EXPECT_EQ(badges.first()->text(), env.t("badges.fuel_hero_novice_title"));
    EXPECT_EQ(badges.last()->text(), env.t("badges.community_verified_title"));
    router->pop();
    QTest::qWait(20);
    // The last row leads administrators to moderation; the posts row to their own profile.
    ASSERT_NE(page<ProfileScreen>(), nullptr);
    QTest::mouseClick(page<ProfileScreen>()->menuRows()[0], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location().startsWith("/users/a1b2c3-d4?name="); }));
}

// A backend that sends a byte now and then (each one restarting the transfer timeout) cannot
// keep the page loading: the request's deadline ends it and the page offers "Повторить".
TEST_F(ProfilePagesTest, ATricklingBackendEndsInTheRetryWithinTheDeadline) {
    BackendFixture backend;
    backend.rows.insert("a1b2c3-d4", userRow("a1b2c3-d4", "Алексей"));
    backend.storeSession("a1b2c3-d4");
    backend.requestDeadline = std::chrono::milliseconds(300);
    backend.userReadTrickleMs = 200;  // about a minute for the row
    backend.start();
    show("/profile");
    auto* profile = page<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    QPushButton* retry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (retry = profile->findChild<QPushButton*>("profileRetry")) != nullptr; }));
    EXPECT_EQ(retry->text(), "Повторить");
    backend.userReadTrickleMs = 0;
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        auto* name = profile->findChild<QLabel*>("profileName");
        return name && name->text() == "Алексей";
    }));
}

// ---- fuel hero ----------------------------------------------------------------------------------------

TEST_F(ProfilePagesTest, FuelHeroSectionsAndProofForm) {
    hero->materials = {{"flyer_a5", "Flyer", "", "https://x/f.pdf"},
                       {"poster_a4", "Poster", "A4", "https://x/p.PNG"},
                       {"social_post", "Pack", "Templates", "https://x"}};
    hero->history = {{"video_short", "approved", 5}, {"odd", "weird", 0}};
    hero->leaderboard = {{"Анна", 120}, {"User", 80}};
    show("/fuel-hero");
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    QStringList opened;
    screen->state().linkOpener = [&opened](QString url) -> Task<bool> {
        opened.append(url);
        co_return true;
    };
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>("dashboardPoints") != nullptr; }));
    EXPECT_EQ(screen->findChild<QLabel*>("dashboardTarget")->text(), env.t("fuel_hero.next_target", {{"target", "25"}}));
    EXPECT_EQ(screen->findChild<QProgressBar*>("dashboardProgress")->value(), 480);
    EXPECT_EQ(screen->findChild<QWidget*>("dashboardWeekly")->findChild<QLabel*>("tileValue")->text(), "4/3");
    EXPECT_TRUE(waitUntil([&] { return screen->findChildren<TapRow*>("materialRow").size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return screen->findChildren<QWidget*>("leaderboardRow").size() == 2; }));
    EXPECT_EQ(screen->findChildren<QFrame*>("leaderboardSeparator").size(), 1);
    const QList<QLabel*> history = screen->findChildren<QLabel*>("historyText");
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1]->text(), "odd · " + env.t("fuel_hero.status_pending"));

    // A link of spaces: only the notice.
    QTest::keyClicks(screen->urlField(), "   ");
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(notice(), env.t("fuel_hero.proof_url_required"));
    EXPECT_TRUE(hero->proofs.isEmpty());
    // A valid one: the trimmed link twice, the trimmed note, then cleared and reloaded.
    screen->proofTypeBox()->setCurrentIndex(2);
    emit screen->proofTypeBox()->activated(2);
    screen->urlField()->clear();
    QTest::keyClicks(screen->urlField(), "  https://t.me/c/1  ");
    screen->noteField()->setPlainText("  спасибо ");
    const int historyReads = hero->historyReads;
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(screen->submitButton()->text(), env.t("common.loading"));
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("fuel_hero.proof_submitted"); }));
    ASSERT_EQ(hero->proofs.size(), 1);
    EXPECT_EQ(hero->proofs[0], (QStringList{"video_short", "https://t.me/c/1", "https://t.me/c/1", "спасибо"}));
    EXPECT_TRUE(screen->urlField()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return hero->historyReads > historyReads; }));
    // Pull-to-refresh reloads all but the leaderboard.
    const int leaderboardReads = hero->leaderboardReads;
    const int materialReads = hero->materialReads;
    screen->pullToRefresh()->trigger();
    EXPECT_TRUE(waitUntil([&] { return hero->materialReads > materialReads; }));
    QTest::qWait(20);
    EXPECT_EQ(hero->leaderboardReads, leaderboardReads);
    // Telegram's share link; a material link that is not a web address is not opened.
    QTest::mouseClick(screen->findChild<TapRow*>("template0"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(opened[0].startsWith("https://t.me/share/url?url=https%3A%2F%2Fkorvanta.app&text=")) << opened[0].toStdString();
    EXPECT_FALSE(opened[0].contains(' '));
    screen->state().openMaterialUrl("file:///etc/passwd");
    screen->state().openMaterialUrl("   ");
    QTest::qWait(20);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ProfilePagesTest, FuelHeroOnASmallWindowWrapsChipsCutsTemplatesAndKeepsTheFormInPlace) {
    show("/fuel-hero");
    navigator->resize(360, 640);
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    auto* scroll = screen->findChild<QScrollArea*>("fuelHeroScroll");
    ASSERT_NE(scroll, nullptr);
    QTest::qWait(30);

    // Reward chips: a row that wraps, every chip whole inside the page.
    auto* rewards = screen->findChild<QWidget*>("fuelHeroRewards");
    ASSERT_NE(rewards, nullptr);
    const QList<QWidget*> chips = rewards->findChildren<QWidget*>("rewardChip");
    ASSERT_EQ(chips.size(), 4);
    for (QWidget* chip : chips) EXPECT_LE(chip->geometry().right(), rewards->width()) << chip->width();
    EXPECT_GT(chips.last()->y(), chips.first()->y()) << "the chips wrap onto a second row";

    // Templates: at most three lines, the last cut with an ellipsis; the whole text is shared.
    for (int i = 0; i < 10; ++i) {
        auto* row = screen->findChild<TapRow*>(QStringLiteral("template%1").arg(i));
        ASSERT_NE(row, nullptr);
        const QLabel* subtitle = row->findChild<QLabel*>("rowSubtitle");
        EXPECT_LE(subtitle->text().count('\n'), 2) << i;
        EXPECT_EQ(row->subtitleText(), FuelHeroScreenState::socialTemplates()[i].text);
        QString shown = subtitle->text();
        shown.replace('\n', ' ');
        if (shown.simplified() != row->subtitleText().simplified()) {
            EXPECT_TRUE(subtitle->text().endsWith(QChar(0x2026))) << i << subtitle->text().toStdString();
        }
    }

    // A submit from the keyboard leaves the page where it was.
    QPushButton* submit = screen->submitButton();
    scroll->ensureWidgetVisible(submit);
    QTest::qWait(10);
    QTest::keyClicks(screen->urlField(), "https://t.me/c/2");
    submit->setFocus();
    const int before = scroll->verticalScrollBar()->value();
    QTest::keyClick(submit, Qt::Key_Space);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("fuel_hero.proof_submitted"); }));
    QTest::qWait(20);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    EXPECT_TRUE(submit->hasFocus());
}

TEST_F(ProfilePagesTest, FuelHeroShareSheetWrapsALongLinkAndConfirmsTheCopy) {
    show("/fuel-hero");
    navigator->resize(360, 640);
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    const QString text = QStringLiteral("Смотри: https://korvanta.app/s/") + QStringLiteral("a1b2c3d4").repeated(12);
    emit screen->state().shareRequested(text);
    auto* body = screen->window()->findChild<QTextEdit*>("shareText");
    ASSERT_NE(body, nullptr);
    QTest::qWait(20);
    EXPECT_EQ(body->toPlainText(), text);
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(body->document()->idealWidth(), body->viewport()->width() + 1);
    EXPECT_GT(body->height(), body->fontMetrics().lineSpacing() * 2) << "the link wraps onto more lines";
    EXPECT_LE(body->mapTo(body->window(), QPoint(body->width(), 0)).x(), body->window()->width());

    QTest::mouseClick(screen->window()->findChild<QPushButton*>("shareCopy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(notice(), env.t("fuel_hero.share_copied"));
    // Once the sheet has gone, the notice is on top.
    EXPECT_TRUE(waitUntil([&] { return screen->window()->findChild<QWidget*>("shareSheet") == nullptr; }));
    const QList<QLabel*> notices = navigator->window()->findChildren<QLabel*>("authNotice");
    ASSERT_FALSE(notices.isEmpty());
    QLabel* shown = notices.last();
    EXPECT_TRUE(shown->isVisible());
    QWidget* top = shown->window()->childAt(shown->geometry().center());
    EXPECT_TRUE(top == shown || shown->isAncestorOf(top)) << (top ? top->objectName().toStdString() : "none");
}

TEST_F(ProfilePagesTest, FuelHeroDashboardFailureShowsRetry) {
    hero->dashboardFails = true;
    show("/fuel-hero");
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QPushButton*>("networkRetry") != nullptr; }));
    hero->dashboardFails = false;
    QTest::mouseClick(screen->findChild<QPushButton*>("networkRetry"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>("dashboardPoints") != nullptr; }));
}

}  // namespace
}  // namespace korvanta::testing

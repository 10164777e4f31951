// The fixture of the profile, settings, badges and fuel-hero page tests: the fakes at the I/O
// edge in a provider container, and a router over the pages with labels for the pages they open.
#pragma once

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

using kit::Overlay;
using platform::async::waitFor;
using kit::TapRow;
using platform::router::Route;
using platform::router::RouteState;

// Each test gets fresh fakes, which SetUp puts behind the app's providers. The pages built from
// the container use these fakes, while the test keeps the same shared pointers to script them and
// to read what they recorded.
class ProfilePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previewLog = std::make_shared<FakePreviewPlayer::Log>();
        // Every preview player starts at 75 s with position 0, so a fresh preview shows the full
        // time left.
        previewLog->duration = 75'000;
        previewLog->position = 0;
        // The fakes are cast to their base types because each provider's override takes the
        // interface type.
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            // The signed-in user of a test's BackendFixture, once it has started.
            BackendFixture::clientOverride(),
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
    // The navigator is reset first because it refers to the router. The router goes next because
    // its route builders and the pages they built refer to the container.
    void TearDown() override {
        navigator.reset();
        router.reset();
        container.reset();
    }

    // With below given, the router starts there and then pushes location, so the page under test
    // has a page to go back to. Pages that the tested pages only open are QLabels whose object
    // name is their label, so a test can find which one opened.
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
                            // A missing or empty name query gives nullopt, so the public profile
                            // falls back to the user's own name or the default.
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
        // The push happens only after the navigator is shown, so both pages are on the stack when
        // the test starts.
        if (!below.isEmpty()) {
            router->push(location);
        }
        // A short turn of the event loop before the test looks at the page.
        QTest::qWait(20);
    }
    template <class Page>
    Page* page() const {
        // Returns nullptr when the current page is of another type.
        return qobject_cast<Page*>(navigator->currentPage());
    }
    QString location() const { return router->currentLocation(); }
    AppSettingsStore& settingsStore() { return *container->read(appSettingsStoreProvider); }
    // Only tells whether the key exists in the "settings" box of the test store, not what it
    // holds.
    bool stored(const QString& key) const {
        return platform::boxes::BoxHelper::storedValueIn(&env.boxes.store, "settings", key).has_value();
    }
    // The newest notice's text.
    QString notice() const {
        // The search covers the whole window, and the last label found is taken as the newest.
        // With no notice the result is an empty string.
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
    // Created in SetUp before the container, because the player factory captures it.
    std::shared_ptr<FakePreviewPlayer::Log> previewLog;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<platform::router::Router> router;
    std::unique_ptr<platform::router::Navigator> navigator;
};

}  // namespace korvanta::testing

// The desktop start-up environment and the composition root: the services built once and handed
// to the container, the box folder created on demand, the shipped configuration asset, the
// root view, the system notification path and push messaging that is not configured here.
#include "app.h"
#include "app_services.h"
#include "core/channels/platform_exception.h"
#include "core/service_providers.h"
#include "desktop_startup_environment.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/i18n/locale_storage.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

using platform::async::waitFor;

class DesktopStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        services = std::make_unique<AppServices>(
            dir.filePath("nested/data"), std::make_shared<platform::i18n::MemoryLocaleStorage>());
    }
    void TearDown() override { services.reset(); }

    // The composition root's view.
    static QWidget* rootView(platform::state::ProviderContainer& container) { return new KorvantaApp(container); }

    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
};

TEST_F(DesktopStartupTest, ServicesAreBuiltOnceAndHandedOutByTheContainer) {
    platform::state::ProviderContainer& container = services->container();
    EXPECT_EQ(container.read(networkManagerProvider), &services->networkManager());
    EXPECT_EQ(container.read(boxStoreProvider), &services->boxStore());
    EXPECT_EQ(container.read(translatorProvider), &services->translator());
    EXPECT_EQ(platform::i18n::Translator::current(), &services->translator());
    services.reset();
    EXPECT_EQ(platform::i18n::Translator::current(), nullptr);
}

TEST_F(DesktopStartupTest, ABareContainerHasDefaultsOrClearErrors) {
    services.reset();
    platform::state::ProviderContainer container;
    EXPECT_NE(container.read(networkManagerProvider), nullptr);
    EXPECT_THROW(container.read(boxStoreProvider), StateError);
    EXPECT_THROW(container.read(translatorProvider), StateError);
}

TEST_F(DesktopStartupTest, BoxFolderIsCreatedAndBoxesOpenThere) {
    StartupEnvironment env = desktopStartupEnvironment(*services, rootView);
    ASSERT_FALSE(QDir(dir.filePath("nested/data")).exists());
    env.prepareBoxStore();
    EXPECT_TRUE(QDir(dir.filePath("nested/data")).exists());
    EXPECT_EQ(platform::boxes::BoxHelper::store(), &services->boxStore());
    waitFor(env.openBox("settings"));
    EXPECT_NE(platform::boxes::BoxHelper::boxOrNull("settings"), nullptr);
    services.reset();
    EXPECT_EQ(platform::boxes::BoxHelper::store(), nullptr);
}

TEST_F(DesktopStartupTest, ShippedConfigurationNamesTheBackend) {
    StartupEnvironment env = desktopStartupEnvironment(*services, rootView);
    const platform::config::EnvConfig config = env.loadConfiguration();
    ASSERT_TRUE(config.get("SUPABASE_URL").has_value());
    EXPECT_TRUE(config.get("SUPABASE_URL")->startsWith("http"));
    EXPECT_TRUE(config.get("SUPABASE_ANON_KEY").has_value());
}

TEST_F(DesktopStartupTest, TheConfigurationStartUpReadIsWhatTheContainerServes) {
    // Before start-up reads it: the built-in asset, which names no tile host.
    EXPECT_TRUE(services->container().read(mapTileSettingsProvider).russianHost.isEmpty());
    const QByteArray variable("KORVANTA_MAP_TILES_RU_HOST");
    const QByteArray before = qgetenv(variable.constData());
    const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
    const auto restore = qScopeGuard([&] {
        if (wasSet) {
            qputenv(variable.constData(), before);
        } else {
            qunsetenv(variable.constData());
        }
    });
    qputenv(variable.constData(), "tiles.example.org");
    StartupEnvironment env = desktopStartupEnvironment(*services, rootView);
    env.loadConfiguration();
    EXPECT_EQ(services->container().read(mapTileSettingsProvider).russianHost, "https://tiles.example.org");
}

TEST_F(DesktopStartupTest, RootViewIsTheApplicationOverTheServicesContainer) {
    StartupEnvironment env = desktopStartupEnvironment(*services, rootView);
    std::unique_ptr<QWidget> root(env.buildRootView());
    auto* app = dynamic_cast<KorvantaApp*>(root.get());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(&app->bootstrap()->container(), &services->container());
}

TEST_F(DesktopStartupTest, NotificationsNeedNoPermissionAndPushIsNotAvailable) {
    EXPECT_EQ(waitFor(requestSystemNotificationPermission()), "granted");
    StartupEnvironment env = desktopStartupEnvironment(*services, rootView);
    // No runtime here, so no plug-in answers: push messaging cannot start.
    EXPECT_THROW(waitFor(env.initializePushMessaging()), PlatformException);
    // System bars and orientation are no-ops that succeed.
    env.setSystemBarStyle();
    EXPECT_NO_THROW(waitFor(env.setPreferredOrientations()));
}

}  // namespace
}  // namespace korvanta

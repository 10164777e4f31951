// The app-wide settings: their starting values, plain setting, and the locale that stays "ru".
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/state/state.h"
#include "shared/providers/app_settings_providers.h"

#include "tests/support/test_environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// A fresh container with no overrides, so each read gives the value the provider starts with.
TEST(AppSettingsProvidersTest, StartAtTheirInitialValues) {
    ProviderContainer container;
    EXPECT_EQ(container.read(selectedMapCountryProvider), "RU");
    EXPECT_EQ(container.read(mapThemeModeProvider), "auto");
    EXPECT_EQ(container.read(distanceUnitModeProvider), "auto");
    // The kilometre flag starts true even though the unit mode starts as "auto" rather than a
    // named unit.
    EXPECT_TRUE(container.read(useKilometersProvider));
    EXPECT_EQ(container.read(selectedLocaleProvider), "ru");
    EXPECT_FALSE(container.read(chatAlertsEnabledProvider));
    EXPECT_TRUE(container.read(fuelAlertsEnabledProvider));
    // EXPECT_DOUBLE_EQ allows a few units of floating-point rounding, so 5.0 matches a radius
    // computed rather than written literally.
    EXPECT_DOUBLE_EQ(container.read(alertRadiusProvider), 5.0);
}

// Values set here live only in this container; the check on the second container at the end shows
// nothing carries over.
TEST(AppSettingsProvidersTest, HoldWhatScreensSetForTheRun) {
    ProviderContainer container;
    container.set(selectedMapCountryProvider, QStringLiteral("KZ"));
    container.set(distanceUnitModeProvider, QStringLiteral("miles"));
    container.set(alertRadiusProvider, 12.5);
    container.set(chatAlertsEnabledProvider, true);
    EXPECT_EQ(container.read(selectedMapCountryProvider), "KZ");
    EXPECT_EQ(container.read(distanceUnitModeProvider), "miles");
    // The kilometre flag is its own setting: the unit mode does not move it.
    EXPECT_TRUE(container.read(useKilometersProvider));
    EXPECT_DOUBLE_EQ(container.read(alertRadiusProvider), 12.5);
    EXPECT_TRUE(container.read(chatAlertsEnabledProvider));
    // Another run (container) starts from the initial values again.
    ProviderContainer next;
    EXPECT_EQ(next.read(selectedMapCountryProvider), "RU");
}

// "en" is stored under "preferred_locale" in the "settings" box before the container exists, yet
// the locale read still gives "ru".
TEST(AppSettingsProvidersTest, LocaleIsRussianWhateverIsStored) {
    QTemporaryDir dir;
    // Without a usable temporary directory the box store has nowhere to write, so the test stops
    // here.
    ASSERT_TRUE(dir.isValid());
    platform::boxes::BoxStore store(dir.path());
    // env is declared after store, so it is destroyed first and stops using the store while the
    // store still exists.
    testing::TestEnvironment env;
    env.useBoxStore(&store);
    // waitFor blocks until the put has finished, so the stored "en" is in place before the
    // provider is read.
    platform::async::waitFor(platform::boxes::BoxHelper::put(
        QStringLiteral("settings"), QStringLiteral("preferred_locale"), QStringLiteral("en")));
    ProviderContainer container;
    EXPECT_EQ(container.read(selectedLocaleProvider), "ru");
}

}  // namespace
}  // namespace korvanta

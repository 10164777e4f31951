// The map's tile settings come from the run's configuration: hosts from the user's file and from
// the environment reach the tile addresses the map requests (the environment winning), and
// without a host the map requests no tile at all.
#include "core/public_config.h"
#include "core/service_providers.h"
#include "core/startup/backend_config.h"
#include "features/map/presentation/providers/map_tile_providers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::tilemap::TileId;

class MapTileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    // The settings the map reads from a container that serves this run's configuration.
    static MapTileSettings settingsOf(const platform::config::EnvConfig& config) {
        platform::state::ProviderContainer container({publicConfigurationProvider.overrideWithValue(config)});
        return container.read(mapTileSettingsProvider);
    }

    QTemporaryDir dir;
};

TEST_F(MapTileSettingsTest, HostsFromTheUserFileAndTheEnvironmentReachTheTileAddresses) {
    const QString own = write("public.env", "MAP_TILES_RU_HOST=tiles.example.org\n"
                                            "MAP_TILES_STYLE_HOST={s}.basemaps.example.org\n");
    QProcessEnvironment environment;
    environment.insert("KORVANTA_MAP_TILES_RU_HOST", "http://127.0.0.1:8081");
    const TileId tile{12, 2476, 1281};

    const MapTileSettings fromFile = settingsOf(
        loadLayeredConfiguration(QString::fromLatin1(kPublicEnvAsset), own, QProcessEnvironment()));
    EXPECT_EQ(fromFile.russianSource().urlFor(tile).toString(),
              "https://tiles.example.org/tiles?l=map&x=2476&y=1281&z=12&lang=ru_RU&scale=1");
    // (2476 + 1281) mod 4 picks the subdomain.
    EXPECT_EQ(fromFile.darkSource().urlFor(tile).toString(), "https://b.basemaps.example.org/dark_all/12/2476/1281.png");
    EXPECT_EQ(mapTileSourceFor(fromFile, "ru", true), fromFile.russianSource());

    const MapTileSettings fromEnvironment =
        settingsOf(loadLayeredConfiguration(QString::fromLatin1(kPublicEnvAsset), own, environment));
    EXPECT_EQ(fromEnvironment.russianSource().urlFor(tile).toString(),
              "http://127.0.0.1:8081/tiles?l=map&x=2476&y=1281&z=12&lang=ru_RU&scale=1");
    EXPECT_EQ(fromEnvironment.lightSource().urlFor(tile).toString(),
              "https://b.basemaps.example.org/light_all/12/2476/1281.png");
}

TEST_F(MapTileSettingsTest, WithoutAHostTheMapRequestsNoTile) {
    // The built-in configuration names no tile host; a bare container serves it.
    platform::state::ProviderContainer container;
    const MapTileSettings settings = container.read(mapTileSettingsProvider);
    for (const platform::tilemap::TileSource& source :
         {settings.russianSource(), settings.darkSource(), settings.lightSource()}) {
        EXPECT_TRUE(source.isNull());
        EXPECT_FALSE(source.urlFor(TileId{3, 4, 2}).isValid());
    }
}

}  // namespace
}  // namespace korvanta

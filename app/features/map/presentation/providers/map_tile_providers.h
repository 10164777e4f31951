// The map's tiles: the three raster sources (the Russian-language one, drawn in its own
// ellipsoidal Mercator projection, and the dark and light styles) whose hosts are deployment
// settings, and the one tile loader of the run, shared by every visit of the map tab so its
// caches outlive a screen.
#pragma once

#include "platform/config/env_config.h"
#include "platform/state/state.h"
#include "platform/tilemap/tile_loader.h"
#include "platform/tilemap/tile_source.h"

#include <QString>

namespace korvanta {

struct MapTileSettings {
    // Origin ("https://host") of each source; the paths and queries are fixed. Empty when the
    // deployment sets none (none is built in): that source is then null, so the map requests no
    // tile and draws its ground alone.
    QString russianHost;
    QString styleHost;  // its first label is the subdomain placeholder "{s}"

    // MAP_TILES_RU_HOST / MAP_TILES_STYLE_HOST of the run's configuration, already checked and
    // written as origins by its loader (core/startup/backend_config.h).
    static MapTileSettings fromConfig(const platform::config::EnvConfig& config);

    platform::tilemap::TileSource russianSource() const;
    platform::tilemap::TileSource darkSource() const;
    platform::tilemap::TileSource lightSource() const;
};

// The source the map draws: the Russian-language one for the "ru" locale (always, here), else the
// dark or light style by the night flag.
platform::tilemap::TileSource mapTileSourceFor(const MapTileSettings& settings, const QString& languageCode,
                                               bool night);

// From publicConfigurationProvider.
extern const Provider<MapTileSettings> mapTileSettingsProvider;
// The run's tile loader; null where tiles are not wanted (tests, the screen gallery).
extern const Provider<platform::tilemap::TileLoader*> mapTileLoaderProvider;

}  // namespace korvanta

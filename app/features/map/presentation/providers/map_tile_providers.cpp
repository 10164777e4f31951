/*
 * Turns the deployment's tile hosts into tile sources and supplies one tile loader.
 * mapTileSettingsProvider reads both hosts from the public configuration and logs when the Russian
 * host is missing. mapTileSourceFor then picks one source, and any source whose host is empty
 * comes back default-built. The loader provider builds a TileLoader on the default cache directory
 * and schedules its deletion when the provider is disposed.
 */
#include "features/map/presentation/providers/map_tile_providers.h"

#include "core/service_providers.h"
#include "core/startup/backend_config.h"
#include "platform/log/app_logger.h"

namespace korvanta {

using platform::tilemap::TileLoader;
using platform::tilemap::TileProjection;
using platform::tilemap::TileSource;

MapTileSettings MapTileSettings::fromConfig(const platform::config::EnvConfig& config) {
    return MapTileSettings{config.value(QString::fromLatin1(kMapTilesRuHostKey)),
                           config.value(QString::fromLatin1(kMapTilesStyleHostKey))};
}

TileSource MapTileSettings::russianSource() const {
    if (russianHost.isEmpty()) {
        return {};
    }
    // Only this source sets a projection and a zoom cap of 19; the style sources keep TileSource's
    // defaults.
    TileSource source(russianHost + QStringLiteral("/tiles?l=map&x={x}&y={y}&z={z}&lang=ru_RU&scale=1"));
    source.projection = TileProjection::ellipsoidalMercator;
    source.maxZoom = 19;
    return source;
}

TileSource MapTileSettings::darkSource() const {
    if (styleHost.isEmpty()) {
        return {};
    }
    // The four labels fill the subdomain placeholder of the style host.
    return TileSource(styleHost + QStringLiteral("/dark_all/{z}/{x}/{y}{r}.png"),
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
}

TileSource MapTileSettings::lightSource() const {
    if (styleHost.isEmpty()) {
        return {};
    }
    return TileSource(styleHost + QStringLiteral("/light_all/{z}/{x}/{y}{r}.png"),
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
}

TileSource mapTileSourceFor(const MapTileSettings& settings, const QString& languageCode, bool night) {
    // The comparison ignores case, so "RU" also picks the Russian source; any other code picks
    // dark or light by the night flag.
    if (languageCode.toLower() == QLatin1String("ru")) {
        return settings.russianSource();
    }
    return night ? settings.darkSource() : settings.lightSource();
}

const Provider<MapTileSettings> mapTileSettingsProvider([](Ref& ref) {
    const MapTileSettings settings = MapTileSettings::fromConfig(ref.watch(publicConfigurationProvider));
    // Only the Russian host is checked, as the map screen always asks for the "ru" source.
    if (settings.russianHost.isEmpty()) {
        // Otherwise nothing tells why the map shows its bare ground.
        AppLogger::info(QStringLiteral("The map has no tile host: MAP_TILES_RU_HOST is set neither in the user's "
                                       "public.env nor as KORVANTA_MAP_TILES_RU_HOST"));
    }
    return settings;
});

const Provider<TileLoader*> mapTileLoaderProvider([](Ref& ref) -> TileLoader* {
    TileLoader::Options options;
    options.cacheDirectory = TileLoader::defaultCacheDirectory();
    auto* loader = new TileLoader(options);
    // deleteLater rather than delete lets any loader work already queued in the current event
    // finish first.
    ref.onDispose([loader] { loader->deleteLater(); });
    return loader;
});

}  // namespace korvanta

#include "features/map/presentation/providers/map_tile_providers.h"

#include "core/public_config.h"
#include "core/service_providers.h"

namespace korvanta {

using platform::tilemap::TileLoader;
using platform::tilemap::TileProjection;
using platform::tilemap::TileSource;

MapTileSettings MapTileSettings::fromConfig(const QString& path) {
    MapTileSettings settings{QStringLiteral("https://tiles-ru.korvanta.example"),
                             QStringLiteral("https://{s}.basemaps.korvanta.example")};
    readPublicConfig(path, {{"MAP_TILES_RU_HOST", &settings.russianHost}, {"MAP_TILES_STYLE_HOST", &settings.styleHost}});
    return settings;
}

TileSource MapTileSettings::russianSource() const {
    TileSource source(russianHost + QStringLiteral("/tiles?l=map&x={x}&y={y}&z={z}&lang=ru_RU&scale=1"));
    source.projection = TileProjection::ellipsoidalMercator;
    source.maxZoom = 19;
    return source;
}

TileSource MapTileSettings::darkSource() const {
    return TileSource(styleHost + QStringLiteral("/dark_all/{z}/{x}/{y}{r}.png"),
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
}

TileSource MapTileSettings::lightSource() const {
    return TileSource(styleHost + QStringLiteral("/light_all/{z}/{x}/{y}{r}.png"),
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
}

TileSource mapTileSourceFor(const MapTileSettings& settings, const QString& languageCode, bool night) {
    if (languageCode.toLower() == QLatin1String("ru")) {
        return settings.russianSource();
    }
    return night ? settings.darkSource() : settings.lightSource();
}

const Provider<MapTileSettings> mapTileSettingsProvider([](Ref&) { return MapTileSettings::fromConfig(); });

const Provider<TileLoader*> mapTileLoaderProvider([](Ref& ref) -> TileLoader* {
    TileLoader::Options options;
    options.cacheDirectory = TileLoader::defaultCacheDirectory();
    auto* loader = new TileLoader(options);
    ref.onDispose([loader] { loader->deleteLater(); });
    return loader;
});

}  // namespace korvanta

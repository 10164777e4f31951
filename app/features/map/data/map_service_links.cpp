/*
 * Builds the map's outside addresses. defaults() gives the built-in ones, and fromConfig starts
 * from them, reads the configuration file's keys into local strings, and keeps each value only
 * when it parses as a strictly valid URL with a host. The brand logo template is read straight
 * into the result with no such check. The provider builds the links from the default asset path.
 */
#include "features/map/data/map_service_links.h"

#include "core/public_config.h"

namespace korvanta {

MapServiceLinks MapServiceLinks::defaults() {
    MapServiceLinks links;
    links.weatherUrl = QUrl(QStringLiteral("https://api.open-meteo.com"));
    links.nominatimUrl = QUrl(QStringLiteral("https://nominatim.openstreetmap.org"));
    links.appleMapsUrl = QUrl(QStringLiteral("https://maps.apple.com/"));
    links.yandexMapsUrl = QUrl(QStringLiteral("https://yandex.ru"));
    links.googleMapsUrl = QUrl(QStringLiteral("https://www.google.com"));
    links.twoGisUrl = QUrl(QStringLiteral("https://2gis.ru"));
    return links;
}

MapServiceLinks MapServiceLinks::fromConfig(const QString& path) {
    MapServiceLinks links = defaults();
    QString weather, nominatim, appleMaps, yandexMaps, googleMaps, twoGis;
    readPublicConfig(path, {{"WEATHER_API_URL", &weather},
                            {"NOMINATIM_URL", &nominatim},
                            {"APPLE_MAPS_URL", &appleMaps},
                            {"YANDEX_MAPS_URL", &yandexMaps},
                            {"GOOGLE_MAPS_URL", &googleMaps},
                            {"TWOGIS_URL", &twoGis},
                            {"BRAND_LOGO_URL_TEMPLATE", &links.brandLogoUrlTemplate}});
    // An address without a host (or none at all) keeps the built-in one.
    const auto url = [](const QString& value, const QUrl& fallback) {
        const QUrl parsed(value, QUrl::StrictMode);
        // An empty value, or a bare name with no scheme that parses as a path with an empty host,
        // falls back to the built-in address.
        return parsed.isValid() && !parsed.host().isEmpty() ? parsed : fallback;
    };
    links.weatherUrl = url(weather, links.weatherUrl);
    links.nominatimUrl = url(nominatim, links.nominatimUrl);
    links.appleMapsUrl = url(appleMaps, links.appleMapsUrl);
    links.yandexMapsUrl = url(yandexMaps, links.yandexMapsUrl);
    links.googleMapsUrl = url(googleMaps, links.googleMapsUrl);
    links.twoGisUrl = url(twoGis, links.twoGisUrl);
    return links;
}

const Provider<MapServiceLinks> mapServiceLinksProvider([](Ref&) { return MapServiceLinks::fromConfig(); });

}  // namespace korvanta

#include "features/map/data/map_service_links.h"

#include "platform/config/env_config.h"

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
    try {
        const auto config = platform::config::EnvConfig::load(path);
        auto url = [&config](const char* key, const QUrl& fallback) {
            const auto value = config.get(QString::fromLatin1(key));
            if (!value) return fallback;
            const QUrl parsed(*value, QUrl::StrictMode);
            return parsed.isValid() && !parsed.host().isEmpty() ? parsed : fallback;
        };
        links.weatherUrl = url("WEATHER_API_URL", links.weatherUrl);
        links.nominatimUrl = url("NOMINATIM_URL", links.nominatimUrl);
        links.appleMapsUrl = url("APPLE_MAPS_URL", links.appleMapsUrl);
        links.yandexMapsUrl = url("YANDEX_MAPS_URL", links.yandexMapsUrl);
        links.googleMapsUrl = url("GOOGLE_MAPS_URL", links.googleMapsUrl);
        links.twoGisUrl = url("TWOGIS_URL", links.twoGisUrl);
        links.brandLogoUrlTemplate = config.value(QStringLiteral("BRAND_LOGO_URL_TEMPLATE"));
    } catch (...) {
        // No configuration: the built-in addresses serve.
    }
    return links;
}

const Provider<MapServiceLinks> mapServiceLinksProvider([](Ref&) { return MapServiceLinks::fromConfig(); });

}  // namespace korvanta

// MapServiceLinks: the outside addresses the map's companions use: the current-weather service,
// the place-search (Nominatim) endpoint, the four web map services of the route hand-off, and
// the brand-logo address template. They are deployment data: each may be set in the
// configuration asset (assets/config/public.env) and otherwise takes the value below.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QUrl>

namespace korvanta {

struct MapServiceLinks {
    QUrl weatherUrl;       // WEATHER_API_URL; path "/v1/forecast" is added
    QUrl nominatimUrl;     // NOMINATIM_URL; path "/search" is added
    QUrl appleMapsUrl;     // APPLE_MAPS_URL
    QUrl yandexMapsUrl;    // YANDEX_MAPS_URL; path "/maps/" is added
    QUrl googleMapsUrl;    // GOOGLE_MAPS_URL; path "/maps/dir/" is added
    QUrl twoGisUrl;        // TWOGIS_URL; path "/routeSearch/rsType/car/to/..." is added
    QString brandLogoUrlTemplate;  // BRAND_LOGO_URL_TEMPLATE, "{domain}" for the brand's domain

    static MapServiceLinks defaults();
    // The built-in values with the configuration file's entries taken instead; a missing or
    // unreadable file gives the built-in values.
    static MapServiceLinks fromConfig(const QString& path = QStringLiteral(":/assets/config/public.env"));

    bool operator==(const MapServiceLinks&) const = default;
};

// The addresses of this run, read once from the configuration asset; tests override it.
extern const Provider<MapServiceLinks> mapServiceLinksProvider;

}  // namespace korvanta

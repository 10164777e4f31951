// A raster tile layer described by a URL template, e.g.
// "https://{s}.tiles.example/dark_all/{z}/{x}/{y}{r}.png" with subdomains a-d.
// {x}, {y}, {z}: column, row and zoom; {s}: a subdomain taken in turn from the list (by the tile's
// position, as (x + y) mod n, so neighbouring tiles spread over the hosts while one tile always
// has the same address and the disk cache, keyed by address, keeps hitting); {r}: the
// high-density suffix, set only when high-density tiles are asked for.
#pragma once

#include "platform/tilemap/tile_math.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvanta::platform::tilemap {

struct TileSource {
    TileSource() = default;
    explicit TileSource(QString urlTemplate, QStringList subdomains = {}, QString attribution = {})
        : urlTemplate(std::move(urlTemplate)), subdomains(std::move(subdomains)), attribution(std::move(attribution)) {}

    QString urlTemplate;
    QStringList subdomains;
    // Drawn at the bottom right of the map (plain text).
    QString attribution;
    int minZoom = 0;
    // Deepest zoom the service has tiles for; deeper views scale these up.
    int maxZoom = 19;
    bool highDensity = false;
    // The projection the service's tiles are drawn in.
    TileProjection projection = TileProjection::webMercator;
    QString highDensitySuffix = QStringLiteral("@2x");

    bool isNull() const { return urlTemplate.isEmpty(); }
    // The template with every placeholder filled in.
    QString expand(TileId tile) const;
    // The tile's address; an invalid QUrl when the result is not an http(s) address (a template
    // from settings is outside input), so no request is ever made for it.
    QUrl urlFor(TileId tile) const;
    // Identifies what the source serves (template, subdomains, density) for the caches.
    QString cacheKey() const;

    friend bool operator==(const TileSource&, const TileSource&) = default;
};

}  // namespace korvanta::platform::tilemap

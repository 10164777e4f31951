// A car-parts store near the search point, from the backend or from OpenStreetMap. The offline
// region packs keep stores as toJson() and read them back with fromJson(), so the two must
// round-trip every field.
#pragma once

#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct PartsStore {
    QString id;         // OpenStreetMap stores: "osm-" + element type + "-" + element id
    QString chainCode;  // "exist", "autodoc", "emex", "auto49" or "local"
    QString name;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<QString> address;
    bool deliverySameDay = false;
    double rating = 4.0;  // 4.0 when the source gives none
    std::optional<QString> phone;
    std::optional<QString> website;
    std::optional<QString> hoursText;
    std::optional<double> distanceMeters;

    // Reads a backend row or an offline-pack entry. id, chain_code and name must be texts and
    // latitude and longitude numbers; phone, website and hours fall back to an optional
    // "metadata" object. Throws FormatException on a missing required key or a wrong type.
    static PartsStore fromJson(const QJsonObject& json);
    // The twelve keys fromJson reads, in a fixed order, absent values as null.
    OrderedJson toJson() const;

    // The chain's own parts search for the text (trimmed); without text, catalogUrl(). Stores
    // outside the four chains search the web for the text and " автозапчасти".
    QString partsSearchUrl(const QString& searchText) const;
    // The chain's home page; for other stores their stored web site, else a web search for
    // "автозапчасти " and the store's name.
    QString catalogUrl() const;
};

}  // namespace korvanta

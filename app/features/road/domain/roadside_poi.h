// A roadside place near the search point (parking, cafe, camping, police post, repair, tyres,
// car wash), from the backend or from OpenStreetMap.
#pragma once

#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct RoadsidePoi {
    QString id;       // OpenStreetMap places: "osm-" + element type + "-" + element id
    QString poiType;  // "parking", "cafe", "camping", "dps", "repair", "tire" or "car_wash"
    QString name;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<QString> address;
    std::optional<QString> hoursText;
    std::optional<QString> phone;
    std::optional<QString> highway;
    std::optional<QString> description;
    std::optional<QString> website;
    std::optional<QString> instagram;
    std::optional<QString> vk;
    std::optional<QString> telegram;
    std::optional<double> distanceMeters;

    // Reads a backend row: id, poi_type and name must be texts and latitude and longitude
    // numbers; highway and the social links come from an optional "metadata" object.
    // Throws FormatException on a missing required key or a wrong type.
    static RoadsidePoi fromJson(const QJsonObject& json);
    // Written so that fromJson reads every field back: the fields fromJson takes from the
    // metadata (highway, instagram, vk, telegram) go into a "metadata" object.
    OrderedJson toJson() const;

    // Whether a phone, web site, Instagram, VK or Telegram is present and not empty.
    bool hasContactInfo() const;
};

}  // namespace korvanta

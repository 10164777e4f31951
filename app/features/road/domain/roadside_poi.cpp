/*
 * Converts a roadside place between its backend JSON row and the struct, and tells whether it has
 * any contact. fromJson reads the required texts and coordinates from the row, and reads contacts
 * and the highway partly from the row's "metadata" object. toJson writes the metadata-only fields
 * back into a nested "metadata" object, so reading its output gives the same struct.
 */
#include "features/road/domain/roadside_poi.h"

#include "features/road/domain/road_place_row.h"

namespace korvanta {

RoadsidePoi RoadsidePoi::fromJson(const QJsonObject& json) {
    const RoadPlaceRow row(json, QStringLiteral("RoadsidePoi"));
    const JsonFieldReader& reader = row.fields;
    RoadsidePoi poi;
    poi.id = reader.requiredText(QStringLiteral("id"));
    poi.poiType = reader.requiredText(QStringLiteral("poi_type"));
    poi.name = reader.requiredText(QStringLiteral("name"));
    poi.latitude = reader.requiredDouble(QStringLiteral("latitude"));
    poi.longitude = reader.requiredDouble(QStringLiteral("longitude"));
    poi.address = reader.optionalText(QStringLiteral("address"));
    poi.hoursText = reader.optionalText(QStringLiteral("hours_text"));
    poi.phone = reader.optionalText(QStringLiteral("phone"));
    // highway is read only from the metadata and never from the row itself, which is why toJson
    // nests it there.
    poi.highway = row.metadata.optionalText(QStringLiteral("highway"));
    // description and website prefer the row's key and fall back to the metadata; toJson writes
    // them at row level, so they come back through the first branch.
    poi.description = row.textOrMetadata(QStringLiteral("description"), QStringLiteral("description"));
    poi.website = row.textOrMetadata(QStringLiteral("website"), QStringLiteral("website"));
    poi.instagram = row.metadata.optionalText(QStringLiteral("instagram"));
    // When the metadata has no "instagram", "contact_instagram" stands in; toJson writes only
    // "instagram", so the second key does not survive a round trip.
    if (!poi.instagram) poi.instagram = row.metadata.optionalText(QStringLiteral("contact_instagram"));
    poi.vk = row.metadata.optionalText(QStringLiteral("vk"));
    poi.telegram = row.metadata.optionalText(QStringLiteral("telegram"));
    poi.distanceMeters = reader.optionalDouble(QStringLiteral("distance_meters"));
    return poi;
}

OrderedJson RoadsidePoi::toJson() const {
    OrderedJson metadata;
    metadata.insert(QStringLiteral("highway"), jsonOrNull(highway));
    metadata.insert(QStringLiteral("instagram"), jsonOrNull(instagram));
    metadata.insert(QStringLiteral("vk"), jsonOrNull(vk));
    metadata.insert(QStringLiteral("telegram"), jsonOrNull(telegram));

    OrderedJson json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("poi_type"), poiType);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("latitude"), latitude);
    json.insert(QStringLiteral("longitude"), longitude);
    json.insert(QStringLiteral("address"), jsonOrNull(address));
    json.insert(QStringLiteral("hours_text"), jsonOrNull(hoursText));
    json.insert(QStringLiteral("phone"), jsonOrNull(phone));
    json.insert(QStringLiteral("description"), jsonOrNull(description));
    json.insert(QStringLiteral("website"), jsonOrNull(website));
    json.insert(QStringLiteral("distance_meters"), jsonOrNull(distanceMeters));
    json.insert(QStringLiteral("metadata"), metadata.toObject());
    return json;
}

}  // namespace korvanta

namespace korvanta {

bool RoadsidePoi::hasContactInfo() const {
    // An empty string counts as absent, so a place whose phone is "" and that has no other links
    // has no contact info.
    const auto present = [](const std::optional<QString>& field) { return field && !field->isEmpty(); };
    return present(phone) || present(website) || present(instagram) || present(vk) || present(telegram);
}

}  // namespace korvanta

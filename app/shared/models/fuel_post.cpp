/*
 * Reads and writes FuelPost as JSON through one field table, built on the first call to jsonFormat
 * and then reused by both fromJson and toJson. Fuel type, fuel status and the author's badge are
 * stored as plain text, so a report with a value this build does not know still reads, and
 * status() maps the text to a FuelStatus only when it is asked.
 */
#include "shared/models/fuel_post.h"

#include "shared/models/json_record_format.h"

namespace korvanta {

namespace {

const JsonRecordFormat<FuelPost>& jsonFormat() {
    // Seven keys are required (id, user_id, latitude, longitude, fuel_type, fuel_status,
    // created_at); the rest, the counters and photo_urls included, are optional.
    static const JsonRecordFormat<FuelPost> format(
        QStringLiteral("FuelPost"),
        {requiredField(QStringLiteral("id"), &FuelPost::id),
         requiredField(QStringLiteral("user_id"), &FuelPost::userId),
         optionalField(QStringLiteral("station_id"), &FuelPost::stationId),
         optionalField(QStringLiteral("station_name"), &FuelPost::stationName),
         requiredField(QStringLiteral("latitude"), &FuelPost::latitude),
         requiredField(QStringLiteral("longitude"), &FuelPost::longitude),
         requiredField(QStringLiteral("fuel_type"), &FuelPost::fuelType),
         requiredField(QStringLiteral("fuel_status"), &FuelPost::fuelStatus),
         optionalField(QStringLiteral("wait_time_minutes"), &FuelPost::waitTimeMinutes),
         optionalField(QStringLiteral("description"), &FuelPost::description),
         optionalField(QStringLiteral("photo_urls"), &FuelPost::photoUrls),
         optionalField(QStringLiteral("tanker_arrived"), &FuelPost::tankerArrived),
         optionalField(QStringLiteral("helpful_count"), &FuelPost::helpfulCount),
         optionalField(QStringLiteral("not_helpful_count"), &FuelPost::notHelpfulCount),
         optionalField(QStringLiteral("comments_count"), &FuelPost::commentsCount),
         optionalField(QStringLiteral("is_verified"), &FuelPost::isVerified),
         optionalField(QStringLiteral("is_business_post"), &FuelPost::isBusinessPost),
         optionalField(QStringLiteral("country_code"), &FuelPost::countryCode),
         optionalField(QStringLiteral("city"), &FuelPost::city),
         requiredField(QStringLiteral("created_at"), &FuelPost::createdAt),
         optionalField(QStringLiteral("expires_at"), &FuelPost::expiresAt),
         optionalField(QStringLiteral("user_display_name"), &FuelPost::userDisplayName),
         optionalField(QStringLiteral("user_avatar_url"), &FuelPost::userAvatarUrl),
         optionalField(QStringLiteral("user_fuel_hero_badge"), &FuelPost::userFuelHeroBadge)});
    return format;
}

}  // namespace

FuelPost FuelPost::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

// Writes with the same table that fromJson reads, so a post read and written again uses the same
// keys.
OrderedJson FuelPost::toJson() const {
    return jsonFormat().write(*this);
}

}  // namespace korvanta

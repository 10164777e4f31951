#include "shared/models/fuel_post.h"

#include <QJsonArray>

namespace korvanta {

FuelPost FuelPost::fromJson(const QJsonObject& json) {
    const JsonFieldReader r(json, QStringLiteral("FuelPost"));
    FuelPost p;
    p.id = r.requiredText(QStringLiteral("id"));
    p.userId = r.requiredText(QStringLiteral("user_id"));
    p.stationId = r.optionalText(QStringLiteral("station_id"));
    p.stationName = r.optionalText(QStringLiteral("station_name"));
    p.latitude = r.requiredDouble(QStringLiteral("latitude"));
    p.longitude = r.requiredDouble(QStringLiteral("longitude"));
    p.fuelType = r.requiredText(QStringLiteral("fuel_type"));
    p.fuelStatus = r.requiredText(QStringLiteral("fuel_status"));
    p.waitTimeMinutes = r.optionalInt(QStringLiteral("wait_time_minutes"));
    p.description = r.optionalText(QStringLiteral("description"));
    p.photoUrls = r.textListOr(QStringLiteral("photo_urls"));
    p.tankerArrived = r.boolOr(QStringLiteral("tanker_arrived"), false);
    p.helpfulCount = r.intOr(QStringLiteral("helpful_count"), 0);
    p.notHelpfulCount = r.intOr(QStringLiteral("not_helpful_count"), 0);
    p.commentsCount = r.intOr(QStringLiteral("comments_count"), 0);
    p.isVerified = r.boolOr(QStringLiteral("is_verified"), false);
    p.isBusinessPost = r.boolOr(QStringLiteral("is_business_post"), false);
    p.countryCode = r.optionalText(QStringLiteral("country_code"));
    p.city = r.optionalText(QStringLiteral("city"));
    p.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    p.expiresAt = r.optionalDateTime(QStringLiteral("expires_at"));
    p.userDisplayName = r.optionalText(QStringLiteral("user_display_name"));
    p.userAvatarUrl = r.optionalText(QStringLiteral("user_avatar_url"));
    p.userFuelHeroBadge = r.optionalText(QStringLiteral("user_fuel_hero_badge"));
    return p;
}

OrderedJson FuelPost::toJson() const {
    OrderedJson j;
    j.insert(QStringLiteral("id"), id);
    j.insert(QStringLiteral("user_id"), userId);
    j.insert(QStringLiteral("station_id"), jsonOrNull(stationId));
    j.insert(QStringLiteral("station_name"), jsonOrNull(stationName));
    j.insert(QStringLiteral("latitude"), latitude);
    j.insert(QStringLiteral("longitude"), longitude);
    j.insert(QStringLiteral("fuel_type"), fuelType);
    j.insert(QStringLiteral("fuel_status"), fuelStatus);
    j.insert(QStringLiteral("wait_time_minutes"), jsonOrNull(waitTimeMinutes));
    j.insert(QStringLiteral("description"), jsonOrNull(description));
    j.insert(QStringLiteral("photo_urls"), QJsonArray::fromStringList(photoUrls));
    j.insert(QStringLiteral("tanker_arrived"), tankerArrived);
    j.insert(QStringLiteral("helpful_count"), helpfulCount);
    j.insert(QStringLiteral("not_helpful_count"), notHelpfulCount);
    j.insert(QStringLiteral("comments_count"), commentsCount);
    j.insert(QStringLiteral("is_verified"), isVerified);
    j.insert(QStringLiteral("is_business_post"), isBusinessPost);
    j.insert(QStringLiteral("country_code"), jsonOrNull(countryCode));
    j.insert(QStringLiteral("city"), jsonOrNull(city));
    j.insert(QStringLiteral("created_at"), createdAt.toIso8601());
    j.insert(QStringLiteral("expires_at"), jsonOrNull(expiresAt));
    j.insert(QStringLiteral("user_display_name"), jsonOrNull(userDisplayName));
    j.insert(QStringLiteral("user_avatar_url"), jsonOrNull(userAvatarUrl));
    j.insert(QStringLiteral("user_fuel_hero_badge"), jsonOrNull(userFuelHeroBadge));
    return j;
}

}  // namespace korvanta

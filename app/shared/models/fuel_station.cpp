#include "shared/models/fuel_station.h"

#include <QJsonArray>

namespace korvanta {

FuelStation::FuelStation(QString id_, QString name_, double latitude_, double longitude_,
                         DateTime createdAt_)
    : id(std::move(id_)),
      name(std::move(name_)),
      latitude(latitude_),
      longitude(longitude_),
      createdAt(createdAt_) {}

FuelStation FuelStation::fromJson(const QJsonObject& json) {
    const JsonFieldReader r(json, QStringLiteral("FuelStation"));
    FuelStation s;
    s.id = r.requiredText(QStringLiteral("id"));
    s.name = r.requiredText(QStringLiteral("name"));
    s.brand = r.optionalText(QStringLiteral("brand"));
    s.latitude = r.requiredDouble(QStringLiteral("latitude"));
    s.longitude = r.requiredDouble(QStringLiteral("longitude"));
    s.address = r.optionalText(QStringLiteral("address"));
    s.city = r.optionalText(QStringLiteral("city"));
    s.countryCode = r.optionalText(QStringLiteral("country_code"));
    s.phoneNumber = r.optionalText(QStringLiteral("phone_number"));
    s.isVerified = r.boolOr(QStringLiteral("is_verified"), false);
    s.isFeatured = r.boolOr(QStringLiteral("is_featured"), false);
    s.businessAccountId = r.optionalText(QStringLiteral("business_account_id"));
    s.availableFuelTypes = r.textListOr(QStringLiteral("available_fuel_types"));
    s.latestStatus = r.optionalText(QStringLiteral("latest_status"));
    s.latestWaitMinutes = r.optionalInt(QStringLiteral("latest_wait_minutes"));
    s.sourceMeta = r.mapOr(QStringLiteral("source_meta"));
    s.avgRating = r.doubleOr(QStringLiteral("avg_rating"), 0.0);
    s.totalPosts = r.intOr(QStringLiteral("total_posts"), 0);
    s.lastUpdatedAt = r.optionalDateTime(QStringLiteral("last_updated_at"));
    s.confirmationCount = r.intOr(QStringLiteral("confirmation_count"), 0);
    s.statusConfidence = r.optionalText(QStringLiteral("status_confidence"));
    s.lastConfirmedAt = r.optionalDateTime(QStringLiteral("last_confirmed_at"));
    s.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    return s;
}

OrderedJson FuelStation::toJson() const {
    OrderedJson j;
    j.insert(QStringLiteral("id"), id);
    j.insert(QStringLiteral("name"), name);
    j.insert(QStringLiteral("brand"), jsonOrNull(brand));
    j.insert(QStringLiteral("latitude"), latitude);
    j.insert(QStringLiteral("longitude"), longitude);
    j.insert(QStringLiteral("address"), jsonOrNull(address));
    j.insert(QStringLiteral("city"), jsonOrNull(city));
    j.insert(QStringLiteral("country_code"), jsonOrNull(countryCode));
    j.insert(QStringLiteral("phone_number"), jsonOrNull(phoneNumber));
    j.insert(QStringLiteral("is_verified"), isVerified);
    j.insert(QStringLiteral("is_featured"), isFeatured);
    j.insert(QStringLiteral("business_account_id"), jsonOrNull(businessAccountId));
    j.insert(QStringLiteral("available_fuel_types"), QJsonArray::fromStringList(availableFuelTypes));
    j.insert(QStringLiteral("latest_status"), jsonOrNull(latestStatus));
    j.insert(QStringLiteral("latest_wait_minutes"), jsonOrNull(latestWaitMinutes));
    j.insert(QStringLiteral("source_meta"), QJsonObject::fromVariantMap(sourceMeta));
    j.insert(QStringLiteral("avg_rating"), avgRating);
    j.insert(QStringLiteral("total_posts"), totalPosts);
    j.insert(QStringLiteral("last_updated_at"), jsonOrNull(lastUpdatedAt));
    j.insert(QStringLiteral("confirmation_count"), confirmationCount);
    j.insert(QStringLiteral("status_confidence"), jsonOrNull(statusConfidence));
    j.insert(QStringLiteral("last_confirmed_at"), jsonOrNull(lastConfirmedAt));
    j.insert(QStringLiteral("created_at"), createdAt.toIso8601());
    return j;
}

FuelStation FuelStation::copyWith(const Changes& c) const {
    FuelStation s = *this;
    if (c.address) s.address = c.address;
    if (c.availableFuelTypes) s.availableFuelTypes = *c.availableFuelTypes;
    if (c.city) s.city = c.city;
    if (c.isVerified) s.isVerified = *c.isVerified;
    if (c.latestStatus) s.latestStatus = c.latestStatus;
    if (c.latestWaitMinutes) s.latestWaitMinutes = c.latestWaitMinutes;
    if (c.sourceMeta) s.sourceMeta = *c.sourceMeta;
    if (c.confirmationCount) s.confirmationCount = *c.confirmationCount;
    if (c.lastConfirmedAt) s.lastConfirmedAt = c.lastConfirmedAt;
    if (c.statusConfidence) s.statusConfidence = c.statusConfidence;
    return s;
}

}  // namespace korvanta

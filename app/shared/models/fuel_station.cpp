/*
 * Reads and writes FuelStation as JSON through one field table, built on the first call to
 * jsonFormat and shared by fromJson and toJson, so the stored JSON and the reader agree on the
 * keys. The constructor fills only the five required values. copyWith makes a copy and overwrites
 * each field whose Changes entry holds a value.
 */
#include "shared/models/fuel_station.h"

#include "shared/models/json_record_format.h"

namespace korvanta {

// The strings are taken by value and moved in, so a caller passing temporaries avoids a second
// copy.
FuelStation::FuelStation(QString id_, QString name_, double latitude_, double longitude_,
                         DateTime createdAt_)
    : id(std::move(id_)),
      name(std::move(name_)),
      latitude(latitude_),
      longitude(longitude_),
      createdAt(createdAt_) {}

namespace {

const JsonRecordFormat<FuelStation>& jsonFormat() {
    // Five keys are required (id, name, latitude, longitude, created_at), the same five the
    // constructor takes.
    static const JsonRecordFormat<FuelStation> format(
        QStringLiteral("FuelStation"),
        {requiredField(QStringLiteral("id"), &FuelStation::id),
         requiredField(QStringLiteral("name"), &FuelStation::name),
         optionalField(QStringLiteral("brand"), &FuelStation::brand),
         requiredField(QStringLiteral("latitude"), &FuelStation::latitude),
         requiredField(QStringLiteral("longitude"), &FuelStation::longitude),
         optionalField(QStringLiteral("address"), &FuelStation::address),
         optionalField(QStringLiteral("city"), &FuelStation::city),
         optionalField(QStringLiteral("country_code"), &FuelStation::countryCode),
         optionalField(QStringLiteral("phone_number"), &FuelStation::phoneNumber),
         optionalField(QStringLiteral("is_verified"), &FuelStation::isVerified),
         optionalField(QStringLiteral("is_featured"), &FuelStation::isFeatured),
         optionalField(QStringLiteral("business_account_id"), &FuelStation::businessAccountId),
         optionalField(QStringLiteral("available_fuel_types"), &FuelStation::availableFuelTypes),
         optionalField(QStringLiteral("latest_status"), &FuelStation::latestStatus),
         optionalField(QStringLiteral("latest_wait_minutes"), &FuelStation::latestWaitMinutes),
         optionalField(QStringLiteral("source_meta"), &FuelStation::sourceMeta),
         optionalField(QStringLiteral("avg_rating"), &FuelStation::avgRating),
         optionalField(QStringLiteral("total_posts"), &FuelStation::totalPosts),
         optionalField(QStringLiteral("last_updated_at"), &FuelStation::lastUpdatedAt),
         optionalField(QStringLiteral("confirmation_count"), &FuelStation::confirmationCount),
         optionalField(QStringLiteral("status_confidence"), &FuelStation::statusConfidence),
         optionalField(QStringLiteral("last_confirmed_at"), &FuelStation::lastConfirmedAt),
         requiredField(QStringLiteral("created_at"), &FuelStation::createdAt)});
    return format;
}

}  // namespace

FuelStation FuelStation::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

OrderedJson FuelStation::toJson() const {
    return jsonFormat().write(*this);
}

// Only the ten fields in Changes can be replaced; name, brand, the position, every count but
// confirmationCount, and the rest stay as in *this. Example: Changes{.latestStatus =
// QStringLiteral("queue")} gives a copy equal to this one except for latestStatus.
FuelStation FuelStation::copyWith(const Changes& c) const {
    FuelStation s = *this;
    // Optional fields take the whole optional, which the check has just shown holds a value; plain
    // fields take the unwrapped value.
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

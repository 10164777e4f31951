// FuelStation: one fuel station — a backend row, a station procedure's reply, a shipped
// station, or a station read back from a box. The writer's output is a stored format (the
// bounds cache and the offline packs keep stations as this JSON), so it must read back equal.
#pragma once

#include "platform/core/date_time.h"
#include "shared/models/fuel_status.h"
#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace korvanta {

struct FuelStation {
    QString id;
    QString name;
    std::optional<QString> brand;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> countryCode;
    std::optional<QString> phoneNumber;
    bool isVerified = false;
    bool isFeatured = false;
    std::optional<QString> businessAccountId;
    QStringList availableFuelTypes;
    std::optional<QString> latestStatus;
    std::optional<qint64> latestWaitMinutes;
    QVariantMap sourceMeta;
    double avgRating = 0.0;
    qint64 totalPosts = 0;
    std::optional<DateTime> lastUpdatedAt;
    qint64 confirmationCount = 0;
    std::optional<QString> statusConfidence;
    std::optional<DateTime> lastConfirmedAt;
    DateTime createdAt;

    FuelStation() = default;
    // The required values; every other field keeps its default.
    FuelStation(QString id, QString name, double latitude, double longitude, DateTime createdAt);

    static FuelStation fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    // The latest status as read: the text stays as stored, so an unknown one reads back
    // unchanged; it shows as unknown.
    FuelStatus latestFuelStatus() const { return fuelStatusFromString(latestStatus.value_or(QString())); }

    // Replacements given as none keep the current value: copyWith cannot clear a field.
    struct Changes {
        std::optional<QString> address;
        std::optional<QStringList> availableFuelTypes;
        std::optional<QString> city;
        std::optional<bool> isVerified;
        std::optional<QString> latestStatus;
        std::optional<qint64> latestWaitMinutes;
        std::optional<QVariantMap> sourceMeta;
        std::optional<qint64> confirmationCount;
        std::optional<DateTime> lastConfirmedAt;
        std::optional<QString> statusConfidence;
    };
    FuelStation copyWith(const Changes& changes) const;

    bool operator==(const FuelStation&) const = default;
};

}  // namespace korvanta

// FuelPost: one fuel report, flattened with its author's display fields. Enumerated values are
// kept as plain text: an unknown fuel status reads fine and its status() is unknown.
#pragma once

#include "platform/core/date_time.h"
#include "shared/models/fuel_status.h"
#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

struct FuelPost {
    QString id;
    QString userId;
    std::optional<QString> stationId;
    std::optional<QString> stationName;
    double latitude = 0.0;
    double longitude = 0.0;
    QString fuelType;
    QString fuelStatus;
    std::optional<qint64> waitTimeMinutes;
    std::optional<QString> description;
    QStringList photoUrls;
    bool tankerArrived = false;
    qint64 helpfulCount = 0;
    qint64 notHelpfulCount = 0;
    qint64 commentsCount = 0;
    bool isVerified = false;
    bool isBusinessPost = false;
    std::optional<QString> countryCode;
    std::optional<QString> city;
    DateTime createdAt;
    std::optional<DateTime> expiresAt;
    std::optional<QString> userDisplayName;
    std::optional<QString> userAvatarUrl;
    std::optional<QString> userFuelHeroBadge;

    static FuelPost fromJson(const QJsonObject& json);
    OrderedJson toJson() const;
    FuelStatus status() const { return fuelStatusFromString(fuelStatus); }

    bool operator==(const FuelPost&) const = default;
};

}  // namespace korvanta

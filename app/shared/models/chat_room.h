// ChatRoom: one chat room — global, country, local, station or direct (other types are kept
// as they are), with its area and counters.
#pragma once

#include "platform/core/date_time.h"
#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct ChatRoom {
    QString id;
    QString name;
    QString roomType;
    std::optional<QString> countryCode;
    std::optional<QString> stationId;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> radiusKm;
    qint64 membersCount = 0;
    std::optional<DateTime> lastMessageAt;
    DateTime createdAt;

    static ChatRoom fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    bool operator==(const ChatRoom&) const = default;
};

}  // namespace korvanta

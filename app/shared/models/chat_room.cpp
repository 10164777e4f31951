#include "shared/models/chat_room.h"

namespace korvanta {

ChatRoom ChatRoom::fromJson(const QJsonObject& json) {
    const JsonFieldReader r(json, QStringLiteral("ChatRoom"));
    ChatRoom room;
    room.id = r.requiredText(QStringLiteral("id"));
    room.name = r.requiredText(QStringLiteral("name"));
    room.roomType = r.requiredText(QStringLiteral("room_type"));
    room.countryCode = r.optionalText(QStringLiteral("country_code"));
    room.stationId = r.optionalText(QStringLiteral("station_id"));
    room.latitude = r.optionalDouble(QStringLiteral("latitude"));
    room.longitude = r.optionalDouble(QStringLiteral("longitude"));
    room.radiusKm = r.optionalDouble(QStringLiteral("radius_km"));
    room.membersCount = r.intOr(QStringLiteral("members_count"), 0);
    room.lastMessageAt = r.optionalDateTime(QStringLiteral("last_message_at"));
    room.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    return room;
}

OrderedJson ChatRoom::toJson() const {
    OrderedJson j;
    j.insert(QStringLiteral("id"), id);
    j.insert(QStringLiteral("name"), name);
    j.insert(QStringLiteral("room_type"), roomType);
    j.insert(QStringLiteral("country_code"), jsonOrNull(countryCode));
    j.insert(QStringLiteral("station_id"), jsonOrNull(stationId));
    j.insert(QStringLiteral("latitude"), jsonOrNull(latitude));
    j.insert(QStringLiteral("longitude"), jsonOrNull(longitude));
    j.insert(QStringLiteral("radius_km"), jsonOrNull(radiusKm));
    j.insert(QStringLiteral("members_count"), membersCount);
    j.insert(QStringLiteral("last_message_at"), jsonOrNull(lastMessageAt));
    j.insert(QStringLiteral("created_at"), createdAt.toIso8601());
    return j;
}

}  // namespace korvanta

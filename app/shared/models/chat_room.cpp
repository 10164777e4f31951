/*
 * Reads and writes ChatRoom as JSON through a field table built once, on the first call to
 * jsonFormat, and shared by fromJson and toJson. room_type is required text rather than an enum,
 * so no room type is rejected or changed on the way through.
 */
#include "shared/models/chat_room.h"

#include "shared/models/json_record_format.h"

namespace korvanta {

namespace {

const JsonRecordFormat<ChatRoom>& jsonFormat() {
    // Latitude, longitude and radius_km are optional doubles: a room may have no area at all.
    static const JsonRecordFormat<ChatRoom> format(
        QStringLiteral("ChatRoom"),
        {requiredField(QStringLiteral("id"), &ChatRoom::id),
         requiredField(QStringLiteral("name"), &ChatRoom::name),
         requiredField(QStringLiteral("room_type"), &ChatRoom::roomType),
         optionalField(QStringLiteral("country_code"), &ChatRoom::countryCode),
         optionalField(QStringLiteral("station_id"), &ChatRoom::stationId),
         optionalField(QStringLiteral("latitude"), &ChatRoom::latitude),
         optionalField(QStringLiteral("longitude"), &ChatRoom::longitude),
         optionalField(QStringLiteral("radius_km"), &ChatRoom::radiusKm),
         optionalField(QStringLiteral("members_count"), &ChatRoom::membersCount),
         optionalField(QStringLiteral("last_message_at"), &ChatRoom::lastMessageAt),
         requiredField(QStringLiteral("created_at"), &ChatRoom::createdAt)});
    return format;
}

}  // namespace

ChatRoom ChatRoom::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

OrderedJson ChatRoom::toJson() const {
    return jsonFormat().write(*this);
}

}  // namespace korvanta

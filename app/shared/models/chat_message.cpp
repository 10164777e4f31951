/*
 * Reads and writes ChatMessage as JSON through a single field table built on the first use of
 * jsonFormat. fromJson and toJson both go through it, so the key list below is the only place the
 * wire shape is set. The author's role and badge are plain optional text here, so any text is
 * accepted as it is, with no check against known values.
 */
#include "shared/models/chat_message.h"

#include "shared/models/json_record_format.h"

namespace korvanta {

namespace {

const JsonRecordFormat<ChatMessage>& jsonFormat() {
    // Five keys are required (id, room_id, user_id, content, created_at); every other key is
    // optional.
    static const JsonRecordFormat<ChatMessage> format(
        QStringLiteral("ChatMessage"),
        {requiredField(QStringLiteral("id"), &ChatMessage::id),
         requiredField(QStringLiteral("room_id"), &ChatMessage::roomId),
         requiredField(QStringLiteral("user_id"), &ChatMessage::userId),
         requiredField(QStringLiteral("content"), &ChatMessage::content),
         optionalField(QStringLiteral("reply_to_id"), &ChatMessage::replyToId),
         optionalField(QStringLiteral("image_url"), &ChatMessage::imageUrl),
         optionalField(QStringLiteral("is_system_message"), &ChatMessage::isSystemMessage),
         requiredField(QStringLiteral("created_at"), &ChatMessage::createdAt),
         optionalField(QStringLiteral("user_display_name"), &ChatMessage::userDisplayName),
         optionalField(QStringLiteral("user_avatar_url"), &ChatMessage::userAvatarUrl),
         optionalField(QStringLiteral("user_role"), &ChatMessage::userRole),
         optionalField(QStringLiteral("user_is_verified"), &ChatMessage::userIsVerified),
         optionalField(QStringLiteral("user_fuel_hero_badge"), &ChatMessage::userFuelHeroBadge)});
    return format;
}

}  // namespace

ChatMessage ChatMessage::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

OrderedJson ChatMessage::toJson() const {
    return jsonFormat().write(*this);
}

}  // namespace korvanta

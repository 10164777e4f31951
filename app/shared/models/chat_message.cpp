#include "shared/models/chat_message.h"

namespace korvanta {

ChatMessage ChatMessage::fromJson(const QJsonObject& json) {
    const JsonFieldReader r(json, QStringLiteral("ChatMessage"));
    ChatMessage m;
    m.id = r.requiredText(QStringLiteral("id"));
    m.roomId = r.requiredText(QStringLiteral("room_id"));
    m.userId = r.requiredText(QStringLiteral("user_id"));
    m.content = r.requiredText(QStringLiteral("content"));
    m.replyToId = r.optionalText(QStringLiteral("reply_to_id"));
    m.imageUrl = r.optionalText(QStringLiteral("image_url"));
    m.isSystemMessage = r.boolOr(QStringLiteral("is_system_message"), false);
    m.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    m.userDisplayName = r.optionalText(QStringLiteral("user_display_name"));
    m.userAvatarUrl = r.optionalText(QStringLiteral("user_avatar_url"));
    m.userRole = r.optionalText(QStringLiteral("user_role"));
    m.userIsVerified = r.boolOr(QStringLiteral("user_is_verified"), false);
    m.userFuelHeroBadge = r.optionalText(QStringLiteral("user_fuel_hero_badge"));
    return m;
}

OrderedJson ChatMessage::toJson() const {
    OrderedJson j;
    j.insert(QStringLiteral("id"), id);
    j.insert(QStringLiteral("room_id"), roomId);
    j.insert(QStringLiteral("user_id"), userId);
    j.insert(QStringLiteral("content"), content);
    j.insert(QStringLiteral("reply_to_id"), jsonOrNull(replyToId));
    j.insert(QStringLiteral("image_url"), jsonOrNull(imageUrl));
    j.insert(QStringLiteral("is_system_message"), isSystemMessage);
    j.insert(QStringLiteral("created_at"), createdAt.toIso8601());
    j.insert(QStringLiteral("user_display_name"), jsonOrNull(userDisplayName));
    j.insert(QStringLiteral("user_avatar_url"), jsonOrNull(userAvatarUrl));
    j.insert(QStringLiteral("user_role"), jsonOrNull(userRole));
    j.insert(QStringLiteral("user_is_verified"), userIsVerified);
    j.insert(QStringLiteral("user_fuel_hero_badge"), jsonOrNull(userFuelHeroBadge));
    return j;
}

}  // namespace korvanta

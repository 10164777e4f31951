// ChatMessage: one chat message with its author's display fields (role and badge as text).
#pragma once

#include "platform/core/date_time.h"
#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct ChatMessage {
    QString id;
    QString roomId;
    QString userId;
    QString content;
    std::optional<QString> replyToId;
    std::optional<QString> imageUrl;
    bool isSystemMessage = false;
    DateTime createdAt;
    std::optional<QString> userDisplayName;
    std::optional<QString> userAvatarUrl;
    std::optional<QString> userRole;
    bool userIsVerified = false;
    std::optional<QString> userFuelHeroBadge;

    static ChatMessage fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    bool operator==(const ChatMessage&) const = default;
};

}  // namespace korvanta

// ProfileFacts: what both profile pages (the own tab and a driver's public page) show of a users
// row: the avatar, the "@" name, the badge, the counters and the business and verified marks.
#pragma once

#include "shared/models/app_user.h"

#include <QString>

#include <optional>

namespace korvanta {

struct ProfileFacts {
    std::optional<QString> avatarUrl;
    std::optional<QString> username;  // only when not empty
    QString rank = QStringLiteral("novice");  // the badge's wire name
    qint64 posts = 0;
    qint64 helpful = 0;
    double rating = 0;
    bool business = false;
    bool verified = false;

    static ProfileFacts of(const AppUser& user);
};

}  // namespace korvanta

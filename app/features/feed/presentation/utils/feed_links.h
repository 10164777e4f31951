// FeedLinks: the outside addresses the feed uses: the service's website at the end of a shared
// post, the web map search for a post without a station, and the support address of a report's
// follow-up e-mail. Deployment data: WEBSITE_URL and WEB_MAP_SEARCH_URL may be set in the
// configuration asset; the support address is the service links' one.
#pragma once

#include "platform/state/state.h"

#include <QString>

namespace korvanta {

struct FeedLinks {
    QString website;
    QString webMapSearchBase;
    QString supportEmail;

    static FeedLinks fromConfig(const QString& path = QStringLiteral(":/assets/config/public.env"));
    bool operator==(const FeedLinks&) const = default;
};

extern const Provider<FeedLinks> feedLinksProvider;

}  // namespace korvanta

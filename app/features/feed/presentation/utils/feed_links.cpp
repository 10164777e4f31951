/*
 * Builds the feed's links from built-in defaults, letting non-blank WEBSITE_URL and
 * WEB_MAP_SEARCH_URL values from the config file replace them. The provider then takes the support
 * address from serviceLinksProvider.
 */
#include "features/feed/presentation/utils/feed_links.h"

#include "core/public_config.h"
#include "features/auth/data/service_links.h"

namespace korvanta {

FeedLinks FeedLinks::fromConfig(const QString& path) {
    FeedLinks links{QStringLiteral("https://korvanta.app"), QStringLiteral("https://maps.korvanta.app"),
                    ServiceLinks::defaults().supportEmail};
    QString website;
    QString maps;
    readPublicConfig(path, {{"WEBSITE_URL", &website}, {"WEB_MAP_SEARCH_URL", &maps}});
    if (website = website.trimmed(); !website.isEmpty()) links.website = website;
    if (maps = maps.trimmed(); !maps.isEmpty()) links.webMapSearchBase = maps;
    return links;
}

const Provider<FeedLinks> feedLinksProvider([](Ref& ref) {
    FeedLinks links = FeedLinks::fromConfig();
    // This replaces the default support address set in fromConfig, so the value follows the
    // service links.
    links.supportEmail = ref.watch(serviceLinksProvider).supportEmail;
    return links;
});

}  // namespace korvanta

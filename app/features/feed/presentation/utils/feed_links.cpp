#include "features/feed/presentation/utils/feed_links.h"

#include "features/auth/data/service_links.h"
#include "platform/config/env_config.h"

namespace korvanta {

FeedLinks FeedLinks::fromConfig(const QString& path) {
    FeedLinks links{QStringLiteral("https://korvanta.app"), QStringLiteral("https://maps.korvanta.app"),
                    ServiceLinks::defaults().supportEmail};
    try {
        const auto env = platform::config::EnvConfig::load(path);
        if (const QString website = env.value(QStringLiteral("WEBSITE_URL")).trimmed(); !website.isEmpty()) {
            links.website = website;
        }
        if (const QString maps = env.value(QStringLiteral("WEB_MAP_SEARCH_URL")).trimmed(); !maps.isEmpty()) {
            links.webMapSearchBase = maps;
        }
    } catch (...) {
        // A missing configuration keeps the built-in values.
    }
    return links;
}

const Provider<FeedLinks> feedLinksProvider([](Ref& ref) {
    FeedLinks links = FeedLinks::fromConfig();
    links.supportEmail = ref.watch(serviceLinksProvider).supportEmail;
    return links;
});

}  // namespace korvanta

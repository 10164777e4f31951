#include "features/auth/data/service_links.h"

#include "platform/config/env_config.h"

namespace korvanta {

ServiceLinks ServiceLinks::defaults() {
    return ServiceLinks{
        QStringLiteral("https://korvanta.app/terms"),
        QStringLiteral("https://korvanta.app/privacy"),
        QStringLiteral("https://t.me/korvanta_app"),
        QStringLiteral("https://www.youtube.com/@korvanta_app"),
        QStringLiteral("support@korvanta.app"),
    };
}

ServiceLinks ServiceLinks::fromConfig(const QString& path) {
    ServiceLinks links = defaults();
    try {
        const auto config = platform::config::EnvConfig::load(path);
        links.termsUrl = config.value(QStringLiteral("TERMS_URL"), links.termsUrl);
        links.privacyUrl = config.value(QStringLiteral("PRIVACY_URL"), links.privacyUrl);
        links.telegramChannelUrl =
            config.value(QStringLiteral("TELEGRAM_CHANNEL_URL"), links.telegramChannelUrl);
        links.youtubeChannelUrl =
            config.value(QStringLiteral("YOUTUBE_CHANNEL_URL"), links.youtubeChannelUrl);
        links.supportEmail = config.value(QStringLiteral("SUPPORT_EMAIL"), links.supportEmail);
    } catch (...) {
        // No configuration: the built-in addresses serve.
    }
    return links;
}

const Provider<ServiceLinks> serviceLinksProvider([](Ref&) { return ServiceLinks::fromConfig(); });

}  // namespace korvanta

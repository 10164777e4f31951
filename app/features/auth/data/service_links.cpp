/*
 * Builds the service's outside addresses. defaults() fills the five fields in declaration order.
 * fromConfig starts from those values and lets readPublicConfig overwrite a field only when the
 * file gives its key. The provider's builder calls fromConfig with the default asset path.
 */
#include "features/auth/data/service_links.h"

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
    // Each pair ties a configuration key to the field of the local copy it may overwrite, so a key
    // the file lacks keeps its built-in value.
    readPublicConfig(path, {{"TERMS_URL", &links.termsUrl},
                            {"PRIVACY_URL", &links.privacyUrl},
                            {"TELEGRAM_CHANNEL_URL", &links.telegramChannelUrl},
                            {"YOUTUBE_CHANNEL_URL", &links.youtubeChannelUrl},
                            {"SUPPORT_EMAIL", &links.supportEmail}});
    return links;
}

const Provider<ServiceLinks> serviceLinksProvider([](Ref&) { return ServiceLinks::fromConfig(); });

}  // namespace korvanta

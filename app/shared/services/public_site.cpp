/*
 * Assembles the site's public links from the built-in values, each replaced by its key from the
 * configuration file. The website is then stripped of trailing slashes so page() can append a path
 * beginning with "/". A provider builds it from the default file, and isWebLink accepts only
 * absolute http or https addresses with a host.
 */
#include "shared/services/public_site.h"

#include "core/public_config.h"

#include <QUrl>

namespace korvanta {

PublicSite PublicSite::defaults() {
    return PublicSite{
        QStringLiteral("https://korvanta.app"),
        QStringLiteral("https://t.me/share/url"),
        QStringLiteral("https://www.tiktok.com/upload"),
        QStringLiteral("7707123456"),
    };
}

PublicSite PublicSite::fromConfig(const QString& path) {
    PublicSite site = defaults();
    readPublicConfig(path, {{"WEBSITE_URL", &site.website},
                            {"TELEGRAM_SHARE_URL", &site.telegramShareUrl},
                            {"TIKTOK_UPLOAD_URL", &site.tiktokUploadUrl},
                            {"TAXPAYER_NUMBER", &site.taxpayerNumber}});
    while (site.website.endsWith(QLatin1Char('/'))) {
        site.website.chop(1);
    }
    return site;
}

QString PublicSite::websiteHost() const {
    QString host = website;
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (host.startsWith(scheme, Qt::CaseInsensitive)) {
            host = host.mid(scheme.size());
        }
    }
    return host;
}

QString PublicSite::page(const QString& path) const {
    return website + path;
}

const Provider<PublicSite> publicSiteProvider([](Ref&) { return PublicSite::fromConfig(); });

bool isWebLink(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace korvanta

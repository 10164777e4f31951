// PublicSite: the service's public web presence that the fuel-hero programme and the settings
// page link to: the website (its legal pages hang under it), the share endpoints of the two
// social networks, and the maker's taxpayer number. Deployment data: each may be set in the
// configuration asset (assets/config/public.env) and otherwise takes the built-in value.
#pragma once

#include "platform/state/state.h"

#include <QString>

namespace korvanta {

struct PublicSite {
    QString website;           // "https://korvanta.app", no trailing "/"
    QString telegramShareUrl;  // the share endpoint: "<this>?url=..&text=.."
    QString tiktokUploadUrl;   // the upload page: "<this>?caption=.."
    QString taxpayerNumber;

    static PublicSite defaults();
    // The built-in values with WEBSITE_URL, TELEGRAM_SHARE_URL, TIKTOK_UPLOAD_URL and
    // TAXPAYER_NUMBER of the configuration file taken instead; an unreadable file gives the
    // built-in values.
    static PublicSite fromConfig(const QString& path = QStringLiteral(":/assets/config/public.env"));

    // The website without its scheme ("korvanta.app").
    QString websiteHost() const;
    // The website followed by a path ("/privacy").
    QString page(const QString& path) const;

    bool operator==(const PublicSite&) const = default;
};

extern const Provider<PublicSite> publicSiteProvider;

// Whether a link from outside (a backend row) may be opened: an absolute http or https address
// with a host. Everything else (file:, javascript:, custom schemes) is refused.
bool isWebLink(const QString& link);

}  // namespace korvanta

// ServiceLinks: the service's outside addresses that the sign-in pages, the terms page, the
// account requests and the settings page show or open: the legal pages, the social channels
// and the support e-mail address. They are deployment data: each may be set in the
// configuration asset (assets/config/public.env) and otherwise takes the value below.
#pragma once

#include "core/public_config.h"
#include "platform/state/state.h"

#include <QString>

namespace korvanta {

struct ServiceLinks {
    QString termsUrl;
    QString privacyUrl;
    QString telegramChannelUrl;
    QString youtubeChannelUrl;
    QString supportEmail;

    // The built-in values.
    static ServiceLinks defaults();
    // The built-in values with any of TERMS_URL, PRIVACY_URL, TELEGRAM_CHANNEL_URL,
    // YOUTUBE_CHANNEL_URL and SUPPORT_EMAIL of the given configuration file taken instead.
    // A missing or unreadable file gives the built-in values.
    static ServiceLinks fromConfig(const QString& path = QString::fromLatin1(kPublicEnvAsset));

    bool operator==(const ServiceLinks&) const = default;
};

// The links of this run, read once from the configuration asset.
extern const Provider<ServiceLinks> serviceLinksProvider;

}  // namespace korvanta

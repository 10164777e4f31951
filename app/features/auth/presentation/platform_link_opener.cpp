// The default opener of outside links: the platform's URL launcher plug-in.
#include "core/platform/platform_channel.h"
#include "features/auth/presentation/auth_flow.h"

#include <QVariantMap>

namespace korvanta::auth_flow {

namespace {

Task<bool> launchThroughPlatform(QString url) {
    const QVariant answer = co_await callPlatformMethod(QStringLiteral("korvanta/url_launcher"),
                                                        QStringLiteral("launch"),
                                                        QVariantMap{{QStringLiteral("url"), url}});
    co_return answer.toBool();
}

}  // namespace

LinkOpener platformLinkOpener() {
    return &launchThroughPlatform;
}

}  // namespace korvanta::auth_flow

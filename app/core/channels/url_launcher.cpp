// The URL-launcher client.
#include "core/channels/url_launcher.h"

namespace korvanta {

// Plain concatenation with no escaping: "Camera" gives the prefix directly followed by "Camera".
QString UrlLauncher::privacySettingsUrl(const QString& pane) {
    return QString::fromLatin1(kPrivacySettingsPrefix) + pane;
}

// canLaunch and launch send the same single "url" argument and differ only in the method name.
Task<bool> UrlLauncher::canLaunch(QString url) const {
    const QVariantMap arguments{{QStringLiteral("url"), url}};
    return callForBool(QStringLiteral("canLaunch"), arguments);
}

Task<bool> UrlLauncher::launch(QString url) const {
    const QVariantMap arguments{{QStringLiteral("url"), url}};
    return callForBool(QStringLiteral("launch"), arguments);
}

}  // namespace korvanta

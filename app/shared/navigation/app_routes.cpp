/*
 * Builds the locations that carry ids or query arguments. Query strings come from
 * platform::router::locationWithQuery, and every id is percent-encoded so it stays a single path
 * segment.
 */
#include "shared/navigation/app_routes.h"

#include "platform/router/location.h"

#include <QUrl>

namespace korvanta {

namespace {

// A path segment with everything but the unreserved characters percent-encoded, so an id can
// never add a segment or a query of its own.
QString encodeSegment(const QString& segment) {
    // With no exclude set, Qt leaves only letters, digits and - . _ ~ unencoded: "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

}  // namespace

QString AppRoutes::otpVerificationLocation(const QString& email, const QString& maskedEmail,
                                           const QString& verificationType) {
    return platform::router::locationWithQuery(otp, {
                                                        {QStringLiteral("email"), email},
                                                        {QStringLiteral("maskedEmail"), maskedEmail},
                                                        {QStringLiteral("verificationType"), verificationType},
                                                        {QStringLiteral("method"), QStringLiteral("email")},
                                                    });
}

QString AppRoutes::chatRoomLocation(const QString& roomId, const QString& name, const QString& prefill) {
    QList<std::pair<QString, QString>> query;
    // An empty name is left out of the query rather than sent as an empty value; prefill follows
    // the same rule.
    if (!name.isEmpty()) {
        query.append({QStringLiteral("name"), name});
    }
    if (!prefill.isEmpty()) {
        query.append({QStringLiteral("prefill"), prefill});
    }
    // Only the room id is encoded; the chat constant already holds a fixed path.
    return platform::router::locationWithQuery(chat + u'/' + encodeSegment(roomId), query);
}

QString AppRoutes::userProfileLocation(const QString& userId, const QString& name) {
    QList<std::pair<QString, QString>> query;
    if (!name.isEmpty()) {
        query.append({QStringLiteral("name"), name});
    }
    return platform::router::locationWithQuery(QStringLiteral("/users/") + encodeSegment(userId), query);
}

QString AppRoutes::stationAnalyticsLocation(const QString& stationId) {
    // There is no query, so the location is assembled directly without locationWithQuery.
    return QStringLiteral("/station/") + encodeSegment(stationId) + QStringLiteral("/analytics");
}

}  // namespace korvanta

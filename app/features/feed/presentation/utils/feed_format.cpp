/*
 * Pure text helpers for the feed screens: they read no state and return translated or formatted
 * strings, URLs or a chosen room. errorMessage passes the exception to its own overload, which
 * checks for a missing connection first. Otherwise that overload hands the failure's text to the
 * table lookup, and errorMessage then translates the resulting key.
 */
#include "features/feed/presentation/utils/feed_format.h"

#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "shared/repositories/live_link.h"

#include <QUrlQuery>

#include <cmath>
#include <utility>

namespace korvanta::feed_format {

QString text(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QString distanceLabelMeters(double meters) {
    if (meters < 1000.0) {
        return QString::number(static_cast<qint64>(std::round(meters))) + QStringLiteral(" m");
    }
    // 1234 m gives "1.2 km"; negative values take the metre branch.
    return QString::number(meters / 1000.0, 'f', 1) + QStringLiteral(" km");
}

QString errorMessageKey(const QString& errorText) {
    // Lower-casing once lets every code match in any letter case.
    const QString text = errorText.toLower();
    static const std::pair<const char*, const char*> table[] = {
        {"already_reported", "feed.report_already_sent"},
        {"rate_limit", "feed.rate_limit_error"},
        {"duplicate key", "feed.vote_already_recorded"},
        {"station_not_found", "feed.station_search_empty"},
    };
    // Table order decides, not position in the text: a text containing both "rate_limit" and
    // "already_reported" maps to "feed.report_already_sent" because that row comes first.
    for (const auto& [code, key] : table) {
        if (text.contains(QLatin1String(code))) {
            return QString::fromLatin1(key);
        }
    }
    return QStringLiteral("common.error");
}

QString errorMessageKey(std::exception_ptr error) {
    // No answer at all: say so rather than a bare "error".
    if (isNoConnectionFailure(error)) {
        return QStringLiteral("common.network_error");
    }
    return errorMessageKey(errorText(std::move(error)));
}

QString errorMessage(std::exception_ptr error) {
    return platform::i18n::tr(errorMessageKey(std::move(error)));
}

QString stationLabel(const FuelPost& post) {
    const QString name = post.stationName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    const QString id = post.stationId.value_or(QString());
    // The id is trimmed only for the test; its first eight characters are taken untrimmed, so
    // "abcdef123456" gives "Station #abcdef12".
    if (!id.trimmed().isEmpty()) {
        return QStringLiteral("Station #") + id.left(8);
    }
    return platform::i18n::tr(QStringLiteral("map.no_data"));
}

std::optional<QString> displayCountryCode(const FuelPost& post) {
    if (!post.countryCode) {
        return std::nullopt;
    }
    // A code that is present but blank stays present as an empty string; " ua " gives "UA".
    return post.countryCode->trimmed().toUpper();
}

QString shareText(const FuelPost& post, const QString& website) {
    // A missing city or description leaves an empty field between the separators rather than
    // dropping it.
    return stationLabel(post) + QStringLiteral(" · ") + post.city.value_or(QString()) + QStringLiteral(" · ") +
           post.description.value_or(QString()) + QLatin1Char('\n') + website;
}

QString shortestNumber(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 50 prints as "50" and becomes "50.0"; 30.5 stays as is; an exponent form such as "1e+21" and
    // non-finite values are left as printed.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

bool setLimitedText(QString& field, const QString& text, qsizetype maxLength) {
    QString limited = text.left(maxLength);
    // The comparison uses the cut text, so characters typed past the limit report no change and
    // the state emits nothing.
    if (limited == field) {
        return false;
    }
    field = std::move(limited);
    return true;
}

QUrl webMapSearchUrl(const QString& base, double latitude, double longitude) {
    QUrl url(base);
    QString path = url.path();
    // Trailing slashes are removed so a base ending in "/" does not produce "//maps".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/maps/search/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("query"), shortestNumber(latitude) + QLatin1Char(',') + shortestNumber(longitude));
    url.setQuery(query);
    return url;
}

std::optional<ChatRoom> pickRegionalRoom(const QList<ChatRoom>& rooms, const QString& countryCode) {
    const QString code = countryCode.trimmed().toUpper();
    // A matching country room wins even when a global room comes earlier in the list.
    for (const ChatRoom& room : rooms) {
        if (room.roomType == QLatin1String("country") &&
            room.countryCode.value_or(QString()).trimmed().toUpper() == code) {
            return room;
        }
    }
    for (const ChatRoom& room : rooms) {
        if (room.roomType == QLatin1String("global")) {
            return room;
        }
    }
    if (!rooms.isEmpty()) {
        return rooms.first();
    }
    return std::nullopt;
}

QString sosMessage(const QString& priority, const QString& fuel, const QString& note) {
    QStringList lines{QStringLiteral("🆘 SOS | ") + priority.toUpper() + QStringLiteral(" | ") + fuel.toUpper(),
                      QStringLiteral("Нужна актуальная информация по топливу в этом регионе.")};
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty()) {
        lines.append(QStringLiteral("Детали: ") + trimmed);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace korvanta::feed_format

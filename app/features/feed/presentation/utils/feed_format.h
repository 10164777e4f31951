// The feed's small text rules, free of widgets so they can be checked alone: distance labels,
// the mapping of failures to message keys, the station line of a post, the share text, the web
// map search for a post without a station, the SOS request's room choice and message, and typed
// text kept to its limit. (How long ago a post was written: core/utils/time_ago.h.)
#pragma once

#include "shared/models/chat_room.h"
#include "shared/models/fuel_post.h"
#include "platform/i18n/translator.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace korvanta::feed_format {

// The translation of a key (QObject::tr would shadow a plain tr inside members).
QString text(const QString& key, const platform::i18n::TranslationArgs& args = {});

// Below 1000 m the metres rounded half away from zero with " m"; from 1000 m the kilometres
// with one decimal and " km" (999.6 rounds to "1000 m").
QString distanceLabelMeters(double meters);

// The message key for a failure's text, by the first of the known codes it contains (any
// letter case): "feed.report_already_sent", "feed.rate_limit_error",
// "feed.vote_already_recorded", "feed.station_search_empty", else "common.error".
QString errorMessageKey(const QString& errorText);
// As above; a request that got no answer at all gives "common.network_error".
QString errorMessageKey(std::exception_ptr error);
// The translated message of errorMessageKey; the failure's own text is never shown.
QString errorMessage(std::exception_ptr error);

// The station line of a post: its trimmed name; else "Station #" and the first eight
// characters of its id; else the translation of "map.no_data".
QString stationLabel(const FuelPost& post);
// The post's country code trimmed and upper-cased; none when it has none.
std::optional<QString> displayCountryCode(const FuelPost& post);

// The shared text: station line · city · description, a line break, the website.
QString shareText(const FuelPost& post, const QString& website);
// "<base>/maps/search/?api=1&query=<lat>,<lng>" with each number in its shortest exact form
// (an integral value written with ".0").
QUrl webMapSearchUrl(const QString& base, double latitude, double longitude);
// A coordinate as that query writes it.
QString shortestNumber(double value);

// A typed text kept to its first `maxLength` characters: stores it in `field` and answers
// whether that changed the field (the state then tells its screen).
bool setLimitedText(QString& field, const QString& text, qsizetype maxLength);

// The SOS request's room: the first country room of the code (trimmed, upper-cased, an absent
// code counting as empty), else the first global room, else the first room; none without rooms.
std::optional<ChatRoom> pickRegionalRoom(const QList<ChatRoom>& rooms, const QString& countryCode);
// "🆘 SOS | <PRIORITY> | <FUEL>", the fixed request line, and "Детали: <note>" when the
// trimmed note is not empty; joined by line breaks.
QString sosMessage(const QString& priority, const QString& fuel, const QString& note);

}  // namespace korvanta::feed_format

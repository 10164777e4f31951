// Date formatting by locale patterns: ICU-style patterns ("dd.MM.yyyy HH:mm",
// "EEE, d MMM • HH:mm") rendered with the month, day and day-period names of a language
// as QLocale knows them.
#pragma once

#include "platform/core/date_time.h"

#include <QDateTime>
#include <QString>

namespace korvanta::platform::i18n {

// time formatted with pattern in the language localeCode ("ru"). Fields: y (yy two digits),
// M/MM numbers, MMM/MMMM month names (LLL/LLLL their standalone forms), d/dd, E..EEE short and
// EEEE long day names, H/HH, h/hh (1-12), m/mm, s/ss, S.. (fractions), a (day period). Text in
// single quotes ('' is a quote) and every other non-letter stays as written; other letters
// are dropped. The time is shown in the zone it carries.
QString formatDate(const QDateTime& time, const QString& pattern, const QString& localeCode);
QString formatDate(const DateTime& time, const QString& pattern, const QString& localeCode);

} // namespace korvanta::platform::i18n

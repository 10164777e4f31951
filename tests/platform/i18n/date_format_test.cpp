// Date formatting by ICU-style patterns in a language.
#include "platform/i18n/date_format.h"
#include "platform/i18n/translator.h"

#include <gtest/gtest.h>

namespace korvanta::platform::i18n {
namespace {

// The expected Russian names come from QLocale itself, so these rows hold whatever names the
// installed locale data gives. Day 2 is Tuesday in QLocale's numbering and month 3 is March. Text
// inside apostrophes is literal, and a doubled apostrophe is one apostrophe, both inside and
// outside quotes.
TEST(DateFormat, PatternsInRussianAndEnglish) {
    // Tuesday, 5 March 2024, 09:07:03.045 (shown in the zone it carries).
    const QDateTime time(QDate(2024, 3, 5), QTime(9, 7, 3, 45), Qt::UTC);
    const QLocale ru(QStringLiteral("ru"));
    struct Case {
        const char* pattern;
        const char* locale;
        QString expected;
    };
    const Case cases[] = {
        {"dd.MM.yyyy HH:mm", "ru", QStringLiteral("05.03.2024 09:07")},
        {"d.M.yy H:m:s", "ru", QStringLiteral("5.3.24 9:7:3")},
        {"HH:mm:ss.SSS", "ru", QStringLiteral("09:07:03.045")},
        {"EEE, d MMM • HH:mm", "ru",
         ru.dayName(2, QLocale::ShortFormat) + QStringLiteral(", 5 ") + ru.monthName(3, QLocale::ShortFormat) +
             QStringLiteral(" • 09:07")},
        {"d MMMM", "ru", QStringLiteral("5 ") + ru.monthName(3, QLocale::LongFormat)},
        {"LLLL", "ru", ru.standaloneMonthName(3, QLocale::LongFormat)},
        {"EEEE, MMMM d", "en", QStringLiteral("Tuesday, March 5")},
        {"h:mm a", "en", QStringLiteral("9:07 AM")},
        {"'at' HH 'o''clock'", "en", QStringLiteral("at 09 o'clock")},
        {"yyyy''MM", "en", QStringLiteral("2024'03")},
    };
    // The pattern is streamed on failure because rows share a locale and their expected strings
    // alone would not identify the case.
    for (const Case& c : cases) {
        EXPECT_EQ(formatDate(time, QString::fromUtf8(c.pattern), QString::fromLatin1(c.locale)), c.expected)
            << c.pattern;
    }
    // Russian month names in a date are in the genitive ("марта"), standalone ones are not.
    EXPECT_EQ(formatDate(time, QStringLiteral("d MMMM"), QStringLiteral("ru")), QStringLiteral("5 марта"));
}

// On the twelve-hour clock, 00:05 shows as 12, not 0. With "hh", 15:05 shows as a zero-padded 03.
TEST(DateFormat, AfternoonAndMidnightOnTheTwelveHourClock) {
    const QDate day(2024, 1, 1);
    EXPECT_EQ(formatDate(QDateTime(day, QTime(0, 5), Qt::UTC), QStringLiteral("h:mm a"), QStringLiteral("en")),
              QStringLiteral("12:05 AM"));
    EXPECT_EQ(formatDate(QDateTime(day, QTime(15, 5), Qt::UTC), QStringLiteral("hh:mm a"), QStringLiteral("en")),
              QStringLiteral("03:05 PM"));
}

TEST(DateFormat, MicrosecondDateTimesAndTheTranslatorsLocale) {
    // The value carries 1 ms and 2 µs, which the pattern has no field for, so they are simply not
    // shown.
    const DateTime time = DateTime::utc(2023, 12, 31, 23, 59, 58, 1, 2);
    EXPECT_EQ(formatDate(time, QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("ru")),
              QStringLiteral("31.12.2023 23:59:58"));
    Translator translator; // "ru" until initialised
    // Formatting through the translator uses its current locale, and the month comes out in the
    // genitive inside a date.
    EXPECT_EQ(translator.formatDate(time.toQDateTime(), QStringLiteral("d MMMM yyyy")), QStringLiteral("31 декабря 2023"));
}

} // namespace
} // namespace korvanta::platform::i18n

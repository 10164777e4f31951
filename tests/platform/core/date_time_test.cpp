// DateTime: reading the ISO-8601 texts records carry, writing them back in their own zone,
// and the arithmetic and ordering the screens rely on.
#include "platform/core/date_time.h"
#include "platform/core/exception.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <limits>

namespace korvanta {
namespace {

// Local-time expectations need a known zone: UTC+3 all year, no clock changes.
class DateTimeTest : public ::testing::Test {
protected:
    // SetUp records the old TZ so TearDown can put it back or unset it. tzset makes the C library
    // reread TZ; without it, local conversions would keep the previous zone. In POSIX form the
    // sign is inverted, so "MSK-3" is three hours ahead of UTC.
    void SetUp() override {
        savedTz_ = qgetenv("TZ");
        // This flag is kept separately because qgetenv returns an empty array both for an unset
        // variable and for one set to empty.
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "MSK-3");
        tzset();
    }
    void TearDown() override {
        if (hadTz_) {
            qputenv("TZ", savedTz_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray savedTz_;
    bool hadTz_ = false;
};

// The Unix seconds are scaled by one million, since DateTime counts microseconds.
constexpr qint64 kMay1 = 1714558830LL * 1'000'000; // 2024-05-01T10:20:30Z

TEST_F(DateTimeTest, ParsesWhatRecordsCarry) {
    struct Case {
        const char* text;
        qint64 micros;
        bool utc;
        const char* written;
    };
    // An offset is applied, not kept: 07:20:30-0300 plus three hours is 10:20:30Z. Fractions
    // longer than six digits are cut to microseconds, one digit scales (.1 is 100000 µs), and a
    // comma works as the decimal mark. Output always has milliseconds and shows six digits only
    // when the microseconds are not a whole millisecond. A bare date is local midnight, which at
    // UTC+3 is 21:00Z the day before.
    const Case cases[] = {
        {"2024-05-01T10:20:30Z", kMay1, true, "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10:20:30z", kMay1, true, "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T13:20:30+03:00", kMay1, true, "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T07:20:30-0300", kMay1, true, "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10:20:30.123456+00:00", kMay1 + 123456, true, "2024-05-01T10:20:30.123456Z"},
        {"2024-05-01 10:20:30.123+00", kMay1 + 123000, true, "2024-05-01T10:20:30.123Z"},
        {"2024-05-01T10:20:30.1Z", kMay1 + 100000, true, "2024-05-01T10:20:30.100Z"},
        {"2024-05-01T10:20:30.123456789Z", kMay1 + 123456, true, "2024-05-01T10:20:30.123456Z"},
        {"2024-05-01T10:20:30,5Z", kMay1 + 500000, true, "2024-05-01T10:20:30.500Z"},
        {"2024-05-01T10:20:30.000001Z", kMay1 + 1, true, "2024-05-01T10:20:30.000001Z"},
        {"20240501T102030Z", kMay1, true, "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10Z", kMay1 - (20 * 60 + 30) * 1'000'000LL, true, "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:20Z", kMay1 - 30'000'000, true, "2024-05-01T10:20:00.000Z"},
        // No zone: local time (UTC+3 here), written back without a suffix.
        {"2024-05-01T13:20:30", kMay1, false, "2024-05-01T13:20:30.000"},
        {"2024-05-01T13:20:30.250", kMay1 + 250000, false, "2024-05-01T13:20:30.250"},
        {"2024-05-01", kMay1 - (10 * 3600 + 20 * 60 + 30 + 3 * 3600) * 1'000'000LL, false,
         "2024-05-01T00:00:00.000"},
        {"1969-12-31T23:59:59.999999Z", -1, true, "1969-12-31T23:59:59.999999Z"},
        {"2024-02-29T00:00:00Z", 1709164800LL * 1'000'000, true, "2024-02-29T00:00:00.000Z"},
    };
    // The 1969 row expects -1 µs to write as the earlier second with .999999, so negative values
    // count down from the previous second rather than toward zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DateTime parsed = DateTime::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.microsecondsSinceEpoch(), c.micros);
        EXPECT_EQ(parsed.isUtc(), c.utc);
        EXPECT_EQ(parsed.toIso8601(), QString::fromLatin1(c.written));
        // What we write reads back as the same value.
        EXPECT_EQ(DateTime::parse(parsed.toIso8601()), parsed);
    }
}

TEST_F(DateTimeTest, RefusesWhatIsNotADateTime) {
    // Only the exact textual forms pass. Surrounding spaces, non-ASCII digits, an over-long
    // fraction, a bare trailing "T" or ".", hour 24, minute or second 60, and offsets of 24 hours
    // or 60 minutes are all refused. Each is rejected both by throwing and by tryParse returning
    // nullopt.
    const char* bad[] = {
        "", "   ", "2024", "2024-05", "2024-5-1", "2024-05-01T", "2024-05-01T1",
        "2024-13-01T00:00:00Z", "2024-00-10", "2023-02-29", "2024-04-31", "2024-05-01T24:00:00Z",
        "2024-05-01T10:60:00Z", "2024-05-01T10:20:60Z", "2024-05-01T10:20:30+24:00",
        "2024-05-01T10:20:30+03:60", "2024-05-01T10:20:30.Z", "2024-05-01T10:20:30 UTC",
        " 2024-05-01", "2024-05-01 ", "yesterday", "2024-05-01T10:20:30Z trailing",
        "٢٠٢٤-٠٥-٠١", "2024-05-01T10:20:30.12345678901234567890123456789012345678901234567890Z",
        "+999999-01-01T00:00:00Z",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTime::parse(QString::fromUtf8(text)), FormatException);
        EXPECT_FALSE(DateTime::tryParse(QString::fromUtf8(text)).has_value());
    }
    // The rejected text is kept in source(), so callers can report what failed to parse.
    try {
        DateTime::parse(QStringLiteral("2024-13-01"));
    } catch (const FormatException& e) {
        EXPECT_EQ(e.source(), QStringLiteral("2024-13-01"));
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("FormatException: Invalid date-time")));
    }
}

// Years past 9999 are written with "+" and six digits, and negative years with "-" and at least
// four digits. Parsing accepts both forms back.
TEST_F(DateTimeTest, WritesYearsOutsideFourDigitsWithASign) {
    EXPECT_EQ(DateTime::utc(12024, 5, 1).toIso8601(), QStringLiteral("+012024-05-01T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(-1, 1, 1).toIso8601(), QStringLiteral("-0001-01-01T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(-12024, 1, 1).toIso8601(), QStringLiteral("-012024-01-01T00:00:00.000Z"));
    EXPECT_EQ(DateTime::parse(QStringLiteral("+012024-05-01T00:00:00Z")), DateTime::utc(12024, 5, 1));
    EXPECT_EQ(DateTime::parse(QStringLiteral("-0001-01-01T00:00:00.000Z")), DateTime::utc(-1, 1, 1));
}

TEST_F(DateTimeTest, FieldsAndZones) {
    // The arguments run year, month, day, hour, minute, second, millisecond, microsecond, as the
    // accessors below confirm.
    const DateTime utc = DateTime::utc(2024, 5, 1, 23, 30, 15, 250, 7);
    EXPECT_EQ(utc.year(), 2024);
    EXPECT_EQ(utc.day(), 1);
    EXPECT_EQ(utc.hour(), 23);
    EXPECT_EQ(utc.millisecond(), 250);
    EXPECT_EQ(utc.microsecond(), 7);
    EXPECT_EQ(utc.weekday(), 3); // a Wednesday

    // The local copy is the same instant, but == also compares the zone flag, so the two are not
    // equal. The <=> comparison in ArithmeticAndOrdering compares the instant only.
    const DateTime local = utc.toLocal();
    EXPECT_TRUE(local.isAtSameMomentAs(utc));
    EXPECT_FALSE(local == utc);
    EXPECT_EQ(local.day(), 2); // 02:30 the next day at UTC+3
    EXPECT_EQ(local.hour(), 2);
    EXPECT_EQ(local.weekday(), 4);
    EXPECT_EQ(local.offsetFromUtcSeconds(), 3 * 3600);
    // The local form has no zone suffix, and it prints six fraction digits because the microsecond
    // is 7.
    EXPECT_EQ(local.toIso8601(), QStringLiteral("2024-05-02T02:30:15.250007"));
    EXPECT_EQ(local.toUtc(), utc);
    EXPECT_EQ(DateTime::local(2024, 5, 2, 2, 30, 15, 250, 7), local);

    // An invalid calendar day throws FormatException, while a microsecond count beyond the
    // representable range throws the base Exception.
    EXPECT_THROW(DateTime::utc(2024, 2, 30), FormatException);
    EXPECT_THROW(DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::max()), Exception);
}

TEST_F(DateTimeTest, ArithmeticAndOrdering) {
    using namespace std::chrono_literals;
    // The start is one microsecond before midnight on the eve of a leap day, so each step below
    // crosses a day boundary. For example, adding 2 ms gives 00:00:00.001999.
    const DateTime start = DateTime::parse(QStringLiteral("2024-02-28T23:59:59.999999Z"));
    EXPECT_EQ(start.addMicroseconds(1).toIso8601(), QStringLiteral("2024-02-29T00:00:00.000Z"));
    EXPECT_EQ(start.addDays(1).toIso8601(), QStringLiteral("2024-02-29T23:59:59.999999Z"));
    EXPECT_EQ(start.addSeconds(-86'400).toIso8601(), QStringLiteral("2024-02-27T23:59:59.999999Z"));
    EXPECT_EQ(start.addMilliseconds(2).toIso8601(), QStringLiteral("2024-02-29T00:00:00.001999Z"));
    // 23:59:59.999999 plus five minutes is 00:04:59.999999, so the minute is 4.
    EXPECT_EQ((start + 5min).minute(), 4);

    const DateTime later = start.addSeconds(90);
    // Subtraction yields a std::chrono duration. difference() is this minus the other, so the
    // earlier start gives -90 s.
    EXPECT_EQ(later - start, 90s);
    EXPECT_EQ(start.difference(later), -90s);
    EXPECT_TRUE(start < later);
    EXPECT_TRUE(start.isBefore(later));
    EXPECT_TRUE(later.isAfter(start));
    EXPECT_TRUE((start <=> start.toLocal()) == 0);
    EXPECT_EQ(qHash(start), qHash(DateTime::parse(start.toIso8601())));

    // Half of qint64's maximum in days, times 86400×10⁶ µs, cannot fit. Both calls must throw
    // rather than wrap around.
    EXPECT_THROW(start.addDays(std::numeric_limits<qint64>::max() / 2), Exception);
    EXPECT_THROW(start.addMicroseconds(std::numeric_limits<qint64>::max()), Exception);
}

TEST_F(DateTimeTest, NowAndQDateTime) {
    const DateTime before = DateTime::nowUtc();
    const DateTime local = DateTime::now();
    EXPECT_TRUE(before.isUtc());
    EXPECT_FALSE(local.isUtc());
    // Subtracting compares instants across zones, so the later local reading is at or after the
    // UTC one and within five seconds of it.
    EXPECT_LE((local - before).count(), 5'000'000);
    EXPECT_GE((local - before).count(), 0);

    const DateTime precise = DateTime::parse(QStringLiteral("2024-05-01T10:20:30.123456Z"));
    // QDateTime holds milliseconds, so .123456 becomes .123. Reading it back therefore gives
    // .123Z, which is kMay1/1000 + 123 ms.
    const QDateTime q = precise.toQDateTime();
    EXPECT_EQ(q.timeSpec(), Qt::UTC);
    EXPECT_EQ(q.toMSecsSinceEpoch(), kMay1 / 1000 + 123);
    EXPECT_EQ(DateTime::fromQDateTime(q).toIso8601(), QStringLiteral("2024-05-01T10:20:30.123Z"));
    EXPECT_EQ(precise.toLocal().toQDateTime().timeSpec(), Qt::LocalTime);
    // Only local versus UTC is carried over: a LocalTime spec stays local, and a fixed offset of
    // 3600 becomes a UTC value.
    EXPECT_FALSE(DateTime::fromQDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime)).isUtc());
    EXPECT_TRUE(DateTime::fromQDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, 3600)).isUtc());
    EXPECT_THROW(DateTime::fromQDateTime(QDateTime()), FormatException);
    // -1 ms lands on the previous second's .999.
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(-1, true).toIso8601(),
              QStringLiteral("1969-12-31T23:59:59.999Z"));
    // A default-constructed DateTime is the epoch in UTC.
    EXPECT_EQ(DateTime().toIso8601(), QStringLiteral("1970-01-01T00:00:00.000Z"));
}

TEST_F(DateTimeTest, LocalTimesAcrossAClockChange) {
    // In POSIX form, standard time is one hour ahead. Summer time starts on the last Sunday of
    // March (M3.5.0, at the default 02:00) and ends on the last Sunday of October at 03:00.
    // TearDown restores TZ afterwards.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    const DateTime summer = DateTime::parse(QStringLiteral("2024-07-01T12:00:00.5"));
    EXPECT_EQ(summer.offsetFromUtcSeconds(), 7200);
    EXPECT_EQ(summer.toUtc().toIso8601(), QStringLiteral("2024-07-01T10:00:00.500Z"));
    EXPECT_EQ(summer.toIso8601(), QStringLiteral("2024-07-01T12:00:00.500"));
    const DateTime winter = DateTime::parse(QStringLiteral("2024-01-01T12:00:00"));
    EXPECT_EQ(winter.offsetFromUtcSeconds(), 3600);

    // 24 hours across the spring change land at a different wall-clock hour.
    const DateTime beforeChange = DateTime::local(2024, 3, 30, 12);
    // 12:00 at +1 is 11:00Z. Twenty-four elapsed hours later is 11:00Z on the 31st, which at +2
    // reads 13:00, so addDays adds fixed hours rather than calendar days.
    EXPECT_EQ(beforeChange.addDays(1).hour(), 13);
    // A time in the skipped hour still reads as some valid moment near it.
    const DateTime skipped = DateTime::parse(QStringLiteral("2024-03-31T02:30:00"));
    // Clocks jump from 02:00 to 03:00 local at 01:00Z, so 02:30 does not exist. The result only
    // needs to fall within an hour of the change.
    EXPECT_LE(qAbs((skipped - DateTime::utc(2024, 3, 31, 1, 0)).count()), 3600LL * 1'000'000);
}

} // namespace
} // namespace korvanta

// DateTime: a point in time with microsecond precision that remembers whether it is shown in
// UTC or in the local zone (QDateTime keeps only milliseconds). Records read and write their
// times through it as ISO-8601 texts.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

class QDebug;

namespace korvanta {

class DateTime {
public:
    // 1970-01-01T00:00:00.000Z.
    DateTime() noexcept = default;

    // The moment `microseconds` after the epoch, shown in UTC or in the local zone.
    // Moments beyond about ±270,000 years are refused with korvanta::Exception.
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc = false);

    // From calendar fields; throws FormatException when a field is out of range.
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);

    static DateTime now();    // local
    static DateTime nowUtc(); // UTC

    // Reads an ISO-8601 date or date-time: "2024-05-01", "2024-05-01T10:20:30Z",
    // "2024-05-01T10:20:30.123456+03:00", "2024-05-01 10:20:30.123+00" (as PostgreSQL writes),
    // compact forms ("20240501T102030"), 1 or more fraction digits (beyond six dropped).
    // With an offset or "Z" the result is UTC, without one local. Throws FormatException.
    static DateTime parse(const QString& text);
    static std::optional<DateTime> tryParse(const QString& text);

    // An offset or UTC QDateTime becomes UTC, any other local.
    static DateTime fromQDateTime(const QDateTime& value);
    // Milliseconds only (microseconds are dropped), as UTC or local time.
    QDateTime toQDateTime() const;

    // "YYYY-MM-DDTHH:MM:SS.mmm", then three more digits when the microseconds are not zero,
    // then "Z" for a UTC time; years outside 0..9999 are written with a sign and six digits.
    QString toIso8601() const;

    qint64 microsecondsSinceEpoch() const noexcept { return micros_; }
    // Rounded towards the past.
    qint64 millisecondsSinceEpoch() const noexcept;
    bool isUtc() const noexcept { return utc_; }

    DateTime toUtc() const noexcept { return DateTime(micros_, true); }
    DateTime toLocal() const noexcept { return DateTime(micros_, false); }

    // Calendar fields in the zone this value is shown in.
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    // 1 = Monday ... 7 = Sunday.
    int weekday() const;
    // Offset of the shown zone from UTC at this moment (0 for UTC).
    int offsetFromUtcSeconds() const;

    // Exact amounts of time: a day is 24 hours, whatever a local clock change does.
    DateTime add(std::chrono::microseconds amount) const;
    DateTime addMicroseconds(qint64 amount) const;
    DateTime addMilliseconds(qint64 amount) const;
    DateTime addSeconds(qint64 amount) const;
    DateTime addDays(qint64 amount) const;
    // this - other.
    std::chrono::microseconds difference(const DateTime& other) const;

    bool isBefore(const DateTime& other) const noexcept { return micros_ < other.micros_; }
    bool isAfter(const DateTime& other) const noexcept { return micros_ > other.micros_; }
    bool isAtSameMomentAs(const DateTime& other) const noexcept { return micros_ == other.micros_; }

    // Ordering compares moments only; equality also asks for the same zone flag, so a UTC
    // value and its local twin order as equal yet are not ==.
    std::strong_ordering operator<=>(const DateTime& other) const noexcept {
        return micros_ <=> other.micros_;
    }
    bool operator==(const DateTime& other) const noexcept {
        return micros_ == other.micros_ && utc_ == other.utc_;
    }

private:
    DateTime(qint64 micros, bool utc) noexcept : micros_(micros), utc_(utc) {}
    struct Fields;
    Fields fields() const;

    qint64 micros_ = 0;
    bool utc_ = true;
};

inline DateTime operator+(const DateTime& time, std::chrono::microseconds amount) {
    return time.add(amount);
}
inline DateTime operator-(const DateTime& time, std::chrono::microseconds amount) {
    return time.add(-amount);
}
inline std::chrono::microseconds operator-(const DateTime& a, const DateTime& b) {
    return a.difference(b);
}

size_t qHash(const DateTime& value, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const DateTime& value);

} // namespace korvanta

/*
 * Stores a moment as a signed count of microseconds since the Unix epoch, plus a flag saying
 * whether it is shown in UTC or in the local zone. Calendar fields are converted to and from day
 * numbers with the civil-date helpers, while local offsets come from QDateTime at second
 * precision. Constructors that take outside input check the moment range, and arithmetic goes
 * through checked add and multiply, so overflow turns into Exception. Each field accessor
 * recomputes all fields from micros_, so every field read costs one full conversion.
 */
#include "platform/core/date_time.h"

#include "platform/core/exception.h"

#include <QDebug>
#include <QHashFunctions>
#include <QRegularExpression>

namespace korvanta {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;
// The range of moments we accept: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxMicros = 100'000'000 * kMicrosPerDay;

// Rounds the quotient toward negative infinity instead of toward zero: floorDiv(-1, 1000) is -1,
// where -1 / 1000 is 0. Negative moments need this so that their sub-second and second-of-day
// parts stay non-negative.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
    // Counting years from March puts the leap day at the end of the year. As a check, 1970-01-01
    // gives y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: z = 0 yields 1970-01-01, and z = -1 yields 1969-12-31, because
// floorDiv keeps era and doe correct below the epoch.
void civilFromDays(qint64 z, int* year, int* month, int* day) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
int daysInMonth(qint64 y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

void checkRange(qint64 micros) {
    if (micros > kMaxMicros || micros < -kMaxMicros) {
        throw Exception(QStringLiteral("DateTime is out of range"));
    }
}

// Besides raw qint64 overflow, the sum must stay within ±kMaxMicros, so every addition result is a
// valid moment.
qint64 checkedAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw Exception(QStringLiteral("DateTime is out of range"));
    }
    checkRange(sum);
    return sum;
}

// Only guards the multiplication itself; callers range-check the product through
// fromMicrosecondsSinceEpoch or checkedAdd.
qint64 checkedMul(qint64 a, qint64 b) {
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        throw Exception(QStringLiteral("DateTime is out of range"));
    }
    return product;
}

// Offset of the local zone from UTC at the given UTC second, in seconds.
int localOffsetAt(qint64 utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

// Seconds since the epoch of a local wall-clock time (a time in a skipped hour moves on as the
// system's clock does).
qint64 localWallToUtcSeconds(qint64 wallSeconds) {
    const qint64 days = floorDiv(wallSeconds, 86'400);
    const qint64 secondOfDay = wallSeconds - days * 86'400;
    int y = 0, m = 0, d = 0;
    civilFromDays(days, &y, &m, &d);
    const QDateTime exact(QDate(y, m, d),
                          QTime(static_cast<int>(secondOfDay / 3600),
                                static_cast<int>(secondOfDay / 60 % 60),
                                static_cast<int>(secondOfDay % 60)),
                          Qt::LocalTime);
    // Qt resolves representable wall times itself. Otherwise the inner localOffsetAt estimates the
    // UTC second and the outer one reads the offset there, so in a zone at +2 hours a wall time of
    // 12:00 maps to 10:00 UTC.
    if (exact.isValid()) {
        return exact.toSecsSinceEpoch();
    }
    // Not representable by Qt: use the offset in force near that moment.
    return wallSeconds - localOffsetAt(wallSeconds - localOffsetAt(wallSeconds));
}

void checkFields(qint64 year, int month, int day, int hour, int minute, int second,
                 int millisecond, int microsecond, const QString& source) {
    const auto fail = [&source](const QString& what) {
        throw FormatException(QStringLiteral("Invalid date-time: %1").arg(what), source);
    };
    // Month is checked before day because daysInMonth indexes its table by month; the year bound
    // keeps wallMicros from overflowing qint64.
    if (year < -271'821 || year > 275'760) fail(QStringLiteral("year out of range"));
    if (month < 1 || month > 12) fail(QStringLiteral("month out of range"));
    if (day < 1 || day > daysInMonth(year, month)) fail(QStringLiteral("day out of range"));
    if (hour < 0 || hour > 23) fail(QStringLiteral("hour out of range"));
    if (minute < 0 || minute > 59) fail(QStringLiteral("minute out of range"));
    // A leap second such as 23:59:60 is refused.
    if (second < 0 || second > 59) fail(QStringLiteral("second out of range"));
    if (millisecond < 0 || millisecond > 999) fail(QStringLiteral("millisecond out of range"));
    if (microsecond < 0 || microsecond > 999) fail(QStringLiteral("microsecond out of range"));
}

// Wall-clock microseconds since the epoch of the given fields, as if they were UTC.
qint64 wallMicros(qint64 year, int month, int day, int hour, int minute, int second,
                  qint64 subMicros) {
    const qint64 days = daysFromCivil(year, month, day);
    return days * kMicrosPerDay + (hour * 3600LL + minute * 60LL + second) * kMicrosPerSecond +
           subMicros;
}

qint64 wallToLocalMicros(qint64 wall) {
    // Splitting with floorDiv keeps sub within 0..999999 for times before 1970, so only whole
    // seconds go through the zone lookup.
    const qint64 wallSeconds = floorDiv(wall, kMicrosPerSecond);
    const qint64 sub = wall - wallSeconds * kMicrosPerSecond;
    return localWallToUtcSeconds(wallSeconds) * kMicrosPerSecond + sub;
}

// Zero-pads to the width; callers pass non-negative values, negating a negative year first.
QString pad(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

// Broken-down view of a moment in its shown zone; offset is the number of seconds added to UTC to
// get the wall time, 0 for UTC values.
struct DateTime::Fields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0; // 0..999999
    int offset = 0;
};

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc) {
    checkRange(microseconds);
    return DateTime(microseconds, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc) {
    return fromMicrosecondsSinceEpoch(checkedMul(milliseconds, 1000), isUtc);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
    // Fields are checked first so wallMicros only sees a valid date; fromMicrosecondsSinceEpoch
    // then applies the moment range.
    checkFields(year, month, day, hour, minute, second, millisecond, microsecond, {});
    const qint64 wall =
        wallMicros(year, month, day, hour, minute, second, millisecond * 1000LL + microsecond);
    return fromMicrosecondsSinceEpoch(wall, true);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
    checkFields(year, month, day, hour, minute, second, millisecond, microsecond, {});
    const qint64 wall =
        wallMicros(year, month, day, hour, minute, second, millisecond * 1000LL + microsecond);
    // The same wall time is read as local, so the stored moment differs from utc() by the zone's
    // offset in force then.
    return fromMicrosecondsSinceEpoch(wallToLocalMicros(wall), false);
}

DateTime DateTime::now() {
    // Taken as UTC and then flagged local; the stored moment is unchanged.
    return nowUtc().toLocal();
}

DateTime DateTime::nowUtc() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime(std::chrono::duration_cast<std::chrono::microseconds>(since).count(), true);
}

DateTime DateTime::parse(const QString& text) {
    // Group 1 is the year (optional sign, 4 to 6 digits), 2 and 3 are month and day, 4 to 6 are
    // time parts that may be left off from the right, 7 holds the fraction digits, 8 the whole
    // zone part, and 9 to 11 the offset sign, hours and minutes; the '-' and ':' separators are
    // optional, which admits compact forms.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$)"));
    const auto invalid = [&text](const QString& why) {
        return FormatException(QStringLiteral("Invalid date-time: %1").arg(why), text);
    };
    // Long inputs are not date-times; refuse before running the pattern over them.
    if (text.size() > 64) {
        throw invalid(QStringLiteral("too long"));
    }
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        throw invalid(QStringLiteral("not ISO-8601"));
    }
    // A group that did not take part captures an empty string, which toInt turns into 0, so
    // "2024-05-01" is midnight and a missing offset minute is 0.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const qint64 year = match.captured(1).toLongLong();
    const int month = number(2);
    const int day = number(3);
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    qint64 subMicros = 0;
    if (const QString fraction = match.captured(7); !fraction.isEmpty()) {
        // Fraction digits become microseconds by truncating or right-padding to six: ".123" gives
        // 123000 and ".1234567" gives 123456.
        QString digits = fraction.left(6);
        while (digits.size() < 6) {
            digits.append(QLatin1Char('0'));
        }
        subMicros = digits.toLongLong();
    }
    // Millisecond and microsecond are passed as 0 because subMicros already lies in 0..999999 by
    // construction.
    checkFields(year, month, day, hour, minute, second, 0, 0, text);

    const qint64 wall = wallMicros(year, month, day, hour, minute, second, subMicros);
    if (match.capturedLength(8) == 0) {
        // A day of slack is allowed here, before the zone lookup; the exact range is checked on
        // the converted moment below.
        if (wall > kMaxMicros + kMicrosPerDay || wall < -kMaxMicros - kMicrosPerDay) {
            throw invalid(QStringLiteral("out of range"));
        }
        const qint64 micros = wallToLocalMicros(wall);
        if (micros > kMaxMicros || micros < -kMaxMicros) {
            throw invalid(QStringLiteral("out of range"));
        }
        return DateTime(micros, false);
    }
    qint64 offsetSeconds = 0;
    // A zone part without a sign is "Z", which leaves the offset at 0.
    if (match.capturedLength(9) > 0) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59) {
            throw invalid(QStringLiteral("zone offset out of range"));
        }
        offsetSeconds = (offsetHours * 3600LL + offsetMinutes * 60LL) *
                        (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The offset is subtracted to reach UTC: "2024-05-01T10:20:30+03:00" becomes 07:20:30Z, and
    // "-05" adds five hours.
    const qint64 micros = wall - offsetSeconds * kMicrosPerSecond;
    if (micros > kMaxMicros || micros < -kMaxMicros) {
        throw invalid(QStringLiteral("out of range"));
    }
    return DateTime(micros, true);
}

std::optional<DateTime> DateTime::tryParse(const QString& text) {
    try {
        return parse(text);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

DateTime DateTime::fromQDateTime(const QDateTime& value) {
    if (!value.isValid()) {
        throw FormatException(QStringLiteral("Invalid date-time: invalid QDateTime"));
    }
    // Going through milliseconds range-checks the value via checkedMul and
    // fromMicrosecondsSinceEpoch.
    const bool isUtc = value.timeSpec() != Qt::LocalTime;
    return fromMillisecondsSinceEpoch(value.toMSecsSinceEpoch(), isUtc);
}

QDateTime DateTime::toQDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

qint64 DateTime::millisecondsSinceEpoch() const noexcept {
    // -1 microsecond maps to -1 millisecond, not 0.
    return floorDiv(micros_, 1000);
}

DateTime::Fields DateTime::fields() const {
    Fields f;
    const qint64 seconds = floorDiv(micros_, kMicrosPerSecond);
    // Floor division keeps micro within 0..999999: micros_ = -1 gives seconds -1 and micro 999999,
    // which is 1969-12-31T23:59:59.999999 in UTC.
    f.micro = static_cast<int>(micros_ - seconds * kMicrosPerSecond);
    // The local offset is looked up at whole-second precision, and the wall time is UTC plus that
    // offset.
    f.offset = utc_ ? 0 : localOffsetAt(seconds);
    const qint64 wallSeconds = seconds + f.offset;
    const qint64 days = floorDiv(wallSeconds, 86'400);
    const qint64 secondOfDay = wallSeconds - days * 86'400;
    civilFromDays(days, &f.year, &f.month, &f.day);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    return f;
}

int DateTime::year() const { return fields().year; }
int DateTime::month() const { return fields().month; }
int DateTime::day() const { return fields().day; }
int DateTime::hour() const { return fields().hour; }
int DateTime::minute() const { return fields().minute; }
int DateTime::second() const { return fields().second; }
int DateTime::millisecond() const { return fields().micro / 1000; }
int DateTime::microsecond() const { return fields().micro % 1000; }
int DateTime::offsetFromUtcSeconds() const { return fields().offset; }

int DateTime::weekday() const {
    const Fields f = fields();
    // Days are recomputed from the shown date, so the weekday follows the zone's calendar. Adding
    // 7 before the final modulo keeps negative remainders positive: day -1 gives (-1 + 7 + 3) % 7
    // + 1 = 3, Wednesday.
    const qint64 days = daysFromCivil(f.year, f.month, f.day);
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>((days % 7 + 7 + 3) % 7) + 1;
}

QString DateTime::toIso8601() const {
    const Fields f = fields();
    QString text;
    // Year 2024 prints as "2024", -5 as "-0005", and 12345 as "+012345".
    if (f.year >= 0 && f.year <= 9999) {
        text = pad(f.year, 4);
    } else if (f.year >= -9999 && f.year < 0) {
        text = QLatin1Char('-') + pad(-static_cast<qint64>(f.year), 4);
    } else {
        text = (f.year < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
               pad(qAbs(static_cast<qint64>(f.year)), 6);
    }
    text += QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) +
            QLatin1Char('T') + pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) +
            QLatin1Char(':') + pad(f.second, 2) + QLatin1Char('.') + pad(f.micro / 1000, 3);
    // The last three digits appear only when non-zero: 123000 µs prints ".123", and 123456 prints
    // ".123456".
    if (f.micro % 1000 != 0) {
        text += pad(f.micro % 1000, 3);
    }
    // Local values carry no offset suffix, so their text names a wall time in the local zone.
    if (utc_) {
        text += QLatin1Char('Z');
    }
    return text;
}

DateTime DateTime::add(std::chrono::microseconds amount) const {
    return DateTime(checkedAdd(micros_, amount.count()), utc_);
}

DateTime DateTime::addMicroseconds(qint64 amount) const {
    return DateTime(checkedAdd(micros_, amount), utc_);
}

DateTime DateTime::addMilliseconds(qint64 amount) const {
    // checkedMul catches overflow of the scaling; checkedAdd then checks the sum and the range.
    return addMicroseconds(checkedMul(amount, 1000));
}

DateTime DateTime::addSeconds(qint64 amount) const {
    return addMicroseconds(checkedMul(amount, kMicrosPerSecond));
}

DateTime DateTime::addDays(qint64 amount) const {
    return addMicroseconds(checkedMul(amount, kMicrosPerDay));
}

std::chrono::microseconds DateTime::difference(const DateTime& other) const {
    // Both lie within ±kMaxMicros, so the difference cannot overflow.
    return std::chrono::microseconds(micros_ - other.micros_);
}

size_t qHash(const DateTime& value, size_t seed) noexcept {
    // Both fields are hashed, matching operator==, so a UTC value and its local twin may hash
    // differently; this is allowed because they are not equal.
    return qHashMulti(seed, value.microsecondsSinceEpoch(), value.isUtc());
}

QDebug operator<<(QDebug debug, const DateTime& value) {
    // The saver restores the stream's spacing setting, changed by nospace, when it goes out of
    // scope.
    QDebugStateSaver saver(debug);
    debug.nospace() << "DateTime(" << value.toIso8601() << ')';
    return debug;
}

} // namespace korvanta

// ICU-style date patterns over QLocale's names.
#include "platform/i18n/date_format.h"

#include <QLocale>

namespace korvanta::platform::i18n {
namespace {

// Zero-pads to at least width digits; a longer value is never cut, so padded(2024, 1) gives
// "2024".
QString padded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Renders one run of count identical pattern letters; a letter with no case here answers an empty
// string, so it drops out of the output.
QString field(QChar letter, int count, const QDateTime& time, const QLocale& locale) {
    const QDate date = time.date();
    const QTime clock = time.time();
    switch (letter.unicode()) {
    case u'y':
        // "yy" keeps the last two digits (2024 % 100 = 24, so "24"); any other count pads the
        // whole year, so "yyyy" for year 5 gives "0005".
        return count == 2 ? padded(date.year() % 100, 2) : padded(date.year(), count);
    case u'M':
    case u'L': {
        const bool standalone = letter == u'L';
        // One or two letters give the month number: M gives "3" and MM gives "03" for March.
        if (count <= 2) {
            return padded(date.month(), count);
        }
        // Three letters pick the short name; four or more pick the long one.
        const auto format = count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
        return standalone ? locale.standaloneMonthName(date.month(), format) : locale.monthName(date.month(), format);
    }
    case u'd':
        // The width is capped at 2, so "ddd" still gives "05" rather than "005"; the same cap
        // applies to H, h, m and s.
        return padded(date.day(), qMin(count, 2));
    case u'E':
        // QDate numbers weekdays 1 (Monday) to 7, which is what QLocale::dayName takes; one to
        // three letters all give the short name.
        return locale.dayName(date.dayOfWeek(), count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case u'H':
        return padded(clock.hour(), qMin(count, 2));
    case u'h': {
        // Maps hour 0 and hour 12 to 12, and 13 to 1, for the 1-12 clock.
        const int hour = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
        return padded(hour, qMin(count, 2));
    }
    case u'm':
        return padded(clock.minute(), qMin(count, 2));
    case u's':
        return padded(clock.second(), qMin(count, 2));
    case u'S': {
        // Fractions of a second to count digits (milliseconds are all a QDateTime has).
        QString digits = padded(clock.msec(), 3);
        // Pads on the right and cuts on the left: at 7 ms, "SSSSS" gives "00700"; at 987 ms, "S"
        // gives "9".
        while (digits.size() < count) {
            digits.append(u'0');
        }
        return digits.left(count);
    }
    case u'a':
        // Hours 0 to 11 take the locale's AM text, and all later hours take its PM text.
        return clock.hour() < 12 ? locale.amText() : locale.pmText();
    default:
        return {};
    }
}

} // namespace

QString formatDate(const QDateTime& time, const QString& pattern, const QString& localeCode) {
    const QLocale locale(localeCode);
    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // A doubled quote outside quoted text emits one literal quote.
            if (i + 1 < n && pattern.at(i + 1) == u'\'') {
                out.append(u'\'');
                i += 2;
                continue;
            }
            // Quoted literal up to the closing quote ('' inside is a quote).
            ++i;
            while (i < n) {
                if (pattern.at(i) == u'\'') {
                    if (i + 1 < n && pattern.at(i + 1) == u'\'') {
                        out.append(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A quote that is never closed copies the rest of the pattern as literal text.
                out.append(pattern.at(i++));
            }
            continue;
        }
        // Only ASCII letters are fields, and a run of the same letter is one field: "MMMM" is M
        // with count 4, while "Md" is two fields.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype j = i;
            while (j < n && pattern.at(j) == c) {
                ++j;
            }
            out.append(field(c, static_cast<int>(j - i), time, locale));
            i = j;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

QString formatDate(const DateTime& time, const QString& pattern, const QString& localeCode) {
    return formatDate(time.toQDateTime(), pattern, localeCode);
}

} // namespace korvanta::platform::i18n

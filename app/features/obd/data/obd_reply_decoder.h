// ObdReplyDecoder: turns an ELM327 adapter's reply texts into values: mode 01 quantities
// (engine speed, coolant temperature, fuel rate) and mode 03 stored trouble codes. Undecodable
// replies (notices, "?", "NO DATA", an empty reply) give no value and no codes; they never fail.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

class ObdReplyDecoder {
public:
    // The value in the last bytes of a mode 01 reply: every character but hex digits is
    // removed; fewer than six digits left give none. `dataBytes` (1 or 2) are the last bytes,
    // read as one number, then (number / divisor) - offset, truncated towards zero.
    static std::optional<int> parsePidInt(const QString& reply, int dataBytes, int divisor = 1, int offset = 0);
    // Mode 03 codes in reply order: after the first two bytes, groups of two bytes; all-zero
    // groups are padding; a trailing part shorter than a group is ignored.
    static QStringList parseDtcs(const QString& reply);

    // The same, checked against the reply's header first, so a reply that belongs to another
    // command (a late answer, an adapter notice) is never read as this one's.
    static std::optional<int> engineSpeedRpm(const QString& reply);
    static std::optional<int> coolantCelsius(const QString& reply);
    static std::optional<double> fuelRateLph(const QString& reply);
    static QStringList troubleCodes(const QString& reply);

    // The reply's hex digits, upper-case, without the adapter's "SEARCHING..." notice.
    static QString hexDigits(const QString& reply);
};

}  // namespace korvanta

#include "features/obd/data/obd_reply_decoder.h"

#include <QRegularExpression>

namespace korvanta {

namespace {

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QString onlyHex(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isHexDigit(c)) out.append(c.toUpper());
    }
    return out;
}

// True when the reply ends with `header` followed by exactly `dataBytes` bytes.
bool endsWithAnswer(const QString& reply, const char* header, int dataBytes) {
    const QString hex = ObdReplyDecoder::hexDigits(reply);
    const QString expected = QLatin1String(header);
    const qsizetype at = hex.size() - 2 * dataBytes - expected.size();
    return at >= 0 && hex.mid(at, expected.size()) == expected;
}

}  // namespace

QString ObdReplyDecoder::hexDigits(const QString& reply) {
    QString text = reply;
    text.remove(QStringLiteral("SEARCHING..."), Qt::CaseInsensitive);
    return onlyHex(text);
}

std::optional<int> ObdReplyDecoder::parsePidInt(const QString& reply, int dataBytes, int divisor, int offset) {
    const QString hex = onlyHex(reply);
    if (hex.size() < 6 || divisor == 0) return std::nullopt;
    qint64 value = 0;
    for (int i = dataBytes; i >= 1; --i) {
        bool ok = false;
        const int byte = hex.mid(hex.size() - 2 * i, 2).toInt(&ok, 16);
        if (!ok) return std::nullopt;
        value = value * 256 + byte;
    }
    return static_cast<int>(value / divisor - offset);
}

QStringList ObdReplyDecoder::parseDtcs(const QString& reply) {
    const QString hex = onlyHex(reply);
    QStringList codes;
    if (hex.size() < 4) return codes;
    static const char kLetters[] = {'P', 'C', 'B', 'U'};
    static const char kDigits[] = "0123456789ABCDEF";
    for (qsizetype i = 4; i + 4 <= hex.size(); i += 4) {
        const int a = hex.mid(i, 2).toInt(nullptr, 16);
        const int b = hex.mid(i + 2, 2).toInt(nullptr, 16);
        if (a == 0 && b == 0) continue;
        QString code;
        code += QLatin1Char(kLetters[(a >> 6) & 0x3]);
        code += QLatin1Char(kDigits[(a >> 4) & 0x3]);
        code += QLatin1Char(kDigits[a & 0xF]);
        code += QLatin1Char(kDigits[(b >> 4) & 0xF]);
        code += QLatin1Char(kDigits[b & 0xF]);
        codes.append(code);
    }
    return codes;
}

std::optional<int> ObdReplyDecoder::engineSpeedRpm(const QString& reply) {
    if (!endsWithAnswer(reply, "410C", 2)) return std::nullopt;
    return parsePidInt(reply, 2, 4);
}

std::optional<int> ObdReplyDecoder::coolantCelsius(const QString& reply) {
    if (!endsWithAnswer(reply, "4105", 1)) return std::nullopt;
    return parsePidInt(reply, 1, 1, 40);
}

std::optional<double> ObdReplyDecoder::fuelRateLph(const QString& reply) {
    if (!endsWithAnswer(reply, "415E", 2)) return std::nullopt;
    const auto whole = parsePidInt(reply, 2, 20);
    if (!whole) return std::nullopt;
    return static_cast<double>(*whole);
}

QStringList ObdReplyDecoder::troubleCodes(const QString& reply) {
    // The answer starts at the first line that begins with the mode 03 header; an echoed
    // command or a notice before it is skipped.
    const QStringList lines = reply.split(QRegularExpression(QStringLiteral("[\r\n>]")), Qt::SkipEmptyParts);
    QString hex;
    for (const QString& line : lines) {
        const QString digits = hexDigits(line);
        if (hex.isEmpty() && !digits.startsWith(QLatin1String("43"))) continue;
        hex += digits;
    }
    return parseDtcs(hex);
}

}  // namespace korvanta

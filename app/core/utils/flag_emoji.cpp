/*
 * Turns a two-character country code into a flag by shifting each character into the
 * regional-indicator symbols.
 */
#include "core/utils/flag_emoji.h"

namespace korvanta {

QString flagEmoji(const std::optional<QString>& countryCode) {
    const QString code = countryCode.value_or(QString()).trimmed().toUpper();
    if (code.size() != 2) {
        return QStringLiteral("🌍");
    }
    QString flag;
    for (const QChar c : code) {
        // For example 'R' (82) becomes 127479.
        const char32_t point = static_cast<char32_t>(c.unicode()) + 127397;
        flag += QString::fromUcs4(&point, 1);
    }
    return flag;
}

}  // namespace korvanta

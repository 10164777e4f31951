/*
 * Recognises a loyalty programme from a scanned or typed value and builds the number and alias
 * shown for it. parseLoyaltyBarcode trims the value and tests the fixed rules in order against the
 * lower-cased value and its digits. It stores the first matching code. displayNumber and
 * suggestedAlias work from the same digit filter.
 */
#include "features/loyalty/domain/loyalty_barcode_parser.h"

#include <QStringList>

#include <array>

namespace korvanta {

namespace {

// A rule matches when any of its words appears in the value or the digits begin with any of its
// prefixes.
struct ProgramRule {
    const char* code;
    QStringList words;
    QStringList prefixes;
};

// Tested in this order; the first match wins.
const std::array<ProgramRule, 6>& programRules() {
    // A function-local static, so the table is built once, on the first call.
    static const std::array<ProgramRule, 6> rules{{
        {"lukoil", {QStringLiteral("lukoil"), QStringLiteral("лукойл")}, {QStringLiteral("7701"), QStringLiteral("7702")}},
        {"rosneft", {QStringLiteral("rosneft"), QStringLiteral("роснефть")}, {QStringLiteral("7703")}},
        {"gpn", {QStringLiteral("gazprom"), QStringLiteral("газпром"), QStringLiteral("gpn")}, {QStringLiteral("7704")}},
        {"tatneft", {QStringLiteral("tatneft"), QStringLiteral("татнефть")}, {}},
        {"sber", {QStringLiteral("sber"), QStringLiteral("сбер")}, {QStringLiteral("4276"), QStringLiteral("2202")}},
        {"tinkoff", {QStringLiteral("tinkoff"), QStringLiteral("t-bank"), QStringLiteral("тинькофф")}, {QStringLiteral("5536")}},
    }};
    return rules;
}

QString digitsOf(const QString& value) {
    QString digits;
    digits.reserve(value.size());
    for (const QChar c : value) {
        // Only ASCII digits are kept; every other character is dropped.
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return digits;
}

}  // namespace

QString LoyaltyBarcodeScan::displayNumber() const {
    const QString digits = digitsOf(raw);
    // With fewer than four digits the trimmed text is kept, e.g. "A12" stays "A12" while "12-34"
    // becomes "1234".
    return digits.size() >= 4 ? digits : raw;
}

QString LoyaltyBarcodeScan::suggestedAlias(const QString& programName) const {
    const QString number = displayNumber();
    const QString tail = number.right(4);
    // The tail is empty only when raw is empty. For example, "98 7654 3210" gives "Lukoil
    // ···3210", while "A12" gives "Lukoil ···A12".
    if (tail.isEmpty()) return programName;
    return programName + u' ' + kSuggestedAliasMark + tail;
}

LoyaltyBarcodeScan parseLoyaltyBarcode(const QString& raw, const QString& format) {
    LoyaltyBarcodeScan scan;
    scan.raw = raw.trimmed();
    scan.format = format;
    const QString lower = scan.raw.toLower();
    const QString digits = digitsOf(scan.raw);
    for (const ProgramRule& rule : programRules()) {
        bool matches = false;
        // Words match anywhere in the value, e.g. "LUKOIL-1" matches "lukoil". Prefixes match only
        // at the start of the digits. When no rule matches, programCode stays empty.
        for (const QString& word : rule.words) matches = matches || lower.contains(word);
        for (const QString& prefix : rule.prefixes) matches = matches || digits.startsWith(prefix);
        if (matches) {
            scan.programCode = QString::fromLatin1(rule.code);
            break;
        }
    }
    return scan;
}

}  // namespace korvanta

// A loyalty card's number as just scanned or typed, and the recognition of its programme from
// words in the value or the first digits of the number.
#pragma once

#include <QString>

#include <optional>

namespace korvanta {

struct LoyaltyBarcodeScan {
    // The format name of a number typed by hand.
    static inline const QString kManualFormat = QStringLiteral("manual");

    QString raw;     // trimmed
    QString format;  // the scanner's format name ("ean13", "qrCode", ...) or "manual"
    std::optional<QString> programCode;

    // The digits of raw when there are at least four of them, else raw as it is.
    QString displayNumber() const;
    // "<programName> ···<last four of displayNumber>", or the name alone when the number is empty.
    QString suggestedAlias(const QString& programName) const;

    bool operator==(const LoyaltyBarcodeScan&) const = default;
};

// The three middle dots that mark an alias built by suggestedAlias.
inline const QString kSuggestedAliasMark = QStringLiteral("\u00B7\u00B7\u00B7");

// Trims the value and finds its programme: the first rule whose word the lower-cased value
// contains, or whose prefix its digits begin with. Never fails.
LoyaltyBarcodeScan parseLoyaltyBarcode(const QString& raw, const QString& format);

}  // namespace korvanta

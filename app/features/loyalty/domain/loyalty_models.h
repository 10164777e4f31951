// The loyalty wallet's records, read from backend rows: a programme ("loyalty_programs"), one of
// the driver's cards ("user_loyalty_cards" with its programme embedded) and the personal price
// answered by "rpc_price_for_you". They are immutable and have no writer.
#pragma once

#include <QJsonObject>
#include <QRgb>
#include <QString>

#include <optional>

namespace korvanta {

struct LoyaltyProgram {
    QString id;
    QString code;
    QString name;
    double defaultDiscountPercent = 0;
    double defaultCashbackPercent = 0;

    // Throws FormatException for a missing id, code or name or a value of the wrong type.
    static LoyaltyProgram fromJson(const QJsonObject& json);
    bool operator==(const LoyaltyProgram&) const = default;
};

struct UserLoyaltyCard {
    static constexpr QRgb kDefaultAccent = 0xFF1565C0;
    static inline const QString kDefaultBarcodeFormat = QStringLiteral("code128");

    QString id;
    // The embedded programme's name, else the row's own "program_name".
    QString programName;
    QString cardAlias;
    double discountPercent = 0;
    double cashbackPercent = 0;
    double bankCashbackPercent = 0;
    std::optional<QString> logoColor;
    std::optional<QString> barcode;
    QString barcodeFormat = kDefaultBarcodeFormat;

    // Throws FormatException for a missing id or program_id or a value of the wrong type.
    static UserLoyaltyCard fromJson(const QJsonObject& json);

    // The card's colour from logoColor: hexadecimal digits after an optional "#", read with
    // "FF" in front and cut to 32 bits (so six digits are opaque and eight keep their alpha);
    // anything else gives kDefaultAccent.
    QRgb accentColor() const;
    static QRgb accentColorOf(const std::optional<QString>& logoColor);

    bool operator==(const UserLoyaltyCard&) const = default;
};

struct PriceForYouResult {
    double finalPrice = 0;
    double savings = 0;

    static PriceForYouResult fromJson(const QJsonObject& json);
    bool operator==(const PriceForYouResult&) const = default;
};

}  // namespace korvanta

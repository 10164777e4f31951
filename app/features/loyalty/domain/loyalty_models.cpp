/*
 * Builds the loyalty models from backend JSON through JsonFieldReader, which is given the model's
 * name for its messages. Percentages and prices default to 0. Several fields are read and then
 * thrown away, so only their type is checked. A card takes its programme name from an embedded
 * programme object, or else from a flat field, and its barcode from a free-form metadata object.
 * accentColorOf turns a hex colour text into a colour, with kDefaultAccent as the fallback.
 */
#include "features/loyalty/domain/loyalty_models.h"

#include "platform/core/exception.h"
#include "shared/models/json_fields.h"

#include <QJsonArray>

namespace korvanta {

namespace {

// A percentage or price: any JSON number, 0 when absent or null.
double percent(const JsonFieldReader& reader, const QString& key) {
    return reader.doubleOr(key, 0.0);
}

// Keys kept by nobody still have to hold the right type.
void checkTextList(const JsonFieldReader& reader, const QString& key) {
    const QJsonValue value = reader.object().value(key);
    // Absent and null pass, and any array passes whatever its entries are.
    if (value.isUndefined() || value.isNull()) return;
    if (!value.isArray()) {
        throw FormatException(QStringLiteral("LoyaltyProgram: \"%1\" must be a list or null").arg(key));
    }
}

}  // namespace

LoyaltyProgram LoyaltyProgram::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("LoyaltyProgram"));
    LoyaltyProgram program;
    program.id = reader.requiredText(QStringLiteral("id"));
    program.code = reader.requiredText(QStringLiteral("code"));
    program.name = reader.requiredText(QStringLiteral("name"));
    program.defaultDiscountPercent = percent(reader, QStringLiteral("default_discount_percent"));
    program.defaultCashbackPercent = percent(reader, QStringLiteral("default_cashback_percent"));
    checkTextList(reader, QStringLiteral("brand_keys"));
    (void)reader.optionalText(QStringLiteral("logo_color"));
    return program;
}

UserLoyaltyCard UserLoyaltyCard::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("UserLoyaltyCard"));
    UserLoyaltyCard card;
    card.id = reader.requiredText(QStringLiteral("id"));
    (void)reader.requiredText(QStringLiteral("program_id"));
    (void)reader.boolOr(QStringLiteral("is_active"), true);

    // Only an object counts as an embedded programme: null, absent or any other type falls back to
    // "program_name", and a missing name becomes empty text either way.
    const QJsonValue embedded = json.value(QStringLiteral("loyalty_programs"));
    if (embedded.isObject()) {
        const JsonFieldReader program(embedded.toObject(), QStringLiteral("UserLoyaltyCard.loyalty_programs"));
        (void)program.optionalText(QStringLiteral("code"));
        card.programName = program.optionalText(QStringLiteral("name")).value_or(QString());
        // logoColor is set only here, so a card without an embedded programme gets kDefaultAccent
        // from accentColor.
        card.logoColor = program.optionalText(QStringLiteral("logo_color"));
    } else {
        card.programName = reader.optionalText(QStringLiteral("program_name")).value_or(QString());
    }
    card.cardAlias = reader.optionalText(QStringLiteral("card_alias")).value_or(QString());
    card.discountPercent = percent(reader, QStringLiteral("discount_percent"));
    card.cashbackPercent = percent(reader, QStringLiteral("cashback_percent"));
    card.bankCashbackPercent = percent(reader, QStringLiteral("bank_cashback_percent"));

    // Free-form: only an object counts, and only text entries are taken from it.
    const QJsonObject metadata = objectOrEmpty(json, QStringLiteral("metadata"));
    const QJsonValue barcode = metadata.value(QStringLiteral("barcode"));
    // A barcode or format that is not text, e.g. a number, is skipped and the field keeps its
    // default.
    if (barcode.isString()) card.barcode = barcode.toString();
    const QJsonValue format = metadata.value(QStringLiteral("barcode_format"));
    if (format.isString()) card.barcodeFormat = format.toString();
    return card;
}

QRgb UserLoyaltyCard::accentColor() const {
    return accentColorOf(logoColor);
}

QRgb UserLoyaltyCard::accentColorOf(const std::optional<QString>& logoColor) {
    if (!logoColor || logoColor->isEmpty()) return kDefaultAccent;
    QString digits = *logoColor;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    // Only the first '#' is removed, wherever it stands; a second one fails the digit check below.
    if (hash >= 0) digits.remove(hash, 1);
    // "FF" makes a six-digit colour opaque: "#1A2B3C" becomes 0xFF1A2B3C. For "801A2B3C" the text
    // becomes "FF801A2B3C", and the final mask keeps 0x801A2B3C, so the text's own alpha wins.
    digits.prepend(QStringLiteral("FF"));
    // Hexadecimal digits only (no sign, prefix or blanks), within a signed 64-bit value: with
    // "FF" in front, sixteen digits would overflow it.
    if (digits.size() > 15) return kDefaultAccent;
    quint64 value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f') digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c.unicode() - u'A' + 10;
        // Any character that is not a hex digit, a blank or sign included, gives the default.
        if (digit < 0) return kDefaultAccent;
        value = (value << 4) | quint64(digit);
    }
    // Keeps the low 32 bits, which hold the alpha and the three colour bytes.
    return static_cast<QRgb>(value & 0xFFFFFFFFu);
}

PriceForYouResult PriceForYouResult::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("PriceForYouResult"));
    PriceForYouResult result;
    // Both default to 0 when absent or null; the three fields that follow are read only to check
    // their type.
    result.finalPrice = percent(reader, QStringLiteral("final_price"));
    result.savings = percent(reader, QStringLiteral("savings"));
    (void)reader.optionalDouble(QStringLiteral("base_price"));
    (void)reader.optionalDouble(QStringLiteral("discount_percent"));
    (void)reader.optionalDouble(QStringLiteral("cashback_percent"));
    return result;
}

}  // namespace korvanta

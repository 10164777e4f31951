/*
 * Turns backend JSON rows into vehicle and trouble-code records and derives display text from
 * them. JsonFieldReader checks each key's kind, and the record type name it is given prefixes its
 * errors.
 */
#include "features/obd/domain/obd_models.h"

#include "platform/core/exception.h"
#include "shared/models/json_fields.h"

#include <QStringList>

#include <limits>

namespace korvanta {

UserVehicle UserVehicle::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("UserVehicle"));
    UserVehicle vehicle;
    vehicle.id = reader.requiredText(QStringLiteral("id"));
    (void)reader.optionalText(QStringLiteral("vin"));
    vehicle.make = reader.optionalText(QStringLiteral("make")).value_or(QString());
    vehicle.model = reader.optionalText(QStringLiteral("model")).value_or(QString());
    if (const auto year = reader.optionalInt(QStringLiteral("year"))) {
        // The reader's integer can be wider than int, so the year is range-checked before
        // narrowing.
        if (*year < std::numeric_limits<int>::min() || *year > std::numeric_limits<int>::max()) {
            throw FormatException(QStringLiteral("UserVehicle: \"year\" is out of range"));
        }
        vehicle.year = static_cast<int>(*year);
    }
    vehicle.odometerKm = reader.optionalInt(QStringLiteral("odometer_km"));
    vehicle.isPrimary = reader.boolOr(QStringLiteral("is_primary"), false);
    return vehicle;
}

// Example: make "Lada", model "" and year 2019 give "Lada 2019".
QString UserVehicle::displayName() const {
    QStringList parts;
    if (!make.isEmpty()) parts.append(make);
    if (!model.isEmpty()) parts.append(model);
    if (year) parts.append(QString::number(*year));
    return parts.isEmpty() ? QStringLiteral("Авто") : parts.join(QLatin1Char(' '));
}

ObdDtcEvent ObdDtcEvent::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("ObdDtcEvent"));
    (void)reader.requiredText(QStringLiteral("id"));
    (void)reader.requiredDateTime(QStringLiteral("created_at"));
    ObdDtcEvent event;
    event.dtcCode = reader.requiredText(QStringLiteral("dtc_code"));
    event.description = reader.optionalText(QStringLiteral("description"));
    return event;
}

// Matching runs on the upper-cased code, so "p0301" gives the text kAdvicePrefix + "P0301" and
// code "P0301". "P1234" and "B0001" give nothing.
std::optional<DtcRecommendation> DtcRecommendation::forCode(const QString& code) {
    const QString upper = code.toUpper();
    if (!upper.startsWith(QLatin1String("P0"))) return std::nullopt;
    return DtcRecommendation{kAdvicePrefix + upper, upper};
}

}  // namespace korvanta

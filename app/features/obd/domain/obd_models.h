// The garage and trouble-code history records: a vehicle ("user_vehicles"), a logged trouble
// code ("obd_dtc_events") and the advice shown for a code. Immutable; read from backend rows.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct UserVehicle {
    QString id;
    QString make;
    QString model;
    std::optional<int> year;
    std::optional<qint64> odometerKm;
    bool isPrimary = false;

    // Throws FormatException for a missing or non-text "id", a "vin" that is not a text, or any
    // read key holding a value of the wrong kind.
    static UserVehicle fromJson(const QJsonObject& json);
    // Make, model and year, each when present, joined with a space; "Авто" when none is.
    QString displayName() const;
    bool operator==(const UserVehicle&) const = default;
};

struct ObdDtcEvent {
    QString dtcCode;
    std::optional<QString> description;

    // Throws FormatException unless "id" is a text and "created_at" an ISO-8601 date and time.
    static ObdDtcEvent fromJson(const QJsonObject& json);
    bool operator==(const ObdDtcEvent&) const = default;
};

struct DtcRecommendation {
    QString text;
    QString code;  // upper case

    static inline const QString kAdvicePrefix = QStringLiteral("Проверьте датчики и расходники по коду ");
    // Advice for generic powertrain codes (P0...); none for every other code.
    static std::optional<DtcRecommendation> forCode(const QString& code);
    bool operator==(const DtcRecommendation&) const = default;
};

}  // namespace korvanta

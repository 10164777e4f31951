/*
 * Turns the fuel status and fuel type enums into their wire texts, debug names, fixed Russian
 * labels and translation keys, and turns wire text back into an enum. The parsers walk
 * kFuelStatuses or kFuelTypes and compare each value's wire text. A new enumerator therefore needs
 * a case in its switch and a place in its array.
 */
#include "shared/models/fuel_status.h"

namespace korvanta {

QString wireName(FuelStatus status) {
    switch (status) {
        case FuelStatus::available: return QStringLiteral("available");
        case FuelStatus::queue: return QStringLiteral("queue");
        case FuelStatus::empty: return QStringLiteral("empty");
        case FuelStatus::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

QString toString(FuelStatus status) { return QStringLiteral("FuelStatus.") + wireName(status); }

FuelStatus fuelStatusFromString(const QString& text) {
    for (FuelStatus status : kFuelStatuses) {
        if (wireName(status) == text) return status;
    }
    // Empty or unlisted text, and text that differs only in case, lands here.
    return FuelStatus::unknown;
}

namespace {

struct FuelTypeInfo {
    const char* wire;
    const char* name;
    const char* label;
};

FuelTypeInfo info(FuelType type) {
    switch (type) {
        case FuelType::petrol92: return {"petrol_92", "petrol92", "АИ-92"};
        case FuelType::petrol95: return {"petrol_95", "petrol95", "АИ-95"};
        case FuelType::diesel: return {"diesel", "diesel", "Дизель"};
        case FuelType::superDiesel: return {"super_diesel", "superDiesel", "Супер-дизель"};
        case FuelType::kerosene: return {"kerosene", "kerosene", "Керосин"};
        case FuelType::lpg: return {"lpg", "lpg", "Газ (LPG)"};
        case FuelType::cng: return {"cng", "cng", "Газ (CNG)"};
        case FuelType::evCharging: return {"ev_charging", "evCharging", "Зарядка EV"};
    }
    // The petrol92 row, returned for a value outside the eight enumerators.
    return {"petrol_92", "petrol92", "АИ-92"};
}

}  // namespace

QString wireName(FuelType type) { return QString::fromUtf8(info(type).wire); }
QString toString(FuelType type) { return QStringLiteral("FuelType.") + QString::fromUtf8(info(type).name); }
QString fixedLabel(FuelType type) { return QString::fromUtf8(info(type).label); }
QString translationKey(FuelType type) { return QStringLiteral("fuel_types.") + wireName(type); }

// Unlike the status parser, there is no fallback here: "petrol_95" gives petrol95, while "АИ-95"
// or "Petrol_95" gives nullopt.
std::optional<FuelType> fuelTypeFromWire(const QString& text) {
    for (FuelType type : kFuelTypes) {
        if (wireName(type) == text) return type;
    }
    return std::nullopt;
}

}  // namespace korvanta

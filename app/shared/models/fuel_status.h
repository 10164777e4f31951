// The crowd-reported availability of fuel at a station, and the fuel kinds a report can name.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace korvanta {

enum class FuelStatus { available, queue, empty, unknown };
inline constexpr std::array kFuelStatuses{FuelStatus::available, FuelStatus::queue,
                                          FuelStatus::empty, FuelStatus::unknown};

QString wireName(FuelStatus status);
QString toString(FuelStatus status);  // "FuelStatus.queue"
// The value whose wire text equals `text` exactly (case matters); unknown when none does.
FuelStatus fuelStatusFromString(const QString& text);

enum class FuelType { petrol92, petrol95, diesel, superDiesel, kerosene, lpg, cng, evCharging };
inline constexpr std::array kFuelTypes{FuelType::petrol92, FuelType::petrol95, FuelType::diesel,
                                       FuelType::superDiesel, FuelType::kerosene, FuelType::lpg,
                                       FuelType::cng, FuelType::evCharging};

QString wireName(FuelType type);    // "petrol_92", ...
QString toString(FuelType type);    // "FuelType.petrol92"
QString fixedLabel(FuelType type);  // "АИ-92", ...
// "fuel_types." + the wire text.
QString translationKey(FuelType type);
std::optional<FuelType> fuelTypeFromWire(const QString& text);

}  // namespace korvanta

/*
 * Keeps one display row per fuel status in a fixed four-row table and answers colour, glyph and
 * label key by finding the status's row with a linear search. Colours are stored as QRgb and
 * turned into QColor on each call. The keys are ASCII and read as Latin-1, while the glyphs need
 * UTF-8.
 */
#include "shared/models/fuel_status_look.h"

#include "core/theme/palette.h"

#include <array>

namespace korvanta {

namespace {

constexpr std::array<FuelStatusLook, 4> kLooks{{
    {FuelStatus::available, palette::success, palette::success, "✓", "map.fuel_available", "map.available_short",
     "map.fuel_available"},
    {FuelStatus::queue, palette::warning, palette::warning, "⏳", "map.fuel_queue", "map.queue_short", "map.long_queue"},
    {FuelStatus::empty, palette::error, palette::error, "✕", "map.fuel_empty", "map.empty_short", "map.no_fuel"},
    // No report, or one this build does not know: grey on the map, the secondary text colour on a post.
    {FuelStatus::unknown, palette::neutral, palette::mutedText, "❓", "map.no_data", "map.no_data", "map.no_data"},
}};

}  // namespace

const FuelStatusLook& fuelStatusLook(FuelStatus status) {
    for (const FuelStatusLook& look : kLooks) {
        if (look.status == status) return look;
    }
    // Falls back to the last row, the unknown one, so the table must keep unknown at the end.
    return kLooks.back();
}

QColor fuelStatusColor(FuelStatus status) { return QColor::fromRgba(fuelStatusLook(status).color); }

QColor fuelStatusPostColor(FuelStatus status) { return QColor::fromRgba(fuelStatusLook(status).postColor); }

QString fuelStatusLabelKey(FuelStatus status, FuelStatusPlace place) {
    const FuelStatusLook& look = fuelStatusLook(status);
    switch (place) {
        case FuelStatusPlace::stationPanel: return QString::fromLatin1(look.panelKey);
        case FuelStatusPlace::stationCard: return QString::fromLatin1(look.cardKey);
        case FuelStatusPlace::post: return QString::fromLatin1(look.postKey);
    }
    // Reached only for a place outside the three enumerators.
    return QString::fromLatin1(look.panelKey);
}

QString fuelStatusGlyph(FuelStatus status) { return QString::fromUtf8(fuelStatusLook(status).glyph); }

}  // namespace korvanta

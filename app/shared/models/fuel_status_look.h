// How a fuel status is shown: one row per status with its colour and the translation key of
// its label in each place that names it. The map pin, the station panel, the station list,
// the station card, the map legend, the feed's post card and the report form all read it.
#pragma once

#include "shared/models/fuel_status.h"

#include <QColor>
#include <QString>

namespace korvanta {

// The places that label a status; their wordings differ ("Очередь" on the map panel, "Большая
// очередь" on a report).
enum class FuelStatusPlace {
    stationPanel,  // the station panel: a glyph, then the full label
    stationCard,   // the map's small station card and the legend: the short label
    post,          // a feed post's chip and the report form's tiles
};

struct FuelStatusLook {
    FuelStatus status;
    QRgb color;           // the pin, the panel, the list badge, the card dot, the legend
    QRgb postColor;       // a feed post's chip
    const char* glyph;    // before the panel's label
    const char* panelKey;
    const char* cardKey;
    const char* postKey;
};

// The row of a status; every status has one.
const FuelStatusLook& fuelStatusLook(FuelStatus status);

// The colour of a status on the map, in its panel, list and card.
QColor fuelStatusColor(FuelStatus status);
// The colour of a status on a feed post.
QColor fuelStatusPostColor(FuelStatus status);
// The translation key of a status's label in a place.
QString fuelStatusLabelKey(FuelStatus status, FuelStatusPlace place);
// The mark before the station panel's label ("✓", "⏳", "✕", "❓").
QString fuelStatusGlyph(FuelStatus status);

}  // namespace korvanta

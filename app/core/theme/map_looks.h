// The map tab's looks (the Look::Map* block of looks.h): its overlays, sheets, panels and
// prompts. The overlays over the map follow the map's night flag: their sheets hold a rule for
// each of the night and day states, and the overlay switches its `state` property.
#pragma once

#include "core/theme/looks.h"

#include <QColor>
#include <QString>

namespace korvanta {

// The map overlays' colours by the night flag.
struct MapOverlayColors {
    QColor panel, border, text, secondary, hint;
    QColor banner;  // the wide-area banner's fill
};
MapOverlayColors mapOverlayColors(bool night);

// The style sheet of a map look; lookStyleSheet hands the Look::Map* block here. `tone` is the
// look's accent (the primary colour unless told otherwise).
QString mapLookStyleSheet(Look look, const QColor& tone, const QString& name);

}  // namespace korvanta

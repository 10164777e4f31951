/*
 * Builds the map legend, one coloured dot and a label for each fuel status, and the plain-text
 * tile attribution. Both switch between day and night looks in render through setMapLookState.
 */
#include "features/map/presentation/widgets/map_legend.h"

#include "features/map/presentation/utils/map_ui.h"
#include "shared/models/fuel_status_look.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>

namespace korvanta {

MapLegend::MapLegend(QWidget* parent) : QFrame(parent) {
    auto* row = framedBox<QHBoxLayout>(this, QStringLiteral("mapLegend"), Look::MapLegend, QMargins(8, 6, 8, 6), 8);
    // Four statuses in a fixed order; the labels use the station-card wording, so the legend reads
    // like the cards.
    for (const FuelStatus entryStatus : {FuelStatus::unknown, FuelStatus::available, FuelStatus::queue, FuelStatus::empty}) {
        const QString key = fuelStatusLabelKey(entryStatus, FuelStatusPlace::stationCard);
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        auto* dot = new QLabel(this);
        dot->setFixedSize(8, 8);
        // The status colour goes to the dot's look, and the fixed 8×8 size keeps every dot alike.
        kit::setLook(dot, Look::MapLegendDot, fuelStatusColor(entryStatus));
        entry->addWidget(dot);
        entry->addWidget(mapLabel(platform::i18n::tr(key), Look::MapLegendText, this));
        row->addLayout(entry);
    }
}

void MapLegend::render(bool night) {
    // setMapLookState returns at once when the state is unchanged, so calling this on each render
    // costs little.
    setMapLookState(this, nightLook(night));
}

MapAttribution::MapAttribution(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("mapAttribution"));
    setTextFormat(Qt::PlainText);
    setText(mapText("map.tiles_attribution"));
    kit::setLook(this, Look::MapAttribution);
}

void MapAttribution::render(bool night) {
    setMapLookState(this, nightLook(night));
}

}  // namespace korvanta

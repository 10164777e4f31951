#include "features/map/presentation/widgets/map_legend.h"

#include "features/map/presentation/utils/map_ui.h"
#include "shared/models/fuel_status_look.h"

#include <QHBoxLayout>

namespace korvanta {

MapLegend::MapLegend(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("mapLegend"));
    setStyleSheet(nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
        return QStringLiteral("QFrame#mapLegend%1 { background-color: %2; border-radius: 10px; }")
            .arg(on, cssOf(withAlpha(colors.panel, 0.9)));
    }));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    for (const FuelStatus entryStatus : {FuelStatus::unknown, FuelStatus::available, FuelStatus::queue, FuelStatus::empty}) {
        const QString key = fuelStatusLabelKey(entryStatus, FuelStatusPlace::stationCard);
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        auto* dot = new QLabel(this);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(cssOf(fuelStatusColor(entryStatus))));
        entry->addWidget(dot);
        entry->addWidget(mapLabel(platform::i18n::tr(key), QStringLiteral("font-size: 10px; color: #FFB0B0B0; background: transparent;"), this));
        row->addLayout(entry);
    }
}

void MapLegend::render(bool night) {
    setMapLookState(this, nightLook(night));
}

MapAttribution::MapAttribution(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("mapAttribution"));
    setTextFormat(Qt::PlainText);
    setText(mapText("map.tiles_attribution"));
    setStyleSheet(nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
        return QStringLiteral("QLabel#mapAttribution%1 { background-color: %2; border-radius: 4px; padding: 2px 4px;"
                              " font-size: 9px; color: %3; }")
            .arg(on, cssOf(withAlpha(colors.panel, 0.7)), cssOf(colors.hint));
    }));
}

void MapAttribution::render(bool night) {
    setMapLookState(this, nightLook(night));
}

}  // namespace korvanta

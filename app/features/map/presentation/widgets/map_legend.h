// The map's legend of the status colours and the tile attribution under the map's controls.
#pragma once

#include "features/map/presentation/widgets/map_overlay_kit.h"

#include <QFrame>
#include <QLabel>

namespace korvanta {

class MapLegend : public QFrame {
    Q_OBJECT
public:
    explicit MapLegend(QWidget* parent);
    void render(bool night);
};

class MapAttribution : public QLabel {
    Q_OBJECT
public:
    explicit MapAttribution(QWidget* parent);
    void render(bool night);
};

}  // namespace korvanta

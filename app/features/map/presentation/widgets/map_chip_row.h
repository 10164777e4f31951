// The map's chip row: the four station filters, the driving assistant and the two layer switches
// in a row that scrolls sideways (a vertical wheel turn scrolls it too). A filter chip is selected
// while the filter is its value, a layer chip on while its layer shows (render).
#pragma once

#include "features/map/presentation/widgets/map_overlay_kit.h"

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace korvanta {

class MapScreenState;

class MapChipRow : public QScrollArea {
    Q_OBJECT
public:
    MapChipRow(MapScreenState& state, QWidget* parent);
    void render(const MapScreenState& state, const MapOverlayFrame& frame);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QList<QPushButton*> filterChips_;
    QPushButton* roadChip_ = nullptr;
    QPushButton* partsChip_ = nullptr;
};

}  // namespace korvanta

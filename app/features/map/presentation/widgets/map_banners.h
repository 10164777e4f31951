// The map's two banners: the wide-area banner that invites a driver without a position to locate
// (shown over many stations until dismissed), and the banner after a refused location permission.
#pragma once

#include "features/map/presentation/widgets/map_overlay_kit.h"

#include <QFrame>

class QLabel;

namespace korvanta {

class MapScreenState;

class MapWideBanner : public QFrame {
    Q_OBJECT
public:
    MapWideBanner(MapScreenState& state, QWidget* parent);
    void render(const MapScreenState& state, const MapOverlayFrame& frame);

private:
    QLabel* title_ = nullptr;
};

class MapDeniedBanner : public QFrame {
    Q_OBJECT
public:
    MapDeniedBanner(MapScreenState& state, QWidget* parent);
    void render(const MapScreenState& state);
};

}  // namespace korvanta

// OnTheRoadScreenState: the logic of the road page (no widgets): the first location look-up,
// the refresh, the kind filter, the empty list's two ways out and the moves to the map. The
// search itself lives in roadQueryProvider, the lists in the road providers.
#pragma once

#include "features/road/domain/roadside_poi.h"
#include "features/road/presentation/state/road_search_state.h"

namespace korvanta {

class OnTheRoadScreenState : public RoadSearchState {
    Q_OBJECT
public:
    explicit OnTheRoadScreenState(ProviderContainer& container, QObject* parent = nullptr);

    void toggleType(const QString& kind);
    // The empty list's other way out (besides expandRadius): the M-4 corridor.
    void selectM4();
    // Points the map at the place (layer on, focus set) and goes to the map.
    void openOnMap(const RoadsidePoi& place);
};

}  // namespace korvanta

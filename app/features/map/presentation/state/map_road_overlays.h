// MapRoadOverlays: the map screen's roadside layers, and the one part of the map that knows
// the road feature. It reads the layer switches (shared map layer providers), fills the
// state's roadPois and partsStores around the overlay centre (newest refresh wins, by a
// generation counter), refuses a switch without a session, flies to a focus another screen set,
// keeps the road search on the driver's fix and opens a place in a map application. Everything
// it starts runs in its own scope and goes with it.
#pragma once

#include "features/road/domain/parts_store.h"
#include "features/road/domain/road_query.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "platform/tilemap/map_controller.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace korvanta {

class MapScreenState;

// The road query (radius, kinds, parts filter) and the move of its search point to a fix, for a
// screen that keeps its own. Default: the run's road search (roadQueryProvider).
struct MapRoadQueryAccess {
    std::function<RoadQuery()> read;
    std::function<void(double latitude, double longitude)> syncFromPosition;
};

class MapRoadOverlays : public QObject {
public:
    explicit MapRoadOverlays(MapScreenState& state);
    ~MapRoadOverlays() override;

    void setQueryAccess(MapRoadQueryAccess access) { query_ = std::move(access); }
    void setPoiLink(std::function<QString(const RoadsidePoi&)> link) { poiLink_ = std::move(link); }

    // Listens for a focus set by another screen (applied after the current event).
    void watchFocus();
    // A focus set by another screen: fly there once, clear it, refresh the overlays.
    void applyFocus();
    bool focusFlown() const { return focusFlown_; }

    Task<void> refresh();
    // refresh() in this object's scope.
    void launchRefresh();
    // A refresh once the camera rests, while either layer is on.
    void schedule();
    platform::tilemap::LatLng center() const;

    void toggleRoadLayer();
    void togglePartsLayer();
    Task<void> setRoadLayer(bool enabled);
    Task<void> setPartsLayer(bool enabled);
    bool isLayerAuthReady() const;

    // The parts stores a downloaded region brought along, shown at once with their layer on.
    void loadOfflinePackParts(const QString& regionId);
    void openPoiLink(const RoadsidePoi& poi);

    RoadQuery roadQuery() const;
    void syncRoadQuery(double latitude, double longitude);

private:
    Task<void> runRefresh(quint64 generation, bool roadOn, bool partsOn);
    // A layer switch (road: the roadside places, else the parts stores): refused without a
    // session, else set, refreshed, and said when the layer comes back empty.
    Task<void> setLayer(bool road, bool enabled);
    static Task<void> launchLink(QString link);

    MapScreenState& state_;
    MapRoadQueryAccess query_;
    std::function<QString(const RoadsidePoi&)> poiLink_;
    quint64 generation_ = 0;
    bool focusFlown_ = false;  // a focus of another screen was shown in this visit
    platform::state::ProviderSubscription focusSubscription_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta

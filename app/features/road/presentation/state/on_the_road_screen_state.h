// OnTheRoadScreenState: the logic of the road page (no widgets): the first location look-up,
// the refresh, the kind filter, the empty list's two ways out and the moves to the map. The
// search itself lives in roadQueryProvider, the lists in the road providers.
#pragma once

#include "features/road/domain/roadside_poi.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>

namespace korvanta {

class OnTheRoadScreenState : public QObject {
    Q_OBJECT
public:
    explicit OnTheRoadScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~OnTheRoadScreenState() override;

    // A fresh fix moves the search there; both lists reload either way. Run once after the
    // page first shows.
    void bootstrapLocation();
    // The same, for the refresh button, pull-to-refresh and the error card; the task ends when
    // the lists have been asked to reload.
    Task<void> refresh();
    void toggleType(const QString& kind);
    // The empty list's ways out: 80 km, or the M-4 corridor.
    void expandRadius();
    void selectM4();
    // Points the map at the place (layer on, focus set) and goes to the map.
    void openOnMap(const RoadsidePoi& place);
    // Turns the roadside-places layer on and goes to the map.
    void showLayerOnMap();

signals:
    void navigateRequested(const QString& location);

private:
    static Task<void> runRefresh(ProviderContainer* container);

    ProviderContainer& container_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta

// RoadSearchState: the logic the road and parts pages share (no widgets): the first location
// look-up and the refresh (a fresh fix moves the search there, then the page's lists reload
// either way), the radius widened to 80 km, and the moves to the map with the page's layer on.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>

namespace korvanta {

class RoadSearchState : public QObject {
    Q_OBJECT
public:
    ~RoadSearchState() override;

    // Run once after the page first shows.
    void bootstrapLocation();
    // The same, for the refresh button, pull-to-refresh and the error card; the task ends when
    // the lists have been asked to reload.
    Task<void> refresh();
    // The empty list's way out: 80 km.
    void expandRadius();
    // Turns the page's layer on and goes to the map.
    void showLayerOnMap();

signals:
    void navigateRequested(const QString& location);

protected:
    using Reload = void (*)(ProviderContainer& container);

    // `reloadLists`: what a refresh reloads; `reloadList`: the page's own list after a change of
    // the search; `layer`: the map's layer of the page's places.
    RoadSearchState(ProviderContainer& container, Reload reloadLists, Reload reloadList,
                    const StateProvider<bool>& layer, QObject* parent);

    // Reloads the page's list after a change of the search.
    void reloadList() { reloadList_(container_); }
    void goToMap();

    ProviderContainer& container_;

private:
    static Task<void> runRefresh(ProviderContainer* container, Reload reloadLists);

    Reload reloadLists_;
    Reload reloadList_;
    const StateProvider<bool>* layer_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta

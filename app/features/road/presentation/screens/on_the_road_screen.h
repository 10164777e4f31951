// OnTheRoadScreen: the roadside-help page ("/road"): where the search point stands, radius and
// highway corridor, the kinds of places, the SOS panel, sharing the location with trusted
// contacts and the places found around the point. Its logic lives in OnTheRoadScreenState.
#pragma once

#include "features/road/presentation/screens/road_search_page.h"
#include "features/road/presentation/state/on_the_road_screen_state.h"
#include "shared/widgets/state_screen.h"

#include <QList>
#include <QWidget>

namespace korvanta {

class RoadFilterChip;
class RoadShareLocationPanel;
class RoadSosPanel;

class OnTheRoadScreen : public StateScreen<OnTheRoadScreenState, RoadSearchPage> {
    Q_OBJECT
public:
    explicit OnTheRoadScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OnTheRoadScreen() override;

    const QList<RoadFilterChip*>& typeChips() const { return typeChips_; }
    RoadSosPanel* sosPanel() const { return sos_; }
    RoadShareLocationPanel* sharePanel() const { return share_; }

private:
    void render();

    QList<RoadFilterChip*> typeChips_;
    RoadSosPanel* sos_ = nullptr;
    RoadShareLocationPanel* share_ = nullptr;
    ConsumerScope consumer_;
    TaskScope scope_;  // last: sheets and links opened from the list
};

}  // namespace korvanta

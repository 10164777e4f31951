// OnTheRoadScreen: the roadside-help page ("/road"): where the search point stands, radius and
// highway corridor, the kinds of places, the SOS panel, sharing the location with trusted
// contacts and the places found around the point. Its logic lives in OnTheRoadScreenState.
#pragma once

#include "features/road/presentation/state/on_the_road_screen_state.h"
#include "features/road/presentation/widgets/road_results_list.h"
#include "platform/state/state.h"

#include <QList>
#include <QWidget>

namespace korvanta {

class FeatureScaffold;
class RoadFilterChip;
class RoadLocationHeader;
class RoadShareLocationPanel;
class RoadSosPanel;

class OnTheRoadScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnTheRoadScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OnTheRoadScreen() override;

    OnTheRoadScreenState& state() { return *state_; }
    FeatureScaffold* scaffold() const { return scaffold_; }
    RoadLocationHeader* header() const { return header_; }
    const QList<RoadFilterChip*>& typeChips() const { return typeChips_; }
    RoadSosPanel* sosPanel() const { return sos_; }
    RoadShareLocationPanel* sharePanel() const { return share_; }
    QWidget* resultsArea() const { return results_; }

private:
    void render();
    void navigate(const QString& location);

    ProviderContainer& container_;
    OnTheRoadScreenState* state_;
    FeatureScaffold* scaffold_ = nullptr;
    RoadLocationHeader* header_ = nullptr;
    QList<RoadFilterChip*> typeChips_;
    RoadSosPanel* sos_ = nullptr;
    RoadShareLocationPanel* share_ = nullptr;
    RoadResultsList* results_ = nullptr;
    ConsumerScope consumer_;
    TaskScope scope_;  // last: sheets and links opened from the list
};

}  // namespace korvanta

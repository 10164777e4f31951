// PartsStoresScreen: the parts-stores page ("/parts"): the shared location header, a text
// search, chain chips, a same-day switch and the stores as cards. Its logic lives in
// PartsStoresScreenState.
#pragma once

#include "features/road/presentation/state/parts_stores_screen_state.h"
#include "features/road/presentation/widgets/road_results_list.h"
#include "platform/state/state.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace korvanta {

class FeatureScaffold;
class RoadChoiceChip;
class RoadLocationHeader;
class RoadSwitch;

class PartsStoresScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartsStoresScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PartsStoresScreen() override;

    PartsStoresScreenState& state() { return *state_; }
    FeatureScaffold* scaffold() const { return scaffold_; }
    RoadLocationHeader* header() const { return header_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    const QList<RoadChoiceChip*>& chainChips() const { return chainChips_; }
    RoadSwitch* sameDaySwitch() const { return sameDay_; }
    QWidget* resultsArea() const { return results_; }

private:
    void render();
    void navigate(const QString& location);

    ProviderContainer& container_;
    PartsStoresScreenState* state_;
    FeatureScaffold* scaffold_ = nullptr;
    RoadLocationHeader* header_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QList<RoadChoiceChip*> chainChips_;
    RoadSwitch* sameDay_ = nullptr;
    QLabel* liveHint_ = nullptr;
    RoadResultsList* results_ = nullptr;
    ConsumerScope consumer_;
    TaskScope scope_;  // last: links opened from the list
};

}  // namespace korvanta

// PartsStoresScreen: the parts-stores page ("/parts"): the shared location header, a text
// search, chain chips, a same-day switch and the stores as cards. Its logic lives in
// PartsStoresScreenState.
#pragma once

#include "features/road/presentation/screens/road_search_page.h"
#include "features/road/presentation/state/parts_stores_screen_state.h"
#include "shared/widgets/state_screen.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace korvanta {

class RoadChoiceChip;
class RoadSwitch;

class PartsStoresScreen : public StateScreen<PartsStoresScreenState, RoadSearchPage> {
    Q_OBJECT
public:
    explicit PartsStoresScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PartsStoresScreen() override;

    QLineEdit* searchField() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    const QList<RoadChoiceChip*>& chainChips() const { return chainChips_; }
    RoadSwitch* sameDaySwitch() const { return sameDay_; }

private:
    void render();

    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QList<RoadChoiceChip*> chainChips_;
    RoadSwitch* sameDay_ = nullptr;
    QLabel* liveHint_ = nullptr;
    ConsumerScope consumer_;
    TaskScope scope_;  // last: links opened from the list
};

}  // namespace korvanta

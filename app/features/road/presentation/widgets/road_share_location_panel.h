// The card of the road page that sends the road search point to trusted contacts: the list
// (first five), a send button per contact, "add from contacts" and "share to another app".
// Its logic lives in RoadShareLocationPanelState.
#pragma once

#include "features/road/presentation/state/road_share_location_panel_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/refill_column.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace korvanta {

class RoadShareLocationPanel : public StateScreen<RoadShareLocationPanelState> {
    Q_OBJECT
public:
    explicit RoadShareLocationPanel(ProviderContainer& container, QWidget* parent = nullptr);

    QPushButton* addButton() const { return add_; }
    QPushButton* shareButton() const { return share_; }
    QWidget* listArea() const { return list_; }

private:
    void render();

    ProviderContainer& container_;
    QLabel* hint_ = nullptr;
    RefillColumn* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* share_ = nullptr;
    ConsumerScope consumer_;
    TaskScope sheetScope_;  // last: the in-window share sheet
};

}  // namespace korvanta

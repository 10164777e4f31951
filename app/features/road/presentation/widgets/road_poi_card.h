// The card of one roadside place (the road page's list and the SOS panel's tow services) and
// the detail sheet a tap on it opens.
#pragma once

#include "features/road/domain/roadside_poi.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QFrame>

#include <functional>

class QPushButton;

namespace korvanta {

class RoadPoiCard : public QFrame {
    Q_OBJECT
public:
    RoadPoiCard(ProviderContainer& container, RoadsidePoi place, std::function<void()> onTap,
                std::function<void()> onNavigate, std::function<void()> onShowOnMap, QWidget* parent = nullptr);
    ~RoadPoiCard() override;

    const RoadsidePoi& place() const { return place_; }
    // The action buttons by their label keys ("road.navigate", "road.call", ...), for tests.
    QPushButton* actionButton(const QString& labelKey) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProviderContainer& container_;
    RoadsidePoi place_;
    std::function<void()> onTap_;
    TaskScope scope_;  // last: link openings die with the card
};

// The second line of the card: the kind's label, the highway's label and the address, joined
// with " · " (only those present).
QString roadPoiSubtitle(const RoadsidePoi& place);

// Shows every detail of the place over `anchor`'s window; completes when the sheet closes (and,
// after "road.search_internet", when the search sheet it opens closes).
Task<void> showRoadPoiDetailSheet(QWidget* anchor, ProviderContainer& container, RoadsidePoi place);

}  // namespace korvanta

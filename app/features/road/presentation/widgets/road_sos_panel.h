// The emergency block of the road page: the 112 and roadside-hotline call cards (each behind a
// confirmation), the nearest tow services (at most three cards) and a button that opens the
// search sheet for tow services elsewhere.
#pragma once

#include "features/road/domain/roadside_poi.h"
#include "features/road/presentation/utils/road_icons.h"
#include "features/road/presentation/widgets/road_results_list.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/refill_column.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace korvanta {

class RoadSosPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char kEmergencyLink[] = "tel:112";
    static constexpr char kHotlineLink[] = "tel:88002000200";
    static constexpr int kMaxTowCards = 3;

    RoadSosPanel(ProviderContainer& container, std::function<void(const RoadsidePoi&)> onShowOnMap,
                 QWidget* parent = nullptr);
    ~RoadSosPanel() override;

    QPushButton* emergencyButton() const { return emergency_; }
    QPushButton* hotlineButton() const { return hotline_; }
    QPushButton* searchElsewhereButton() const { return searchElsewhere_; }
    QWidget* towArea() const { return towArea_; }

private:
    void render();
    QWidget* buildCallCard(RoadIcon icon, QRgb accent, const QString& prefix, const char* link, QPushButton** button);
    Task<void> confirmAndRun(QString titleKey, QString bodyKey, QString actionKey, QString link);

    ProviderContainer& container_;
    std::function<void(const RoadsidePoi&)> onShowOnMap_;
    QPushButton* emergency_ = nullptr;
    QPushButton* hotline_ = nullptr;
    QPushButton* searchElsewhere_ = nullptr;
    QLabel* hint_ = nullptr;
    RefillColumn* towArea_ = nullptr;
    ListAnswer<RoadListQuestion> towAnswer_;  // which search the tow cards on screen answer
    ConsumerScope consumer_;
    TaskScope callScope_;     // confirmations and calls
    TaskScope sheetScope_;    // sheets opened from the panel
};

}  // namespace korvanta

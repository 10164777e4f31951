// The location header of the road and parts pages: a banner telling where the search point
// stands (the driver's fix, the default city, a refused permission, ...) with its action, and
// below it the radius slider and the highway corridor chips.
#pragma once

#include "features/road/domain/road_query.h"
#include "features/road/presentation/utils/road_icons.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/providers/user_location_provider.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace korvanta {

class RoadChoiceChip;
class RoadFilterChip;

// What the banner shows for a location value and the road search.
struct RoadLocationBanner {
    enum class Kind { searching, failed, gps, denied, serviceOff, unavailable, defaultCity };
    enum class Action { none, retry, gps, refreshLocation, settingsThenRefresh, settingsOnly };
    enum class Tone { neutral, highlight, warning };

    Kind kind = Kind::searching;
    RoadIcon icon = RoadIcon::locationSearching;
    QString title;
    QString body;
    std::optional<QString> actionKey;
    Action action = Action::none;
    Tone tone = Tone::neutral;
    bool liveOsmHint = false;     // the small "live places" note under the banner
    bool radiusAndHighways = false;
};

RoadLocationBanner roadLocationBanner(const UserLocationValue& location, const RoadQuery& query);

class RoadLocationHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinRadiusKm = 5;
    static constexpr int kMaxRadiusKm = 80;

    explicit RoadLocationHeader(ProviderContainer& container, QWidget* parent = nullptr);
    ~RoadLocationHeader() override;

    QSlider* radiusSlider() const { return slider_; }
    QLabel* radiusLabel() const { return radiusValue_; }
    // The slider's value label: the rounded radius and " km".
    QString radiusValueLabel() const;
    QPushButton* bannerAction() const { return action_; }
    QLabel* bannerTitle() const { return title_; }
    const QList<RoadChoiceChip*>& highwayChips() const { return highwayChips_; }
    RoadFilterChip* myLocationChip() const { return myLocation_; }
    RoadLocationBanner::Kind bannerKind() const { return banner_.kind; }

private:
    void render();
    void runAction();
    void onRadiusChanged(int value);
    // The GPS action: a fresh fix moves the search there and reloads both lists; with
    // `alwaysReload` both lists reload also without a fix.
    Task<void> runGps(bool alwaysReload);
    Task<void> runRetry();
    Task<void> runSettings(bool thenRefresh);

    ProviderContainer& container_;
    RoadLocationBanner banner_;
    QWidget* bannerBox_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QPushButton* action_ = nullptr;
    QLabel* liveHint_ = nullptr;
    QWidget* radiusBox_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* radiusValue_ = nullptr;
    QList<RoadChoiceChip*> highwayChips_;
    RoadFilterChip* myLocation_ = nullptr;
    ConsumerScope consumer_;
    TaskScope actionScope_;  // last: location actions die with the header
};

}  // namespace korvanta

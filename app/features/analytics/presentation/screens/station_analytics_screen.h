// StationAnalyticsScreen: one station's statistics page ("/station/:stationId/analytics"): the
// station id in the header card, two summary cards, the waiting-time line chart and the supply
// bar chart by weekday (Qt Charts, see analytics_charts.h), and the peak hours. Every figure is a
// fixed demonstration value; the period menu changes only its own label. Logic in
// StationAnalyticsScreenState.
#pragma once

#include "features/analytics/presentation/state/station_analytics_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QLabel;

namespace korvanta {

class StationAnalyticsScreen : public StateScreen<StationAnalyticsScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "analytics.title";

    StationAnalyticsScreen(ProviderContainer& container, QString stationId, QWidget* parent = nullptr);

    const QString& stationId() const { return state_->stationId; }
    QPushButton* periodButton() const { return periodButton_; }
    // The chart views (QChartView), or the notes in their place.
    QWidget* waitChart() const { return waitChart_; }
    QWidget* supplyChart() const { return supplyChart_; }

private:
    void render();

    QPushButton* periodButton_ = nullptr;
    QWidget* waitChart_ = nullptr;
    QWidget* supplyChart_ = nullptr;
};

}  // namespace korvanta

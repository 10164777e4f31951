// StationAnalyticsScreen: a station's analytics page ("/station/:stationId/analytics"). Until
// the analytics feature is built it shows its translated title in the frame of the finished
// page.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QWidget>

namespace korvanta {

class StationAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "analytics.title";

    StationAnalyticsScreen(ProviderContainer& container, QString stationId, QWidget* parent = nullptr);

    const QString& stationId() const { return stationId_; }

private:
    QString stationId_;
};

}  // namespace korvanta

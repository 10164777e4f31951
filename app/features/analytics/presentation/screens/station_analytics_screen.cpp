#include "features/analytics/presentation/screens/station_analytics_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

StationAnalyticsScreen::StationAnalyticsScreen(ProviderContainer&, QString stationId, QWidget* parent)
    : QWidget(parent), stationId_(std::move(stationId)) {
    setObjectName(QStringLiteral("StationAnalyticsScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey), Glyph::speedometer);
}

}  // namespace korvanta

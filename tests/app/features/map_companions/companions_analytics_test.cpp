// The station analytics page renders its fixed figures.
#include "tests/app/features/map_companions/companions_test_support.h"

namespace korvanta {
namespace {

using namespace companions_test;

// ---- Analytics --------------------------------------------------------------------------

TEST_F(CompanionsTest, AnalyticsPageRendersItsFixedFigures) {
    // A bare container with no overrides is enough, since the page's figures do not depend on any
    // provider answer.
    ProviderContainer container;
    // The id matches no station, yet the page still renders the same fixed figures and only echoes
    // the id in its label.
    StationAnalyticsScreen screen(container, QStringLiteral("no-such-station"));
    screen.resize(420, 1400);
    screen.show();
    EXPECT_EQ(screen.findChild<QLabel*>("stationIdLabel")->text(), "no-such-station");
    // The filled area without an outline, and one line through the seven points over it.
    // The charts come from the charts module, which the page loads.
    auto* waitChart = qobject_cast<QChartView*>(screen.waitChart());
    auto* supplyChart = qobject_cast<QChartView*>(screen.supplyChart());
    ASSERT_NE(waitChart, nullptr);
    ASSERT_NE(supplyChart, nullptr);
    EXPECT_EQ(waitChart->height(), 200);
    const QList<QAbstractSeries*> wait = waitChart->chart()->series();
    ASSERT_EQ(wait.size(), 2);
    auto* area = qobject_cast<QAreaSeries*>(wait[0]);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->pen().style(), Qt::NoPen);
    auto* line = qobject_cast<QLineSeries*>(wait[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->count(), 7);
    // The third of the seven points, at x 2, sits at 42.
    EXPECT_EQ(line->at(2), QPointF(2, 42));
    EXPECT_EQ(line->pen().color(), QColor::fromRgba(0xFFFF6200));
    EXPECT_EQ(supplyChart->chart()->series().size(), 1);
    EXPECT_EQ(screen.findChildren<QWidget*>("peakHourRow").size(), 6);
    EXPECT_EQ(screen.periodButton()->text(), tr("analytics.last_7_days") + " ▾");
    screen.state().setPeriod("30d");
    EXPECT_EQ(screen.periodButton()->text(), tr("analytics.last_30_days") + " ▾");
    // 0.75 still takes the middle colour while 0.76 already takes the top one, so the upper band
    // starts just above 0.75; 0.5 takes the lowest colour.
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.75), QColor::fromRgba(0xFFFFC107));
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.5), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.76), QColor::fromRgba(0xFFF44336));
    // A grab that yields a null image would mean the page never painted.
    const QImage image = screen.grab().toImage();
    EXPECT_FALSE(image.isNull());
    test::saveRender(screen, "station_analytics");
}

}  // namespace
}  // namespace korvanta

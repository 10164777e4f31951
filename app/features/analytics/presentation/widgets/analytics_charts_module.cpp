// The charts module: the analytics page's two charts, in Qt Charts. Built as a module of its own
// and loaded when the page is first built (see analytics_charts.h); it links Qt and nothing of
// the application.
#include "features/analytics/presentation/widgets/analytics_charts.h"

#include "core/theme/palette.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <type_traits>

namespace {

using korvanta::SupplyChartData;
using korvanta::WaitChartData;

// The chart has no background of its own, so the dark page shows through, and no legend; the small
// margins leave room in the fixed-height view.
QChart* darkChart() {
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 4, 4, 0));
    chart->setBackgroundRoundness(0);
    return chart;
}

// One axis look shared by both charts: dim white 10-pixel labels, no axis line, and a faint grid
// only where `grid` asks for it.
void styleAxis(QAbstractAxis* axis, bool grid) {
    axis->setLabelsColor(QColor(255, 255, 255, 150));
    QFont f = axis->labelsFont();
    f.setPixelSize(10);
    axis->setLabelsFont(f);
    axis->setLineVisible(false);
    axis->setGridLineVisible(grid);
    axis->setGridLineColor(QColor(255, 255, 255, 28));
    axis->setMinorGridLineVisible(false);
}

QCategoryAxis* weekdayAxis(const QStringList& names) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int i = 0; i < names.size(); ++i) axis->append(names[i], i);
    axis->setRange(-0.3, 6.3);
    styleAxis(axis, false);
    return axis;
}

// The view takes the chart; its height equals kAnalyticsChartHeight, the same height the fallback
// note uses.
QChartView* chartView(QChart* chart, const QString& name) {
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(korvanta::kAnalyticsChartHeight);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    return view;
}

}  // namespace

// The waiting chart is drawn as an area filled from zero up to each day's minutes, with a separate
// solid line through the same points on top.
extern "C" Q_DECL_EXPORT QWidget* korvanta_analytics_wait_chart(const WaitChartData& data) {
    QChart* chart = darkChart();
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (int i = 0; i < data.minutes.size(); ++i) {
        upper->append(i, data.minutes[i]);
        // The lower edge stays at 0 for every point, so the fill reaches down to the x axis.
        lower->append(i, 0);
    }
    auto* area = new QAreaSeries(upper, lower);
    // The area does not own its edges.
    upper->setParent(area);
    lower->setParent(area);
    // The fill has no outline of its own; one line runs through the points over it.
    QColor fill = QColor::fromRgba(korvanta::palette::primary);
    fill.setAlpha(50);
    area->setColor(fill);
    area->setPen(Qt::NoPen);
    // The area is added before the line, so the line is drawn over the fill.
    chart->addSeries(area);
    auto* line = new QLineSeries;
    line->setObjectName(QStringLiteral("waitLine"));
    for (int i = 0; i < data.minutes.size(); ++i) line->append(i, data.minutes[i]);
    QPen pen(QColor::fromRgba(korvanta::palette::primary), 3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    line->setPen(pen);
    chart->addSeries(line);
    auto* y = new QValueAxis;
    // A fixed 0..60 scale with 5 ticks puts labels at 0m, 15m, 30m, 45m and 60m.
    y->setRange(0, 60);
    y->setTickCount(5);
    y->setLabelFormat(QStringLiteral("%dm"));
    styleAxis(y, true);
    QCategoryAxis* x = weekdayAxis(data.weekdays);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Both series use the same two axes, so the fill and the line share coordinates.
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(line)}) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    return chartView(chart, QStringLiteral("waitChart"));
}

extern "C" Q_DECL_EXPORT QWidget* korvanta_analytics_supply_chart(const SupplyChartData& data) {
    QChart* chart = darkChart();
    // The two sets carry no names because the legend is hidden; orange takes the palette's primary
    // colour.
    auto* green = new QBarSet(QString());
    auto* orange = new QBarSet(QString());
    green->setColor(QColor::fromRgba(korvanta::palette::success));
    orange->setColor(QColor::fromRgba(korvanta::palette::primary));
    green->setBorderColor(Qt::transparent);
    orange->setBorderColor(Qt::transparent);
    // Each (g, o) pair adds one value to each set, so a day's two bars stand side by side in the
    // same category.
    for (const auto& [g, o] : data.bars) {
        *green << g;
        *orange << o;
    }
    auto* series = new QBarSeries;
    series->append(green);
    series->append(orange);
    // Each day's pair of bars takes 0.45 of its category's width.
    series->setBarWidth(0.45);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    // Categories follow the order of data.weekdays, which must match the order of data.bars.
    x->append(data.weekdays);
    styleAxis(x, false);
    auto* y = new QValueAxis;
    // A fixed 0..6 scale with 4 ticks labels 0, 2, 4 and 6.
    y->setRange(0, 6);
    y->setTickCount(4);
    y->setLabelFormat(QStringLiteral("%d"));
    styleAxis(y, true);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return chartView(chart, QStringLiteral("supplyChart"));
}

// The entry points have the types the page resolves them as.
static_assert(std::is_same_v<decltype(&korvanta_analytics_wait_chart), korvanta::WaitChartMaker>);
static_assert(std::is_same_v<decltype(&korvanta_analytics_supply_chart), korvanta::SupplyChartMaker>);

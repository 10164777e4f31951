// The two charts of the station analytics page. They are made by a module of their own
// (lib/libkorvanta_analytics_charts.so, the only code that links Qt Charts), loaded the first
// time the page is built, so that Qt Charts and the OpenGL libraries it pulls in are not loaded
// at every start of the program.
#pragma once

#include <QList>
#include <QStringList>

#include <utility>

class QWidget;

namespace korvanta {

// The waiting-time line chart: minutes by weekday (x = 0..6).
struct WaitChartData {
    QStringList weekdays;
    QList<double> minutes;
};

// The supply bar chart: a green and an orange bar by weekday.
struct SupplyChartData {
    QStringList weekdays;
    QList<std::pair<int, int>> bars;
};

// Each chart's height, and that of the note standing in for it.
inline constexpr int kAnalyticsChartHeight = 200;

// A chart view (QChartView) kAnalyticsChartHeight high, without a parent. Where the module
// cannot be loaded, a note of the same height says so in its place (and the failure is logged).
QWidget* makeWaitChart(const WaitChartData& data);
QWidget* makeSupplyChart(const SupplyChartData& data);

// The module's entry points, exported unmangled.
using WaitChartMaker = QWidget* (*)(const WaitChartData&);
using SupplyChartMaker = QWidget* (*)(const SupplyChartData&);
inline constexpr char kWaitChartSymbol[] = "korvanta_analytics_wait_chart";
inline constexpr char kSupplyChartSymbol[] = "korvanta_analytics_supply_chart";
// The module's file, relative to the program's folder.
inline constexpr char kChartsModulePath[] = "../lib/libkorvanta_analytics_charts.so";

}  // namespace korvanta

/*
 * Holds the station analytics page's selected period and supplies the fixed figures the page
 * draws. setPeriod emits changed() only when the value really differs, so each distinct choice
 * causes one re-render. periodLabelKey is the only period-dependent output; every static member
 * returns constant lists that ignore both station and period.
 */
#include "features/analytics/presentation/state/station_analytics_screen_state.h"

#include "core/theme/palette.h"

namespace korvanta {

StationAnalyticsScreenState::StationAnalyticsScreenState(QString id, QObject* parent)
    : QObject(parent), stationId(std::move(id)) {}

// Choosing the current period again returns here, so no redundant changed() and no re-render.
void StationAnalyticsScreenState::setPeriod(const QString& value) {
    if (value == period) return;
    period = value;
    emit changed();
}

QString StationAnalyticsScreenState::periodLabelKey() const {
    // Any value other than "7d" gets the 30-day label, including "30d" and an unknown value such
    // as "90d".
    return period == u"7d" ? QStringLiteral("analytics.last_7_days") : QStringLiteral("analytics.last_30_days");
}

QList<SummaryCardData> StationAnalyticsScreenState::summaryCards() {
    return {
        {QStringLiteral("analytics.avg_wait"), QStringLiteral("22 min"), QColor::fromRgba(palette::primary),
         QStringLiteral("-5 min"), false},
        {QStringLiteral("analytics.fuel_availability"), QStringLiteral("68%"), QColor::fromRgba(palette::success),
         QStringLiteral("+12%"), true},
    };
}

QList<double> StationAnalyticsScreenState::waitMinutes() {
    // Seven values, one per entry of weekdayNames in the same order, so Mon is 35 minutes and Sun
    // is 25.
    return {35, 28, 42, 22, 18, 30, 25};
}

QList<std::pair<int, int>> StationAnalyticsScreenState::supplyBars() {
    // Pairs are (green, orange) per weekday in weekdayNames order; Mon gives a green bar of 3 and
    // an orange bar of 2.
    return {{3, 2}, {1, 4}, {4, 1}, {2, 3}, {5, 2}, {3, 5}, {2, 3}};
}

QList<PeakHourRowData> StationAnalyticsScreenState::peakHours() {
    return {
        {QStringLiteral("6:00 - 8:00"), QStringLiteral("analytics.very_busy"), 0.9},
        {QStringLiteral("8:00 - 10:00"), QStringLiteral("analytics.moderate"), 0.6},
        {QStringLiteral("10:00 - 12:00"), QStringLiteral("analytics.low"), 0.3},
        {QStringLiteral("12:00 - 14:00"), QStringLiteral("analytics.moderate"), 0.5},
        {QStringLiteral("16:00 - 18:00"), QStringLiteral("analytics.very_busy"), 0.85},
        {QStringLiteral("18:00 - 20:00"), QStringLiteral("analytics.busy"), 0.7},
    };
}

QStringList StationAnalyticsScreenState::weekdayNames() {
    return {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
            QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
}

// Both thresholds are strict: 0.9 and 0.85 are red, 0.7 and 0.6 amber, while 0.5 and 0.3 fall to
// green.
QColor StationAnalyticsScreenState::peakColor(double share) {
    if (share > 0.75) return QColor::fromRgba(palette::error);
    if (share > 0.5) return QColor::fromRgba(palette::warning);
    return QColor::fromRgba(palette::success);
}

}  // namespace korvanta

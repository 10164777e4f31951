#include "features/analytics/presentation/widgets/analytics_charts.h"

#include "platform/log/app_logger.h"
#include "shared/widgets/kit_style.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>

namespace korvanta {

namespace {

// The entry point `symbol` of the charts module, loading it on first use; nullptr (logged)
// when it cannot be had. A loaded module stays loaded: a QLibrary going away does not unload.
QFunctionPointer chartMaker(const char* symbol) {
    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kChartsModulePath)));
    QFunctionPointer maker = module.load() ? module.resolve(symbol) : nullptr;
    if (!maker) {
        AppLogger::error(QStringLiteral("Charts module unavailable: ") + module.errorString());
    }
    return maker;
}

QWidget* unavailableChart() {
    auto* note = new QLabel(QStringLiteral("Не удалось загрузить график"));
    note->setObjectName(QStringLiteral("chartUnavailable"));
    note->setAlignment(Qt::AlignCenter);
    kit::setTextStyle(note, TextStyle{12, 0, QColor(255, 255, 255, 150)}, TextGround::none);
    note->setFixedHeight(kAnalyticsChartHeight);
    return note;
}

}  // namespace

QWidget* makeWaitChart(const WaitChartData& data) {
    const auto maker = reinterpret_cast<WaitChartMaker>(chartMaker(kWaitChartSymbol));
    return maker ? maker(data) : unavailableChart();
}

QWidget* makeSupplyChart(const SupplyChartData& data) {
    const auto maker = reinterpret_cast<SupplyChartMaker>(chartMaker(kSupplyChartSymbol));
    return maker ? maker(data) : unavailableChart();
}

}  // namespace korvanta

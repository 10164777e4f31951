// StationAnalyticsScreenState: the station analytics page's period ("7d" or "30d") and the
// page's fixed demonstration figures, the same for every station and period (no widgets).
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

namespace korvanta {

struct SummaryCardData {
    QString titleKey;
    QString value;
    QColor color;
    QString change;
    bool isPositive = false;
};

struct PeakHourRowData {
    QString timeRange;
    QString levelKey;
    double share = 0.0;
};

class StationAnalyticsScreenState : public QObject {
    Q_OBJECT
public:
    explicit StationAnalyticsScreenState(QString stationId, QObject* parent = nullptr);

    const QString stationId;
    QString period = QStringLiteral("7d");

    void setPeriod(const QString& value);
    QString periodLabelKey() const;

    static QList<SummaryCardData> summaryCards();
    static QList<double> waitMinutes();                   // x = 0..6
    static QList<std::pair<int, int>> supplyBars();       // green, orange per weekday
    static QList<PeakHourRowData> peakHours();
    static QStringList weekdayNames();                    // "Mon".."Sun"
    // Red above 0.75, amber above 0.5, else green.
    static QColor peakColor(double share);

signals:
    void changed();
};

}  // namespace korvanta

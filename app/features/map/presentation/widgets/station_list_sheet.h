// StationListSheet: the sheet at the bottom of the map. Collapsed it is a short bar with the
// number of stations, a search hint and the board-price ticker; expanded it adds a horizontal
// strip of station cards (status or price badge, name, favourite star, brand, price line, city
// and distance). It keeps no state: the map gives it a Config on every redraw and acts on its
// signals. Cards are made as the strip scrolls towards them.
#pragma once

#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/map_filters.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "shared/models/fuel_station.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace korvanta {

class BrandLogoCache;
class HorizontalMarquee;

class StationListSheet : public QFrame {
    Q_OBJECT
public:
    static constexpr double kFlingSpeed = 180.0;
    static constexpr int kCardBatch = 40;

    struct Config {
        MapStationSelection stations;  // in the shown order
        int stationCount = 0;
        double zoom = 10;
        double height = 112;
        bool collapsed = true;
        std::optional<QString> selectedStationId;
        std::optional<GeoPoint> userPosition;
        bool useKilometers = true;
        bool showTicker = true;
        QString tickerText;
        QList<BusinessOffer> offers;
        QSet<QString> favoriteIds;
    };

    explicit StationListSheet(QWidget* parent = nullptr);

    void setConfig(Config config);
    // Where the offers' logo images come from; none: the labels alone.
    void setLogoCache(std::shared_ptr<BrandLogoCache> logos);
    const Config& config() const { return config_; }

    // The sheet's height for the map: 112 collapsed, else clamp(4 * zoom + 170, 170, 260).
    static double sheetHeight(bool collapsed, double zoom);
    // A card's width: clamp(6 * zoom + 204, 204, 292).
    static double cardWidth(double zoom);

    // The end of a vertical drag of the header (downwards positive).
    void handleHeaderDragEnd(double velocityY);

    QLabel* countLabel() const { return count_; }
    QPushButton* resetButton() const { return reset_; }
    HorizontalMarquee* marquee() const { return marquee_; }
    QList<QWidget*> cards() const;

signals:
    void toggleRequested();
    void resetRequested();
    void favoriteToggled(const QString& stationId);
    void stationSelected(const FuelStation& station);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildCards();
    void appendCards(int count);
    QWidget* makeCard(const FuelStation& station);

    Config config_;
    std::shared_ptr<BrandLogoCache> logos_;
    QWidget* header_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* reset_ = nullptr;
    HorizontalMarquee* marquee_ = nullptr;
    QScrollArea* strip_ = nullptr;
    QWidget* stripContent_ = nullptr;
    QHBoxLayout* stripLayout_ = nullptr;
    int builtCards_ = 0;
    QPointF pressPos_;
    qint64 pressTimeMs_ = 0;
};

// The geodesic distance in km on the WGS-84 ellipsoid (Vincenty's inverse formula); where the
// iteration does not converge (nearly antipodal points) the haversine distance is answered.
double vincentyDistanceKm(double lat1, double lng1, double lat2, double lng2);

}  // namespace korvanta

/*
 * Turns a road search point and a search term into six outside-search links and shows them as
 * tappable rows on a sheet. roadSearchTiles builds the links, map services first and then web
 * searches. showRoadSearchSheet lays the links out with a heading before the first tile of each
 * group. It then waits for the sheet's dismissed signal and, when a tile's URL comes back, hands
 * it to the platform to open, so the sheet is already closed before any link opens.
 */
#include "features/road/presentation/widgets/road_search_sheet.h"

#include "features/road/domain/road_links.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "platform/async/signal_awaiter.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

// The order matters: the sheet puts the maps heading before index 0 and the web heading before
// index 3. The map tiles differ in coordinate order. If lat renders as "55.75" and lng as "37.6",
// the first tile carries "ll=37.6,55.75", the second "@55.75,37.6,14z" and the third
// "m=37.6%2C55.75%2F14", with the comma and slash percent-encoded.
QList<RoadSearchTile> roadSearchTiles(const RoadQuery& query, const QString& searchTerm) {
    const RoadLinkAddresses& a = roadLinkAddresses();
    const QString lat = shortestDecimal(query.lat);
    const QString lng = shortestDecimal(query.lng);
    // The bare term is encoded once and reused; the two web-search tiles that add words or
    // coordinates encode their whole phrase separately.
    const QString e = encodeUriComponent(searchTerm);
    return {
        {QStringLiteral("road.search_yandex_maps"), RoadIcon::map,
         a.yandexMaps + QStringLiteral("/maps/?text=") + e + QStringLiteral("&ll=") + lng + QLatin1Char(',') + lat +
             QStringLiteral("&z=14")},
        {QStringLiteral("road.search_google_maps"), RoadIcon::mapOutlined,
         a.googleMaps + QStringLiteral("/maps/search/") + e + QStringLiteral("/@") + lat + QLatin1Char(',') + lng +
             QStringLiteral(",14z")},
        {QStringLiteral("road.search_2gis"), RoadIcon::twoGis,
         a.twoGis + QStringLiteral("/search/") + e + QStringLiteral("?m=") + lng + QStringLiteral("%2C") + lat +
             QStringLiteral("%2F14")},
        {QStringLiteral("road.search_yandex_web"), RoadIcon::travelExplore,
         a.yandexSearch + QStringLiteral("/search/?text=") + encodeUriComponent(searchTerm + QStringLiteral(" рядом")) +
             QStringLiteral("&lr=213")},
        {QStringLiteral("road.search_google_web"), RoadIcon::publicGlobe,
         a.googleSearch + QStringLiteral("/search?q=") +
             encodeUriComponent(searchTerm + QStringLiteral(" near me ") + lat + QLatin1Char(',') + lng)},
        {QStringLiteral("road.search_internet"), RoadIcon::search,
         a.yandexSearch + QStringLiteral("/search/?text=") + e},
    };
}

namespace {

QPushButton* tileButton(const RoadSearchTile& tile, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("roadSearchTile"));
    row->setProperty("titleKey", tile.titleKey);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(48);
    kit::setLook(row, Look::RoadSearchTile);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(14);
    auto* icon = new QLabel(row);
    icon->setPixmap(roadIcon(tile.icon, QColor::fromRgba(road_ui::kPrimary)).pixmap(24, 24));
    layout->addWidget(icon);
    auto* title = road_ui::textLabel(road_ui::tr(tile.titleKey), 15, 500, Qt::white, row);
    // The labels let clicks through, so a tap anywhere on the row reaches the button and fires
    // clicked.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title, 1);
    auto* chevron = new QLabel(row);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setPixmap(roadIcon(RoadIcon::chevronRight, road_ui::secondaryText()).pixmap(18, 18));
    layout->addWidget(chevron);
    return row;
}

}  // namespace

Task<void> showRoadSearchSheet(QWidget* anchor, ProviderContainer& container, RoadQuery query, QString searchTerm) {
    std::shared_ptr<RoadPlatform> platform = container.read(roadPlatformProvider);
    const QList<RoadSearchTile> tiles = roadSearchTiles(query, searchTerm);
    auto* sheet = new RoadSheet(anchor, QStringLiteral("roadSearchSheet"));
    QVBoxLayout* content = sheet->content();
    content->addWidget(road_ui::textLabel(road_ui::tr(QStringLiteral("road.search_tow_title")), 19, 700, Qt::white));
    content->addWidget(road_ui::textLabel(road_ui::tr(QStringLiteral("road.search_tow_subtitle")), 13, 400,
                                          road_ui::secondaryText()));
    for (int i = 0; i < tiles.size(); ++i) {
        if (i == 0 || i == 3) {
            const QString key = i == 0 ? QStringLiteral("road.search_maps_section") : QStringLiteral("road.search_web_section");
            auto* heading = road_ui::textLabel(road_ui::tr(key), 13, 700, QColor::fromRgba(road_ui::kPrimary));
            content->addSpacing(4);
            content->addWidget(heading);
        }
        QPushButton* button = tileButton(tiles.at(i), sheet);
        const QString url = tiles.at(i).url;
        // Each button captures its own copy of the URL; the click only closes the sheet with it,
        // and the opening happens after the await below.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, url] { sheet->finishWith(url); });
        content->addWidget(button);
    }
    sheet->show();
    const std::optional<QString> chosen = co_await platform::async::qSignal(sheet, &RoadSheet::dismissed);
    // Closing the sheet without a tile gives no value or an empty one, and then nothing is opened.
    if (chosen && !chosen->isEmpty()) {
        co_await platform->open(*chosen);
    }
}

}  // namespace korvanta

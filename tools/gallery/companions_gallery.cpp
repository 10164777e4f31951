/*
 * Renders still pictures of the widgets that open over the map (the station list sheet, the
 * station detail panel, the navigation choice sheet and the driving assistant) and saves them as
 * PNGs into a freshly emptied 4_map_companions folder. renderMapCompanions builds four sample
 * stations, a driver position and business offers once. For each picture it then makes a dark
 * top-level page, either attaches widgets to it or launches a sheet coroutine in a TaskScope, and
 * hands the page to the save lambda. That lambda shows the page, runs the event loop for 150 ms,
 * grabs the page and deletes it. The assistant is drawn with the default provider container and
 * again with one whose OBD status is overridden.
 */
#include "companions_gallery.h"

#include "features/map/data/station_status_confirmation.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/async/task_scope.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>

namespace korvanta {

namespace {

// Pumps the event loop until ms milliseconds of wall time have passed, in slices of at most 10 ms,
// so that layout, first paints and queued coroutine steps run before a grab; zero or a negative
// value returns at once.
void settleFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every station gets three confirmations, the "confirmed" confidence, a confirmation time of now,
// three fuel types and the same raw address tags; only id, name, brand, position and status
// differ, and an empty status leaves latestStatus empty.
FuelStation sample(const QString& id, const QString& name, const QString& brand, double lat, double lng,
                   const QString& status) {
    FuelStation s(id, name, lat, lng, DateTime::utc(2025, 1, 1));
    s.brand = brand;
    s.city = QStringLiteral("Moscow");
    s.latestStatus = status;
    s.confirmationCount = 3;
    s.statusConfidence = QStringLiteral("confirmed");
    s.lastConfirmedAt = DateTime::now();
    s.availableFuelTypes = {QStringLiteral("petrol_92"), QStringLiteral("petrol_95"), QStringLiteral("diesel")};
    // The street and house number go in as a nested QVariantMap under the raw_tags key of
    // sourceMeta.
    s.sourceMeta.insert(QStringLiteral("raw_tags"),
                        QVariantMap{{QStringLiteral("addr:street:ru"), QStringLiteral("Тверская улица")},
                                    {QStringLiteral("addr:housenumber"), QStringLiteral("12")}});
    return s;
}

// The caller owns the returned unparented window; save deletes it, and its child widgets with it.
// Auto-fill is needed so the palette's Window colour is painted into the grab instead of leaving
// the background unfilled.
QWidget* page(QSize size = QSize(420, 860)) {
    auto* window = new QWidget;
    window->resize(size);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF1B2430));
    window->setPalette(palette);
    return window;
}

}  // namespace

int renderMapCompanions(const QString& outDir) {
    const QString folder = outDir + QStringLiteral("/4_map_companions");
    // Removing the folder first means no pictures from an earlier run remain beside the new ones.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Default providers, used by every picture except the two OBD ones at the end.
    ProviderContainer container;
    int written = 0;
    // Station "d" has no brand and no status, so the list also shows a station with neither.
    const QList<FuelStation> stations = {
        sample("a", QStringLiteral("Лукойл №12"), QStringLiteral("Lukoil"), 55.7601, 37.6185, QStringLiteral("available")),
        sample("b", QStringLiteral("Газпромнефть"), QStringLiteral("Gazprom Neft"), 55.7702, 37.6301, QStringLiteral("queue")),
        sample("c", QStringLiteral("Shell"), QStringLiteral("Shell"), 55.7450, 37.5900, QStringLiteral("empty")),
        sample("d", QStringLiteral("АЗС"), QString(), 55.7350, 37.6500, QString()),
    };
    const GeoPoint driver{55.7558, 37.6173};
    // Offers exist only for stations "a" (two fuel types) and "b"; "c" and "d" get none.
    const QList<BusinessOffer> offers = businessOffers({
        QJsonObject{{"station_id", "a"}, {"fuel_type", "petrol_92"}, {"price", 56.4}, {"brand", "Lukoil"}},
        QJsonObject{{"station_id", "a"}, {"fuel_type", "petrol_95"}, {"price", 61.2}, {"brand", "Lukoil"}},
        QJsonObject{{"station_id", "b"}, {"fuel_type", "diesel"}, {"price", 68}, {"brand", "Gazprom Neft"}},
    });

    // Order matters: the window must be shown and settled before grab() or it renders unlaid out,
    // and it is deleted only after the grab. Only saves that succeed raise written.
    auto save = [&](QWidget* window, const QString& name) {
        window->show();
        settleFor(150);
        written += window->grab().save(folder + u'/' + name) ? 1 : 0;
        delete window;
    };

    {
        QWidget* window = page();
        auto* sheet = new StationListSheet(window);
        // Only stations, offers, ticker text and position are set here; every other field keeps
        // Config's defaults.
        StationListSheet::Config config;
        config.stations = stations;
        config.stationCount = stations.size();
        config.offers = offers;
        config.tickerText = businessTickerText(offers);
        config.userPosition = driver;
        sheet->setConfig(config);
        // The sheet is pinned to the bottom of the 860-pixel-high default page using the height it
        // took after setConfig, so setConfig must come first.
        sheet->setGeometry(0, 860 - sheet->height(), 420, sheet->height());
        // Opens the detail panel for station "a" on the same page, passing the sheet's height
        // after it has been laid out.
        showStationDetailPanel(window, container, stations[0], driver, true, sheet->height(), {});
        save(window, QStringLiteral("01_station_panel_over_collapsed_sheet.png"));
    }
    {
        QWidget* window = page();
        auto* sheet = new StationListSheet(window);
        StationListSheet::Config config;
        config.stations = stations;
        config.stationCount = stations.size();
        config.zoom = 12;
        // The height is taken from sheetHeight for the same not-collapsed state and zoom 12 that
        // the config sets.
        config.height = StationListSheet::sheetHeight(false, 12);
        config.collapsed = false;
        config.showTicker = false;
        // Station "b" is selected while "a" is a favourite, so both marks appear on different
        // rows.
        config.selectedStationId = QStringLiteral("b");
        config.offers = offers;
        config.userPosition = driver;
        config.favoriteIds = {QStringLiteral("a")};
        sheet->setConfig(config);
        sheet->setGeometry(0, 860 - sheet->height(), 420, sheet->height());
        save(window, QStringLiteral("02_station_list_sheet_expanded.png"));
    }
    {
        QWidget* window = page();
        // The scope is declared inside the block, so it is still alive while save runs the event
        // loop and the launched sheet coroutine can build its sheet; the window is deleted before
        // the scope ends.
        TaskScope scope;
        scope.launch(openNavigationChoiceSheet(&container, window, stations[0]));
        save(window, QStringLiteral("03_navigation_choice_sheet.png"));
    }
    {
        QWidget* window = page();
        TaskScope scope;
        // The snapshot carries all four stations and the driver position.
        DrivingSnapshot snapshot{stations, driver, true};
        scope.launch(showMapDrivingAssistantSheet(&container, window, snapshot, {}, {}));
        save(window, QStringLiteral("04_driving_assistant.png"));
    }
    // The smallest phone window: the panel with both rows of buttons, and the assistant with an
    // adapter connected (its engine values above the chips) at both sizes.
    const QSize small(360, 640);
    {
        QWidget* window = page(small);
        auto* sheet = new StationListSheet(window);
        StationListSheet::Config config;
        config.stations = stations;
        config.stationCount = stations.size();
        config.userPosition = driver;
        sheet->setConfig(config);
        // Same bottom anchoring as the first picture, but computed from the small size instead of
        // the fixed 860 and 420.
        sheet->setGeometry(0, small.height() - sheet->height(), small.width(), sheet->height());
        // Station "b" this time, on the 360x640 page.
        showStationDetailPanel(window, container, stations[1], driver, true, sheet->height(), {});
        save(window, QStringLiteral("05_station_panel_360x640.png"));
    }
    // A separate container whose OBD status provider answers a fixed DrivingObdStatus, so the
    // assistant renders with an adapter's values.
    ProviderContainer obd(std::vector<platform::state::Override>{
        drivingObdStatusProvider.overrideWithValue(DrivingObdStatus{true, true, 2100, 88})});
    // The same assistant picture at the default page size and at the small size; the names are
    // Latin-1 literals, converted at save.
    for (const auto& [size, name] : {std::pair{QSize(420, 860), "06_driving_assistant_obd.png"},
                                     std::pair{small, "07_driving_assistant_obd_360x640.png"}}) {
        QWidget* window = page(size);
        TaskScope scope;
        DrivingSnapshot snapshot{stations, driver, true};
        scope.launch(showMapDrivingAssistantSheet(&obd, window, snapshot, {}, {}));
        save(window, QString::fromLatin1(name));
    }
    // Counts only the files that saved; a failed grab lowers the count but does not stop the run.
    return written;
}

}  // namespace korvanta

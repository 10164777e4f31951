/*
 * Supplies the gallery's road page with fixed sample data and renders that page's sheets to
 * pictures. GalleryRoadRepository and GalleryPermissions are installed through the overrides that
 * roadOverrides returns, so the screens get four places near Moscow, up to three parts stores and
 * two trusted contacts without a backend, and every permission request succeeds. renderRoadSheets
 * then finds the OnTheRoadScreen already shown inside `app` and opens each sheet in turn through
 * the shared container. For each one it lets events run briefly, grabs the window into a numbered
 * PNG and closes all overlays before the next sheet. `number` and `written` belong to the caller,
 * so pictures from several renderers share one numbering sequence.
 */
#include "road_gallery.h"

#include "features/road/data/road_repository.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/screens/on_the_road_screen.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_poi_card.h"
#include "features/road/presentation/widgets/road_search_sheet.h"
#include "features/road/presentation/widgets/road_share_sheet.h"
#include "features/road/presentation/widgets/road_sos_panel.h"
#include "features/road/presentation/state/road_share_location_panel_state.h"
#include "platform/async/task_scope.h"
#include "shared/services/app_permissions_service.h"
#include "shared/widgets/confirm_dialog.h"
#include "tests/app/features/road/presentation/road_samples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

namespace korvanta::gallery {

namespace {

// Builds four places, one each of the kinds repair, cafe, parking and tire, at distances rising
// from 1800 m to 9100 m. The first (the tow service) fills address, hours, phone, highway,
// description, website and telegram; the others fill only one or two fields each.
QList<RoadsidePoi> samplePlaces() {
    RoadsidePoi tow = testing::samplePlace("g-1", "repair", "Эвакуатор 24 Юг", 1800, 55.70, 37.62);
    tow.address = "Варшавское шоссе, 45";
    tow.hoursText = "Круглосуточно";
    tow.phone = "+7 (495) 123-45-67";
    tow.highway = "m4";
    tow.description = "Эвакуация легковых и малотоннажных авто, выезд за 30 минут.";
    tow.website = "evakuator24.example";
    tow.telegram = "@evak24";
    RoadsidePoi cafe = testing::samplePlace("g-2", "cafe", "Кафе «Трасса»", 3400, 55.69, 37.63);
    cafe.address = "МКАД, 33-й км";
    cafe.hoursText = "08:00–23:00";
    RoadsidePoi parking = testing::samplePlace("g-3", "parking", "Стоянка для грузовиков", 6200, 55.66, 37.60);
    parking.instagram = "truckstop_msk";
    RoadsidePoi tire = testing::samplePlace("g-4", "tire", "Шиномонтаж у заправки", 9100, 55.64, 37.58);
    tire.phone = "+7 916 000-11-22";
    return {tow, cafe, parking, tire};
}

class GalleryRoadRepository : public RoadRepository {
public:
    // Ignores the position and radius and always builds the same three stores. With `sameDayOnly`
    // set, p-2 (the store without same-day delivery) is removed, leaving p-1 and p-3.
    Task<QList<PartsStore>> nearbyPartsStores(double, double, double, bool sameDayOnly) override {
        QList<PartsStore> stores;
        // Every store starts with the same address; only the delivery flag and the distance differ
        // between calls.
        const auto store = [](QString id, QString chain, QString name, double meters, bool sameDay) {
            PartsStore s = testing::sampleStore(std::move(id), std::move(chain), std::move(name),
                                                QStringLiteral("Профсоюзная ул., 12"));
            s.deliverySameDay = sameDay;
            s.distanceMeters = meters;
            return s;
        };
        PartsStore emex = store("p-1", "emex", "Emex Профсоюзная", 1200, true);
        emex.rating = 4.7;
        emex.hoursText = "09:00–21:00";
        emex.phone = "+7 495 555-00-11";
        PartsStore local = store("p-2", "local", "Запчасти на Каширке", 4300, false);
        // Clears the address so one listed store has none.
        local.address.reset();
        stores = {emex, local, store("p-3", "auto49", "Авто49 Нагатинская", 7800, true)};
        if (sameDayOnly) stores.removeIf([](const PartsStore& s) { return !s.deliverySameDay; });
        co_return stores;
    }
    Task<QList<RoadsidePoi>> nearbyPoi(double, double, double, QStringList types, bool,
                                       std::optional<QString>) override {
        QList<RoadsidePoi> places = samplePlaces();
        // Keeps only the kinds asked for, so an empty `types` yields no places. For example, types
        // {"cafe", "tire"} return g-2 and g-4.
        places.removeIf([&](const RoadsidePoi& p) { return !types.contains(p.poiType); });
        co_return places;
    }
    Task<QList<RoadsidePoi>> nearbyTowServices(double, double, double) override {
        // Answers only the tow service (the first sample), whatever the position.
        co_return QList<RoadsidePoi>{samplePlaces().front()};
    }
};

class GalleryPermissions : public AppPermissionsService {
public:
    // Grants any permission at once, so no prompt ever waits for an answer.
    Task<bool> ensureGranted(AppPermissionKind) override { co_return true; }
    // Two contacts: the first has no message (nullopt) and the second has one.
    Task<QList<TrustedContact>> loadTrustedContacts() override {
        co_return QList<TrustedContact>{{"c-1", "Мама", "+7 (916) 111-22-33", std::nullopt},
                                        {"c-2", "Сергей (брат)", "+7 903 444-55-66", QString("Еду на дачу")}};
    }
    // Echoes the list back unchanged; nothing is stored.
    Task<QList<TrustedContact>> saveTrustedContacts(QList<TrustedContact> contacts) override { co_return contacts; }
};

// Runs the event loop for `ms` milliseconds in slices of at most 10 ms. This lets pending layout,
// animation and launched tasks advance before a picture is grabbed.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

std::vector<platform::state::Override> roadOverrides() {
    return {
        roadRepositoryProvider.overrideWithValue(std::static_pointer_cast<RoadRepository>(std::make_shared<GalleryRoadRepository>())),
        appPermissionsServiceProvider.overrideWithValue(
            std::static_pointer_cast<AppPermissionsService>(std::make_shared<GalleryPermissions>())),
    };
}

// Returns 1 without saving anything, and without touching `number` or `written`, when `app` holds
// no OnTheRoadScreen.
int renderRoadSheets(QWidget* app, ProviderContainer& container, const QString& folder, QTextStream& index, int& number,
                     int& written) {
    auto* screen = app->findChild<OnTheRoadScreen*>();
    if (screen == nullptr) return 1;
    int failures = 0;
    // Each picture takes the next number, padded to two digits. For example, with `number` at 4
    // the detail sheet becomes "05_road_detail_sheet.png". Every attempt adds one tab-separated
    // line to `index`, and a failed save is listed as "(not saved)".
    const auto save = [&](const QString& name) {
        settle(150);
        const QString file = QStringLiteral("%1_road_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(name);
        const bool saved = app->grab().save(folder + u'/' + file);
        failures += saved ? 0 : 1;
        written += saved ? 1 : 0;
        index << "road sheet\t" << name << '\t' << (saved ? file : QStringLiteral("(not saved)")) << '\n';
    };
    // Dismisses every open sheet and cancels every confirm dialog, so the next sheet opens on a
    // bare screen and is not hidden behind the previous one.
    const auto closeOverlays = [&] {
        for (RoadSheet* sheet : RoadSheet::openSheets(screen)) sheet->dismiss();
        for (ConfirmDialog* dialog : ConfirmDialog::openIn(screen)) dialog->cancelButton()->click();
        settle(50);
    };
    // The whole page at once, top to bottom.
    const QSize phone = app->size();
    // The window is made 2900 px tall so the whole page fits into one picture, then set back to
    // its own size before the sheets open.
    app->resize(phone.width(), 2900);
    save(QStringLiteral("whole_page"));
    app->resize(phone);
    settle(100);
    // The show calls are launched into one scope and not awaited, so `save` grabs the window while
    // each sheet is still open.
    TaskScope scope;
    scope.launch(showRoadPoiDetailSheet(screen, container, samplePlaces().front()));
    save(QStringLiteral("detail_sheet"));
    closeOverlays();
    scope.launch(showRoadSearchSheet(screen, container, RoadQuery::initial()));
    save(QStringLiteral("search_sheet"));
    closeOverlays();
    // Runs only when the SOS panel exists. The emergency button brings up a confirm dialog, which
    // closeOverlays then cancels.
    if (auto* sos = screen->findChild<RoadSosPanel*>()) {
        sos->emergencyButton()->click();
        save(QStringLiteral("sos_confirm"));
        closeOverlays();
    }
    // The message is built from the initial query with no position.
    const QString message = RoadShareLocationPanelState::shareMessage(RoadQuery::initial(), std::nullopt);
    scope.launch(showRoadShareSheet(screen, container, message, QStringLiteral("Моё местоположение")));
    save(QStringLiteral("share_sheet"));
    closeOverlays();
    // Counts only pictures that failed to save.
    return failures;
}

}  // namespace korvanta::gallery

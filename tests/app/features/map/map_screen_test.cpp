// The map tab through its real widgets and input events (offscreen), over fake location,
// preferences and road fakes: the start-up viewport behind the location sheet, a cluster tap
// zooming in, a pin tap selecting, favourites surviving a restart, the layer chip asking for a
// session, the refusal dialog opening the settings, and the markers as plain pictures.
#include "tests/support/fake_station_repository.h"
#include "tests/app/features/map/map_test_support.h"
#include "tests/app/shared/widgets/widget_test_support.h"

#include "features/map/presentation/providers/map_stations_provider.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/tilemap/map_view.h"
#include "shared/data/russian_cities.h"
#include "shared/models/fuel_status_look.h"
#include "shared/providers/map_layer_providers.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/widgets/keyboard_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvanta {
namespace {

using platform::tilemap::MapView;
using testing::MapFixture;
using testing::waitUntil;

// Fixture for every test below. The fixture state used unqualified here (permission, requested,
// stations, stored, stationRepository, fix, road, positionSink, makeContainer, locationMethods)
// comes from MapFixture. Tests set that state first and build the container afterwards.
class MapScreenTest : public ::testing::Test, public MapFixture {
protected:
    // Builds the screen over the given container at 420x860, shows it and waits until the window
    // is exposed. Later geometry, grabs and clicks therefore act on a laid-out window. It uses
    // EXPECT, not ASSERT, because gtest's ASSERT macros can only return from void functions.
    std::unique_ptr<MapScreen> show(ProviderContainer& container) {
        auto screen = std::make_unique<MapScreen>(container);
        screen->resize(420, 860);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        return screen;
    }
    template <class W>
    W* waitForChild(QWidget* parent, const QString& name) {
        W* found = nullptr;
        waitUntil([&] {
            found = parent->findChild<W*>(name);
            return found && found->isVisible();
        });
        return found;
    }
    // Settles the start-up: the refusal prompts closed by the test, the first viewport applied.
    void settle(MapScreen& screen) {
        // Both flags must hold: the location start-up has finished and a first viewport has been
        // published. Draining afterwards runs the events queued by that viewport before the test
        // reads clusters or labels.
        ASSERT_TRUE(waitUntil([&] { return screen.state().locationBootstrapped && screen.state().viewportBounds; }));
        testing::drain();
    }
    // Goes through the map view's current camera, so the point must be taken after any zoom or pan
    // it depends on. toPoint rounds to whole pixels for the mouse click.
    QPoint screenPoint(MapScreen& screen, platform::tilemap::LatLng point) {
        return screen.mapView()->camera().toScreen(point).toPoint();
    }
    // Nothing shipped: every station read goes to the backend, which takes it and does not answer
    // until the gate opens (then it fails, as a timed-out request does).
    void hangEveryRead(test::TaskGate& hung) {
        // Builds a fresh repository and replaces the fixture's stationRepository with it. It must
        // therefore run before makeContainer, which OPEN_SETTLED calls.
        auto repository = std::make_shared<testing::FakeStationRepository>();
        // All three sources (cached, bounds, national) both fail and hold on the same gate. No
        // read can answer before the gate opens, and none can succeed after it.
        for (testing::FakeStationRepository::Source* source : {&repository->cached, &repository->bounds, &repository->national}) {
            source->fails = true;
            source->hold = &hung;
        }
        stationRepository = repository;
    }
};

// Permission is refused, but "whileInUse" was requested, so the onboarding sheet comes up first.
// Until it is dismissed, the camera stays at its start zoom of 10.
TEST_F(MapScreenTest, ARefusalShowsTheSheetThenTheMapStartsOverMoscow) {
    permission = QStringLiteral("denied");
    requested = QStringLiteral("whileInUse");
    auto container = makeContainer();
    auto screen = show(*container);
    auto* sheet = waitForChild<QWidget>(screen.get(), QStringLiteral("locationOnboardingSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), 10.0);
    auto* next = sheet->findChild<QPushButton*>(QStringLiteral("locationOnboardingNext"));
    ASSERT_NE(next, nullptr);
    // A QPointer turns null only once the sheet widget is destroyed. The later wait therefore
    // proves the sheet was deleted, not just hidden.
    const QPointer<QWidget> closing(sheet);
    QTest::mouseClick(next, Qt::LeftButton);
    // Pressing next leads to a user position even though the permission was refused. The viewport
    // check below shows it is the fixed point at 55.7522, 37.6156.
    ASSERT_TRUE(waitUntil([&] { return screen->state().hasUserPosition; }));
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); })) << "the sheet closed";
    // The published bounds are a 0.9 box around that point. The camera has moved from zoom 10 to
    // kLocateZoom.
    EXPECT_EQ(container->read(mapViewportBoundsProvider), std::optional<MapViewportBounds>(boxAround(55.7522, 37.6156, 0.9)));
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), kLocateZoom);
}

// Opens the screen with the refusal dialog closed and the first viewport applied.
#define OPEN_SETTLED(container, screen)                                                                   \
    permission = QStringLiteral("deniedForever");                                                        \
    auto container = makeContainer();                                                                    \
    auto screen = show(*container);                                                                      \
    {                                                                                                    \
        auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));     \
        ASSERT_NE(dialog, nullptr);                                                                      \
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("locationDialogClose")), Qt::LeftButton); \
        settle(*screen);                                                                                 \
    }

TEST_F(MapScreenTest, ACitySuggestionTapZoomsAsksForWeatherAndSetsTheCountry) {
    // OPEN_SETTLED sets permission to "deniedForever", so the location feature dialog opens. It
    // clicks that dialog's close button and settles the screen. It declares container and screen
    // in the enclosing scope, so it can appear only once per scope.
    OPEN_SETTLED(container, screen);
    // Records every weather ask with its point and its force flag. It replaces whatever request
    // the state had, so the camera's own asks land here too.
    QList<std::pair<platform::tilemap::LatLng, bool>> weather;
    screen->state().setWeatherRequest([&](platform::tilemap::LatLng point, bool force) { weather.append({point, force}); });
    // The country starts as "DE", so the switch to "RU" made by the city tap can be seen.
    container->set(selectedMapCountryProvider, QStringLiteral("DE"));
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("mapSearchField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // QTest's key helpers cannot type this Cyrillic text, so each character goes in as a press and
    // release event carrying the character as its text, straight to the focused field.
    for (const QChar ch : QStringLiteral("Казан")) {  // typed key by key (QTest only types ASCII)
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &release);
    }
    ASSERT_EQ(field->text(), QStringLiteral("Казан"));
    // The suggestion row appears only after typing, so it is waited for rather than looked up
    // once.
    auto* row = waitForChild<QPushButton>(screen.get(), QStringLiteral("mapCitySuggestion"));
    ASSERT_NE(row, nullptr);
    // The expected city is the first match of the same search the screen runs. The test relies on
    // the tapped row being that city.
    const RussianCity city = searchRussianCities(QStringLiteral("Казан")).front();
    // A row of zero or tiny height could be visible but not laid out yet. Then the click would
    // land on nothing.
    ASSERT_GT(row->height(), 20) << "the row is laid out where it can be tapped";
    QTest::mouseClick(row, Qt::LeftButton);

    // The tap sets zoom 11.5 at the city's centre and empties both the state's query and the
    // field's text.
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), 11.5);
    EXPECT_NEAR(screen->state().mapController->center().latitude, city.latitude, 1e-9);
    EXPECT_TRUE(screen->state().searchQuery.isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    // The camera's own debounced (unforced) asks may come too on a slow machine; the tap's is
    // the one forced ask at the city.
    const auto forcedAtCity = std::count_if(weather.begin(), weather.end(), [&](const auto& ask) {
        // Coordinates are compared exactly because the tap forwards the city's own values
        // unchanged. An unforced debounced ask from the camera does not count.
        return ask.second && ask.first.latitude == city.latitude && ask.first.longitude == city.longitude;
    });
    EXPECT_EQ(forcedAtCity, 1) << "the weather is asked for at once, forced";
    EXPECT_EQ(container->read(selectedMapCountryProvider), "RU");
    // The viewport is published at once as a 0.9 box around the city, as at start-up.
    EXPECT_EQ(container->read(mapViewportBoundsProvider), std::optional<MapViewportBounds>(boxAround(city.latitude, city.longitude, 0.9)));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("mapCitySuggestions"))->isVisible());
}

TEST_F(MapScreenTest, TheListKeepsItsCardsAndScrollAcrossRedrawsAndTheClockRepaintsOnlyItself) {
    // 120 stations, 0.001 degrees of latitude apart along one meridian. That gives enough cards
    // that the strip scrolls and must load more than one batch.
    stations.clear();
    for (int i = 0; i < 120; ++i) stations.append(testing::mapStation(QStringLiteral("l%1").arg(i), 55.70 + i * 0.001, 37.60));
    OPEN_SETTLED(container, screen);
    screen->state().setListCollapsed(false);
    auto* sheet = screen->findChild<StationListSheet*>(QStringLiteral("mapListSheet"));
    ASSERT_NE(sheet, nullptr);
    auto* strip = sheet->findChild<QScrollArea*>(QStringLiteral("stationCardStrip"));
    // The strip can only scroll once its cards are laid out wider than the viewport.
    ASSERT_TRUE(waitUntil([&] { return strip->horizontalScrollBar()->maximum() > 0; }));
    // Scroll far enough that more cards are made.
    for (int i = 0; i < 4; ++i) {
        // Each jump to the end is followed by a drain, so new cards can be added and the maximum
        // grows. Four rounds are meant to load past the first batch.
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        testing::drain();
    }
    const int scroll = strip->horizontalScrollBar()->value();
    // cards() returns widget pointers. The later equality checks therefore test that the very same
    // widgets survive, not merely equal content.
    const QList<QWidget*> cards = sheet->cards();
    // More cards than kCardBatch proves that scrolling loaded at least one more batch.
    ASSERT_GT(cards.size(), StationListSheet::kCardBatch);
    ASSERT_GT(scroll, 0);

    // A weather reply is in: the state redraws, and the clock ticks.
    QSignalSpy redraws(&screen->state(), &MapScreenState::changed);
    // The weather fields are set directly, as a reply would set them. Then changed is emitted
    // three times to stand for repeated redraws.
    screen->state().weatherServerUtc = QDateTime::currentDateTimeUtc();
    screen->state().weatherFetchedUtc = QDateTime::currentDateTimeUtc();
    screen->state().weatherTemperature = 3.0;
    for (int i = 0; i < 3; ++i) emit screen->state().changed();
    testing::drain();
    // Equal pointer lists mean the redraws updated the existing cards in place. The scroll
    // position checked next is unchanged as well.
    EXPECT_EQ(sheet->cards(), cards) << "the same cards, updated in place";
    EXPECT_EQ(strip->horizontalScrollBar()->value(), scroll);
    auto* clock = screen->findChild<QLabel*>(QStringLiteral("mapWeatherTime"));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    // The spy is cleared so that only changed emissions during the clock wait are counted. The
    // wait returns once clockTicked fires or kEventWaitMs passes.
    redraws.clear();
    QSignalSpy ticks(&screen->state(), &MapScreenState::clockTicked);
    ASSERT_TRUE(ticks.wait(test::kEventWaitMs));
    EXPECT_TRUE(redraws.isEmpty()) << "the clock does not redraw the page";

    // A change of the cards (a favourite) makes them again, still where the driver was.
    screen->state().toggleFavoriteStation(QStringLiteral("l60"));
    testing::drain();
    EXPECT_NE(sheet->cards(), cards);
    EXPECT_EQ(sheet->cards().size(), cards.size());
    EXPECT_EQ(strip->horizontalScrollBar()->value(), scroll);
}

TEST_F(MapScreenTest, TheCountAndAnEmptyLineSayWhatTheMapShows) {
    OPEN_SETTLED(container, screen);
    // The default fixture feed draws five stations, hence "5" in the chip and no empty line.
    auto* count = screen->findChild<QLabel*>(QStringLiteral("mapCountChip"));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("mapEmptyLine"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(count->text(), "5 " + platform::i18n::tr(QStringLiteral("map.stations")));
    EXPECT_FALSE(empty->isVisible());

    // None of the checks after setFilter and toggleFavoriteStation drain first. The chip and the
    // empty line must update synchronously from those calls.
    screen->state().setFilter(QStringLiteral("favorites"));
    EXPECT_EQ(count->text(), "0 " + platform::i18n::tr(QStringLiteral("map.stations")));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), platform::i18n::tr(QStringLiteral("map.empty_favorites")));
    // With no favourite, the map has no clusters at all, not just a zero in the count.
    EXPECT_TRUE(screen->clusters().isEmpty());
    // Making k1 a favourite brings the count to one and hides the empty line again.
    screen->state().toggleFavoriteStation(QStringLiteral("k1"));
    EXPECT_EQ(count->text(), "1 " + platform::i18n::tr(QStringLiteral("map.stations")));
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(MapScreenTest, AFarViewSaysToZoomInInsteadOfCountingStationsItDoesNotDraw) {
    stations.clear();  // the feed answers nothing for a view this wide
    OPEN_SETTLED(container, screen);
    // A very wide box is published directly and a redraw is forced. The screen then judges the
    // view as too far out to draw stations.
    container->set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(MapViewportBounds{40, 30, 70, 60}));
    emit screen->state().changed();
    auto* count = screen->findChild<QLabel*>(QStringLiteral("mapCountChip"));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("mapEmptyLine"));
    EXPECT_EQ(count->text(), "0 " + platform::i18n::tr(QStringLiteral("map.stations")));
    EXPECT_TRUE(empty->isVisible());
    // The chip still counts what is drawn (zero). The empty line carries the zoom-in message with
    // its count parameter filled in.
    EXPECT_EQ(empty->text(), platform::i18n::tr(QStringLiteral("map.empty_zoom_in_count"), {{"count", "29000"}}));
}

TEST_F(MapScreenTest, TheCountChipAndTheListHeaderShowOneCount) {
    // Each case names itself for SCOPED_TRACE, chooses an empty or a full feed, then acts on the
    // opened screen. The chip and the list header must both show the expected count.
    struct Case {
        const char* what;
        bool feedEmpty;
        std::function<void(MapScreen&, ProviderContainer&)> act;
        int count;
    };
    const Case cases[] = {
        {"every station drawn", false, [](MapScreen&, ProviderContainer&) {}, 5},
        {"favourites without one", false, [](MapScreen& s, ProviderContainer&) { s.state().setFilter(QStringLiteral("favorites")); }, 0},
        {"a search that finds nothing", false, [](MapScreen& s, ProviderContainer&) { s.state().setSearchQuery(QStringLiteral("zzz")); }, 0},
        {"a search that finds one", false, [](MapScreen& s, ProviderContainer&) { s.state().setSearchQuery(QStringLiteral("Shell")); }, 1},
        {"a country-wide view (zoom 5)", true, [](MapScreen& s, ProviderContainer& c) {
             // The same wide box as in the far-view test, which this case's label calls a
             // country-wide view at zoom 5.
             c.set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(MapViewportBounds{40, 30, 70, 60}));
             emit s.state().changed();
         }, 0},
        {"a place without stations", true, [](MapScreen&, ProviderContainer&) {}, 29000},
        {"a backend that did not answer", true, [](MapScreen&, ProviderContainer& c) {
             // Marks the live status feed as failed with no time of last success. The count must
             // then read zero.
             c.set(mapLiveStatusHealthProvider, MapLiveStatusHealth{true, std::nullopt});
         }, 0},
    };
    // Every case opens its own container and screen inside the loop body, so nothing carries over
    // between cases. An ASSERT failure stops the whole test, not just the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The feed is chosen before OPEN_SETTLED, as in the other tests, because the container
        // built there serves this list.
        stations = c.feedEmpty ? QList<FuelStation>{} : testing::moscowStations();
        OPEN_SETTLED(container, screen);
        c.act(*screen, *container);
        testing::drain();
        // One expected string is built from the case's count and the translated unit, then
        // compared with both labels.
        const QString expected = QString::number(c.count) + ' ' + platform::i18n::tr(QStringLiteral("map.stations"));
        auto* chip = screen->findChild<QLabel*>(QStringLiteral("mapCountChip"));
        auto* header = screen->findChild<QLabel*>(QStringLiteral("stationCount"));
        ASSERT_NE(chip, nullptr);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(chip->text(), expected);
        EXPECT_EQ(header->text(), expected);
    }
}

TEST_F(MapScreenTest, AHungServerAtStartShowsProgressThenTheOfflineNotice) {
    // The gate lives until the end of the test and is opened there. Reads held on it are released
    // before it goes out of scope.
    test::TaskGate hung;
    hangEveryRead(hung);
    OPEN_SETTLED(container, screen);
    auto* spinner = screen->findChild<QWidget*>(QStringLiteral("mapReloadSpinner"));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("mapEmptyLine"));
    auto* notice = screen->findChild<QLabel*>(QStringLiteral("mapOfflineNotice"));
    ASSERT_NE(spinner, nullptr);
    // The spinner and the loading line are only checked once a read is actually waiting at the
    // gate.
    ASSERT_TRUE(waitUntil([&] { return hung.waiting() > 0; }));
    testing::drain();
    EXPECT_TRUE(spinner->isVisible()) << "the first read is under way";
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), platform::i18n::tr(QStringLiteral("map.loading_stations")));
    EXPECT_FALSE(notice->isVisible());

    // After release, every held read fails because each source has fails set.
    hung.open();  // the requests time out
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(), platform::i18n::tr(QStringLiteral("map.offline_no_statuses")));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(empty->isVisible()) << "the notice says why the map is empty";
    // With the failure reported, the notice replaces the loading line, the spinner stops, and the
    // state schedules a retry.
    EXPECT_TRUE(screen->state().isRetrying());
}

// During a hung start the spinner turns beside the chips, never over the weather chip's "°C":
// at the default window and a phone's, before a weather reply and once the reply's clock line
// has widened the chip.
TEST_F(MapScreenTest, TheReloadSpinnerKeepsClearOfTheWeatherChipWhileTheFeedLoads) {
    // Same hung start as the previous test. The spinner stays visible for every case because the
    // gate stays shut until the end.
    test::TaskGate hung;
    hangEveryRead(hung);
    OPEN_SETTLED(container, screen);
    MapScreenState& state = screen->state();
    auto* spinner = screen->findChild<QWidget*>(QStringLiteral("mapReloadSpinner"));
    auto* weather = screen->findChild<QWidget*>(QStringLiteral("mapWeatherChip"));
    auto* line = screen->findChild<QLabel*>(QStringLiteral("mapWeatherLine"));
    auto* count = screen->findChild<QWidget*>(QStringLiteral("mapCountChip"));
    ASSERT_TRUE(spinner && weather && line && count);
    ASSERT_TRUE(waitUntil([&] { return hung.waiting() > 0; }));

    struct Case {
        QSize size;
        bool reply;  // a weather reply is in: the temperature and the clock line
    };
    // The cases without a reply come first because the reply fields set by a reply case are never
    // cleared. Every case after the first reply case therefore also shows the reply.
    const QList<Case> cases{{{420, 860}, false}, {{360, 640}, false}, {{420, 860}, true}, {{360, 640}, true}};
    for (const Case& c : cases) {
        const QString where = QStringLiteral("%1x%2%3").arg(c.size.width()).arg(c.size.height()).arg(c.reply ? "_reply" : "");
        SCOPED_TRACE(where.toStdString());
        if (c.reply) {
            state.weatherCode = 0;
            state.weatherTemperature = -12.4;
            // A fixed server time gives the chip its second, clock line, which widens it. The
            // temperature carries a minus sign to widen the first line.
            state.weatherServerUtc = QDateTime(QDate(2026, 1, 5), QTime(9, 30), Qt::UTC);
            state.weatherFetchedUtc = QDateTime::currentDateTimeUtc();
        }
        screen->resize(c.size);
        emit state.changed();
        testing::drain();
        ASSERT_TRUE(spinner->isVisible()) << "the feed is still loading";
        ASSERT_TRUE(line->text().endsWith(QStringLiteral("°C")));
        // The weather line label is mapped into the screen's coordinates, to be compared with the
        // spinner's geometry.
        const QRect text(line->mapTo(screen.get(), QPoint(0, 0)), line->size());
        EXPECT_FALSE(spinner->geometry().intersects(text)) << "over the temperature";
        EXPECT_FALSE(spinner->geometry().intersects(weather->geometry())) << "over the weather chip";
        EXPECT_FALSE(spinner->geometry().intersects(count->geometry())) << "over the count";
        // Besides keeping clear of the three widgets, the spinner must lie wholly inside the
        // window at each size.
        EXPECT_TRUE(screen->rect().contains(spinner->geometry()));
        test::saveRender(*screen, QStringLiteral("map_hung_start_spinner_") + where);
    }
    // Releases the held reads before the gate is destroyed.
    hung.open();
}

TEST_F(MapScreenTest, WheelScrollingTheChipsLeavesNoTraceOfWhereTheyWere) {
    OPEN_SETTLED(container, screen);
    auto* row = screen->findChild<QScrollArea*>(QStringLiteral("mapChipRow"));
    ASSERT_NE(row, nullptr);
    // At the default 420 width the chips must overflow the row, or wheel steps would not scroll
    // anything.
    ASSERT_GT(row->horizontalScrollBar()->maximum(), 0) << "the chips overflow a narrow window";
    testing::drain();
    // The row's geometry is taken once before scrolling. Both grabs below cut out this same
    // rectangle.
    const QRect area = row->geometry();
    // What the window shows (its backing store) against a fresh paint of the same widgets.
    const auto differingPixels = [&] {
        // grabWindow reads what the window currently shows on screen. grab paints the widgets
        // afresh. If scrolling left stale pixels, the two differ.
        const QImage shown = screen->screen()->grabWindow(screen->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
        const QImage fresh = screen->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        // A size mismatch returns -1, which never equals 0, so the wait keeps polling instead of
        // comparing images of different sizes.
        if (shown.size() != fresh.size()) return -1;
        int differing = 0;
        // Every pixel is compared after converting both images to RGB32, so a difference in format
        // alone cannot count.
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != fresh.pixel(x, y);
        }
        return differing;
    };
    for (int step = 0; step < 4; ++step) {
        const QPointF at(row->viewport()->width() / 2.0, row->viewport()->height() / 2.0);
        // An angle delta of -120 is one standard wheel notch. The event is sent to the viewport,
        // where QScrollArea receives wheel input.
        QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->viewport(), &wheel);
        // The window repaints on its next update; until then it may still show the last step. The
        // wait ends at that repaint, however long a busy machine takes to get to it.
        EXPECT_TRUE(waitUntil([&] { return differingPixels() == 0; }))
            << "after wheel step " << step << ", scrolled to " << row->horizontalScrollBar()->value() << ": "
            << differingPixels() << " pixels differ";
    }
}

TEST_F(MapScreenTest, TheOverlaysSwitchTheirLookByStateAndKeepTheirStyleSheets) {
    OPEN_SETTLED(container, screen);
    MapScreenState& state = screen->state();
    // The order of the names matters: later checks pick out the "all" and "nearby" filter chips by
    // their indexes 6 and 7 in this list.
    const QStringList overlays{"mapSearchBar", "mapThemeButton", "mapCountChip", "mapWeatherChip", "mapLegend",
                               "mapAttribution", "mapFilterChip_all", "mapFilterChip_nearby", "mapLayerChip_road"};
    // Collects every descendant's name with its style sheet, so any style sheet change anywhere in
    // the screen shows up in the comparison.
    const auto sheets = [&] {
        QStringList all;
        for (const QWidget* widget : screen->findChildren<QWidget*>()) all.append(widget->objectName() + ": " + widget->styleSheet());
        return all;
    };
    // A missing overlay is reported and skipped. The image list would then be shorter and the
    // index checks below would misalign.
    const auto pictures = [&] {
        QList<QImage> images;
        for (const QString& name : overlays) {
            QWidget* widget = screen->findChild<QWidget*>(name);
            EXPECT_NE(widget, nullptr) << name.toStdString();
            if (widget) images.append(widget->grab().toImage());
        }
        return images;
    };
    const QStringList sheetsAtStart = sheets();
    // The screen starts at night with the "all" filter, as the rest of the test assumes.
    const QList<QImage> night = pictures();

    // Day: the automatic theme by day at a fix; and another chip selected.
    state.mapThemeMode = QStringLiteral("auto");
    state.hasUserPosition = true;
    state.weatherIsDay = true;
    state.setFilter(QStringLiteral("nearby"));
    testing::drain();
    // This confirms the state really is by day before the pictures are compared.
    ASSERT_FALSE(state.isMapNight(true));
    const QList<QImage> day = pictures();
    for (qsizetype i = 0; i < overlays.size(); ++i) {
        // The filter chips and the road layer chip are left out of the day check. The filter chips
        // are checked by their selection below; the road chip is not checked.
        if (overlays[i] != "mapFilterChip_all" && overlays[i] != "mapFilterChip_nearby" && overlays[i] != "mapLayerChip_road") {
            EXPECT_NE(day[i], night[i]) << overlays[i].toStdString() << " follows the day";
        }
    }
    EXPECT_NE(day[6], night[6]) << "the chip left is no longer selected";
    EXPECT_NE(day[7], night[7]) << "the chip chosen is";
    // The looks changed while no style sheet did. The change must come from a property the sheets
    // already react to.
    EXPECT_EQ(sheets(), sheetsAtStart) << "a look that follows the state switches a property, not the style sheet";

    // Back to night and "all": every overlay as it was, sizes included.
    state.mapThemeMode = QStringLiteral("night");
    state.setFilter(QStringLiteral("all"));
    testing::drain();
    const QList<QImage> again = pictures();
    // QImage equality covers size and every pixel, so each overlay is back to exactly its night
    // picture.
    for (qsizetype i = 0; i < overlays.size(); ++i) EXPECT_EQ(again[i], night[i]) << overlays[i].toStdString();
    EXPECT_EQ(sheets(), sheetsAtStart);
}

TEST_F(MapScreenTest, ThePanelDistanceFollowsTheFixAndTheUnitAndEscapeClosesIt) {
    OPEN_SETTLED(container, screen);
    // The panel factory passes the current fix, if any, and the kilometre setting read from the
    // container. A new fix or unit is therefore only seen if the screen refreshes the open panel.
    screen->setStationPanelFactory([&](MapScreenState& s, const FuelStation& station, QWidget* parent) -> QWidget* {
        std::optional<GeoPoint> position;
        if (s.hasUserPosition) position = GeoPoint{s.userPosition.latitude, s.userPosition.longitude};
        return new StationDetailPanel(*container, station, position, container->read(useKilometersProvider), parent);
    });
    // KeyboardNavigation is attached to the window so that the Escape key press at the end reaches
    // the handler that closes the panel.
    KeyboardNavigation keys(screen.get(), {});
    keys.attachToWindow();
    screen->state().hasUserPosition = true;
    // The first fix gives a distance labelled in " km". The second fix, closer to the station,
    // must give one in metres.
    screen->state().userPosition = {55.8000, 37.6000};
    const FuelStation k1 = testing::moscowStations().front();
    screen->state().tapStation(k1, {k1.latitude, k1.longitude});
    auto* panel = waitForChild<StationDetailPanel>(screen.get(), QStringLiteral("stationDetailPanel"));
    ASSERT_NE(panel, nullptr);
    const QString first = panel->distanceLabel()->text();
    EXPECT_TRUE(first.contains(QStringLiteral(" km"))) << first.toStdString();

    // A new fix while the panel is open.
    screen->state().userPosition = {55.7510, 37.6105};
    emit screen->state().changed();
    // The change is checked right after the emit, without a drain, so the open panel's distance
    // must update synchronously from changed.
    EXPECT_NE(panel->distanceLabel()->text(), first);
    EXPECT_TRUE(panel->distanceLabel()->text().contains(QStringLiteral("m "))) << panel->distanceLabel()->text().toStdString();
    // The unit setting.
    container->set(useKilometersProvider, false);
    // The unit comes through the provider and may arrive later, hence the wait for " ft".
    ASSERT_TRUE(waitUntil([&] { return panel->distanceLabel()->text().contains(QStringLiteral(" ft")); }))
        << panel->distanceLabel()->text().toStdString();
    // One panel remains and it is the same object: the unit change updated it instead of building
    // a new one.
    EXPECT_EQ(screen->findChild<StationDetailPanel*>(), panel) << "the same panel, updated";

    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_FALSE(screen->state().selectedStation.has_value());
}

TEST_F(MapScreenTest, AnOpenPanelKeepsTheMapButtonsOffTheTopBarAtEverySize) {
    OPEN_SETTLED(container, screen);
    // No fix and kilometres, so only the layout matters here.
    screen->setStationPanelFactory([&](MapScreenState&, const FuelStation& station, QWidget* parent) -> QWidget* {
        return new StationDetailPanel(*container, station, std::nullopt, true, parent);
    });
    FuelStation k1 = testing::moscowStations().front();
    // Three fuel types give the panel three chips on one line.
    k1.availableFuelTypes = {QStringLiteral("petrol_92"), QStringLiteral("petrol_95"), QStringLiteral("diesel")};
    screen->state().tapStation(k1, {k1.latitude, k1.longitude});
    auto* panel = waitForChild<StationDetailPanel>(screen.get(), QStringLiteral("stationDetailPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->fuelChips().size(), 3);
    // The map's share of a phone-sized, a tall and a desktop window (the tab bar takes the rest).
    const QList<QSize> sizes{{360, 570}, {420, 790}, {1920, 1010}};
    for (const QSize& size : sizes) {
        screen->resize(size);
        testing::drain();
        // The top bar is the chip row united with the weather chip. No visible map button may
        // overlap it or the open panel.
        const QRect top = screen->findChild<QWidget*>(QStringLiteral("mapChipRow"))->geometry().united(
            screen->findChild<QWidget*>(QStringLiteral("mapWeatherChip"))->geometry());
        int shown = 0;
        for (const char* name : {"mapChatButton", "mapDrivingButton", "mapLocateButton"}) {
            auto* button = screen->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            // Hidden buttons are skipped. Only at heights of 790 and more must all three be shown.
            if (!button->isVisible()) continue;
            ++shown;
            EXPECT_FALSE(button->geometry().intersects(top)) << name << " at " << size.width() << "x" << size.height();
            EXPECT_FALSE(button->geometry().intersects(panel->geometry())) << name << " at " << size.width() << "x" << size.height();
        }
        // The fuel chips stand together at the start of their line, not spread over the width.
        const QList<QLabel*> chips = panel->fuelChips();
        for (qsizetype i = 1; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i]->y(), chips[0]->y());
            // QRect::right() is left + width − 1, so the gap is x − right − 1. A chip at 10 with
            // width 50 has right 59, and the next at 66 leaves a gap of 6.
            EXPECT_LE(chips[i]->x() - chips[i - 1]->geometry().right() - 1, 6) << "at " << size.width();
        }
        if (size.height() >= 790) {
            EXPECT_EQ(shown, 3) << "a tall window has room for them at " << size.width();
        }
    }
    screen->resize(360, 570);
    // Closing the panel at the smallest size must bring back the locate button, which may have
    // been hidden while the panel was open.
    screen->state().closeStation();
    testing::drain();
    EXPECT_TRUE(screen->findChild<QToolButton*>(QStringLiteral("mapLocateButton"))->isVisible()) << "back once the panel closed";
}

// More chips than a line holds wrap, and every line is packed by its own chips: a long chip on the
// second line leaves no gap in the first (as a grid of columns would).
TEST_F(MapScreenTest, ThePanelsFuelChipsWrapIntoPackedLines) {
    OPEN_SETTLED(container, screen);
    screen->setStationPanelFactory([&](MapScreenState&, const FuelStation& station, QWidget* parent) -> QWidget* {
        return new StationDetailPanel(*container, station, std::nullopt, true, parent);
    });
    FuelStation k1 = testing::moscowStations().front();
    // Six fuel types in a 360-wide window are more than one line holds.
    k1.availableFuelTypes = {QStringLiteral("diesel"), QStringLiteral("petrol_92"), QStringLiteral("petrol_95"),
                             QStringLiteral("super_diesel"), QStringLiteral("lpg"), QStringLiteral("ev_charging")};
    screen->resize(360, 570);
    screen->state().tapStation(k1, {k1.latitude, k1.longitude});
    auto* panel = waitForChild<StationDetailPanel>(screen.get(), QStringLiteral("stationDetailPanel"));
    ASSERT_NE(panel, nullptr);
    testing::drain();
    const QList<QLabel*> chips = panel->fuelChips();
    ASSERT_EQ(chips.size(), 6);
    // Chip geometry is relative to this parent, so its width is the line length the chips pack
    // into.
    const QWidget* box = chips.first()->parentWidget();
    int lines = 1;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        const QRect chip = chips[i]->geometry();
        EXPECT_LE(chip.right(), box->width() - 1) << "chip " << i << " runs past the panel";
        if (i == 0) continue;
        const QRect before = chips[i - 1]->geometry();
        // A chip on the same line as the one before must sit exactly 6 after it.
        if (chip.y() == before.y()) {
            EXPECT_EQ(chip.x() - before.right() - 1, 6) << "chip " << i;
        } else {
            ++lines;
            EXPECT_GT(chip.y(), before.y()) << "chip " << i;
            EXPECT_EQ(chip.x(), chips.first()->x()) << "chip " << i << " starts its line";
            // It went down because it did not fit after the one before.
            EXPECT_GT(before.right() + 1 + 6 + chip.width(), box->width()) << "chip " << i;
        }
    }
    EXPECT_GE(lines, 2) << "six chips in a narrow panel";
    // Sized for the lines at its own width: no room left over in it.
    EXPECT_EQ(panel->height(), panel->heightForWidth(panel->width()));
}

// The panel stands 12 from either side of a narrow window; on a wide one it is a card of at most
// kStationDetailPanelMaxWidth, centred, not a strip across the whole map. Its bottom stays 12
// above the list sheet.
TEST_F(MapScreenTest, ThePanelSpansANarrowWindowAndIsACentredCardOnAWideOne) {
    // After the tap the panel stays open while the window is resized through each row.
    OPEN_SETTLED(container, screen);
    screen->setStationPanelFactory([&](MapScreenState&, const FuelStation& station, QWidget* parent) -> QWidget* {
        return new StationDetailPanel(*container, station, std::nullopt, true, parent);
    });
    const FuelStation k1 = testing::moscowStations().front();
    screen->state().tapStation(k1, {k1.latitude, k1.longitude});
    auto* panel = waitForChild<StationDetailPanel>(screen.get(), QStringLiteral("stationDetailPanel"));
    ASSERT_NE(panel, nullptr);
    struct Row {
        int width;
        int panelWidth;
    };
    // The panel width is the window less 12 a side until the cap: 360 gives 336, 420 gives 396,
    // and 584 gives 560. Wider windows stay at 560, centred.
    const QList<Row> rows{{360, 336}, {420, 396}, {584, 560}, {800, 560}, {1920, 560}};
    for (const Row& row : rows) {
        screen->resize(row.width, 780);
        testing::drain();
        const QRect box = panel->geometry();
        EXPECT_EQ(box.width(), row.panelWidth) << "at " << row.width;
        EXPECT_GE(box.left(), 12) << "at " << row.width;
        // Centring allows one pixel of slack when the space left over is odd.
        EXPECT_LE(std::abs(box.left() - (row.width - 1 - box.right())), 1) << "centred at " << row.width;
        const QWidget* sheet = screen->findChild<QWidget*>(QStringLiteral("mapListSheet"));
        ASSERT_NE(sheet, nullptr);
        // bottom() is the last row inside, so bottom + 1 + 12 is the first row of the sheet.
        EXPECT_EQ(box.bottom() + 1 + 12, sheet->y()) << "12 above the sheet at " << row.width;
    }
    EXPECT_EQ(stationDetailPanelSpan(420).left, 12);
    // On a wide window the span's left edge is half of what the capped width leaves over.
    EXPECT_EQ(stationDetailPanelSpan(1920).left, (1920 - kStationDetailPanelMaxWidth) / 2);
}

TEST_F(MapScreenTest, TheOfflineNoticeIsAsWideAsItsTextAndKeepsClearOfTheWeatherChip) {
    OPEN_SETTLED(container, screen);
    // A failed live status feed with a time of last success brings up the offline notice.
    container->set(mapLiveStatusHealthProvider, MapLiveStatusHealth{true, QDateTime::currentDateTimeUtc()});
    auto* notice = waitForChild<QLabel>(screen.get(), QStringLiteral("mapOfflineNotice"));
    ASSERT_NE(notice, nullptr);
    const auto* weather = screen->findChild<QWidget*>(QStringLiteral("mapWeatherChip"));
    screen->resize(1920, 1010);
    testing::drain();
    // On a wide window the notice is sized to its text rather than stretched: at least the text's
    // advance, under 600.
    EXPECT_LT(notice->width(), 600) << "a short line on a wide window, not a strip across it";
    EXPECT_GE(notice->width(), notice->fontMetrics().horizontalAdvance(notice->text()));
    // At 240 wide the notice must end at least 8 left of the weather chip, wrapping as needed.
    screen->resize(240, 570);
    testing::drain();
    EXPECT_LE(notice->geometry().right(), weather->x() - 8) << "it keeps clear of the weather chip";
    // A height from heightForWidth at its own width means no wrapped line is cut off.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "all of its lines show";
}

TEST_F(MapScreenTest, ClusterTapZoomsInAndPinTapSelects) {
    permission = QStringLiteral("deniedForever");
    auto container = makeContainer();
    auto screen = show(*container);
    auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("locationDialogClose")), Qt::LeftButton);
    settle(*screen);
    // The refusal leaves the camera over Moscow at zoom 10, where three of the fixture's stations
    // share one cell.
    EXPECT_NEAR(screen->state().mapController->center().latitude, kMoscowLatitude, 1e-9);
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), 10.0);

    const MapCluster* kremlin = nullptr;
    for (const MapCluster& cluster : screen->clusters()) {
        // If several clusters held three stations, the last one found would be used.
        if (cluster.count() == 3) kremlin = &cluster;
    }
    ASSERT_NE(kremlin, nullptr) << "three stations in one cell at zoom 10";
    const platform::tilemap::LatLng centre = kremlin->center;
    const QPoint at = screenPoint(*screen, centre);
    // A tappable marker is checked at the point first, so a miss fails here rather than as a plain
    // map tap.
    ASSERT_NE(screen->mapView()->markerAt(at, MapView::HitFilter::Tappable), nullptr);
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, at);
    // A cluster tap zooms from 10 to 12 and centres on the cluster.
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), 12.0);
    EXPECT_NEAR(screen->state().mapController->center().latitude, centre.latitude, 1e-9);
    EXPECT_FALSE(screen->state().selectedStation.has_value()) << "a cluster tap selects nothing";
    // After the zoom, clustering redraws with one pin per fixture station.
    ASSERT_TRUE(waitUntil([&] { return screen->clusters().size() == 5; })) << "from 10.5 every station has its pin";

    // The last pin is drawn on top of its neighbours.
    const QPoint pin = screenPoint(*screen, {55.7540, 37.6190});
    // The pin's screen point is taken after the zoom, at the camera the click will meet. Where
    // pins overlap, the one drawn last wins, so k3 is selected.
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, pin);
    ASSERT_TRUE(screen->state().selectedStation.has_value());
    EXPECT_EQ(screen->state().selectedStation->id, "k3");
    // Selecting the pin zooms further, to 14.5, and opens the card with the station's name.
    EXPECT_DOUBLE_EQ(screen->state().mapController->zoom(), 14.5);
    auto* card = waitForChild<QWidget>(screen.get(), QStringLiteral("mapStationCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("mapStationCardName"))->text(), "АЗС k3");

    // A tap on the bare map clears the selection.
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, QPoint(40, 300));
    // The point 40, 300 is taken as bare map. A tap there clears the selection.
    EXPECT_FALSE(screen->state().selectedStation.has_value());
}

TEST_F(MapScreenTest, FavouritesSurviveARestart) {
    permission = QStringLiteral("deniedForever");
    {
        auto container = makeContainer();
        auto screen = show(*container);
        auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
        // Here Escape dismisses the refusal dialog instead of its close button.
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle(*screen);
        screen->state().selectStationFromList(stations[3]);
        auto* star = waitForChild<QToolButton>(screen.get(), QStringLiteral("mapPanelFavorite"));
        ASSERT_NE(star, nullptr);
        QTest::mouseClick(star, Qt::LeftButton);
        EXPECT_EQ(star->text(), "★");
        // The preference write can come after the click, so the test waits for the favourites key
        // to be stored before ending the first session.
        ASSERT_TRUE(waitUntil([&] { return stored.contains(QString::fromLatin1(MapScreenState::kFavoritesKey)); }));
    }
    auto container = makeContainer();
    auto screen = show(*container);
    auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle(*screen);
    // The favourite saved from stations[3] comes back as station n1 once the new state has read
    // the stored preferences.
    ASSERT_TRUE(waitUntil([&] { return screen->state().isFavorite(QStringLiteral("n1")); }));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("mapFilterChip_favorites")), Qt::LeftButton);
    EXPECT_EQ(screen->state().filter, "favorites");
    // With the favourites filter, the map shows exactly one cluster and its primary station is n1.
    ASSERT_TRUE(waitUntil([&] { return screen->clusters().size() == 1; }));
    EXPECT_EQ(screen->clusters().front().primary().id, "n1");
}

TEST_F(MapScreenTest, TheRoadLayerChipAsksForASessionWhenSignedOut) {
    permission = QStringLiteral("deniedForever");
    // The signed-out case rests on the false argument to makeContainer.
    auto container = makeContainer(false);
    auto screen = show(*container);
    // A QPointer, since the settings action may destroy the dialog. The wait accepts either a
    // destroyed or a hidden dialog.
    const QPointer<QWidget> dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    auto* settings = dialog->findChild<QPushButton*>(QStringLiteral("locationDialogSettings"));
    // The click waits until the button is shown with a real height, so it lands on the button.
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible() && settings->height() > 0; }));
    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "the action closes the dialog";
    ASSERT_TRUE(waitUntil([&] { return locationMethods().contains("openLocationSettings"); }))
        << "the dialog's action opens the settings";
    settle(*screen);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("mapLayerChip_road")), Qt::LeftButton);
    auto* notice = waitForChild<QLabel>(screen.get(), QStringLiteral("mapNoticeText"));
    ASSERT_NE(notice, nullptr);
    // The notice text is compared with the key string itself, not with a translation.
    EXPECT_EQ(notice->text(), "map.layer_login_required");
    // The road layer stays off when no session is held.
    EXPECT_FALSE(container->read(mapShowRoadPoiLayerProvider));
}

TEST_F(MapScreenTest, AFixArrivingAfterTheTabClosedTouchesNothing) {
    // With no stored fix, the location stream stays silent until the test sends one through
    // positionSink.
    fix.reset();  // the stream stays silent until the test speaks
    auto container = makeContainer(true);
    auto gate = std::make_shared<test::TaskGate>();
    // The next road lookup is held on this gate, so its answer can be released after the screen is
    // gone.
    road->nextPoiGate = gate;
    {
        auto screen = show(*container);
        // The start-up locate has subscribed once positionSink is set. The fix sent later goes to
        // that subscription.
        ASSERT_TRUE(waitUntil([&] { return bool(positionSink); })) << "the start-up locate waits for a fix";
        screen->state().startLocateButton();
        screen->state().toggleRoadLayer();  // its look-up is held at the gate
        // Exactly one road lookup is held at the gate when the block ends and the screen is
        // destroyed.
        ASSERT_TRUE(waitUntil([&] { return road->poiCalls.size() == 1; }));
    }
    // The tab is gone: the fix and the held overlay answer arrive late.
    positionSink->success(QVariantMap{{"latitude", 55.75}, {"longitude", 37.61}, {"accuracy", 5.0}});
    // Both answers reach callbacks that outlived the screen. The test passes if they run without
    // touching it, while the container still publishes the fix.
    gate->open();
    ASSERT_TRUE(waitUntil([&] {
        const auto value = container->read(userLocationProvider);
        return value.valueOrNull() && value.valueOrNull()->status == UserLocationStatus::ready;
    })) << "the location attempt itself still completes and publishes";
    // The final drain runs any callbacks still queued, so a stray touch of the destroyed screen
    // happens inside the test.
    testing::drain();
}

TEST_F(MapScreenTest, TheWeatherChipShowsTheCodesSymbolAndItsClockInTheHintStyle) {
    OPEN_SETTLED(container, screen);
    auto* line = screen->findChild<QLabel*>(QStringLiteral("mapWeatherLine"));
    auto* clock = screen->findChild<QLabel*>(QStringLiteral("mapWeatherTime"));
    ASSERT_NE(line, nullptr);
    // Before any reply, the chip shows a thermometer and a placeholder temperature, and the clock
    // is hidden.
    EXPECT_EQ(line->text(), QStringLiteral("\U0001F321\uFE0F --°C")) << "the thermometer before a reply";
    EXPECT_FALSE(clock->isVisible());
    const QImage before = screen->findChild<QWidget*>(QStringLiteral("mapWeatherChip"))->grab().toImage();

    // Code 0 with 2.5 degrees is shown as the sun and "3°C": the temperature is rounded to a whole
    // degree.
    screen->state().weatherCode = 0;
    screen->state().weatherTemperature = 2.5;
    screen->state().weatherServerUtc = QDateTime(QDate(2026, 1, 5), QTime(9, 30), Qt::UTC);
    screen->state().weatherFetchedUtc = QDateTime::currentDateTimeUtc();
    emit screen->state().changed();
    EXPECT_EQ(line->text(), QStringLiteral("\u2600\uFE0F 3°C")) << "the sun of code 0";
    EXPECT_TRUE(clock->isVisible());
    // The clock line shows the server time set above, and only once a reply is in.
    EXPECT_TRUE(clock->text().contains(QStringLiteral("09:30"))) << clock->text().toStdString();
    EXPECT_EQ(clock->font().pixelSize(), 10);
    // The clock is drawn small (10 px) in the night hint colour, since the screen opens at night.
    EXPECT_EQ(clock->palette().color(QPalette::WindowText), QColor(0xFF757575)) << "the night hint colour";
    QWidget* chip = screen->findChild<QWidget*>(QStringLiteral("mapWeatherChip"));
    const QImage after = chip->grab().toImage();
    EXPECT_NE(after, before);
    // The second line makes the chip taller than before.
    EXPECT_GT(after.height(), before.height()) << "two lines";
    // The renders are saved for inspection. They are not compared here.
    test::saveRender(*chip, "map_weather_chip");
    test::saveRender(*screen, "map_screen_weather");
}

TEST_F(MapScreenTest, PinsShowTheBrandLogoOnceLoadedAndTheLabelOtherwise) {
    // The canvas is used directly, without a screen. Pictures are checked pixel by pixel.
    MapCanvas canvas;
    QStringList asked;
    QPixmap logo(32, 32);
    logo.fill(QColor(0xFF00FF00));  // a plain green logo
    bool failed = false;
    // The logo loader records each address it is asked for. It returns the green square, or an
    // empty pixmap once failed is set, which the canvas treats as no logo.
    canvas.setLogos([&](const QString& url) {
        asked.append(url);
        return failed ? QPixmap() : logo;
    });
    // The visual has a label, a logo address and a dark red brand colour. The tail colour is
    // passed separately.
    const MapBrandVisual visual{QStringLiteral("L"), QStringLiteral("https://logos.test/lukoil.com"), QColor(0xFFB71C1C)};
    const QColor tail(0xFF4CAF50);
    const auto picture = [](const std::shared_ptr<const platform::tilemap::MarkerContent>& content) {
        return content->pixmap(1.0).toImage();
    };
    // The head's middle: 24 a side at scale 1, its centre 13 down, 14 across.
    const QPoint head(14, 9);
    // One pin asks for the logo exactly once, and the head's middle shows the logo's green.
    const QImage withLogo = picture(canvas.stationPin(visual, tail, 1.0));
    EXPECT_EQ(asked, QStringList{"https://logos.test/lukoil.com"});
    EXPECT_EQ(withLogo.pixelColor(head), QColor(0xFF00FF00)) << "the logo fills the head";
    withLogo.scaled(112, 160).save(test::renderPath(QStringLiteral("map_pin_logo")));

    // With the loader failing, the pin is drawn without a logo. A point in its head shows the
    // brand colour.
    failed = true;
    const QImage label = picture(canvas.stationPin(visual, tail, 1.0));
    EXPECT_NE(label, withLogo);
    const QColor ground = label.pixelColor(QPoint(8, 6));
    EXPECT_EQ(ground, QColor(0xFFB71C1C)) << "no logo: the drawn pin in the brand colour";
    label.scaled(112, 160).save(test::renderPath(QStringLiteral("map_pin_label")));
    // Without an address the logo is never asked for.
    asked.clear();
    // A visual with no logo address never calls the loader.
    canvas.stationPin(MapBrandVisual{QStringLiteral("ННК"), {}, QColor(0xFFEF6C00)}, tail, 1.0);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MapScreenTest, MarkerPicturesAreSharedAndTextIsPlain) {
    MapCanvas canvas;
    // The brand name holds markup characters.
    FuelStation tagged = testing::mapStation("x", 55.7, 37.6, QStringLiteral("<b>Bold</b>"));
    const MapBrandVisual visual = fallbackBrandVisual(tagged);
    // The label is made of the name's characters as they are: here "<b", not rendered markup.
    EXPECT_EQ(visual.label, "<b") << "brand letters are text, not markup";
    QList<FuelStation> many;
    for (int i = 0; i < 200; ++i) many.append(testing::mapStation(QString::number(i), 55 + i * 0.01, 37, QStringLiteral("Лукойл")));
    MapCanvasInput input;
    // 200 stations 0.01 degrees apart at zoom 12 each get their own marker in a single marker
    // layer.
    input.clusters = buildClusters(many, 12);
    input.zoom = 12;
    const QList<platform::tilemap::MapLayer> layers = canvas.buildLayers(input, {});
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(std::get<platform::tilemap::MarkerLayer>(layers[0]).markers.size(), 200);
    // All 200 markers share one cached picture because they have the same brand and status.
    EXPECT_EQ(canvas.cachedPictures(), 1) << "one brand in one status: one picture";
    input.userPosition = platform::tilemap::LatLng{55.7, 37.6};
    // A user position with an accuracy circle. 1 m draws no circle, 2 m is drawn as 5 m, and 300 m
    // as 200 m, so small radii are raised and large ones capped.
    for (const auto& [accuracy, circles] : QList<std::pair<double, int>>{{1.0, 0}, {2.0, 1}, {300.0, 1}}) {
        input.userAccuracyMeters = accuracy;
        const auto withUser = canvas.buildLayers(input, {});
        const bool hasCircle = std::holds_alternative<platform::tilemap::CircleLayer>(withUser.back());
        EXPECT_EQ(hasCircle ? 1 : 0, circles) << accuracy;
        if (hasCircle) {
            const double radius = std::get<platform::tilemap::CircleLayer>(withUser.back()).circles[0].radiusMeters;
            // The circle layer, when present, is the last layer built.
            EXPECT_DOUBLE_EQ(radius, accuracy == 2.0 ? 5.0 : 200.0);
        }
    }
}

TEST_F(MapScreenTest, PinTailsWearTheirStationsStatusColour) {
    MapCanvas canvas;
    // Each status text doubles as its station's id, so the expected status can be parsed back from
    // the id. "closed" is paired with unknown.
    const std::pair<const char*, FuelStatus> statuses[] = {{"available", FuelStatus::available},
                                                           {"queue", FuelStatus::queue},
                                                           {"empty", FuelStatus::empty},
                                                           {"closed", FuelStatus::unknown}};
    QList<FuelStation> stations;
    for (const auto& [text, status] : statuses) {
        // Stations 0.5 degrees apart never cluster at zoom 14, so each has its own marker.
        FuelStation station = testing::mapStation(QString::fromUtf8(text), 55 + stations.size() * 0.5, 37, QStringLiteral("Лукойл"));
        station.latestStatus = QString::fromUtf8(text);
        stations.append(station);
    }
    // A fifth station with no status at all.
    stations.append(testing::mapStation(QStringLiteral("none"), 57.5, 37, QStringLiteral("Лукойл")));
    MapCanvasInput input;
    input.zoom = 14;
    input.clusters = buildClusters(stations, 14);
    const QList<platform::tilemap::MapLayer> layers = canvas.buildLayers(input, {});
    ASSERT_FALSE(layers.isEmpty());
    const auto& markers = std::get<platform::tilemap::MarkerLayer>(layers[0]).markers;
    ASSERT_EQ(markers.size(), stations.size());
    for (const auto& marker : markers) {
        // The tooltip is "АЗС " followed by the id. Four characters are dropped to get the id.
        const QString id = marker.toolTip.mid(4);  // "АЗС <id>"
        const FuelStatus status = fuelStatusFromString(id);
        // The middle of the tail, below the head's circle.
        const double scale = marker.size.width() / 28;
        const QImage picture = marker.content->pixmap(1.0).toImage();
        // The pixel sampled is the marker's horizontal middle at 30 units down, scaled by
        // width/28. That is in the tail, below the head's circle.
        const QColor tail = picture.pixelColor(int(marker.size.width() / 2), int(30 * scale));
        EXPECT_EQ(tail, fuelStatusColor(status)) << id.toStdString();
    }
    // Five stations but four pictures: the status-less station shares the picture of the one
    // parsed as unknown.
    EXPECT_EQ(canvas.cachedPictures(), 4) << "one brand in four colours: unknown and none share the grey";
}

}  // namespace
}  // namespace korvanta

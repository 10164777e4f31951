// The road and parts pages through their widgets: radius and kind changes look the places up
// once each, the empty list's two ways out, the SOS call behind its confirmation, a place's
// detail sheet, and the parts search applied once per typed word without a new look-up.
#include "features/road/domain/highway_corridor.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/screens/on_the_road_screen.h"
#include "features/road/presentation/screens/parts_stores_screen.h"
#include "features/road/presentation/widgets/parts_store_card.h"
#include "features/road/presentation/widgets/road_filter_chip.h"
#include "features/road/presentation/widgets/road_location_header.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_poi_card.h"
#include "features/road/presentation/widgets/road_sos_panel.h"
#include "features/road/presentation/widgets/road_switch.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/feature_scaffold.h"
#include "tests/app/features/road/presentation/road_test_support.h"
#include "tests/support/phone_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QToolButton>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::RoadTestBench;
using testing::samplePlace;
using testing::sampleStore;

// The Russian texts live as long as the fixture, so labels are compared as the user reads them.
// The bench provides the container along with the fake repository and platform that the tests
// count calls on.
class RoadScreensTest : public ::testing::Test {
protected:
    // Shows the page in a phone-sized window and waits for its first look-ups.
    template <class Screen>
    Screen* show() {
        // Every show builds a new window, and assigning it destroys the previous window together
        // with its screen.
        window = std::make_unique<testing::PhoneWindow>();
        auto* screen = window->place(new Screen(bench.container, window.get()));
        settle();
        return screen;
    }
    // Lets every queued turn run (location refusals, look-ups, re-renders).
    void settle() {
        // A fixed 50 passes of the event loop, not a wait on a condition: work that needs timers
        // or more turns than this is not finished when settle returns.
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }
    template <class W>
    W* named(const QString& name) {
        return window->findChild<W*>(name);
    }

    testing::ScopedRussianTexts texts;
    RoadTestBench bench;
    std::unique_ptr<testing::PhoneWindow> window;
};

TEST_F(RoadScreensTest, RadiusAndKindChangesLookUpOnceEach) {
    bench.repository->pois = {samplePlace("1", "cafe", "Кафе у трассы")};
    auto* screen = show<OnTheRoadScreen>();
    // Counts are taken after the first load, so each later check measures only the look-ups that
    // one change causes.
    const qsizetype places = bench.repository->poiCalls.size();
    const qsizetype tows = bench.repository->towRadii.size();
    ASSERT_GE(places, 1);

    // Moving the slider to 30 must add exactly one place look-up and one tow look-up, both for 30
    // km.
    screen->header()->radiusSlider()->setValue(30);
    settle();
    EXPECT_EQ(bench.repository->poiCalls.size(), places + 1);
    EXPECT_EQ(bench.repository->towRadii.size(), tows + 1);
    EXPECT_EQ(bench.repository->poiCalls.last().radiusKm, 30.0);
    EXPECT_EQ(screen->header()->radiusValueLabel(), "30 km");

    // The chip at index 1 starts selected; clicking it deselects it and reloads the places without
    // "cafe" in the requested kinds.
    RoadFilterChip* cafe = screen->typeChips().at(1);
    ASSERT_TRUE(cafe->isSelected());
    cafe->click();
    settle();
    EXPECT_EQ(bench.repository->poiCalls.size(), places + 2);
    EXPECT_EQ(bench.repository->towRadii.size(), tows + 2) << "every change of the search reloads the tow list too";
    EXPECT_FALSE(bench.repository->poiCalls.last().types.contains("cafe"));
    EXPECT_FALSE(screen->typeChips().at(1)->isSelected());

    screen->header()->radiusSlider()->setValue(80);
    settle();
    EXPECT_EQ(bench.repository->poiCalls.last().radiusKm, 80.0);
    // The tow look-up does not follow the slider all the way: at 80 km for the places it still
    // asks for 60 km.
    EXPECT_EQ(bench.repository->towRadii.last(), 60.0);
}

// The places and tow services found at 15 km are not the answer at 30 km: when the look-ups for
// the new radius fail, the page shows the error with its retry instead of the old cards. A
// refresh of the same search that fails keeps the cards and says that they are the old ones.
TEST_F(RoadScreensTest, AFailedLookUpNeverShowsThePlacesOfAnotherRadius) {
    bench.repository->pois = {samplePlace("1", "cafe", "Кафе у трассы")};
    bench.repository->tows = {samplePlace("t", "repair", "Эвакуатор 24")};
    auto* screen = show<OnTheRoadScreen>();
    const auto placeCards = [&] { return screen->resultsArea()->findChildren<RoadPoiCard*>().size(); };
    const auto towCards = [&] { return screen->sosPanel()->towArea()->findChildren<RoadPoiCard*>().size(); };
    ASSERT_NE(named<QLabel>("roadResultsCount"), nullptr);
    EXPECT_EQ(named<QLabel>("roadResultsCount")->text(), "Найдено мест: 1");
    ASSERT_EQ(placeCards(), 1);
    ASSERT_EQ(towCards(), 1);

    // Both look-ups fail for a new radius, so the 15 km cards and their count must disappear in
    // favour of an error with a retry button.
    bench.repository->failPlaces = true;
    bench.repository->failTows = true;
    screen->header()->radiusSlider()->setValue(30);
    settle();
    EXPECT_EQ(bench.repository->poiCalls.last().radiusKm, 30.0);
    EXPECT_EQ(named<QLabel>("roadResultsCount"), nullptr) << "no count from the old radius";
    EXPECT_EQ(placeCards(), 0);
    ASSERT_NE(named<QWidget>("roadResultsError"), nullptr);
    EXPECT_NE(named<QPushButton>("roadResultsRetry"), nullptr);
    EXPECT_EQ(towCards(), 0);
    EXPECT_NE(named<QWidget>("roadTowError"), nullptr);

    // The retry answers for 30 km.
    bench.repository->failPlaces = false;
    bench.repository->failTows = false;
    // The retry repeats the 30 km search, this time against a working backend.
    named<QPushButton>("roadResultsRetry")->click();
    settle();
    EXPECT_EQ(placeCards(), 1);
    EXPECT_EQ(towCards(), 1);
    EXPECT_EQ(named<QWidget>("roadResultsStale"), nullptr);

    // The same search refreshed while the backend fails: the cards stay, marked as old.
    bench.repository->failPlaces = true;
    bench.repository->failTows = true;
    // The refresh repeats the same 30 km search: it fails too, so the cards stay and a stale note
    // appears in place of the error.
    const qsizetype calls = bench.repository->poiCalls.size();
    named<QToolButton>("roadRefreshAction")->click();
    settle();
    EXPECT_GT(bench.repository->poiCalls.size(), calls);
    EXPECT_EQ(placeCards(), 1);
    EXPECT_EQ(towCards(), 1);
    ASSERT_NE(named<QLabel>("roadResultsStaleText"), nullptr);
    EXPECT_TRUE(named<QLabel>("roadResultsStaleText")->isVisible());
    EXPECT_EQ(named<QLabel>("roadResultsStaleText")->text(), platform::i18n::tr(QStringLiteral("common.stale_list_failed")));
    EXPECT_NE(named<QWidget>("roadTowStale"), nullptr);
    EXPECT_EQ(named<QWidget>("roadResultsError"), nullptr);

    // Back at 15 km with the backend still down: the cards of 30 km are not the answer either.
    screen->header()->radiusSlider()->setValue(15);
    settle();
    // Going back to 15 km is a new search again, so the 30 km cards give way to the error.
    EXPECT_EQ(placeCards(), 0);
    EXPECT_NE(named<QWidget>("roadResultsError"), nullptr);
}

TEST_F(RoadScreensTest, AFailedLookUpNeverShowsTheStoresOfAnotherRadius) {
    bench.repository->stores = {sampleStore("1", "emex", "Emex Юг")};
    auto* screen = show<PartsStoresScreen>();
    const auto storeCards = [&] { return screen->resultsArea()->findChildren<PartsStoreCard*>().size(); };
    ASSERT_EQ(storeCards(), 1);
    ASSERT_NE(named<QLabel>("partsResultsCount"), nullptr);

    bench.repository->failParts = true;
    screen->header()->radiusSlider()->setValue(60);
    settle();
    // The page passes the slider value through partsSearchRadiusKm, so the check compares with
    // that function's result rather than with 60 itself.
    EXPECT_EQ(bench.repository->partsCalls.last().radiusKm, partsSearchRadiusKm(60));
    EXPECT_EQ(storeCards(), 0);
    EXPECT_EQ(named<QLabel>("partsResultsCount"), nullptr);
    EXPECT_NE(named<QWidget>("partsResultsError"), nullptr);

    bench.repository->failParts = false;
    named<QPushButton>("partsResultsRetry")->click();
    settle();
    ASSERT_EQ(storeCards(), 1);

    bench.repository->failParts = true;
    named<QToolButton>("partsRefreshAction")->click();
    settle();
    // A failed refresh of the same search keeps the stores already shown and marks them as stale.
    EXPECT_EQ(storeCards(), 1) << "the same search failing again keeps its stores";
    ASSERT_NE(named<QLabel>("partsResultsStaleText"), nullptr);
    EXPECT_EQ(named<QLabel>("partsResultsStaleText")->text(), platform::i18n::tr(QStringLiteral("common.stale_list_failed")));
}

TEST_F(RoadScreensTest, ScrollingThePageOverTheRadiusSliderNeitherMovesItNorLooksUp) {
    auto* screen = show<OnTheRoadScreen>();
    QSlider* slider = screen->header()->radiusSlider();
    const int before = slider->value();
    const qsizetype places = bench.repository->poiCalls.size();
    // The wheel event is aimed at the middle of the slider and carries a vertical delta of -120;
    // it is sent directly to the slider.
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    settle();
    EXPECT_EQ(slider->value(), before);
    EXPECT_EQ(bench.repository->poiCalls.size(), places);
}

// With the repository empty, the list shows its empty state and no count caption.
TEST_F(RoadScreensTest, AnEmptyListOffersEightyKilometresAndTheM4Corridor) {
    auto* screen = show<OnTheRoadScreen>();
    ASSERT_NE(named<QWidget>("roadResultsEmpty"), nullptr);
    EXPECT_EQ(named<QWidget>("roadResultsCount"), nullptr) << "no caption with a count of 0";

    const qsizetype before = bench.repository->poiCalls.size();
    // The first way out sets the search radius to 80 km and causes exactly one new look-up.
    named<QPushButton>("roadExpandRadius")->click();
    settle();
    EXPECT_EQ(bench.container.read(roadQueryProvider).radiusKm, 80.0);
    EXPECT_EQ(bench.repository->poiCalls.size(), before + 1);

    // The second way out switches the query to the "m4" corridor, and the header marks the first
    // highway chip as selected and not the second.
    named<QPushButton>("roadEmptyM4")->click();
    settle();
    const RoadQuery query = bench.container.read(roadQueryProvider);
    EXPECT_EQ(query.highwayId, QString("m4"));
    EXPECT_EQ(query.source, RoadLocationSource::highway);
    EXPECT_EQ(bench.repository->poiCalls.last().highwayId, QString("m4"));
    EXPECT_TRUE(screen->header()->highwayChips().at(0)->isSelected());
    EXPECT_FALSE(screen->header()->highwayChips().at(1)->isSelected());
}

// There are three rounds: cancel, Escape and confirm. Only the confirmed one hands the call URI to
// the platform, and exactly once.
TEST_F(RoadScreensTest, TheEmergencyCallNeedsConfirmation) {
    auto* screen = show<OnTheRoadScreen>();
    QPushButton* call = screen->sosPanel()->emergencyButton();
    const auto dialog = [&]() -> ConfirmDialog* {
        const QList<ConfirmDialog*> shown = ConfirmDialog::openIn(screen);
        return shown.isEmpty() ? nullptr : shown.first();
    };

    call->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    dialog()->cancelButton()->click();
    settle();
    EXPECT_TRUE(bench.platform->opened.isEmpty());

    call->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(bench.platform->opened.isEmpty()) << "dismissing places no call";

    call->click();
    settle();
    dialog()->confirmButton()->click();
    settle();
    EXPECT_EQ(bench.platform->opened, QStringList{"tel:112"});
}

TEST_F(RoadScreensTest, TowCardsShowAtMostThreeAndCardsOpenTheirSheet) {
    // Five tow services are available, but only the first three become cards, kept in the
    // repository's order.
    for (int i = 0; i < 5; ++i) {
        bench.repository->tows.append(samplePlace(QString::number(i), "repair", QStringLiteral("Эвакуатор %1").arg(i)));
    }
    bench.repository->pois = {samplePlace("p", "parking", "Стоянка")};
    auto* screen = show<OnTheRoadScreen>();
    const QList<RoadPoiCard*> towCards = screen->sosPanel()->towArea()->findChildren<RoadPoiCard*>();
    ASSERT_EQ(towCards.size(), 3);
    EXPECT_EQ(towCards.first()->place().name, "Эвакуатор 0");

    const QList<RoadPoiCard*> results = screen->resultsArea()->findChildren<RoadPoiCard*>();
    ASSERT_EQ(results.size(), 1);
    // Clicking inside a result card opens that place's detail sheet.
    QTest::mouseClick(results.first(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    ASSERT_EQ(RoadSheet::openSheets(screen).size(), 1);
    RoadSheet* sheet = RoadSheet::openSheets(screen).first();
    EXPECT_EQ(sheet->objectName(), "roadPoiDetailSheet");
    sheet->findChild<QPushButton*>("detailNavigate")->click();
    settle();
    EXPECT_EQ(RoadSheet::openSheets(screen).size(), 1) << "navigation keeps the sheet open";
    // The sample place sits at latitude 55.70 and longitude 37.60; "pt=37.6,55.7" shows that the
    // navigation link puts the longitude first.
    EXPECT_TRUE(bench.platform->opened.last().contains("pt=37.6,55.7"));
    // The search button replaces the detail sheet instead of stacking on top of it: there is still
    // one sheet, now with another name.
    sheet->findChild<QPushButton*>("detailSearch")->click();
    settle();
    ASSERT_EQ(RoadSheet::openSheets(screen).size(), 1);
    EXPECT_EQ(RoadSheet::openSheets(screen).first()->objectName(), "roadSearchSheet");
}

TEST_F(RoadScreensTest, ClosingThePageDropsItsPendingWork) {
    // Closing the window while the location request is still pending must not let its later
    // outcome change the query: the source stays defaultCity.
    bench.locationPlugin.permission = "whileInUse";  // no fix arrives: the location refresh stays pending
    {
        auto* screen = show<OnTheRoadScreen>();
        EXPECT_EQ(screen->header()->bannerKind(), RoadLocationBanner::Kind::searching);
        window.reset();
    }
    settle();
    EXPECT_EQ(bench.container.read(roadQueryProvider).source, RoadLocationSource::defaultCity);
}

TEST_F(RoadScreensTest, ACardShowsTheDescriptionInTwoLinesCutWithAnEllipsis) {
    RoadsidePoi place = samplePlace("p1", "cafe", "Кафе у трассы");
    // The description is repeated eight times, far too long for a 360 px wide card. The label must
    // show two lines ending in an ellipsis while keeping the trimmed full text.
    place.description = QStringLiteral("  Горячая еда, душ и стоянка для фур. ").repeated(8);
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* card = new RoadPoiCard(bench.container, place, {}, {}, {}, &holder);
    column->addWidget(card);
    holder.resize(360, 600);
    holder.show();
    settle();
    auto* description = card->findChild<ElidedLinesLabel*>("roadPoiDescription");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text().count('\n'), 1);
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(description->fullText(), place.description->trimmed());
    EXPECT_GE(description->height(), description->fontMetrics().lineSpacing() * 2) << "both lines whole, not clipped";
}

// With a short time limit for the location look-up: positions that never come (or stop coming)
// end the "searching" banner at the limit.
class RoadLocationTimeLimitTest : public ::testing::Test {
protected:
    // This show does not settle, so a test can still see the "searching" banner before the time
    // limit runs out.
    OnTheRoadScreen* show() {
        window = std::make_unique<testing::PhoneWindow>();
        auto* screen = window->place(new OnTheRoadScreen(bench.container, window.get()));
        return screen;
    }

    testing::ScopedRussianTexts texts;
    // The bench is given a 150 ms location limit; the 10 s wait caps below leave ample room above
    // it.
    RoadTestBench bench{std::chrono::milliseconds(150)};
    std::unique_ptr<testing::PhoneWindow> window;
};

TEST_F(RoadLocationTimeLimitTest, NoPositionWithinTheLimitSaysUnavailableAndOffersTheCorridors) {
    bench.locationPlugin.permission = "whileInUse";  // allowed, but no position ever arrives
    OnTheRoadScreen* screen = show();
    RoadLocationHeader* header = screen->header();
    EXPECT_EQ(header->bannerKind(), RoadLocationBanner::Kind::searching);
    EXPECT_FALSE(header->highwayChips().first()->isVisible());

    // The look-up ends at its time limit: wait for it (the cap is far above the limit).
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->bannerKind() != RoadLocationBanner::Kind::searching; }, 10000));
    EXPECT_EQ(header->bannerKind(), RoadLocationBanner::Kind::unavailable);
    EXPECT_EQ(header->bannerTitle()->text(), "Местоположение недоступно");
    EXPECT_TRUE(header->bannerAction()->isVisible());
    EXPECT_EQ(header->bannerAction()->text(), "Включить GPS");
    EXPECT_TRUE(header->highwayChips().first()->isVisible()) << "the manual choice is offered";
    EXPECT_EQ(bench.container.read(roadQueryProvider).source, RoadLocationSource::defaultCity);
    // Even without a position, the list loads for the default point the query already holds.
    ASSERT_TRUE(bench.until([&] { return !bench.repository->poiCalls.isEmpty(); })) << "the list loads for the old point";

    // Choosing a corridor moves the search there.
    header->highwayChips().first()->click();
    // A corridor chip changes the query's source to highway.
    ASSERT_TRUE(bench.until([&] { return bench.container.read(roadQueryProvider).source == RoadLocationSource::highway; }));
}

TEST_F(RoadLocationTimeLimitTest, PositionsThatStopComingEndTheRefreshAtTheLimit) {
    // A fix is available at first, so the banner reaches the gps state before the positions stop.
    bench.locationPlugin.setFix(55.75, 37.62, 12);
    OnTheRoadScreen* screen = show();
    RoadLocationHeader* header = screen->header();
    ASSERT_TRUE(bench.until([&] { return header->bannerKind() == RoadLocationBanner::Kind::gps; }));

    bench.locationPlugin.fix.reset();  // the device stops sending positions
    header->bannerAction()->click();    // "refresh location"
    ASSERT_TRUE(bench.until([&] { return header->bannerKind() == RoadLocationBanner::Kind::searching; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->bannerKind() != RoadLocationBanner::Kind::searching; }, 10000));
    EXPECT_EQ(header->bannerKind(), RoadLocationBanner::Kind::unavailable);
    EXPECT_TRUE(header->highwayChips().first()->isVisible());
    // When the refresh runs out of time, the query keeps the source of the last fix instead of
    // falling back to the default city.
    EXPECT_EQ(bench.container.read(roadQueryProvider).source, RoadLocationSource::gps) << "the search stays at the last fix";
}

TEST_F(RoadScreensTest, TheSearchFiltersOncePerTypedWordWithoutANewLookUp) {
    bench.repository->stores = {sampleStore("1", "emex", "Emex Юг"), sampleStore("2", "local", "Масло и фильтры")};
    auto* screen = show<PartsStoresScreen>();
    const qsizetype lookUps = bench.repository->partsCalls.size();
    ASSERT_GE(lookUps, 1);
    EXPECT_EQ(screen->resultsArea()->findChildren<PartsStoreCard*>().size(), 2);

    // A one-hour pause means only flushPendingSearch can apply the typed text, so the check does
    // not depend on timing.
    screen->state().setSearchPause(3600 * 1000);  // the pause is ended by hand below, not by the clock
    for (const QChar letter : QString("масло")) {
        screen->searchField()->insert(QString(letter));  // one keystroke at a time
    }
    settle();
    EXPECT_TRUE(screen->state().hasPendingSearch()) << "typing waits for a pause";
    // The five keystrokes are still pending, so the query provider stays empty until the flush.
    EXPECT_EQ(bench.container.read(partsSearchQueryProvider), "");
    screen->state().flushPendingSearch();
    settle();
    EXPECT_EQ(bench.container.read(partsSearchQueryProvider), "масло");
    const QList<PartsStoreCard*> cards = screen->resultsArea()->findChildren<PartsStoreCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->store().id, "2");
    // Filtering happens on the stores already loaded: the count of look-ups is unchanged, and only
    // store "2" matches the query.
    EXPECT_EQ(bench.repository->partsCalls.size(), lookUps) << "the stores of the same place are reused";
    EXPECT_TRUE(screen->clearButton()->isVisible());

    cards.first()->actionButton("road.parts_search_shop")->click();
    settle();
    // The card's shop-search button opens a web search whose text begins with the applied query.
    EXPECT_TRUE(bench.platform->opened.last().startsWith("https://yandex.ru/search/?text=%D0%BC%D0%B0%D1%81%D0%BB%D0%BE"));

    screen->clearButton()->click();
    // Clearing empties both the query provider and the field, and hides the clear button.
    settle();
    EXPECT_EQ(bench.container.read(partsSearchQueryProvider), "");
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_FALSE(screen->clearButton()->isVisible());
}

TEST_F(RoadScreensTest, ChainChipsSameDayAndResettingFilters) {
    bench.repository->stores = {sampleStore("1", "emex", "Emex Юг")};
    auto* screen = show<PartsStoresScreen>();
    // Index 3 is checked to be the chip tagged with this store's chain before it is clicked;
    // selecting it deselects the first chip.
    RoadChoiceChip* emex = screen->chainChips().at(3);
    ASSERT_EQ(emex->property("chain").toString(), "emex");
    emex->click();
    settle();
    EXPECT_TRUE(emex->isSelected());
    EXPECT_FALSE(screen->chainChips().first()->isSelected());
    // A selected chain chip does not toggle off when clicked again.
    emex->click();  // already selected: stays selected
    settle();
    EXPECT_TRUE(screen->chainChips().at(3)->isSelected());

    screen->chainChips().at(1)->click();  // exist: no store of that chain
    settle();
    ASSERT_NE(named<QWidget>("partsResultsEmpty"), nullptr);
    // The same-day switch changes the query, and the next parts look-up asks for same-day stores
    // only.
    screen->sameDaySwitch()->click();
    settle();
    EXPECT_TRUE(bench.container.read(roadQueryProvider).sameDayParts);
    EXPECT_TRUE(bench.repository->partsCalls.last().sameDayOnly);
    bench.container.set(partsSearchQueryProvider, QString("юг"));
    // The reset clears the chain and same-day filters but keeps the typed search text.
    named<QPushButton>("partsResetFilters")->click();
    settle();
    EXPECT_FALSE(bench.container.read(partsChainFilterProvider).has_value());
    EXPECT_FALSE(bench.container.read(roadQueryProvider).sameDayParts);
    EXPECT_EQ(bench.container.read(partsSearchQueryProvider), "юг") << "the text stays";
}

}  // namespace
}  // namespace korvanta

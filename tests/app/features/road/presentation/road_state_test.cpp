// The road search and its providers, the parts filter, the links and labels of places and
// stores, the search sheet's tiles, the share message, and the location banner by state.
#include "features/road/domain/highway_corridor.h"
#include "features/road/domain/road_links.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/state/road_share_location_panel_state.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "features/road/presentation/widgets/road_location_header.h"
#include "features/road/presentation/widgets/road_search_sheet.h"
#include "features/road/presentation/widgets/road_share_sheet.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "platform/core/exception.h"
#include "platform/supabase/network_exception.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "shared/providers/map_layer_providers.h"
#include "tests/app/features/road/presentation/road_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using testing::RoadTestBench;
using testing::sampleStore;

// The six kinds a query starts with, in this order. The notifier goes back to this exact list
// whenever its kind list would be empty.
const QStringList kDefaultKinds{"parking", "cafe", "camping", "repair", "tire", "car_wash"};

// The Russian texts, so messages and labels read as the user sees them.
class RoadStateTest : public ::testing::Test {
protected:
    // One translator serves the whole suite. saveLocale is off so setting up writes no locale
    // back, and the translator is installed as current so labels and messages resolve through it.
    static void SetUpTestSuite() {
        platform::i18n::TranslatorConfig config;
        config.saveLocale = false;
        translator = new platform::i18n::Translator(config, std::make_shared<platform::i18n::JsonTranslationLoader>());
        translator->initialize();
        platform::i18n::Translator::setCurrent(translator);
    }
    // Clearing the current translator before deleting it leaves no pointer to freed memory behind.
    static void TearDownTestSuite() {
        platform::i18n::Translator::setCurrent(nullptr);
        delete translator;
    }
    static platform::i18n::Translator* translator;
};
platform::i18n::Translator* RoadStateTest::translator = nullptr;

// Each row acts on a fresh notifier and checks the resulting query. Toggling a kind off removes it
// in place, and toggling it back appends it at the end, so "cafe" returns after "car_wash".
// Emptying the list, directly or by toggling off the last kind, restores the defaults.
TEST_F(RoadStateTest, QueryOperations) {
    struct Case {
        const char* name;
        std::function<void(RoadQueryNotifier&)> act;
        std::function<void(const RoadQuery&)> check;
    };
    const QList<Case> cases{
        {"initial search", [](RoadQueryNotifier&) {},
         [](const RoadQuery& q) {
             EXPECT_EQ(q.types, kDefaultKinds);
             EXPECT_EQ(q.radiusKm, 15.0);
             EXPECT_EQ(q.source, RoadLocationSource::defaultCity);
             EXPECT_DOUBLE_EQ(q.lat, 55.7558);
         }},
        {"toggle cafe off, then on again at the end",
         [](RoadQueryNotifier& n) { n.toggleType("cafe"); },
         [](const RoadQuery& q) { EXPECT_EQ(q.types, QStringList({"parking", "camping", "repair", "tire", "car_wash"})); }},
        {"toggle cafe twice",
         [](RoadQueryNotifier& n) {
             n.toggleType("cafe");
             n.toggleType("cafe");
         },
         [](const RoadQuery& q) { EXPECT_EQ(q.types, QStringList({"parking", "camping", "repair", "tire", "car_wash", "cafe"})); }},
        {"removing the only kind gives all six back",
         [](RoadQueryNotifier& n) {
             n.setTypes({"tire"});
             n.toggleType("tire");
         },
         [](const RoadQuery& q) { EXPECT_EQ(q.types, kDefaultKinds); }},
        {"empty kinds -> defaults", [](RoadQueryNotifier& n) { n.setTypes({}); },
         [](const RoadQuery& q) { EXPECT_EQ(q.types, kDefaultKinds); }},
        {"radius is not clamped by the notifier", [](RoadQueryNotifier& n) { n.setRadiusKm(100); },
         [](const RoadQuery& q) { EXPECT_EQ(q.radiusKm, 100.0); }},
        {"highway m11", [](RoadQueryNotifier& n) { n.selectHighway(highwayCorridors[1]); },
         [](const RoadQuery& q) {
             // Corridor index 1 moves the search centre to 59.85, 30.55 and records its id.
             EXPECT_DOUBLE_EQ(q.lat, 59.85);
             EXPECT_DOUBLE_EQ(q.lng, 30.55);
             EXPECT_EQ(q.highwayId, QString("m11"));
             EXPECT_EQ(q.source, RoadLocationSource::highway);
         }},
        {"a fix clears the highway and keeps the rest",
         [](RoadQueryNotifier& n) {
             n.setRadiusKm(40);
             n.selectHighway(highwayCorridors[0]);
             // The position sync comes last, so it overrides the corridor chosen just before it.
             // The radius set first survives.
             n.syncFromPosition(56.0, 38.0);
         },
         [](const RoadQuery& q) {
             EXPECT_FALSE(q.highwayId.has_value());
             EXPECT_EQ(q.source, RoadLocationSource::gps);
             EXPECT_DOUBLE_EQ(q.lat, 56.0);
             EXPECT_EQ(q.radiusKm, 40.0);
         }},
        {"same-day parts", [](RoadQueryNotifier& n) { n.setSameDayParts(true); },
         [](const RoadQuery& q) { EXPECT_TRUE(q.sameDayParts); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadQueryNotifier notifier;
        c.act(notifier);
        c.check(notifier.state());
    }
}

// Each tuple is {search radius, tow radius, parts radius}. The rows fit a tow radius held within
// 15..60 and a parts radius of the search radius plus 25, capped at 120. For example, 100 gives 60
// and 120, and 0 gives 15 and 25.
TEST_F(RoadStateTest, TowAndPartsRadiiAreClamped) {
    const QList<std::tuple<double, double, double>> cases{
        {5, 15, 30}, {15, 15, 40}, {80, 60, 105}, {100, 60, 120}, {0, 15, 25},
    };
    for (const auto& [radius, tow, parts] : cases) {
        EXPECT_EQ(towSearchRadiusKm(radius), tow) << radius;
        EXPECT_EQ(partsSearchRadiusKm(radius), parts) << radius;
    }
}

// With radius 80 the three providers query with 80, 60 and 105, matching the clamps above. Syncing
// a GPS fix turns the extra source on, and a chosen corridor is passed through by its id.
TEST_F(RoadStateTest, ResultProvidersAskTheRepositoryWithTheSearch) {
    RoadTestBench bench;
    bench.container.read(roadQueryProvider.notifier()).setRadiusKm(80);
    waitFor(platform::state::readFuture(&bench.container, roadsidePoiProvider));
    waitFor(platform::state::readFuture(&bench.container, nearestTowPoiProvider));
    waitFor(platform::state::readFuture(&bench.container, partsStoresProvider));
    ASSERT_EQ(bench.repository->poiCalls.size(), 1);
    EXPECT_EQ(bench.repository->poiCalls[0].radiusKm, 80.0);
    EXPECT_FALSE(bench.repository->poiCalls[0].includeOsm) << "OpenStreetMap only around a GPS point";
    EXPECT_EQ(bench.repository->towRadii, QList<double>{60.0});
    ASSERT_EQ(bench.repository->partsCalls.size(), 1);
    EXPECT_EQ(bench.repository->partsCalls[0].radiusKm, 105.0);

    bench.container.read(roadQueryProvider.notifier()).syncFromPosition(55.0, 37.0);
    waitFor(platform::state::readFuture(&bench.container, roadsidePoiProvider));
    EXPECT_TRUE(bench.repository->poiCalls.last().includeOsm);
    bench.container.read(roadQueryProvider.notifier()).selectHighway(highwayCorridors[0]);
    waitFor(platform::state::readFuture(&bench.container, roadsidePoiProvider));
    EXPECT_EQ(bench.repository->poiCalls.last().highwayId, QString("m4"));
}

// Four stores, then rows of chain filter and search text with the ids that must remain. An empty
// chain and blank text mean no filter. Text is trimmed and matched regardless of case against
// name, address and chain label, so "ЮГ" finds "Юг". Chain and text combine: "local" plus "склад"
// leaves nothing, because the only match belongs to another chain.
TEST_F(RoadStateTest, TextAndChainFilterAndOnlyOneLookUpPerPlace) {
    RoadTestBench bench;
    bench.repository->stores = {sampleStore("1", "emex", "Emex Юг", QString("Варшавское ш., 1")),
                                sampleStore("2", "local", "Запчасти у дома"),
                                sampleStore("3", "exist", "Склад", QString("ул. Масляная, 5")),
                                sampleStore("4", "something", "Гараж")};
    struct Case {
        std::optional<QString> chain;
        QString text;
        QStringList ids;
    };
    const QList<Case> cases{
        {std::nullopt, "", {"1", "2", "3", "4"}},
        {QString(""), "   ", {"1", "2", "3", "4"}},
        {QString("emex"), "", {"1"}},
        {std::nullopt, "ЮГ", {"1"}},
        {std::nullopt, "масляная", {"3"}},
        {std::nullopt, "магазин", {"2", "4"}},  // the label of "local", also for unknown chains
        {std::nullopt, " exist ", {"3"}},       // the chain label "Exist.ru"
        {QString("local"), "склад", {}},
    };
    for (const Case& c : cases) {
        bench.container.set(partsChainFilterProvider, c.chain);
        bench.container.set(partsSearchQueryProvider, c.text);
        QStringList ids;
        for (const PartsStore& s : waitFor(platform::state::readFuture(&bench.container, partsStoresProvider))) ids << s.id;
        EXPECT_EQ(ids, c.ids) << c.text.toStdString();
    }
    EXPECT_EQ(bench.repository->partsCalls.size(), 1) << "filtering reuses the stores of the same place";
    reloadPartsStores(bench.container);
    waitFor(platform::state::readFuture(&bench.container, partsStoresProvider));
    EXPECT_EQ(bench.repository->partsCalls.size(), 2) << "a refresh looks them up again";
}

TEST_F(RoadStateTest, AutoSyncFollowsNewFixesUnlessACorridorIsChosen) {
    RoadTestBench bench;
    bench.locationPlugin.setFix(54.5, 36.3, 12);
    bench.container.read(roadLocationAutoSyncProvider);
    // The first attempt's result counts as a later value: the sync subscribes before it ends.
    ASSERT_TRUE(bench.until([&] { return bench.container.read(roadQueryProvider).source == RoadLocationSource::gps; }));
    EXPECT_DOUBLE_EQ(bench.container.read(roadQueryProvider).lat, 54.5);

    // Once a corridor is chosen, a fresh fix still reaches the location state as ready, but the
    // query keeps the corridor's source and centre.
    bench.container.read(roadQueryProvider.notifier()).selectHighway(highwayCorridors[1]);
    bench.locationPlugin.setFix(53.0, 35.0, 12);
    const UserLocationState fresh = waitFor(refreshRoadUserLocation(bench.container));
    EXPECT_EQ(fresh.status, UserLocationStatus::ready);
    EXPECT_EQ(bench.container.read(roadQueryProvider).source, RoadLocationSource::highway);
    EXPECT_DOUBLE_EQ(bench.container.read(roadQueryProvider).lat, 59.85);
}

// A look-up that never answers (its gate stays shut), and notes when its work is destroyed.
class HangingRepository : public testing::FakeRoadRepository {
public:
    // Held through a shared pointer so the count outlives the coroutine frame that the guard lives
    // in.
    std::shared_ptr<int> cancelled = std::make_shared<int>(0);
    Task<QList<RoadsidePoi>> nearbyPoi(double, double, double, QStringList, bool, std::optional<QString>) override {
        // The gate is never opened, so the body never finishes. The guard's destructor therefore
        // runs only when the suspended frame is destroyed, and that is what counts a cancellation.
        struct Guard {
            std::shared_ptr<int> count;
            ~Guard() { ++*count; }
        } guard{cancelled};
        co_await shut.wait();
        co_return QList<RoadsidePoi>{};
    }
    test::TaskGate shut;
};

TEST_F(RoadStateTest, ALookUpStillRunningWhenItsLastPageGoesIsCancelled) {
    auto repository = std::make_shared<HangingRepository>();
    // The container is built directly with the hanging repository, so the look-up stays pending
    // for the whole test.
    ProviderContainer container({roadRepositoryProvider.overrideWithValue(std::static_pointer_cast<RoadRepository>(repository))});
    int renders = 0;
    {
        ConsumerScope page(container, [&] { ++renders; });
        EXPECT_TRUE(page.watch(roadsidePoiProvider).isLoading());
        // Several event-loop turns give any scheduled teardown its chance. A zero count here means
        // the page's watch really keeps the look-up alive.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(*repository->cancelled, 0);
    }
    // Leaving the scope dropped the last watcher. After these turns the frame must be gone, and
    // the page's rebuild callback must never have run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(*repository->cancelled, 1) << "the look-up goes with its last watcher";
    EXPECT_EQ(renders, 0) << "nothing calls back into the closed page";
}

TEST_F(RoadStateTest, FocusHelpersSwitchTheLayerAndSetTheFocus) {
    RoadTestBench bench;
    focusRoadPoiOnMap(bench.container, testing::samplePlace("p", "cafe", "Кафе"));
    EXPECT_TRUE(bench.container.read(mapShowRoadPoiLayerProvider));
    // The sample place sits at 55.70, 37.60, so the focus is exactly its point and the place layer
    // is switched on.
    EXPECT_EQ(bench.container.read(roadMapFocusProvider), (RoadMapFocus{55.70, 37.60}));
    PartsStore store = sampleStore("s", "emex", "Emex");
    store.latitude = 56.1;
    // Only the latitude changes, so the expected focus takes 56.1 from the store and 37.60 from
    // the sample's default.
    focusPartsStoreOnMap(bench.container, store);
    EXPECT_TRUE(bench.container.read(mapShowPartsStoresLayerProvider));
    EXPECT_EQ(bench.container.read(roadMapFocusProvider), (RoadMapFocus{56.1, 37.60}));
}

// Each tuple is {kind, icon name, colour}. Matching is exact and case-sensitive: "Parking" and the
// empty kind both fall back to the same default icon and colour.
TEST_F(RoadStateTest, KindIconsAndColours) {
    const QList<std::tuple<QString, QString, QRgb>> cases{
        {"parking", "local_parking", 0xFFFFD54F}, {"cafe", "local_cafe", 0xFFFFAB40},
        {"camping", "forest", 0xFF69F0AE},        {"dps", "local_police_outlined", 0xFF90A4AE},
        {"repair", "build", 0xFFFF7043},          {"tire", "tire_repair", 0xFF40C4FF},
        {"car_wash", "local_car_wash", 0xFF18FFFF}, {"Parking", "place_outlined", 0xFFFF6200},
        {"", "place_outlined", 0xFFFF6200},
    };
    for (const auto& [kind, icon, colour] : cases) {
        EXPECT_EQ(roadIconName(RoadPoiUi::iconFor(kind)), icon) << kind.toStdString();
        EXPECT_EQ(RoadPoiUi::colorFor(kind).rgba(), colour) << kind.toStdString();
    }
}

// Known chain codes share one storefront icon with a colour each. "local" and the wrongly cased
// "Exist" get the fallback icon and colour, so chain codes also match case-sensitively.
TEST_F(RoadStateTest, ChainIconsAndColours) {
    const QList<std::tuple<QString, QString, QRgb>> cases{
        {"exist", "storefront", 0xFF42A5F5},   {"autodoc", "storefront", 0xFFFF7043},
        {"emex", "storefront", 0xFFAB47BC},    {"auto49", "storefront", 0xFF66BB6A},
        {"local", "build_circle", 0xFFFF6200}, {"Exist", "build_circle", 0xFFFF6200},
    };
    for (const auto& [code, icon, colour] : cases) {
        EXPECT_EQ(roadIconName(PartsStoreUi::chainIcon(code)), icon) << code.toStdString();
        EXPECT_EQ(PartsStoreUi::chainColor(code).rgba(), colour) << code.toStdString();
    }
}

TEST_F(RoadStateTest, LinkBuilders) {
    RoadsidePoi place = testing::samplePlace("p", "cafe", "Кафе «У дороги» & Co");
    place.latitude = 55.7558;
    place.longitude = 37.6173;
    const QList<std::pair<QString, QString>> cases{
        {RoadPoiUi::yandexMapsUrl(place),
         "https://yandex.ru/maps/?pt=37.6173,55.7558&z=16&text=%D0%9A%D0%B0%D1%84%D0%B5%20%C2%AB%D0%A3%20%D0%B4%D0%BE%D1%80%D0%BE%D0%B3%D0%B8%C2%BB%20%26%20Co"},
        {PartsStoreUi::yandexMapsUrl("Emex", 55.0, 37.5), "https://yandex.ru/maps/?pt=37.5,55.0&z=16&text=Emex"},
        {RoadPoiUi::socialUrl("vk", " @road_help "), "https://vk.com/road_help"},
        {RoadPoiUi::socialUrl("instagram", "https://instagram.com/@x"), "https://instagram.com/x"},
        {RoadPoiUi::socialUrl("telegram", "эвакуатор@"), "https://t.me/эвакуатор"},
        {RoadPoiUi::socialUrl("ok", "@ok.ru/group"), "https://ok.ru/group"},
        {RoadPoiUi::normalizeUrl(" site.ru "), "https://site.ru"},
        {RoadPoiUi::normalizeUrl("http://site.ru"), "http://site.ru"},
        {PartsStoreUi::chainLabel("auto49"), "Авто49"},
        {PartsStoreUi::chainLabel("unknown"), "Магазин"},
        {dialableNumber(" +7 (916) 123-45-67 доб. 2"), "+791612345672"},
        {RoadShareLocationPanelState::smsLink("+7 (916) 1", "Я тут\nhttps://x?a=1&b"),
         "sms:+79161?body=%D0%AF%20%D1%82%D1%83%D1%82%0Ahttps%3A%2F%2Fx%3Fa%3D1%26b"},
        {RoadShareLocationPanelState::mapLink(55.7558, 37.6173), "https://yandex.ru/maps/?pt=37.6173,55.7558&z=16&l=map"},
        {roadShareMailLink("a b", "Тема"), "mailto:?subject=%D0%A2%D0%B5%D0%BC%D0%B0&body=a%20b"},
    };
    for (const auto& [built, expected] : cases) {
        EXPECT_EQ(built, expected);
    }
    // Only a link with an http or https scheme and a host counts. Script, file, scheme-less,
    // host-less and phone links are all refused.
    EXPECT_TRUE(isWebLink("https://exist.ru/Price/?pcode=1"));
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "site.ru", "https://", "tel:112"}) {
        EXPECT_FALSE(isWebLink(bad)) << bad;
    }
}

// Each tuple is {store, search text, expected link}. Known chains get their own search page with
// the trimmed, encoded text, while "local" and unknown chains fall back to a web search with a
// fixed encoded term added. Blank text leads to the chain's home page, the store's own website if
// it has one, or otherwise a web search.
TEST_F(RoadStateTest, PartsSearchAndCatalogueLinks) {
    PartsStore local = sampleStore("l", "local", "Гараж №1");
    PartsStore localSite = local;
    localSite.website = "http://garage.example";
    const QList<std::tuple<PartsStore, QString, QString>> cases{
        {sampleStore("e", "emex", "Emex"), "масло мотор", "https://emex.ru/products?text=%D0%BC%D0%B0%D1%81%D0%BB%D0%BE%20%D0%BC%D0%BE%D1%82%D0%BE%D1%80"},
        {sampleStore("x", "exist", "Exist"), "OC 90", "https://www.exist.ru/Price/?pcode=OC%2090"},
        {sampleStore("a", "autodoc", "A"), "a@b", "https://www.autodoc.ru/search?query=a%40b"},
        {sampleStore("4", "auto49", "A"), "x", "https://auto49.ru/search?q=x"},
        {local, " фильтр ", "https://yandex.ru/search/?text=%D1%84%D0%B8%D0%BB%D1%8C%D1%82%D1%80%20%D0%B0%D0%B2%D1%82%D0%BE%D0%B7%D0%B0%D0%BF%D1%87%D0%B0%D1%81%D1%82%D0%B8"},
        {sampleStore("e", "emex", "Emex"), "   ", "https://emex.ru/"},
        {localSite, "", "http://garage.example"},
        {local, "", "https://yandex.ru/search/?text=%D0%B0%D0%B2%D1%82%D0%BE%D0%B7%D0%B0%D0%BF%D1%87%D0%B0%D1%81%D1%82%D0%B8%20%D0%93%D0%B0%D1%80%D0%B0%D0%B6%20%E2%84%961"},
        {sampleStore("o", "other", "Other"), "x", "https://yandex.ru/search/?text=x%20%D0%B0%D0%B2%D1%82%D0%BE%D0%B7%D0%B0%D0%BF%D1%87%D0%B0%D1%81%D1%82%D0%B8"},
    };
    for (const auto& [store, text, expected] : cases) {
        EXPECT_EQ(store.partsSearchUrl(text), expected) << store.chainCode.toStdString() << " " << text.toStdString();
    }
}

// The tiles come from the initial query, so every one is centred on the default city. The same
// encoded term is reused across the links, and the coordinate order differs between tiles, as the
// expected strings show.
TEST_F(RoadStateTest, SearchSheetTilesAndShareMessage) {
    RoadQuery query = RoadQuery::initial();
    const QList<RoadSearchTile> tiles = roadSearchTiles(query, "эвакуатор");
    ASSERT_EQ(tiles.size(), 6);
    const QString e = "%D1%8D%D0%B2%D0%B0%D0%BA%D1%83%D0%B0%D1%82%D0%BE%D1%80";
    EXPECT_EQ(tiles[0].url, "https://yandex.ru/maps/?text=" + e + "&ll=37.6173,55.7558&z=14");
    EXPECT_EQ(tiles[1].url, "https://www.google.com/maps/search/" + e + "/@55.7558,37.6173,14z");
    EXPECT_EQ(tiles[2].url, "https://2gis.ru/search/" + e + "?m=37.6173%2C55.7558%2F14");
    EXPECT_EQ(tiles[3].url, "https://yandex.ru/search/?text=" + e + "%20%D1%80%D1%8F%D0%B4%D0%BE%D0%BC&lr=213");
    EXPECT_EQ(tiles[4].url, "https://www.google.com/search?q=" + encodeUriComponent("эвакуатор near me 55.7558,37.6173"));
    EXPECT_EQ(tiles[5].url, "https://yandex.ru/search/?text=" + e);
    QStringList keys;
    for (const RoadSearchTile& tile : tiles) keys << tile.titleKey;
    EXPECT_EQ(keys, QStringList({"road.search_yandex_maps", "road.search_google_maps", "road.search_2gis",
                                 "road.search_yandex_web", "road.search_google_web", "road.search_internet"}));

    // Without a note the message has three lines with the map link second, and a note adds a line
    // in third place. The first line must differ from its key, which shows the translator resolved
    // it.
    const QString three = RoadShareLocationPanelState::shareMessage(query, QString(""));
    EXPECT_EQ(three.split('\n').size(), 3);
    EXPECT_EQ(three.split('\n')[1], "https://yandex.ru/maps/?pt=37.6173,55.7558&z=16&l=map");
    const QStringList four = RoadShareLocationPanelState::shareMessage(query, QString("Еду на дачу")).split('\n');
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[2], "Еду на дачу");
    EXPECT_FALSE(four[0].isEmpty());
    EXPECT_NE(four[0], "road.share_message_intro");
}

// One row per location value and query source, checking kind, action and whether the radius row
// shows. Loading or a provider error hides the radius row. A ready value counts as GPS only with a
// position and a GPS source; otherwise it reads as the default city. A status error shows as
// unavailable unless a corridor is chosen. liveOsmHint is set in exactly the rows whose kind is
// gps.
TEST_F(RoadStateTest, BannerByLocationStateAndSource) {
    using K = RoadLocationBanner::Kind;
    using A = RoadLocationBanner::Action;
    // Builds a ready state at 55.0, 37.0 with an optional accuracy and place label.
    const auto ready = [](std::optional<double> accuracy, std::optional<QString> label = std::nullopt) {
        UserLocationState s(UserLocationStatus::ready);
        s.position = DevicePosition{};
        s.position->latitude = 55.0;
        s.position->longitude = 37.0;
        s.accuracyMeters = accuracy;
        s.placeLabel = label;
        return UserLocationValue::data(s);
    };
    RoadQuery gps = RoadQuery::initial().copyWith({.source = RoadLocationSource::gps});
    RoadQuery city = RoadQuery::initial();
    RoadQuery highway = RoadQuery::initial().copyWith({.highwayId = QString("m4"), .source = RoadLocationSource::highway});
    UserLocationState readyWithoutPosition(UserLocationStatus::ready);
    struct Case {
        const char* name;
        UserLocationValue value;
        RoadQuery query;
        K kind;
        A action;
        bool radius;
    };
    const QList<Case> cases{
        {"loading", UserLocationValue::loading(), gps, K::searching, A::none, false},
        {"provider failed", UserLocationValue::error(std::make_exception_ptr(std::runtime_error("x"))), gps, K::failed,
         A::retry, false},
        {"ready and gps", ready(12.6), gps, K::gps, A::refreshLocation, true},
        {"ready but a corridor", ready(12.6), highway, K::defaultCity, A::gps, true},
        {"ready but default city", ready(std::nullopt), city, K::defaultCity, A::gps, true},
        {"ready without position", UserLocationValue::data(readyWithoutPosition), gps, K::defaultCity, A::gps, true},
        {"denied", UserLocationValue::data(UserLocationState(UserLocationStatus::denied)), gps, K::denied,
         A::settingsThenRefresh, true},
        {"denied for good", UserLocationValue::data(UserLocationState(UserLocationStatus::deniedForever)), city,
         K::denied, A::settingsThenRefresh, true},
        {"service off", UserLocationValue::data(UserLocationState(UserLocationStatus::serviceDisabled)), city,
         K::serviceOff, A::settingsOnly, true},
        {"status error", UserLocationValue::data(UserLocationState(UserLocationStatus::error)), gps, K::unavailable, A::gps,
         true},
        {"status error from the default city", UserLocationValue::data(UserLocationState(UserLocationStatus::error)), city,
         K::unavailable, A::gps, true},
        {"status error with a corridor", UserLocationValue::data(UserLocationState(UserLocationStatus::error)), highway,
         K::defaultCity, A::gps, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadLocationBanner banner = roadLocationBanner(c.value, c.query);
        EXPECT_EQ(banner.kind, c.kind);
        EXPECT_EQ(banner.action, c.action);
        EXPECT_EQ(banner.radiusAndHighways, c.radius);
        EXPECT_EQ(banner.liveOsmHint, c.kind == K::gps);
    }
    // An accuracy of 12.6 m is shown rounded to 13, and a place label becomes the title.
    EXPECT_EQ(roadLocationBanner(ready(12.6), gps).body, "Точность около 13 м");
    EXPECT_EQ(roadLocationBanner(ready(std::nullopt, QString("Тула")), gps).title, "Тула");
}

// Each pair is {exception, reason}. Network, server-refusal and bad-format errors each get their
// own wording, and any other exception gets the generic one.
TEST_F(RoadStateTest, ErrorCardsGiveTheReasonInRussian) {
    using platform::supabase::NetworkException;
    const QList<std::pair<std::exception_ptr, QString>> cases{
        {std::make_exception_ptr(NetworkException("Connection refused", "rest")), "нет связи с сервером"},
        {std::make_exception_ptr(PostgrestException("permission denied", "42501")), "сервер отклонил запрос"},
        {std::make_exception_ptr(FormatException("The reply of x is not a list")), "сервер прислал непонятный ответ"},
        {std::make_exception_ptr(std::runtime_error("backend down")), "сервис недоступен"},
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(road_ui::failureReason(error), reason);
    }
}

// A place counts as reachable only with a non-empty contact field: an empty phone does not count,
// while a Telegram handle does.
TEST_F(RoadStateTest, ContactInfoOfAPlace) {
    RoadsidePoi place = testing::samplePlace("p", "repair", "Сервис");
    EXPECT_FALSE(place.hasContactInfo());
    place.phone = "";
    EXPECT_FALSE(place.hasContactInfo()) << "an empty phone is no contact";
    place.telegram = "@svc";
    EXPECT_TRUE(place.hasContactInfo());
}

}  // namespace
}  // namespace korvanta

// The station display texts and brand visuals, the board-price offers and ticker, the route
// links, the weather helpers and the voice command parser: tables of cases, the odd results
// other parts of the map rely on included.
#include "features/map/data/weather_service.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "features/map/services/map_voice_assistant_service.h"
#include "platform/i18n/translator.h"
#include "platform/tilemap/geo_distance.h"

#include <QJsonDocument>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// Each test gets an initialized translator installed as the current one, and it is cleared again
// afterwards. The localized labels and tr() therefore resolve through it, and the tests expect
// Russian text from it.
class Russian : public ::testing::Test {
protected:
    void SetUp() override {
        translator_.initialize();
        platform::i18n::Translator::setCurrent(&translator_);
    }
    // translator_ is destroyed with the fixture, so it is unregistered here; otherwise the current
    // translator would point at a destroyed object for the next test.
    void TearDown() override { platform::i18n::Translator::setCurrent(nullptr); }
    platform::i18n::Translator translator_;
};

// Every record field is fixed and distinct, so each assertion shows whether a result came from the
// record, the tags or the fallback. sourceMeta gets "raw_tags" and "localized_fallback" only when
// the maps are non-empty, so station() with no arguments has neither entry.
FuelStation station(QVariantMap tags = {}, QVariantMap fallback = {}) {
    FuelStation s(QStringLiteral("s1"), QStringLiteral("Record name"), 55.75, 37.6, DateTime::utc(2025, 1, 1));
    s.brand = QStringLiteral("Record brand");
    s.city = QStringLiteral("Record city");
    s.address = QStringLiteral("Record address");
    if (!tags.isEmpty()) s.sourceMeta.insert(QStringLiteral("raw_tags"), tags);
    if (!fallback.isEmpty()) s.sourceMeta.insert(QStringLiteral("localized_fallback"), fallback);
    return s;
}

// Expected texts are looked up through the current translator by key, so the assertions follow the
// translation files instead of repeating their strings.
QString tr(const char* key) { return platform::i18n::tr(QString::fromUtf8(key)); }

TEST_F(Russian, StationTextsFollowTagsFallbacksAndRecord) {
    const DisplayLocale ru;
    // A full tag expands into lowercase candidates from most to least specific: the whole tag,
    // language with script, language with region, then the bare language. The default locale gives
    // only "ru".
    EXPECT_EQ(localeCandidates(ru), QStringList{QStringLiteral("ru")});
    EXPECT_EQ(localeCandidates(DisplayLocale::fromCode(QStringLiteral("sr-Latn-RS"))),
              (QStringList{"sr-latn-rs", "sr-latn", "sr-rs", "sr"}));

    // No sourceMeta: the record's fields; the address is the city alone.
    const FuelStation plain = station();
    EXPECT_EQ(localizedStationName(plain, ru), "Record name");
    EXPECT_EQ(localizedStationBrand(plain, ru), "Record brand");
    EXPECT_EQ(localizedStationCity(plain, ru), "Record city");
    // With no tags, the address shown is the city alone, not the street address.
    EXPECT_EQ(localizedStationAddress(plain, ru), "Record city");
    EXPECT_EQ(stationAddressLine(plain, ru), "Record city");  // not "Record city, Record city"
    FuelStation noCity = plain;
    noCity.city.reset();
    // Without a city, both the address and the address line fall back to the record's street
    // address.
    EXPECT_EQ(localizedStationAddress(noCity, ru), "Record address");
    EXPECT_EQ(stationAddressLine(noCity, ru), "Record address");
    noCity.address = QStringLiteral("ул. Ленина, 1");
    noCity.city = QStringLiteral("Тверь");
    EXPECT_EQ(stationAddressLine(noCity, ru), "Тверь");  // the tags-less address is the city part

    // Each row gives the tags and the localized fallback passed to station(), and the name
    // expected for the ru locale.
    struct Case {
        QVariantMap tags;
        QVariantMap fallback;
        QString name;
    };
    // The rows pin the order of sources. A name:ru tag beats the plain name, and a name:en tag is
    // ignored so the plain name stays. A brand:ru tag replaces a generic name. A blank name defers
    // to the fallback's "ru" entry, and a non-string name tag drops back to the record's name.
    // "Optima" also passes through the Russian substitutions.
    const QList<Case> names = {
        {{{"name", "АЗС №5"}, {"name:ru", "Лукойл №5"}}, {}, "Лукойл №5"},
        {{{"name", "АЗС №5"}, {"name:en", "Station 5"}}, {}, "АЗС №5"},
        {{{"name", "АЗС"}, {"brand:ru", "Татнефть"}}, {}, "Татнефть"},
        {{{"name", "  "}}, {{"ru", QVariantMap{{"name", "Из запасного"}}}}, "Из запасного"},
        {{{"name", "Optima"}}, {}, "ОПТИma"},
        {{{"name", 5}}, {}, "Record name"},
    };
    for (const Case& c : names) {
        // The streamed expected value names the failing row, since the table has no other label.
        EXPECT_EQ(localizedStationName(station(c.tags, c.fallback), ru), c.name) << c.name.toStdString();
    }

    // The street, house number and city come only from tags here. "Moscow" shows as its Russian
    // spelling through the same substitution tested below.
    const FuelStation tagged = station({{"addr:street", "Tverskaya"},
                                        {"addr:housenumber", "12"},
                                        {"addr:city", "Moscow"}});
    // The street is kept: as tagged when there is no variant in the interface's language.
    EXPECT_EQ(localizedStationAddress(tagged, ru), "Tverskaya, 12, Москва");
    EXPECT_EQ(stationAddressLine(tagged, ru), "Tverskaya, 12, Москва");
    // A house number without a street tag joins the record's street address, never replaces it.
    FuelStation numbered = station({{"addr:housenumber", "130"}, {"addr:city", "Moscow"}});
    numbered.address = QStringLiteral("ул. Ленина, 130");
    // The record's address already ends in the tagged number, so the number is not appended a
    // second time.
    EXPECT_EQ(localizedStationAddress(numbered, ru), "ул. Ленина, 130, Москва");
    numbered.address = QStringLiteral("ул. Ленина");
    // Here the record's street lacks the number, so the tagged number is appended after it.
    EXPECT_EQ(localizedStationAddress(numbered, ru), "ул. Ленина, 130, Москва");
    numbered.address.reset();
    // With no record address, the house number starts the line, followed by the tagged city.
    EXPECT_EQ(localizedStationAddress(numbered, ru), "130, Москва");
    const FuelStation streetRu = station({{"addr:street:ru", "Тверская"}, {"addr:postcode", "101000"}});
    // A street tag in the interface's language is used. With no city tag, the record's city
    // follows, and the postcode comes last.
    EXPECT_EQ(localizedStationAddress(streetRu, ru), "Тверская, Record city, 101000");
}

TEST_F(Russian, RussianSubstitutionsAndBrandKeys) {
    const DisplayLocale ru;
    struct Case {
        const char* in;
        const char* out;
    };
    // Latin "moscow" is matched case-insensitively. It is left alone inside a longer Latin word
    // ("Moscowia") but replaced right after Cyrillic letters. Known brand spellings are swapped
    // whole, and blank text comes back unchanged.
    for (const Case& c : std::initializer_list<Case>{
             {"Moscow Oblast", "Москва Oblast"},
             {"Moscowia", "Moscowia"},
             {"moscow", "Москва"},
             {"Gazprom Neft", "Газпромнефть"},
             {"Optima", "ОПТИma"},
             {"bp connect", "BP connect"},
             {"Москваmoscow", "МоскваМосква"},
             {"   ", "   "},
         }) {
        EXPECT_EQ(applyRussianDisplayText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    FuelStation s = station();
    s.brand = QStringLiteral("Gazprom Neft");
    // Brand display goes through the same substitutions as free text.
    EXPECT_EQ(localizedStationBrand(s, ru), "Газпромнефть");
    s.brand = QStringLiteral("bp connect");
    EXPECT_EQ(localizedStationBrand(s, ru), "BP connect");
    s.city = QStringLiteral("Moscow Oblast");
    EXPECT_EQ(localizedStationCity(s, ru), "Москва Oblast");
    s.brand = QStringLiteral("  ");
    // A blank brand is returned as given, not replaced by a default.
    EXPECT_EQ(localizedStationBrand(s, ru), "  ");

    // Keys are trimmed and lowercased. Punctuation, quotes and hyphens become single blanks. "ё"
    // is not among the kept letters, so it becomes a blank too. Empty input gives "default".
    for (const Case& c : std::initializer_list<Case>{{"  ЛУКОЙЛ ", "лукойл"},
                                                     {"Neste-Oil", "neste oil"},
                                                     {"Королёв", "корол в"},
                                                     {"", "default"},
                                                     {"A.B\"C", "a b c"}}) {
        EXPECT_EQ(normalizeBrandKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // A missing brand yields the same "default" key as an empty one.
    EXPECT_EQ(normalizeBrandKey(std::nullopt), "default");
}

TEST(BrandVisuals, LookupByKeyThenContainmentInTableOrder) {
    // The visual table has exactly 60 keys, and lookup walks them in table order, so adding or
    // reordering entries changes which containment match wins.
    EXPECT_EQ(brandVisualKeys().size(), 60);
    struct Case {
        std::optional<QString> brand;
        const char* label;
        QRgb color;
    };
    // Exact key lookup comes first, then the first table key contained in the normalized brand.
    // "smolensk oil" contains "mol", so it gets that entry. "Alliance" alone misses the key that
    // starts with a blank, while "TS Alliance" contains it. A missing or blank brand gets the
    // default label and color.
    const QList<Case> cases = {
        {QStringLiteral("Shell"), "S", 0xFFF9A825},
        {QStringLiteral("Lukoil-Agip"), "L", 0xFFB71C1C},
        {QStringLiteral("Smolensk Oil"), "M", 0xFF2E7D32},  // "mol" occurs inside
        {QStringLiteral("Alliance"), "⛽", 0xFF455A64},      // the key holds a leading blank
        {QStringLiteral("TS Alliance"), "AL", 0xFF9C27B0},
        {QStringLiteral("Роснефть"), "⛽", 0xFF455A64},
        {QStringLiteral("ЛУКОЙЛ"), "Л", 0xFFB71C1C},
        {QStringLiteral("TotalEnergies"), "T", 0xFFD84315},
        {QStringLiteral("ННК"), "ННК", 0xFFEF6C00},
        {std::nullopt, "⛽", 0xFF455A64},
        {QStringLiteral("  "), "⛽", 0xFF455A64},
    };
    for (const Case& c : cases) {
        const BrandVisual v = brandVisualForBrand(c.brand);
        EXPECT_EQ(v.label, QString::fromUtf8(c.label)) << c.brand.value_or("<none>").toStdString();
        EXPECT_EQ(v.color, c.color) << c.brand.value_or("<none>").toStdString();
    }
    // The "{domain}" placeholder is replaced by the brand's domain. A brand without one, or a call
    // without a template, leaves logoUrl empty. businessOffers passes the template through to each
    // offer.
    const QString logos = QStringLiteral("https://logos.example/{domain}.png");
    EXPECT_EQ(brandVisualForBrand(QStringLiteral("Exxon"), logos).logoUrl, "https://logos.example/esso.com.png");
    EXPECT_EQ(brandVisualForBrand(QStringLiteral("ННК"), logos).logoUrl, "");
    EXPECT_EQ(brandVisualForBrand(QStringLiteral("Exxon")).logoUrl, "");
    EXPECT_EQ(businessOffers({QJsonObject{{"station_id", "1"}, {"price", 50}, {"brand", "Shell"}}}, logos)[0].logoUrl,
              "https://logos.example/shell.com.png");
}

TEST_F(Russian, StatusFuelDistanceAndPriceLabels) {
    // Each known status is shown as its symbol, a blank, then the translated label.
    EXPECT_EQ(statusLabel(QStringLiteral("available")), "✓ " + tr("map.fuel_available"));
    EXPECT_EQ(statusLabel(QStringLiteral("queue")), "⏳ " + tr("map.fuel_queue"));
    EXPECT_EQ(statusLabel(QStringLiteral("empty")), "✕ " + tr("map.fuel_empty"));
    // A missing status, "unknown" and any other unlisted value all get the no-data label and the
    // same fallback color.
    for (const auto& s : {std::optional<QString>(), std::optional<QString>("unknown"), std::optional<QString>("x")}) {
        EXPECT_EQ(statusLabel(s), "❓ " + tr("map.no_data"));
        EXPECT_EQ(statusColor(s), QColor::fromRgba(0xFF9E9E9E));
    }
    EXPECT_EQ(statusColor(QStringLiteral("queue")), QColor::fromRgba(0xFFFFC107));

    // English and Russian fuel names map to Russian labels, and an unknown kind is returned
    // unchanged.
    EXPECT_EQ(localizedFuelTypeLabel(QStringLiteral("Petrol 95")), "АИ-95");
    EXPECT_EQ(localizedFuelTypeLabel(QStringLiteral("АИ-92")), "АИ-92");
    EXPECT_EQ(localizedFuelTypeLabel(QStringLiteral("Super Diesel")), "Супер-дизель");
    EXPECT_EQ(localizedFuelTypeLabel(QStringLiteral("hydrogen")), "hydrogen");

    struct Distance {
        bool km;
        double value;
        const char* text;
    };
    // In kilometres, values under 1 km are whole metres (0.35 → 350m), and from 1 km one decimal
    // is shown (1.26 → 1.3 km). Otherwise imperial is used: 0.1 km → 328 ft and 2.0 km → 1.2 mi.
    for (const Distance& d : std::initializer_list<Distance>{{true, 0.35, "350m"},
                                                             {true, 1.0, "1.0 km"},
                                                             {true, 12.345, "12.3 km"},
                                                             {true, 0.4, "400m"},
                                                             {true, 1.26, "1.3 km"},
                                                             {false, 0.1, "328 ft"},
                                                             {false, 2.0, "1.2 mi"}}) {
        EXPECT_EQ(formatDistanceLabel(d.km, d.value), d.text) << d.value;
    }
    // RU prices have no decimals, so 61.6 rounds to ₽62. DE keeps two. A country not in the table
    // gets "$" with two decimals.
    EXPECT_EQ(formatPriceWithCurrency(marketPriceProfile("RU"), 61), "₽61");
    EXPECT_EQ(formatPriceWithCurrency(marketPriceProfile("RU"), 61.6), "₽62");
    EXPECT_EQ(formatPriceWithCurrency(marketPriceProfile("DE"), 1.5), "€1.50");
    EXPECT_EQ(marketPriceProfile("LK"), (MarketPriceProfile{"Rs", 0}));
    EXPECT_EQ(marketPriceProfile("XX"), (MarketPriceProfile{"$", 2}));
}

// An unparsable text or a non-object document gives an empty object, which the offer rows then
// treat as missing fields.
QJsonObject row(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST_F(Russian, OffersGroupByStationAndTickerJoinsThem) {
    // No rows give no offers, and the ticker for them is empty rather than a separator.
    EXPECT_TRUE(businessOffers({}).isEmpty());
    EXPECT_EQ(businessTickerText({}), "");

    // Rows with price 0 or an empty station id are dropped. A numeric station id and a string
    // price are accepted. Offers keep the order in which stations first appear: a, b, 7.
    const QList<QJsonObject> rows = {
        row(R"({"station_id":"a","fuel_type":"petrol_95","price":61,"brand":"Lukoil"})"),
        row(R"({"station_id":"b","price":58.4})"),                          // no fuel type: petrol_95
        row(R"({"station_id":"a","fuel_type":"diesel","price":70})"),       // later row: brand gone
        row(R"({"station_id":"c","fuel_type":"petrol_92","price":0})"),     // ignored
        row(R"({"station_id":"","price":50})"),                             // ignored
        row(R"({"station_id":7,"fuel_type":"petrol_92","price":"55"})"),
    };
    const auto offers = businessOffers(rows);
    ASSERT_EQ(offers.size(), 3);
    EXPECT_EQ(offers[0].stationId, "a");
    EXPECT_EQ(offers[0].brand, "АЗС");  // the later row of "a" replaced brand and name
    EXPECT_EQ(offers[0].label, "⛽");
    EXPECT_EQ(offers[0].prices.value("petrol_92"), 61);
    EXPECT_EQ(offers[0].prices.value("diesel"), 70);
    EXPECT_EQ(offers[1].prices.value("petrol_92"), 58.4);
    EXPECT_EQ(offers[1].prices.value("diesel"), 0);
    // The numeric id 7 is turned into the string "7", and the price "55" into the number 55.
    EXPECT_EQ(offers[2].stationId, "7");
    EXPECT_EQ(offers[2].prices.value("petrol_95"), 55);
    // The lookup returns a pointer into the given list, or nullptr when no offer has that id.
    EXPECT_EQ(offerForStation(offers, "7"), &offers[2]);
    EXPECT_EQ(offerForStation(offers, "zz"), nullptr);

    const auto single = businessOffers({row(R"({"station_id":"x","fuel_type":"petrol_95","price":61,"brand":"Lukoil"})")});
    // One offer is shown as its label and brand, then each fuel with its price, joined by " · ". A
    // fuel with price 0 is still listed.
    EXPECT_EQ(businessTickerText(single), "L Lukoil · AI-92 ₽61 · AI-95 ₽61 · " + tr("fuel_types.diesel") + " ₽0");
    // Offers are joined by a wide bullet separator, so three offers give two separators.
    EXPECT_EQ(businessTickerText(offers).count(QStringLiteral("    •    ")), 2);

    QList<QJsonObject> nine;
    for (int i = 0; i < 9; ++i) {
        nine.append(QJsonObject{{"station_id", QString::number(i)}, {"price", 50 + i}});
    }
    // Nine distinct stations are capped at six offers.
    EXPECT_EQ(businessOffers(nine).size(), 6);
}

TEST(NavigationLinks, ExactFormsAndEncoding) {
    MapServiceLinks links = MapServiceLinks::defaults();
    FuelStation s(QStringLiteral("1"), QStringLiteral("АЗС №1"), 55.75, 37.6, DateTime::utc(2025, 1, 1));
    const auto out = StationRouteLinks::build(s, links);
    // Yandex, Google, Apple and geo links put latitude first; the 2GIS route below takes longitude
    // first.
    EXPECT_EQ(out.yandexRoute, "https://yandex.ru/maps/?rtext=~55.75,37.6&rtt=auto");
    // The named variant appends the percent-encoded station name as "text" to the plain route.
    EXPECT_EQ(out.yandexRouteNamed, out.yandexRoute + "&text=%D0%90%D0%97%D0%A1%20%E2%84%961");
    EXPECT_EQ(out.twoGisRoute, "https://2gis.ru/routeSearch/rsType/car/to/37.6,55.75");
    EXPECT_EQ(out.googleMapsWeb, "https://www.google.com/maps/dir/?api=1&destination=55.75,37.6&travelmode=driving");
    EXPECT_EQ(out.googleMapsApp, "comgooglemaps://?daddr=55.75,37.6&directionsmode=driving");
    EXPECT_EQ(out.appleMaps, "https://maps.apple.com/?daddr=55.75,37.6&dirflg=d");
    EXPECT_EQ(out.geoIntent, "geo:55.75,37.6?q=55.75,37.6");
    // Whole numbers keep one decimal, and other values are printed without trailing zeros.
    EXPECT_EQ(coordinateText(37), "37.0");
    EXPECT_EQ(coordinateText(55.7558), "55.7558");
    EXPECT_EQ(coordinateText(-0.5), "-0.5");
    // Space, "&", "+" and "/" are percent-encoded, while parentheses stay literal.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("a b&c+d/(e)")), "a%20b%26c%2Bd%2F(e)");
    EXPECT_EQ(QString::fromLatin1(kEmergencyCallUrl), "tel:112");
}

TEST(WeatherHelpers, HttpDatesEmojiAndPlaceJumps) {
    // The weekday is optional and the month name is case-insensitive.
    EXPECT_EQ(parseHttpDateUtc(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), DateTime::utc(1994, 11, 6, 8, 49, 37));
    EXPECT_EQ(parseHttpDateUtc(QStringLiteral("06 nov 1994 08:49:37 GMT")), DateTime::utc(1994, 11, 6, 8, 49, 37));
    // A missing seconds field, a missing "GMT", an unknown month, day 32, a non-numeric day, empty
    // text or anything else unparsable all give nullopt.
    for (const char* bad : {"Sun, 06 Nov 1994 08:49 GMT", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                            "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, xx Nov 1994 08:49:37 GMT", "", "garbage"}) {
        EXPECT_EQ(parseHttpDateUtc(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
    // Months are numbered from 1 and matched case-insensitively, but only by exactly three
    // letters.
    EXPECT_EQ(monthIndex("DEC"), 12);
    EXPECT_EQ(monthIndex("dece"), std::nullopt);

    // U+FE0F, the emoji variation selector, ends every weather symbol.
    const QString vs = QStringLiteral("\uFE0F");
    struct Emoji {
        std::optional<int> code;
        QString symbol;
    };
    // Codes are mapped in ranges: 66 and 81 share a symbol. Codes outside the listed ranges (4,
    // 90) and a missing code give the same fallback symbol.
    for (const Emoji& e : std::initializer_list<Emoji>{{0, "\u2600"},
                                                       {2, "\U0001F324"},
                                                       {3, "\u2601"},
                                                       {48, "\U0001F32B"},
                                                       {66, "\U0001F327"},
                                                       {81, "\U0001F327"},
                                                       {86, "\u2744"},
                                                       {99, "\u26C8"},
                                                       {4, "\U0001F321"},
                                                       {90, "\U0001F321"},
                                                       {std::nullopt, "\U0001F321"}}) {
        EXPECT_EQ(weatherEmoji(e.code), e.symbol + vs) << e.code.value_or(-1);
    }
    // Without a reading, the chip shows the fallback symbol and "--" for the temperature.
    EXPECT_EQ(weatherChipText(std::nullopt), "\U0001F321" + vs + " --°C");
    EXPECT_EQ(weatherChipText(WeatherReading{21.6, true, 0, {}, 0}), "\u2600" + vs + " 22°C");
    struct Degrees {
        double celsius;
        const char* text;
    };
    // Rounding is half away from zero (2.5 → 3, -2.5 → -3). A small negative value keeps its sign
    // as "-0", while 0.0 and 0.4 show "0".
    for (const Degrees& d : std::initializer_list<Degrees>{{-0.4, "-0"},
                                                         {-0.5, "-1"},
                                                         {0.4, "0"},
                                                         {0.0, "0"},
                                                         {-1.6, "-2"},
                                                         {-1.4, "-1"},
                                                         {2.5, "3"},
                                                         {-2.5, "-3"}}) {
        EXPECT_EQ(weatherChipText(WeatherReading{d.celsius, true, 3, {}, 0}),
                  "\u2601" + vs + " " + QString::fromLatin1(d.text) + "°C")
            << d.celsius;
    }

    struct Jump {
        const char* cls;
        const char* type;
        double zoom;
        double pad;
    };
    // Boundaries, countries and administrative areas get zoom 5 with 8 degrees of padding around
    // the point. Cities and towns get 11, villages and suburbs 13, and anything else 10, all with
    // 0.9 degrees.
    for (const Jump& j : std::initializer_list<Jump>{{"boundary", "x", 5, 8},
                                                     {"place", "country", 5, 8},
                                                     {"place", "administrative", 5, 8},
                                                     {"place", "city", 11, 0.9},
                                                     {"place", "town", 11, 0.9},
                                                     {"place", "village", 13, 0.9},
                                                     {"place", "suburb", 13, 0.9},
                                                     {"amenity", "fuel", 10, 0.9}}) {
        const PlaceJump jump = placeJumpFor({50, 40, j.cls, j.type, std::nullopt});
        EXPECT_EQ(jump.zoom, j.zoom) << j.type;
        EXPECT_EQ(jump.bounds, (MapViewportBounds{50 - j.pad, 40 - j.pad, 50 + j.pad, 40 + j.pad})) << j.type;
    }
    // The box is read as minLat, maxLat, minLng, maxLng and widened by a tenth of its span on each
    // side. The latitude span of 1 gives 54.9–56.1, and the longitude span of 2 gives 36.8–39.2.
    const PlaceJump boxed = placeJumpFor({55.5, 38, "place", "city", QList<double>{55.0, 56.0, 37.0, 39.0}});
    EXPECT_NEAR(boxed.bounds.minLat, 54.9, 1e-9);
    EXPECT_NEAR(boxed.bounds.maxLat, 56.1, 1e-9);
    EXPECT_NEAR(boxed.bounds.minLng, 36.8, 1e-9);
    EXPECT_NEAR(boxed.bounds.maxLng, 39.2, 1e-9);
}

TEST(WeatherHelpers, RepliesAreReadDefensively) {
    auto w = MapWeatherService::parseWeather(
        R"({"current":{"temperature_2m":-3.4,"is_day":0,"weather_code":71},"utc_offset_seconds":10800})",
        "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->temperature, -3.4);
    // is_day 0 reads as night.
    EXPECT_FALSE(w->isDay);
    EXPECT_EQ(w->code, 71);
    EXPECT_EQ(w->utcOffsetSeconds, 10800);
    EXPECT_EQ(w->serverUtc, DateTime::utc(1994, 11, 6, 8, 49, 37));
    // Missing or malformed fields are tolerated. is_day defaults to day, a non-numeric temperature
    // becomes nullopt, and an empty Date header leaves serverUtc unset.
    auto bare = MapWeatherService::parseWeather(R"({"current":{"temperature_2m":"x"}})", {});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->isDay);
    EXPECT_EQ(bare->temperature, std::nullopt);
    EXPECT_EQ(bare->serverUtc, std::nullopt);
    // A top-level array, a non-object "current" or unparsable text gives no reading at all instead
    // of throwing.
    EXPECT_EQ(MapWeatherService::parseWeather("[]", {}), std::nullopt);
    EXPECT_EQ(MapWeatherService::parseWeather(R"({"current":5})", {}), std::nullopt);
    EXPECT_EQ(MapWeatherService::parseWeather("not json", {}), std::nullopt);

    // An empty result list means no place found. The malformed shapes below throw, so callers can
    // tell "nothing found" from a broken reply.
    EXPECT_EQ(MapWeatherService::parsePlaces("[]"), std::nullopt);
    for (const char* bad : {"{}", "nonsense", R"([{"lat":"x","lon":"1"}])", R"([{"lat":"1","lon":"1","boundingbox":5}])",
                            R"([{"lat":"1","lon":"1","boundingbox":["a","b","c","d"]}])", "[5]"}) {
        EXPECT_ANY_THROW(MapWeatherService::parsePlaces(bad)) << bad;
    }
    // A bounding box with fewer than four entries is dropped, keeping the place itself.
    const auto short_box = MapWeatherService::parsePlaces(R"([{"lat":"1","lon":"2","boundingbox":["1","2"]}])");
    ASSERT_TRUE(short_box);
    EXPECT_EQ(short_box->boundingBox, std::nullopt);
}

TEST(Distances, EllipsoidalWithAFallbackWhereItDoesNotConverge) {
    // One degree of longitude on the equator is 111.319 km on the WGS-84 ellipsoid.
    EXPECT_NEAR(vincentyDistanceKm(0, 0, 0, 1), 111.3195, 1e-3);
    // Moscow to Saint Petersburg comes out at about 634 km.
    EXPECT_NEAR(vincentyDistanceKm(55.7558, 37.6173, 59.9343, 30.3351), 634.4, 1.0);
    // Identical points give exactly zero.
    EXPECT_EQ(vincentyDistanceKm(55, 37, 55, 37), 0.0);
    // Nearly antipodal points: the iteration does not settle and the sphere answers.
    const double fallback = vincentyDistanceKm(0, 0, 0.5, 179.7);
    EXPECT_TRUE(std::isfinite(fallback));
    // The fallback is the haversine value itself, not merely close to it.
    EXPECT_DOUBLE_EQ(fallback, platform::tilemap::haversineKm({0, 0}, {0.5, 179.7}));
}

TEST(VoiceCommands, KeywordGroupsInOrder) {
    struct Case {
        const char* text;
        MapVoiceCommand command;
    };
    // The cases pin which group wins when a phrase holds words of several: a route request naming
    // the nearest station yields navigate, and a request for help on the road yields emergency.
    // Blank text is unknown.
    for (const Case& c : std::initializer_list<Case>{
             {"Где ближайшая АЗС?", MapVoiceCommand::nearestStation},
             {"Где ближайшая заправка", MapVoiceCommand::nearestStation},
             {"Помоги найти заправку", MapVoiceCommand::nearestStation},
             {"Проложи маршрут", MapVoiceCommand::navigate},
             {"Ну, поехали", MapVoiceCommand::navigate},
             {"маршрут до ближайшей заправки", MapVoiceCommand::navigate},
             {"SOS", MapVoiceCommand::emergency},
             {"Нужна помощь", MapVoiceCommand::emergency},
             {"помощь на дороге", MapVoiceCommand::emergency},
             {"Вызови полицию", MapVoiceCommand::emergency},
             {"Мне нужно на СТО", MapVoiceCommand::roadAssist},
             {"Нужен эвакуатор", MapVoiceCommand::roadAssist},
             {"Просто так", MapVoiceCommand::roadAssist},
             {"Спасибо", MapVoiceCommand::unknown},
             {"Привет", MapVoiceCommand::unknown},
             {"   ", MapVoiceCommand::unknown},
         }) {
        EXPECT_EQ(parseMapVoiceCommand(QString::fromUtf8(c.text)), c.command) << c.text;
    }
    // The text form of a command is its qualified enum name.
    EXPECT_EQ(mapVoiceCommandText(MapVoiceCommand::roadAssist), "MapVoiceCommand.roadAssist");
}

}  // namespace
}  // namespace korvanta

// The city list and the offline region catalogue: every region id (the fixed and the computed
// ones, which packs store on disk), the region boxes, look-ups and the city search.
#include "shared/data/offline_region_catalog.h"
#include "shared/data/russian_cities.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta {
namespace {

// Each row holds a city name as it appears in the list and the region id that packs store for it.
struct ExpectedId {
    QStringView name;
    const char* id;
};

// The ids as they are stored on disk, in list order.
constexpr ExpectedId kExpectedIds[] = {
    {u"Москва", "moscow"},
    {u"Санкт-Петербург", "saint_petersburg"},
    {u"Казань", "kazan"},
    {u"Новосибирск", "novosibirsk"},
    {u"Екатеринбург", "yekaterinburg"},
    {u"Нижний Новгород", "nizhny_novgorod"},
    {u"Самара", "samara"},
    {u"Омск", "omsk"},
    {u"Челябинск", "chelyabinsk"},
    {u"Ростов-на-Дону", "rostov"},
    {u"Уфа", "ufa"},
    {u"Волгоград", "volgograd"},
    {u"Красноярск", "krasnoyarsk"},
    {u"Воронеж", "voronezh"},
    {u"Краснодар", "krasnodar"},
    {u"Сочи", "sochi"},
    {u"Калининград", "kaliningrad"},
    {u"Пермь", "perm"},
    {u"Тюмень", "tyumen"},
    {u"Саратов", "saratov"},
    {u"Тольятти", "tolyatti"},
    {u"Ижевск", "izhevsk"},
    {u"Барнаул", "barnaul"},
    {u"Иркутск", "irkutsk"},
    {u"Хабаровск", "khabarovsk"},
    {u"Владивосток", "vladivostok"},
    {u"Ярославль", "yaroslavl"},
    {u"Тула", "tula"},
    {u"Рязань", "ryazan"},
    {u"Пенза", "penza"},
    {u"Ульяновск", "ulyanovsk"},
    {u"Махачкала", "makhachkala"},
    {u"Томск", "tomsk"},
    {u"Оренбург", "orenburg"},
    {u"Кемерово", "kemerovo"},
    {u"Новокузнецк", "novokuznetsk"},
    {u"Астрахань", "astrakhan"},
    {u"Набережные Челны", "naberezhnye_chelny"},
    {u"Липецк", "lipetsk"},
    {u"Киров", "kirov"},
    {u"Чебоксары", "cheboksary"},
    {u"Брянск", "bryansk"},
    {u"Иваново", "ivanovo"},
    {u"Магнитогорск", "magnitogorsk"},
    {u"Тверь", "tver"},
    {u"Ставрополь", "stavropol"},
    {u"Белгород", "belgorod"},
    {u"Сургут", "surgut"},
    {u"Владимир", "vladimir"},
    {u"Архангельск", "arkhangelsk"},
    {u"Чита", "chita"},
    {u"Калуга", "kaluga"},
    {u"Смоленск", "smolensk"},
    {u"Волжский", "volzhsky"},
    {u"Курск", "kursk"},
    {u"Орёл", "oryol"},
    {u"Саранск", "saransk"},
    {u"Вологда", "vologda"},
    {u"Якутск", "yakutsk"},
    {u"Мурманск", "murmansk"},
    {u"Тамбов", "tambov"},
    {u"Грозный", "grozny"},
    {u"Стерлитамак", "sterlitamak"},
    {u"Кострома", "kostroma"},
    {u"Петрозаводск", "petrozavodsk"},
    {u"Нижний Тагил", "nizhny_tagil"},
    {u"Нижнекамск", "nizhnekamsk"},
    {u"Новороссийск", "novorossiysk"},
    {u"Симферополь", "simferopol"},
    {u"Севастополь", "sevastopol"},
    {u"Нальчик", "nalchik"},
    {u"Владикавказ", "vladikavkaz"},
    {u"Пятигорск", "pyatigorsk"},
    {u"Элиста", "elista"},
    {u"Майкоп", "maykop"},
    {u"Абакан", "abakan"},
    {u"Норильск", "norilsk"},
    {u"Нижневартовск", "nizhnevartovsk"},
    {u"Благовещенск", "blagoveshchensk"},
    {u"Улан-Удэ", "ulan_ude"},
    {u"Комсомольск-на-Амуре", "komsomolsk_on_amur"},
    {u"Южно-Сахалинск", "yuzhno_sakhalinsk"},
    {u"Петропавловск-Камчатский", "petropavlovsk_kamchatsky"},
    {u"Сыктывкар", "city_61.67_50.84"},
    {u"Псков", "city_57.82_28.33"},
    {u"Великий Новгород", "city_58.52_31.28"},
    {u"Бийск", "city_52.54_85.21"},
    {u"Ангарск", "city_52.54_103.89"},
    {u"Братск", "city_56.15_101.63"},
    {u"Шахты", "city_47.71_40.22"},
    {u"Таганрог", "city_47.24_38.90"},
    {u"Королёв", "city_55.92_37.85"},
    {u"Мытищи", "city_55.91_37.73"},
    {u"Балашиха", "city_55.80_37.94"},
    {u"Подольск", "city_55.43_37.54"},
    {u"Химки", "city_55.89_37.43"},
    {u"Одинцово", "city_55.68_37.26"},
    {u"Люберцы", "city_55.68_37.89"},
    {u"Энгельс", "city_51.48_46.11"},
    {u"Орск", "city_51.23_58.48"},
    {u"Ноябрьск", "city_63.20_75.45"},
    {u"Дзержинск", "city_43.17_45.50"},
    {u"Черкесск", "city_43.29_45.70"},
    {u"Березники", "city_55.60_38.09"},
    {u"Реутов", "city_55.76_37.86"},
    {u"Митино", "city_55.91_37.74"},
};

// Turns a search result into plain names in result order, so a whole result list can be compared
// in one assertion.
QStringList names(const QList<RussianCity>& cities) {
    QStringList out;
    for (const RussianCity& city : cities) out << city.name.toString();
    return out;
}

TEST(OfflineRegionCatalogTest, EveryRegionIdAsStored) {
    // The expected table and the city list must have the same length, or the index loop below
    // would read past the end of one of them.
    ASSERT_EQ(std::size(kExpectedIds), kRussianCities.size());
    const QList<OfflineRegionDefinition>& catalog = kOfflineRegionCatalog();
    ASSERT_EQ(catalog.size(), 106);
    QSet<QString> seen;
    // The catalogue and the city list share one order, so row i of each describes the same city.
    // Rows 0 to 82 carry fixed slugs, and rows 83 to 105 carry ids of the form city_<lat>_<lng>
    // with two decimals.
    for (std::size_t i = 0; i < kRussianCities.size(); ++i) {
        const RussianCity& city = kRussianCities[i];
        EXPECT_EQ(city.name, kExpectedIds[i].name) << i;
        EXPECT_EQ(offlineRegionSlug(city), QLatin1String(kExpectedIds[i].id)) << i;
        const OfflineRegionDefinition& region = catalog[qsizetype(i)];
        EXPECT_EQ(region.id, QLatin1String(kExpectedIds[i].id)) << i;
        EXPECT_EQ(region.name, city.name.toString());
        EXPECT_EQ(region.region, city.region.toString());
        EXPECT_EQ(region.latitude, city.latitude);
        EXPECT_EQ(region.longitude, city.longitude);
        // Every region covers 45 km around its city.
        EXPECT_EQ(region.radiusKm, 45.0);
        // Only the first two rows, Moscow and Saint Petersburg, get zoom 10; every other row gets
        // 10.5.
        const bool capital = i < 2;
        EXPECT_EQ(region.zoom, capital ? 10.0 : 10.5) << i;
        seen.insert(region.id);
    }
    // There are 106 distinct ids. Even city_55.91_37.73 and city_55.91_37.74, only one hundredth
    // apart, stay separate.
    EXPECT_EQ(seen.size(), 106);
    // Each call returns the same list object, so its address is stable.
    EXPECT_EQ(&kOfflineRegionCatalog(), &catalog);  // built once
}

TEST(OfflineRegionCatalogTest, RowsKeptAsListed) {
    // Rows whose data looks wrong stay as they are: their ids are already on disk.
    const RussianCity& nizhnekamsk = kRussianCities[66];
    EXPECT_EQ(nizhnekamsk.name, u"Нижнекамск");
    EXPECT_EQ(nizhnekamsk.region, u"Пермский край");
    EXPECT_EQ(nizhnekamsk.latitude, 58.4339);
    const RussianCity& dzerzhinsk = kRussianCities[101];
    EXPECT_EQ(dzerzhinsk.region, u"Кабардино-Балкарская Республика");
    EXPECT_EQ(dzerzhinsk.longitude, 45.5039);
    EXPECT_EQ(kRussianCities[42].latitude, 57.0);
    EXPECT_EQ(kRussianCities[105].name, u"Митино");
}

TEST(OfflineRegionCatalogTest, RegionGeometry) {
    // Worked numbers for Moscow at 55.7558, 37.6173. The latitude half-height is 45/111 = 0.4054°,
    // giving 55.3504 to 56.1612. The longitude half-width is 45/(111·cos 55.7558°) ≈ 45/62.47 ≈
    // 0.7204°, giving 36.8969 to 38.3377.
    const OfflineRegionDefinition moscow = offlineRegionFromCity(kRussianCities[0]);
    EXPECT_NEAR(moscow.minLat, 55.3504, 5e-5);
    EXPECT_NEAR(moscow.maxLat, 56.1612, 5e-5);
    EXPECT_NEAR(moscow.minLng, 36.8969, 5e-5);
    EXPECT_NEAR(moscow.maxLng, 38.3377, 5e-5);
    EXPECT_NEAR((moscow.maxLng - moscow.minLng) / 2, 0.7204, 5e-5);
    EXPECT_NEAR(moscow.maxLat - moscow.latitude, 0.40540540540540543, 1e-12);
    // Exact equality shows that maxLat is the latitude plus the radius over 111 km per degree,
    // with no rounding in between.
    EXPECT_DOUBLE_EQ(moscow.maxLat, 55.7558 + 45.0 / 111.0);
    EXPECT_EQ(moscow.zoom, 10.0);

    // Far north the longitude half-width stops growing at a cosine of 0.25.
    const RussianCity north{u"Полярная", u"Тест", 80.0, 50.0};
    const OfflineRegionDefinition polar = offlineRegionFromCity(north);
    EXPECT_DOUBLE_EQ(polar.maxLng - 50.0, 45.0 / (111.0 * 0.25));
    // An unlisted city gets a computed id with both coordinates at two decimals, and it gets zoom
    // 10.5.
    EXPECT_EQ(polar.id, "city_80.00_50.00");
    EXPECT_EQ(polar.zoom, 10.5);
    // A point south and west of the equator mirrors Moscow and gets the same half-width, since the
    // cosine of a negative latitude equals that of the positive one. The id keeps the minus signs
    // and rounds -55.7558 to -55.76 and -37.6173 to -37.62.
    const RussianCity south{u"Южная", u"Тест", -55.7558, -37.6173};
    EXPECT_NEAR(offlineRegionFromCity(south).maxLng - -37.6173, 0.7204, 5e-5);
    EXPECT_EQ(offlineRegionSlug(south), "city_-55.76_-37.62");
}

TEST(OfflineRegionCatalogTest, LookUpById) {
    const auto moscow = offlineRegionById("moscow");
    ASSERT_TRUE(moscow);
    EXPECT_EQ(moscow->name, "Москва");
    // Look-up is exact. A different case, an empty id or a trailing space all miss, while computed
    // ids are found just like fixed ones.
    EXPECT_FALSE(offlineRegionById("Moscow"));
    EXPECT_FALSE(offlineRegionById(""));
    EXPECT_FALSE(offlineRegionById("moscow "));
    const auto pskov = offlineRegionById("city_57.82_28.33");
    ASSERT_TRUE(pskov);
    EXPECT_EQ(pskov->name, "Псков");
    EXPECT_EQ(offlineRegionById("petropavlovsk_kamchatsky")->name, "Петропавловск-Камчатский");
}

TEST(RussianCitiesTest, Search) {
    // An empty or blank query gives no results rather than every city.
    EXPECT_TRUE(searchRussianCities("").isEmpty());
    EXPECT_TRUE(searchRussianCities(" \t ").isEmpty());
    // Matching ignores case and checks the region as well as the name. Moscow comes first,
    // followed by the rows whose region contains the query, all in list order.
    EXPECT_EQ(names(searchRussianCities("МОСК")),
              QStringList({"Москва", "Королёв", "Мытищи", "Балашиха", "Подольск", "Химки",
                           "Одинцово", "Люберцы", "Березники", "Реутов", "Митино"}));
    // Leading and trailing whitespace is trimmed before matching.
    EXPECT_EQ(names(searchRussianCities("  казань ")), QStringList{"Казань"});
    EXPECT_EQ(names(searchRussianCities("нижн")),
              QStringList({"Нижний Новгород", "Нижний Тагил", "Нижнекамск", "Нижневартовск"}));
    EXPECT_TRUE(searchRussianCities("zzz").isEmpty());

    const QList<RussianCity> krai = searchRussianCities("край");
    QStringList expected;
    // The expected list is rebuilt with the same rule, a lower-cased substring of the region or
    // the name, in list order, so the search must return exactly those rows in that order.
    for (const RussianCity& city : kRussianCities) {
        if (city.region.toString().toLower().contains(u"край") ||
            city.name.toString().toLower().contains(u"край")) {
            expected << city.name.toString();
        }
    }
    EXPECT_EQ(names(krai), expected);
    // There are 16 matching rows, and Krasnoyarsk, row 12, is the first listed city that matches.
    EXPECT_EQ(krai.size(), 16);
    EXPECT_EQ(krai.first().name, u"Красноярск");
}

}  // namespace
}  // namespace korvanta

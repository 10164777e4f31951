/*
 * Turns each city of kRussianCities into an offline download region. The region gets a stable id,
 * either from a fixed name table or built from its coordinates, and a latitude/longitude box
 * spanning 45 km either side of the centre. Moscow and Saint Petersburg get a lower zoom than
 * every other city. The catalog is built on first use and then kept; lookups by id scan it in
 * order.
 */
#include "shared/data/offline_region_catalog.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace korvanta {

namespace {

// With 111 km per degree of latitude, the 45 km radius becomes 45 / 111 ≈ 0.405 degrees each way
// north and south.
constexpr double kRegionRadiusKm = 45.0;
constexpr double kKmPerDegree = 111.0;

struct FixedSlug {
    QStringView name;
    QStringView id;
};

// The ids of the first 83 cities, by city name. They were chosen by hand and are stored on
// disk, so they must never be derived again.
constexpr std::array<FixedSlug, 83> kFixedSlugs = {{
    {u"Москва", u"moscow"},
    {u"Санкт-Петербург", u"saint_petersburg"},
    {u"Казань", u"kazan"},
    {u"Новосибирск", u"novosibirsk"},
    {u"Екатеринбург", u"yekaterinburg"},
    {u"Нижний Новгород", u"nizhny_novgorod"},
    {u"Самара", u"samara"},
    {u"Омск", u"omsk"},
    {u"Челябинск", u"chelyabinsk"},
    {u"Ростов-на-Дону", u"rostov"},
    {u"Уфа", u"ufa"},
    {u"Волгоград", u"volgograd"},
    {u"Красноярск", u"krasnoyarsk"},
    {u"Воронеж", u"voronezh"},
    {u"Краснодар", u"krasnodar"},
    {u"Сочи", u"sochi"},
    {u"Калининград", u"kaliningrad"},
    {u"Пермь", u"perm"},
    {u"Тюмень", u"tyumen"},
    {u"Саратов", u"saratov"},
    {u"Тольятти", u"tolyatti"},
    {u"Ижевск", u"izhevsk"},
    {u"Барнаул", u"barnaul"},
    {u"Иркутск", u"irkutsk"},
    {u"Хабаровск", u"khabarovsk"},
    {u"Владивосток", u"vladivostok"},
    {u"Ярославль", u"yaroslavl"},
    {u"Тула", u"tula"},
    {u"Рязань", u"ryazan"},
    {u"Пенза", u"penza"},
    {u"Ульяновск", u"ulyanovsk"},
    {u"Махачкала", u"makhachkala"},
    {u"Томск", u"tomsk"},
    {u"Оренбург", u"orenburg"},
    {u"Кемерово", u"kemerovo"},
    {u"Новокузнецк", u"novokuznetsk"},
    {u"Астрахань", u"astrakhan"},
    {u"Набережные Челны", u"naberezhnye_chelny"},
    {u"Липецк", u"lipetsk"},
    {u"Киров", u"kirov"},
    {u"Чебоксары", u"cheboksary"},
    {u"Брянск", u"bryansk"},
    {u"Иваново", u"ivanovo"},
    {u"Магнитогорск", u"magnitogorsk"},
    {u"Тверь", u"tver"},
    {u"Ставрополь", u"stavropol"},
    {u"Белгород", u"belgorod"},
    {u"Сургут", u"surgut"},
    {u"Владимир", u"vladimir"},
    {u"Архангельск", u"arkhangelsk"},
    {u"Чита", u"chita"},
    {u"Калуга", u"kaluga"},
    {u"Смоленск", u"smolensk"},
    {u"Волжский", u"volzhsky"},
    {u"Курск", u"kursk"},
    {u"Орёл", u"oryol"},
    {u"Саранск", u"saransk"},
    {u"Вологда", u"vologda"},
    {u"Якутск", u"yakutsk"},
    {u"Мурманск", u"murmansk"},
    {u"Тамбов", u"tambov"},
    {u"Грозный", u"grozny"},
    {u"Стерлитамак", u"sterlitamak"},
    {u"Кострома", u"kostroma"},
    {u"Петрозаводск", u"petrozavodsk"},
    {u"Нижний Тагил", u"nizhny_tagil"},
    {u"Нижнекамск", u"nizhnekamsk"},
    {u"Новороссийск", u"novorossiysk"},
    {u"Симферополь", u"simferopol"},
    {u"Севастополь", u"sevastopol"},
    {u"Нальчик", u"nalchik"},
    {u"Владикавказ", u"vladikavkaz"},
    {u"Пятигорск", u"pyatigorsk"},
    {u"Элиста", u"elista"},
    {u"Майкоп", u"maykop"},
    {u"Абакан", u"abakan"},
    {u"Норильск", u"norilsk"},
    {u"Нижневартовск", u"nizhnevartovsk"},
    {u"Благовещенск", u"blagoveshchensk"},
    {u"Улан-Удэ", u"ulan_ude"},
    {u"Комсомольск-на-Амуре", u"komsomolsk_on_amur"},
    {u"Южно-Сахалинск", u"yuzhno_sakhalinsk"},
    {u"Петропавловск-Камчатский", u"petropavlovsk_kamchatsky"},
}};

}  // namespace

QString offlineRegionSlug(const RussianCity& city) {
    // A linear scan over the 83 entries with exact name comparison; the first match wins, and any
    // other city falls through to the coordinate id.
    for (const FixedSlug& slug : kFixedSlugs) {
        if (slug.name == city.name) {
            return slug.id.toString();
        }
    }
    // Fixed notation with two decimals, correctly rounded from the stored double.
    return QStringLiteral("city_") + QString::number(city.latitude, 'f', 2) + QLatin1Char('_') +
           QString::number(city.longitude, 'f', 2);
}

OfflineRegionDefinition offlineRegionFromCity(const RussianCity& city) {
    OfflineRegionDefinition region;
    region.id = offlineRegionSlug(city);
    region.name = city.name.toString();
    region.region = city.region.toString();
    region.latitude = city.latitude;
    region.longitude = city.longitude;
    // The box is 0.81 degrees tall at every latitude.
    const double latHalf = kRegionRadiusKm / kKmPerDegree;
    region.minLat = city.latitude - latHalf;
    region.maxLat = city.latitude + latHalf;
    // A degree of longitude shrinks with the cosine of the latitude; the clamp keeps far-north
    // boxes from growing without end.
    const double k =
        std::clamp(std::abs(std::cos(city.latitude * std::numbers::pi / 180.0)), 0.25, 1.0);
    const double lngHalf = kRegionRadiusKm / (kKmPerDegree * k);
    region.minLng = city.longitude - lngHalf;
    region.maxLng = city.longitude + lngHalf;
    // Only these two names get zoom 10; every other city gets 10.5.
    const bool capital = city.name == u"Москва" || city.name == u"Санкт-Петербург";
    region.zoom = capital ? 10.0 : 10.5;
    region.radiusKm = kRegionRadiusKm;
    return region;
}

const QList<OfflineRegionDefinition>& kOfflineRegionCatalog() {
    // Built on the first call, with C++ static initialisation making that one-time build
    // thread-safe. It holds one region per city, in the order of kRussianCities.
    static const QList<OfflineRegionDefinition> catalog = [] {
        QList<OfflineRegionDefinition> regions;
        regions.reserve(qsizetype(kRussianCities.size()));
        for (const RussianCity& city : kRussianCities) {
            regions.append(offlineRegionFromCity(city));
        }
        return regions;
    }();
    return catalog;
}

// Returns a copy of the first region whose id matches exactly, or nothing when the id is unknown;
// if two cities share an id, the earlier one in the catalog wins.
std::optional<OfflineRegionDefinition> offlineRegionById(const QString& id) {
    for (const OfflineRegionDefinition& region : kOfflineRegionCatalog()) {
        if (region.id == id) {
            return region;
        }
    }
    return std::nullopt;
}

}  // namespace korvanta

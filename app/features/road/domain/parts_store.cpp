#include "features/road/domain/parts_store.h"

#include "features/road/domain/road_links.h"
#include "features/road/domain/road_place_row.h"

namespace korvanta {

PartsStore PartsStore::fromJson(const QJsonObject& json) {
    const RoadPlaceRow row(json, QStringLiteral("PartsStore"));
    const JsonFieldReader& reader = row.fields;
    PartsStore store;
    store.id = reader.requiredText(QStringLiteral("id"));
    store.chainCode = reader.requiredText(QStringLiteral("chain_code"));
    store.name = reader.requiredText(QStringLiteral("name"));
    store.latitude = reader.requiredDouble(QStringLiteral("latitude"));
    store.longitude = reader.requiredDouble(QStringLiteral("longitude"));
    store.address = reader.optionalText(QStringLiteral("address"));
    store.deliverySameDay = reader.boolOr(QStringLiteral("delivery_same_day"), false);
    store.rating = reader.doubleOr(QStringLiteral("rating"), 4.0);
    store.phone = row.textOrMetadata(QStringLiteral("phone"), QStringLiteral("phone"));
    store.website = row.textOrMetadata(QStringLiteral("website"), QStringLiteral("website"));
    store.hoursText = row.textOrMetadata(QStringLiteral("hours_text"), QStringLiteral("hours"));
    store.distanceMeters = reader.optionalDouble(QStringLiteral("distance_meters"));
    return store;
}

OrderedJson PartsStore::toJson() const {
    OrderedJson json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("chain_code"), chainCode);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("latitude"), latitude);
    json.insert(QStringLiteral("longitude"), longitude);
    json.insert(QStringLiteral("address"), jsonOrNull(address));
    json.insert(QStringLiteral("delivery_same_day"), deliverySameDay);
    json.insert(QStringLiteral("rating"), rating);
    json.insert(QStringLiteral("phone"), jsonOrNull(phone));
    json.insert(QStringLiteral("website"), jsonOrNull(website));
    json.insert(QStringLiteral("hours_text"), jsonOrNull(hoursText));
    json.insert(QStringLiteral("distance_meters"), jsonOrNull(distanceMeters));
    return json;
}

PartsStore PartsStore::withDistance(double meters) const {
    PartsStore copy = *this;
    copy.distanceMeters = meters;
    return copy;
}

}  // namespace korvanta

namespace korvanta {

namespace {

// The chain's site address, or empty for a chain without one.
QString chainSite(const QString& chainCode) {
    const RoadLinkAddresses& a = roadLinkAddresses();
    if (chainCode == QLatin1String("exist")) return a.exist;
    if (chainCode == QLatin1String("autodoc")) return a.autodoc;
    if (chainCode == QLatin1String("emex")) return a.emex;
    if (chainCode == QLatin1String("auto49")) return a.auto49;
    return {};
}

QString webSearch(const QString& text) {
    return roadLinkAddresses().yandexSearch + QStringLiteral("/search/?text=") + encodeUriComponent(text);
}

}  // namespace

QString PartsStore::partsSearchUrl(const QString& searchText) const {
    const QString text = searchText.trimmed();
    if (text.isEmpty()) {
        return catalogUrl();
    }
    const QString site = chainSite(chainCode);
    const QString encoded = encodeUriComponent(text);
    if (chainCode == QLatin1String("exist")) return site + QStringLiteral("/Price/?pcode=") + encoded;
    if (chainCode == QLatin1String("autodoc")) return site + QStringLiteral("/search?query=") + encoded;
    if (chainCode == QLatin1String("emex")) return site + QStringLiteral("/products?text=") + encoded;
    if (chainCode == QLatin1String("auto49")) return site + QStringLiteral("/search?q=") + encoded;
    return webSearch(text + QStringLiteral(" автозапчасти"));
}

QString PartsStore::catalogUrl() const {
    const QString site = chainSite(chainCode);
    if (!site.isEmpty()) {
        return site + QLatin1Char('/');
    }
    if (website) {
        return *website;
    }
    return webSearch(QStringLiteral("автозапчасти ") + name);
}

}  // namespace korvanta

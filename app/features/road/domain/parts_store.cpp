#include "features/road/domain/parts_store.h"

namespace korvanta {

PartsStore PartsStore::fromJson(const QJsonObject& json) {
    const JsonFieldReader reader(json, QStringLiteral("PartsStore"));
    const JsonFieldReader metadata(objectOrEmpty(json, QStringLiteral("metadata")),
                                   QStringLiteral("PartsStore.metadata"));
    PartsStore store;
    store.id = reader.requiredText(QStringLiteral("id"));
    store.chainCode = reader.requiredText(QStringLiteral("chain_code"));
    store.name = reader.requiredText(QStringLiteral("name"));
    store.latitude = reader.requiredDouble(QStringLiteral("latitude"));
    store.longitude = reader.requiredDouble(QStringLiteral("longitude"));
    store.address = reader.optionalText(QStringLiteral("address"));
    store.deliverySameDay = reader.boolOr(QStringLiteral("delivery_same_day"), false);
    store.rating = reader.doubleOr(QStringLiteral("rating"), 4.0);
    // The metadata is read only when the top-level key is absent, so a bad metadata value
    // behind a present key does not reject the row.
    store.phone = reader.optionalText(QStringLiteral("phone"));
    if (!store.phone) store.phone = metadata.optionalText(QStringLiteral("phone"));
    store.website = reader.optionalText(QStringLiteral("website"));
    if (!store.website) store.website = metadata.optionalText(QStringLiteral("website"));
    store.hoursText = reader.optionalText(QStringLiteral("hours_text"));
    if (!store.hoursText) store.hoursText = metadata.optionalText(QStringLiteral("hours"));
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

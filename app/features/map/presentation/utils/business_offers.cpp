/*
 * Turns price-board rows into per-station offers and a ticker line. The first pass groups rows by
 * station id and keeps the order in which stations first appear, each station's price per fuel
 * type, and its brand and name. The second pass builds one offer per station with its brand visual
 * and three fixed prices, stopping at kMaxBusinessOffers. The ticker formats each offer's prices
 * and joins them with the separator.
 */
#include "features/map/presentation/utils/business_offers.h"

#include "features/map/presentation/utils/station_display_text.h"
#include "platform/i18n/translator.h"

#include <QHash>
#include <QJsonValue>
#include <QStringList>

namespace korvanta {

namespace {

// Ids may arrive as text, number or boolean. Numbers use their shortest form, so 42.0 gives "42".
// Any other type gives an empty id, and the caller skips that row.
QString idText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Numeric text is trimmed and parsed, so " 54.3 " gives 54.3. Unparseable or missing prices give
// 0, which the caller drops.
double priceOf(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double out = value.toString().trimmed().toDouble(&ok);
        return ok ? out : 0.0;
    }
    return 0.0;
}

}  // namespace

QList<BusinessOffer> businessOffers(const QList<QJsonObject>& boardPrices, const QString& logoTemplate) {
    QStringList order;
    QHash<QString, QHash<QString, double>> prices;
    QHash<QString, QString> brands;
    QHash<QString, QString> names;
    for (const QJsonObject& row : boardPrices) {
        const QString stationId = idText(row.value(QStringLiteral("station_id")));
        if (stationId.isEmpty()) continue;
        const double price = priceOf(row.value(QStringLiteral("price")));
        // Written as a negation so NaN is dropped along with zero and negative prices.
        if (!(price > 0)) continue;
        const QJsonValue fuel = row.value(QStringLiteral("fuel_type"));
        // A row without a text fuel type counts as petrol_95.
        const QString fuelType = fuel.isString() ? fuel.toString() : QStringLiteral("petrol_95");
        if (!prices.contains(stationId)) order.append(stationId);
        // A second row for the same station and fuel overwrites the first.
        prices[stationId][fuelType] = price;
        const QJsonValue brand = row.value(QStringLiteral("brand"));
        const QJsonValue name = row.value(QStringLiteral("station_name"));
        // Brand and name come from the station's last row.
        brands[stationId] = brand.isString() ? brand.toString() : QString();
        names[stationId] = name.isString() ? name.toString() : QStringLiteral("АЗС");
    }
    QList<BusinessOffer> offers;
    for (const QString& stationId : order) {
        const auto& p = prices[stationId];
        BusinessOffer offer;
        offer.stationId = stationId;
        // An empty brand falls back to the station name, or to the default name when the row had
        // none.
        offer.brand = brands[stationId].isEmpty() ? names[stationId] : brands[stationId];
        const BrandVisual visual = brandVisualForBrand(offer.brand, logoTemplate);
        offer.label = visual.label;
        offer.logoUrl = visual.logoUrl;
        const auto get = [&p](const char* key) -> std::optional<double> {
            const auto it = p.constFind(QString::fromLatin1(key));
            if (it == p.cend()) return std::nullopt;
            return it.value();
        };
        offer.prices.insert(QStringLiteral("petrol_92"), get("petrol_92").value_or(get("petrol_95").value_or(0)));
        offer.prices.insert(QStringLiteral("petrol_95"), get("petrol_95").value_or(get("petrol_92").value_or(0)));
        offer.prices.insert(QStringLiteral("diesel"), get("diesel").value_or(0));
        offers.append(offer);
        if (offers.size() >= kMaxBusinessOffers) break;
    }
    return offers;
}

QString businessTickerText(const QList<BusinessOffer>& offers) {
    // Every offer is formatted with the RU profile, whatever its countryCode.
    const MarketPriceProfile ru = marketPriceProfile(QStringLiteral("RU"));
    QStringList parts;
    for (const BusinessOffer& offer : offers) {
        parts.append(offer.label + u' ' + offer.brand + QStringLiteral(" · AI-92 ") +
                     formatPriceWithCurrency(ru, offer.prices.value(QStringLiteral("petrol_92"))) +
                     QStringLiteral(" · AI-95 ") +
                     formatPriceWithCurrency(ru, offer.prices.value(QStringLiteral("petrol_95"))) + QStringLiteral(" · ") +
                     platform::i18n::tr(QStringLiteral("fuel_types.diesel")) + u' ' +
                     formatPriceWithCurrency(ru, offer.prices.value(QStringLiteral("diesel"))));
    }
    return parts.join(QString::fromUtf8(kTickerSeparator));
}

// Returns the first match, as a pointer into `offers` that stays valid only while that list is
// unchanged.
const BusinessOffer* offerForStation(const QList<BusinessOffer>& offers, const QString& stationId) {
    for (const BusinessOffer& offer : offers) {
        if (offer.stationId == stationId) return &offer;
    }
    return nullptr;
}

}  // namespace korvanta

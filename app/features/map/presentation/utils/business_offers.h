// The prices stations publish on their price boards, grouped into at most six offers (one per
// station, in the order the stations first appear), and the ticker text that scrolls them.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace korvanta {

struct BusinessOffer {
    QString stationId;       // the station the prices belong to
    QString brand;           // the brand text the offer was grouped under
    QString label;           // its brand visual's label
    QString logoUrl;         // its brand visual's logo address (may be empty)
    QString countryCode = QStringLiteral("RU");
    QMap<QString, double> prices;  // exactly "petrol_92", "petrol_95" and "diesel"

    bool operator==(const BusinessOffer&) const = default;
};

inline constexpr int kMaxBusinessOffers = 6;
inline constexpr char kTickerSeparator[] = "    •    ";

// `logoTemplate`: the configured brand-logo address (see brandVisualForKey).
QList<BusinessOffer> businessOffers(const QList<QJsonObject>& boardPrices, const QString& logoTemplate = {});
QString businessTickerText(const QList<BusinessOffer>& offers);

// The offer a station's card shows: the one published for that station, or none.
const BusinessOffer* offerForStation(const QList<BusinessOffer>& offers, const QString& stationId);

}  // namespace korvanta

// What the map shows of a station: its name, brand, city and address in the interface language
// (from the OpenStreetMap tags in sourceMeta, the per-language fallback texts and the record's
// own fields), Russian names for a few English place and brand names, the brand's visual (a
// short label, an optional logo address and a colour), the status colour and label, the fuel
// label, and the distance and price labels.
//
// Every function is pure: it keeps no state, touches no network and does not fail. The pins,
// the filters, the station panel and the list sheet call them on every redraw. Some results
// look odd on purpose and other parts of the map rely on them: brand names are replaced inside
// words too ("Optima" -> "ОПТИma"), "ё" is not a letter of a brand key, and brand visuals are
// found by containment in table order ("Smolensk Oil" -> the visual of "mol").
#pragma once

#include "shared/models/fuel_station.h"

#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace korvanta {

// The locale a text is shown for: lower-case language, script and country codes (the latter
// two may be empty). The application's is "ru" alone.
struct DisplayLocale {
    QString language = QStringLiteral("ru");
    QString script;
    QString country;

    // From a code such as "ru", "sr-Latn-RS" or "en_US".
    static DisplayLocale fromCode(const QString& code);
    bool operator==(const DisplayLocale&) const = default;
};

// The locale of the current translation layer ("ru" when none is set).
DisplayLocale currentDisplayLocale();

struct BrandVisual {
    QString label;    // one to three characters, shown when there is no logo
    QString logoUrl;  // empty for brands without a logo image
    QRgb color = 0;

    bool operator==(const BrandVisual&) const = default;
};

struct MarketPriceProfile {
    QString currencySymbol;
    int decimals = 0;

    bool operator==(const MarketPriceProfile&) const = default;
};

// The price profile of a country code ("RU", "DE", "US", "TR", "IN", "LK"); any other code
// gives the "default" profile.
MarketPriceProfile marketPriceProfile(const QString& countryCode);

// The brand visual table: its keys in search order, and the visual of one key (the "default"
// visual for a key the table lacks).
//
// Logo addresses are a setting: `logoTemplate` is the configured address of a logo image with
// "{domain}" standing for the brand's web domain (MapServiceLinks::brandLogoUrlTemplate). The
// visuals of brands without a logo, and every visual for an empty template, have no address.
const QStringList& brandVisualKeys();
BrandVisual brandVisualForKey(const QString& key, const QString& logoTemplate = {});

bool preferRussianLabels(const DisplayLocale& locale = currentDisplayLocale());
QStringList localeCandidates(const DisplayLocale& locale = currentDisplayLocale());
std::optional<QString> asText(const QVariant& value);
QVariantMap rawTags(const FuelStation& station);
std::optional<QString> localizedTag(const QVariantMap& tags, const DisplayLocale& locale,
                                    const QStringList& tagNames, bool allowDefault = true);
QVariantMap localizedFallbackFields(const FuelStation& station,
                                    const DisplayLocale& locale = currentDisplayLocale());

QString localizedStationName(const FuelStation& station,
                             const DisplayLocale& locale = currentDisplayLocale());
std::optional<QString> localizedStationBrand(const FuelStation& station,
                                             const DisplayLocale& locale = currentDisplayLocale());
std::optional<QString> localizedStationCity(const FuelStation& station,
                                            const DisplayLocale& locale = currentDisplayLocale());
std::optional<QString> localizedStationAddress(const FuelStation& station,
                                               const DisplayLocale& locale = currentDisplayLocale());
QString localizedFuelTypeLabel(const QString& fuelType,
                               const DisplayLocale& locale = currentDisplayLocale());

QString statusLabel(const std::optional<QString>& status);
QColor statusColor(const std::optional<QString>& status);

QString normalizeBrandKey(const std::optional<QString>& text);
BrandVisual brandVisualForBrand(const std::optional<QString>& brand, const QString& logoTemplate = {});

QString formatDistanceLabel(bool useKilometers, double km);
QString formatPriceWithCurrency(const MarketPriceProfile& profile, double price);

QString applyRussianDisplayText(const QString& text);
std::optional<QString> translateKnownRussianText(const QString& text);

// The displayed address line of the station panel: the displayed address, followed by the
// displayed city only when the address does not already hold it; empty when there is neither.
QString stationAddressLine(const FuelStation& station,
                           const DisplayLocale& locale = currentDisplayLocale());

}  // namespace korvanta

/*
 * Maps the road domain's places and parts stores to how they look and link. Two lookup tables give
 * the icon and colour of each place kind and the card colour of each parts chain. Each lookup
 * scans its table by exact text and falls back to the outlined pin and the primary colour. The
 * rest of the file builds outgoing links: web-map links from a name and coordinates, social
 * profile links from handles, and dialable phone numbers.
 */
#include "features/road/presentation/utils/road_poi_ui.h"

#include "core/theme/palette.h"
#include "features/road/domain/road_links.h"

#include <QUrl>

namespace korvanta {

namespace {

// The fallback colour for every unknown kind or chain code.
constexpr QRgb kPrimary = palette::primary;

// Longitude comes before latitude in the pt parameter. The zoom is fixed at 16, and the name is
// URI-encoded so spaces and '&' cannot break the query.
QString mapLink(const QString& name, double latitude, double longitude) {
    return roadLinkAddresses().yandexMaps + QStringLiteral("/maps/?pt=") + shortestDecimal(longitude) +
           QLatin1Char(',') + shortestDecimal(latitude) + QStringLiteral("&z=16&text=") + encodeUriComponent(name);
}

// How a place kind is drawn: its icon and colour.
struct KindLook {
    const char* kind;
    RoadIcon icon;
    QRgb color;
};

// The kind strings must match the data exactly; the match is case-sensitive.
constexpr KindLook kKindLooks[] = {
    {"parking", RoadIcon::localParking, 0xFFFFD54F},
    {"cafe", RoadIcon::localCafe, 0xFFFFAB40},
    {"camping", RoadIcon::forest, 0xFF69F0AE},
    {"dps", RoadIcon::localPoliceOutlined, 0xFF90A4AE},
    {"repair", RoadIcon::build, 0xFFFF7043},
    {"tire", RoadIcon::tireRepair, 0xFF40C4FF},
    {"car_wash", RoadIcon::localCarWash, 0xFF18FFFF},
};

// The card colour of each of the four chains; other codes are local stores.
struct ChainLook {
    const char* code;
    QRgb color;
};

// Codes missing from this table, including "local", count as local stores: they get the primary
// colour and the buildCircle icon.
constexpr ChainLook kChainLooks[] = {
    {"exist", 0xFF42A5F5},
    {"autodoc", 0xFFFF7043},
    {"emex", 0xFFAB47BC},
    {"auto49", 0xFF66BB6A},
};

// A linear scan with exact comparison. It returns a pointer into the static table, or nullptr when
// nothing matches.
const KindLook* kindLook(const QString& kind) {
    for (const KindLook& look : kKindLooks) {
        if (kind == QLatin1String(look.kind)) return &look;
    }
    return nullptr;
}

const ChainLook* chainLook(const QString& chainCode) {
    for (const ChainLook& look : kChainLooks) {
        if (chainCode == QLatin1String(look.code)) return &look;
    }
    return nullptr;
}

}  // namespace

RoadIcon RoadPoiUi::iconFor(const QString& kind) {
    const KindLook* look = kindLook(kind);
    return look ? look->icon : RoadIcon::placeOutlined;
}

QColor RoadPoiUi::colorFor(const QString& kind) {
    const KindLook* look = kindLook(kind);
    return QColor::fromRgba(look ? look->color : kPrimary);
}

QString RoadPoiUi::yandexMapsUrl(const RoadsidePoi& place) {
    return mapLink(place.name, place.latitude, place.longitude);
}

// The first '@' is removed wherever it appears, so " @driver " becomes "driver" and, for "vk",
// gives the vk address + "/driver". Only the first '@' goes.
QString RoadPoiUi::socialUrl(const QString& network, const QString& value) {
    QString handle = value.trimmed();
    const qsizetype at = handle.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        handle.remove(at, 1);
    }
    const RoadLinkAddresses& a = roadLinkAddresses();
    QString base;
    if (network == QLatin1String("instagram")) {
        base = a.instagram;
    } else if (network == QLatin1String("vk")) {
        base = a.vk;
    } else if (network == QLatin1String("telegram")) {
        base = a.telegram;
    } else {
        // The '@' has already been removed here too, so an unknown network's value becomes a web
        // address without it.
        return normalizeUrl(handle);
    }
    // A value that already starts with "http" is taken as a full profile link and returned
    // unchanged.
    if (handle.startsWith(QLatin1String("http"))) {
        return handle;
    }
    return base + QLatin1Char('/') + handle;
}

QString RoadPoiUi::normalizeUrl(const QString& value) {
    const QString text = value.trimmed();
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) {
        return text;
    }
    return QStringLiteral("https://") + text;
}

QString PartsStoreUi::chainLabel(const QString& chainCode) {
    if (chainCode == QLatin1String("exist")) return roadLinkAddresses().existLabel;
    if (chainCode == QLatin1String("autodoc")) return QStringLiteral("Autodoc");
    if (chainCode == QLatin1String("emex")) return QStringLiteral("Emex");
    if (chainCode == QLatin1String("auto49")) return QStringLiteral("Авто49");
    return QStringLiteral("Магазин");
}

QString PartsStoreUi::yandexMapsUrl(const QString& name, double latitude, double longitude) {
    return mapLink(name, latitude, longitude);
}

QColor PartsStoreUi::chainColor(const QString& chainCode) {
    const ChainLook* look = chainLook(chainCode);
    return QColor::fromRgba(look ? look->color : kPrimary);
}

// The four listed chains get the storefront icon; any other code gets buildCircle.
RoadIcon PartsStoreUi::chainIcon(const QString& chainCode) {
    return chainLook(chainCode) ? RoadIcon::storefront : RoadIcon::buildCircle;
}

// Built once on first call and shared. "local" comes last and has no ChainLook, so its colour is
// the primary one.
const QStringList& partsChainCodes() {
    static const QStringList codes{QStringLiteral("exist"), QStringLiteral("autodoc"), QStringLiteral("emex"),
                                   QStringLiteral("auto49"), QStringLiteral("local")};
    return codes;
}

// Keeps every digit and every '+', wherever it appears: "+7 (900) 123-45-67" becomes
// "+79001234567".
QString dialableNumber(const QString& phone) {
    QString out;
    for (const QChar c : phone) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) {
            out.append(c);
        }
    }
    return out;
}

}  // namespace korvanta

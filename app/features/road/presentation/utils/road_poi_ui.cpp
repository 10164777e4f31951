#include "features/road/presentation/utils/road_poi_ui.h"

#include "features/road/domain/road_links.h"

#include <QUrl>

namespace korvanta {

namespace {

constexpr QRgb kPrimary = 0xFFFF6200;

QString mapLink(const QString& name, double latitude, double longitude) {
    return roadLinkAddresses().yandexMaps + QStringLiteral("/maps/?pt=") + shortestDecimal(longitude) +
           QLatin1Char(',') + shortestDecimal(latitude) + QStringLiteral("&z=16&text=") + encodeUriComponent(name);
}

}  // namespace

RoadIcon RoadPoiUi::iconFor(const QString& kind) {
    if (kind == QLatin1String("parking")) return RoadIcon::localParking;
    if (kind == QLatin1String("cafe")) return RoadIcon::localCafe;
    if (kind == QLatin1String("camping")) return RoadIcon::forest;
    if (kind == QLatin1String("dps")) return RoadIcon::localPoliceOutlined;
    if (kind == QLatin1String("repair")) return RoadIcon::build;
    if (kind == QLatin1String("tire")) return RoadIcon::tireRepair;
    if (kind == QLatin1String("car_wash")) return RoadIcon::localCarWash;
    return RoadIcon::placeOutlined;
}

QColor RoadPoiUi::colorFor(const QString& kind) {
    if (kind == QLatin1String("parking")) return QColor::fromRgba(0xFFFFD54F);
    if (kind == QLatin1String("cafe")) return QColor::fromRgba(0xFFFFAB40);
    if (kind == QLatin1String("camping")) return QColor::fromRgba(0xFF69F0AE);
    if (kind == QLatin1String("dps")) return QColor::fromRgba(0xFF90A4AE);
    if (kind == QLatin1String("repair")) return QColor::fromRgba(0xFFFF7043);
    if (kind == QLatin1String("tire")) return QColor::fromRgba(0xFF40C4FF);
    if (kind == QLatin1String("car_wash")) return QColor::fromRgba(0xFF18FFFF);
    return QColor::fromRgba(kPrimary);
}

QString RoadPoiUi::yandexMapsUrl(const RoadsidePoi& place) {
    return mapLink(place.name, place.latitude, place.longitude);
}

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
        return normalizeUrl(handle);
    }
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
    if (chainCode == QLatin1String("exist")) return QColor::fromRgba(0xFF42A5F5);
    if (chainCode == QLatin1String("autodoc")) return QColor::fromRgba(0xFFFF7043);
    if (chainCode == QLatin1String("emex")) return QColor::fromRgba(0xFFAB47BC);
    if (chainCode == QLatin1String("auto49")) return QColor::fromRgba(0xFF66BB6A);
    return QColor::fromRgba(kPrimary);
}

RoadIcon PartsStoreUi::chainIcon(const QString& chainCode) {
    const bool chain = chainCode == QLatin1String("exist") || chainCode == QLatin1String("autodoc") ||
                       chainCode == QLatin1String("emex") || chainCode == QLatin1String("auto49");
    return chain ? RoadIcon::storefront : RoadIcon::buildCircle;
}

const QStringList& partsChainCodes() {
    static const QStringList codes{QStringLiteral("exist"), QStringLiteral("autodoc"), QStringLiteral("emex"),
                                   QStringLiteral("auto49"), QStringLiteral("local")};
    return codes;
}

QString dialableNumber(const QString& phone) {
    QString out;
    for (const QChar c : phone) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) {
            out.append(c);
        }
    }
    return out;
}

bool isWebLink(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

}  // namespace korvanta

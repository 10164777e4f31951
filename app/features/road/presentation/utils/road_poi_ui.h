// How the road feature draws and links its places and stores: the icon and colour of a
// roadside place kind, web-map links of a place or a store, social and web links, and the
// labels of the parts chains. Static helpers only.
#pragma once

#include "features/road/domain/parts_store.h"
#include "features/road/domain/roadside_poi.h"
#include "features/road/presentation/utils/road_icons.h"

#include <QColor>
#include <QString>

namespace korvanta {

class RoadPoiUi {
public:
    RoadPoiUi() = delete;

    // By kind (exact text): parking, cafe, camping, dps, repair, tire, car_wash; any other
    // text gets the outlined pin and the primary colour.
    static RoadIcon iconFor(const QString& kind);
    static QColor colorFor(const QString& kind);
    // The web map with a pin at the place, zoom 16, searching its name.
    static QString yandexMapsUrl(const RoadsidePoi& place);
    // A profile link for "instagram", "vk" or "telegram" from a handle (first "@" removed) or a
    // full link; any other network is treated as a web address.
    static QString socialUrl(const QString& network, const QString& value);
    // A web address with "https://" put in front when it has no http(s) scheme.
    static QString normalizeUrl(const QString& value);
};

class PartsStoreUi {
public:
    PartsStoreUi() = delete;

    // "Exist.ru", "Autodoc", "Emex", "Авто49", and "Магазин" for "local" and any other code.
    static QString chainLabel(const QString& chainCode);
    static QString yandexMapsUrl(const QString& name, double latitude, double longitude);
    // The card colour and icon of a chain (any unknown code as "local").
    static QColor chainColor(const QString& chainCode);
    static RoadIcon chainIcon(const QString& chainCode);
};

// The chain codes of the chain filter, in order.
const QStringList& partsChainCodes();

// "tel:"/"sms:" numbers: only the digits and "+" of the text.
QString dialableNumber(const QString& phone);
// Whether the text is an absolute http or https address with a host, the only web links the
// road screens open from stored data.
bool isWebLink(const QString& url);

}  // namespace korvanta

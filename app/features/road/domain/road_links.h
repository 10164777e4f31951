// The outside web addresses the road feature links to (maps, web search, social networks and
// the parts chains' sites). Each is a scheme and host; the paths and query keys after it are
// fixed by the link builders. One place to point them elsewhere.
#pragma once

#include "shared/navigation/uri_component.h"

#include <QString>

namespace korvanta {

struct RoadLinkAddresses {
    QString yandexMaps = QStringLiteral("https://yandex.ru");
    QString yandexSearch = QStringLiteral("https://yandex.ru");
    QString googleMaps = QStringLiteral("https://www.google.com");
    QString googleSearch = QStringLiteral("https://www.google.com");
    QString twoGis = QStringLiteral("https://2gis.ru");
    QString instagram = QStringLiteral("https://instagram.com");
    QString vk = QStringLiteral("https://vk.com");
    QString telegram = QStringLiteral("https://t.me");
    // The parts chains' own sites.
    QString exist = QStringLiteral("https://www.exist.ru");
    QString autodoc = QStringLiteral("https://www.autodoc.ru");
    QString emex = QStringLiteral("https://emex.ru");
    QString auto49 = QStringLiteral("https://auto49.ru");
    // The label of the chain "exist": its site's name.
    QString existLabel = QStringLiteral("Exist.ru");
};

// The addresses of the run.
const RoadLinkAddresses& roadLinkAddresses();

// The text of a double as the shortest decimal that reads back as the same value, in fixed
// notation with a decimal point (55.7558 -> "55.7558", 55.0 -> "55.0").
QString shortestDecimal(double value);

}  // namespace korvanta

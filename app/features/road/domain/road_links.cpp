/*
 * Keeps the run's one set of link addresses and prints doubles as the shortest decimal that reads
 * back unchanged.
 */
#include "features/road/domain/road_links.h"

#include <QLocale>

namespace korvanta {

const RoadLinkAddresses& roadLinkAddresses() {
    static const RoadLinkAddresses addresses;
    return addresses;
}

QString shortestDecimal(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Whole numbers print with no point ("55"), so ".0" is added to keep a decimal point.
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

}  // namespace korvanta

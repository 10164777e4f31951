// The search sheet that hands a search (by default for a tow truck) around a point to outside
// map and web-search services: three map tiles and three web tiles.
#pragma once

#include "features/road/domain/road_query.h"
#include "features/road/presentation/utils/road_icons.h"
#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

class QWidget;

namespace korvanta {

struct RoadSearchTile {
    QString titleKey;
    RoadIcon icon;
    QString url;
};

// The six tiles for the point of `query` and the term, maps first.
QList<RoadSearchTile> roadSearchTiles(const RoadQuery& query, const QString& searchTerm);

// Shows the sheet over `anchor`'s window and completes when it closes; a tapped tile closes the
// sheet and then opens its link.
Task<void> showRoadSearchSheet(QWidget* anchor, ProviderContainer& container, RoadQuery query,
                               QString searchTerm = QStringLiteral("эвакуатор"));

}  // namespace korvanta

// The frame the road and parts pages share: the feature page frame with its back arrow (pop,
// or the map when nothing lies beneath) and the app-bar actions.
#pragma once

#include "features/road/presentation/utils/road_icons.h"
#include "shared/widgets/feature_scaffold.h"

#include <functional>

class QToolButton;

namespace korvanta {

// An app-bar icon button with the translated tooltip.
QToolButton* roadAppBarAction(RoadIcon icon, const QString& tooltipKey, const QString& objectName,
                              std::function<void()> action);

// Lays `page` out as the frame around `body` and answers the frame.
FeatureScaffold* buildRoadScreenFrame(QWidget* page, FeaturePage feature, QWidget* body,
                                      const QList<QWidget*>& actions,
                                      FeatureScaffold::RefreshAction onRefresh);

}  // namespace korvanta

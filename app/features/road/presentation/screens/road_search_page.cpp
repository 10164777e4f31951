#include "features/road/presentation/screens/road_search_page.h"

#include "features/road/presentation/screens/road_screen_frame.h"
#include "features/road/presentation/widgets/road_location_header.h"
#include "platform/router/navigator.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

RoadSearchPage::RoadSearchPage(ProviderContainer& container, const QString& objectName, const QString& prefix,
                               QWidget* parent)
    : QWidget(parent), container_(container), prefix_(prefix) {
    setObjectName(objectName);
}

void RoadSearchPage::startColumn(int spacing) {
    body_ = new QWidget;
    body_->setObjectName(prefix_ + QStringLiteral("Body"));
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);

    header_ = new RoadLocationHeader(container_, body_);
    column_->addWidget(header_);
}

RoadSearchPage::~RoadSearchPage() = default;

void RoadSearchPage::finish(FeaturePage page, const QString& countKey, RoadSearchState* state) {
    results_ = new RoadResultsList(prefix_ + QStringLiteral("Results"), countKey, [this] { scaffold_->refresh(); }, body_);
    column_->addWidget(results_);

    const QList<QWidget*> actions = {
        roadAppBarAction(RoadIcon::refresh, QStringLiteral("road.refresh"), prefix_ + QStringLiteral("RefreshAction"),
                         [this] { scaffold_->refresh(); }),
        roadAppBarAction(RoadIcon::map, QStringLiteral("road.show_on_map"), prefix_ + QStringLiteral("MapAction"),
                         [state] { state->showLayerOnMap(); }),
    };
    scaffold_ = buildRoadScreenFrame(this, page, body_, actions, [state] { return state->refresh(); });
    connect(state, &RoadSearchState::navigateRequested, this, &RoadSearchPage::navigate);
}

void RoadSearchPage::navigate(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->go(location);
    }
}

}  // namespace korvanta

/*
 * Implements the shared page skeleton through two calls a subclass makes in order: startColumn
 * creates the body and the header, and finish appends the results list and wraps everything in the
 * frame, after the subclass has added its own widgets between them. The refresh action and the
 * results list's retry both call the scaffold's refresh, which runs the state's refresh task. The
 * state's navigation requests go to the router of the window holding the page.
 */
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
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    header_ = new RoadLocationHeader(container_, body_);
    column->addWidget(header_);
}

QVBoxLayout* RoadSearchPage::column() const {
    // Valid only after startColumn: body_ is null before it, and the cast relies on startColumn
    // having installed a QVBoxLayout.
    return static_cast<QVBoxLayout*>(body_->layout());
}

RoadSearchPage::~RoadSearchPage() = default;

void RoadSearchPage::finish(FeaturePage page, const QString& countKey, RoadSearchState* state) {
    searchState_ = state;
    // These lambdas dereference scaffold_, which is assigned a few lines below; they only run on
    // clicks, after finish has returned.
    results_ = new RoadResultsList(prefix_ + QStringLiteral("Results"), countKey, [this] { scaffold_->refresh(); }, body_);
    column()->addWidget(results_);

    const QList<QWidget*> actions = {
        roadAppBarAction(RoadIcon::refresh, QStringLiteral("road.refresh"), prefix_ + QStringLiteral("RefreshAction"),
                         [this] { scaffold_->refresh(); }),
        roadAppBarAction(RoadIcon::map, QStringLiteral("road.show_on_map"), prefix_ + QStringLiteral("MapAction"),
                         [state] { state->showLayerOnMap(); }),
    };
    scaffold_ = buildRoadScreenFrame(this, page, body_, actions, [state] { return state->refresh(); });
    connect(state, &RoadSearchState::navigateRequested, this, &RoadSearchPage::navigate);
}

RoadResultsList::WayOut RoadSearchPage::widerRadiusWay() const {
    return {RoadIcon::radar, QStringLiteral("road.expand_radius"), prefix_ + QStringLiteral("ExpandRadius"),
            [state = searchState_] { state->expandRadius(); }};
}

void RoadSearchPage::navigate(const QString& location) {
    // When no router is found for the page, the move is dropped.
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->go(location);
    }
}

}  // namespace korvanta

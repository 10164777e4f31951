/*
 * Builds the roadside-help page once and redraws its changing parts in render whenever a watched
 * provider changes. The constructor lays out the kind chips, the SOS and share panels and the
 * disclaimer, then calls finish. render sets each chip's selection from the search and feeds the
 * place list into the results area. User actions go through the page state, or through scope_,
 * which launches the sheets and links.
 */
#include "features/road/presentation/screens/on_the_road_screen.h"

#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "features/road/presentation/widgets/road_filter_chip.h"
#include "shared/widgets/flow_layout.h"
#include "features/road/presentation/widgets/road_poi_card.h"
#include "features/road/presentation/widgets/road_share_location_panel.h"
#include "features/road/presentation/widgets/road_sos_panel.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/fade_slide_in.h"

#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

OnTheRoadScreen::OnTheRoadScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(std::forward_as_tuple(container, QStringLiteral("OnTheRoadScreen"), QStringLiteral("road"), parent),
                  container),
      consumer_(container, this, &OnTheRoadScreen::render) {
    startColumn(14);
    QWidget* body = this->body();
    QVBoxLayout* column = this->column();

    auto* types = new QWidget(body);
    types->setObjectName(QStringLiteral("roadTypeFilters"));
    auto* flow = new FlowLayout(types, 6);
    // Chips are made only for the default kinds, one each, and each keeps its kind in a property
    // that render reads back.
    for (const QString& kind : defaultRoadPoiTypes()) {
        auto* chip = new RoadFilterChip(typeLabel(kind), false,
                                        [this, kind] { state_->toggleType(kind); }, RoadPoiUi::iconFor(kind),
                                        RoadPoiUi::colorFor(kind), types);
        chip->setProperty("kind", kind);
        typeChips_.append(chip);
        flow->addWidget(chip);
    }
    column->addWidget(types);

    sos_ = new RoadSosPanel(container, [this](const RoadsidePoi& place) { state_->openOnMap(place); });
    column->addWidget(new FadeSlideIn(sos_, 80));
    share_ = new RoadShareLocationPanel(container);
    column->addWidget(new FadeSlideIn(share_, 100));
    auto* disclaimer = textLabel(road_ui::tr(QStringLiteral("road.dps_disclaimer")), 11, 400, QColor(0x80, 0x80, 0x80), body);
    disclaimer->setObjectName(QStringLiteral("roadDisclaimer"));
    column->addWidget(disclaimer);

    // render runs once right away, so the chips and the list show the current search before any
    // provider changes.
    finish(FeaturePage::onTheRoad, QStringLiteral("road.results_count"), state_);
    render();
    // After the first frame: the location look-up the page starts with.
    QTimer::singleShot(0, state_, &OnTheRoadScreenState::bootstrapLocation);
}

OnTheRoadScreen::~OnTheRoadScreen() = default;

void OnTheRoadScreen::render() {
    // Watching the auto-sync provider keeps location fixes moving the search while this page is
    // open.
    consumer_.watch(roadLocationAutoSyncProvider);
    const RoadQuery query = consumer_.watch(roadQueryProvider);
    const AsyncValue<QList<RoadsidePoi>> places = consumer_.watch(roadsidePoiProvider);
    for (RoadFilterChip* chip : typeChips_) {
        // A chip is selected when its kind is in the search's types, so a toggle shows only after
        // the notifier updates the search.
        chip->setSelected(query.types.contains(chip->property("kind").toString()));
    }

    resultsArea()->show<RoadsidePoi>(
        places, RoadListQuestion{query, std::nullopt, QString()},
        [this](QVBoxLayout* content, QFrame* emptyCard) {
            content->addWidget(textLabel(road_ui::tr(QStringLiteral("road.empty")), 14, 500, Qt::white, emptyCard));
            RoadResultsList::addWaysOut(
                content, emptyCard,
                {widerRadiusWay(),
                 {RoadIcon::altRoute, QStringLiteral("road.highway_m4"), QStringLiteral("roadEmptyM4"),
                  [this] { state_->selectM4(); }}});
        },
        [this](const RoadsidePoi& place) -> QWidget* {
            // Each card's actions capture the place by value, so they keep working after the list
            // is rebuilt.
            return new RoadPoiCard(
                container_, place, [this, place] { scope_.launch(showRoadPoiDetailSheet(this, container_, place)); },
                [this, place] {
                    scope_.launch(openRoadLink(container_.read(roadPlatformProvider), RoadPoiUi::yandexMapsUrl(place)));
                },
                [this, place] { state_->openOnMap(place); });
        });
}

}  // namespace korvanta

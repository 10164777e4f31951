// RoadSearchPage: what the road and parts pages share: a column headed by the search point's
// header and ended by the results list, framed with the refresh and show-on-map actions that the
// page's state runs, and the moves that state asks for. The parts are named after the page's
// prefix: prefix + "Body", "Results", "RefreshAction" and "MapAction".
#pragma once

#include "features/road/presentation/state/road_search_state.h"
#include "features/road/presentation/widgets/road_results_list.h"
#include "shared/widgets/feature_scaffold.h"

#include <QWidget>

class QVBoxLayout;

namespace korvanta {

class RoadLocationHeader;

class RoadSearchPage : public QWidget {
    Q_OBJECT
public:
    ~RoadSearchPage() override;

    FeatureScaffold* scaffold() const { return scaffold_; }
    RoadLocationHeader* header() const { return header_; }
    RoadResultsList* resultsArea() const { return results_; }

protected:
    RoadSearchPage(ProviderContainer& container, const QString& objectName, const QString& prefix, QWidget* parent);

    // Starts the column, the header in it, with `spacing` between its parts. The page's own
    // state and watch come first, so the header subscribes after them.
    void startColumn(int spacing);

    QWidget* body() const { return body_; }
    QVBoxLayout* column() const;
    // Ends the column with the results list (its caption the text under `countKey`) and frames
    // the page as `page`, with `state` behind the actions.
    void finish(FeaturePage page, const QString& countKey, RoadSearchState* state);
    // The empty list's way out both pages offer: the radius widened to 80 km.
    RoadResultsList::WayOut widerRadiusWay() const;

    ProviderContainer& container_;

private:
    void navigate(const QString& location);

    QString prefix_;
    RoadSearchState* searchState_ = nullptr;
    QWidget* body_ = nullptr;
    RoadLocationHeader* header_ = nullptr;
    RoadResultsList* results_ = nullptr;
    FeatureScaffold* scaffold_ = nullptr;
};

}  // namespace korvanta

// PartsStoresScreenState: the logic of the parts page (no widgets): the first location
// look-up, the refresh, the search text (applied after a short pause in typing, so a typed word
// filters once), the chain filter, the same-day switch and the ways out of an empty list.
#pragma once

#include "features/road/domain/parts_store.h"
#include "features/road/presentation/state/road_search_state.h"

#include <QTimer>

#include <optional>

namespace korvanta {

class PartsStoresScreenState : public RoadSearchState {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 400;

    explicit PartsStoresScreenState(ProviderContainer& container, QObject* parent = nullptr);

    // The field's text: applied (trimmed) when typing pauses.
    void setSearchText(const QString& text);
    // Applies the field's text now (Enter).
    void submitSearch(const QString& text);
    // Empties the search text at once.
    void clearSearch();
    // Applies a text still waiting for the pause (tests, Enter).
    void flushPendingSearch();
    bool hasPendingSearch() const { return debounce_.isActive(); }
    // How long typing must pause before the text applies (kSearchPauseMs).
    void setSearchPause(int ms) { debounce_.setInterval(ms); }
    void selectChain(std::optional<QString> chainCode);
    void setSameDay(bool sameDay);
    // Clears the chain filter and the same-day switch; the text stays.
    void resetFilters();
    void openOnMap(const PartsStore& store);

private:
    void applySearch(const QString& text);

    QString pending_;
    QTimer debounce_;
};

}  // namespace korvanta

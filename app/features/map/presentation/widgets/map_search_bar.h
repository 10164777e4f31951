// The map's top bar: the station search field with its city suggestions, and the theme menu
// beside it. Each draws itself from the map screen's state (render) and hands input to it.
#pragma once

#include "features/map/presentation/widgets/map_overlay_kit.h"

#include <QFrame>
#include <QString>
#include <QToolButton>

class QLineEdit;
class QVBoxLayout;

namespace korvanta {

class MapScreenState;

// The search bar: the field (every change filters the map at once; Enter or the globe searches
// for a place), a spinner while a place search runs, the globe and clear buttons while there is
// text. Its city suggestions stand in a card of their own under it (suggestions()), made on the
// same parent so they can be drawn over everything else.
class MapSearchBar : public QFrame {
    Q_OBJECT
public:
    MapSearchBar(MapScreenState& state, QWidget* parent);

    QFrame* suggestions() const { return suggestions_; }
    void render(const MapScreenState& state, bool night);
    // Sizes the suggestions card to its rows at this width and puts it at `topLeft`.
    void placeSuggestions(QPoint topLeft, int width);

private:
    void renderSuggestions(const QString& query);

    MapScreenState& state_;
    QLabel* icon_ = nullptr;
    QLineEdit* field_ = nullptr;
    MapSpinner* spinner_ = nullptr;
    QToolButton* explore_ = nullptr;
    QToolButton* clear_ = nullptr;
    QFrame* suggestions_ = nullptr;
    QVBoxLayout* suggestionRows_ = nullptr;
    QString suggestionsQuery_;
    bool suggestionsBuilt_ = false;
};

// The theme button: a menu of the automatic and the night map.
class MapThemeButton : public QToolButton {
    Q_OBJECT
public:
    MapThemeButton(MapScreenState& state, QWidget* parent);
    void render(const MapScreenState& state, bool night);

private:
    QString iconKey_;
};

}  // namespace korvanta

/*
 * Keeps the map's search field, its city suggestions and its theme button in step with
 * MapScreenState. Input goes out to the state: each edit sets the search query, Enter and the
 * globe ask it to geocode, and a suggestion row navigates to its city. The state comes back in
 * through render: the look changes only when the night flag flips, the field is rewritten without
 * re-emitting, and suggestions are rebuilt only for a new query. The suggestions card lives on the
 * bar's parent and is sized and moved by placeSuggestions.
 */
#include "features/map/presentation/widgets/map_search_bar.h"

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "shared/data/russian_cities.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

MapSearchBar::MapSearchBar(MapScreenState& state, QWidget* parent) : QFrame(parent), state_(state) {
    auto* row = framedBox<QHBoxLayout>(this, QStringLiteral("mapSearchBar"), Look::MapSearchBar, QMargins(12, 0, 6, 0), 6);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("mapSearchIcon"));
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("mapSearchField"));
    field_->setPlaceholderText(mapText("map.search_station"));
    field_->setFrame(false);
    // Every keystroke filters the map at once.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.setSearchQuery(text); });
    // Enter geocodes the field's own text, while the globe below uses the state's query; render
    // keeps the two equal.
    connect(field_, &QLineEdit::returnPressed, this, [this] { state_.geocodeAndNavigate(field_->text()); });
    row->addWidget(field_, 1);
    spinner_ = new MapSpinner(this);
    spinner_->setSpinning(false);
    row->addWidget(spinner_);
    explore_ = new QToolButton(this);
    explore_->setObjectName(QStringLiteral("mapSearchExplore"));
    explore_->setIcon(mapIcon(MapIcon::explore, kMapAccent, 20));
    explore_->setToolTip(mapText("map.search_location"));
    explore_->setAutoRaise(true);
    connect(explore_, &QToolButton::clicked, this, [this] { state_.geocodeAndNavigate(state_.searchQuery); });
    row->addWidget(explore_);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("mapSearchClear"));
    clear_->setAutoRaise(true);
    connect(clear_, &QToolButton::clicked, this, [this] {
        field_->clear();
        state_.setSearchQuery({});
    });
    row->addWidget(clear_);

    // Made on the bar's parent rather than inside the bar, so it can be drawn over the bar's
    // siblings. It stays hidden until there are rows.
    suggestions_ = new QFrame(parent);
    suggestions_->setObjectName(QStringLiteral("mapCitySuggestions"));
    kit::setLook(suggestions_, Look::MapCitySuggestions);
    suggestionRows_ = new QVBoxLayout(suggestions_);
    suggestionRows_->setContentsMargins(4, 4, 4, 4);
    suggestionRows_->setSpacing(0);
    suggestions_->hide();
}

void MapSearchBar::render(const MapScreenState& state, bool night) {
    // The widget's `state` property records the last look applied. Icons and rules are redone only
    // when the night flag flips, and also on the first render, when the property is still empty.
    if (property("state").toString() != QLatin1String(nightLook(night))) {
        const MapOverlayColors colors = mapOverlayColors(night);
        icon_->setPixmap(mapIcon(MapIcon::search, colors.hint, 20).pixmap(20, 20));
        clear_->setIcon(mapIcon(MapIcon::close, colors.text, 18));
        setMapLookState(this, nightLook(night));
        setMapLookState(suggestions_, nightLook(night));
    }
    if (field_->text() != state.searchQuery) {
        // Blocks textChanged, so writing the state's query back into the field does not call
        // setSearchQuery again.
        const QSignalBlocker block(field_);
        field_->setText(state.searchQuery);
    }
    spinner_->setSpinning(state.isSearching);
    // The globe and clear buttons show only while there is text and no place search is running.
    explore_->setVisible(!state.isSearching && !state.searchQuery.isEmpty());
    clear_->setVisible(!state.isSearching && !state.searchQuery.isEmpty());
    renderSuggestions(state.searchQuery);
}

void MapSearchBar::renderSuggestions(const QString& query) {
    // The rows stand while the text stays: a redraw does not make them again.
    if (suggestionsBuilt_ && query == suggestionsQuery_) return;
    suggestionsBuilt_ = true;
    suggestionsQuery_ = query;
    QList<RussianCity> cities;
    // Queries shorter than two characters skip the look-up. A one-letter query leaves the list
    // empty, and the card is hidden.
    if (query.size() >= 2) cities = searchRussianCities(query);
    while (QLayoutItem* item = suggestionRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Gone at once for every look-up; deleted later, since its own click may lead here.
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (cities.isEmpty()) {
        suggestions_->hide();
        return;
    }
    // At most five rows, taken in the order the look-up returns.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, cities.size()); ++i) {
        const RussianCity city = cities[i];
        auto* row = new QPushButton(suggestions_);
        row->setObjectName(QStringLiteral("mapCitySuggestion"));
        row->setCursor(Qt::PointingHandCursor);
        row->setIcon(mapIcon(MapIcon::city, kMapAccent, 18));
        row->setText(city.name.toString() + QLatin1Char('\n') + city.region.toString());
        // The city is captured by value, so a click does not depend on the list that made the row.
        connect(row, &QPushButton::clicked, this, [this, city] { state_.navigateToCity(city); });
        suggestionRows_->addWidget(row);
    }
    suggestions_->show();
}

void MapSearchBar::placeSuggestions(QPoint topLeft, int width) {
    // A hidden card is left as it is, neither resized nor moved.
    if (!suggestions_->isVisible()) return;
    // Sized from its rows: the layout of rows made in this very redraw has not run yet.
    const QMargins margins = suggestionRows_->contentsMargins();
    int rowsHeight = margins.top() + margins.bottom();
    for (int i = 0; i < suggestionRows_->count(); ++i) {
        // Margins 4 + 4 and three rows with 40 px hints give a height of 128.
        if (QWidget* row = suggestionRows_->itemAt(i)->widget()) rowsHeight += row->sizeHint().height();
    }
    suggestions_->setFixedSize(width, rowsHeight);
    // Lays the rows out now at the new size, rather than waiting for the layout's own pass.
    suggestionRows_->activate();
    suggestions_->move(topLeft);
}

MapThemeButton::MapThemeButton(MapScreenState& state, QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("mapThemeButton"));
    setFixedSize(48, 48);
    // InstantPopup opens the menu on the press itself, with no separate arrow.
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(22, 22));
    kit::setLook(this, Look::MapThemeButton);
    auto* menu = new QMenu(this);
    QAction* automatic = menu->addAction(mapText("map.theme_auto"));
    QAction* night = menu->addAction(mapText("map.theme_night"));
    connect(automatic, &QAction::triggered, this, [&state] { state.startThemeMode(QStringLiteral("auto")); });
    connect(night, &QAction::triggered, this, [&state] { state.startThemeMode(QStringLiteral("night")); });
    setMenu(menu);
}

void MapThemeButton::render(const MapScreenState& state, bool night) {
    const bool automatic = state.mapThemeMode == QLatin1String("auto");
    // The key joins the look and the mode, for example "night/auto". An unchanged key skips both
    // the icon repaint and the restyle.
    const QString key = QString::fromLatin1(nightLook(night)) + (automatic ? QStringLiteral("/auto") : QStringLiteral("/night"));
    if (key == iconKey_) return;
    iconKey_ = key;
    setIcon(mapIcon(automatic ? MapIcon::themeAuto : MapIcon::themeNight, mapOverlayColors(night).text, 22));
    setMapLookState(this, nightLook(night));
}

}  // namespace korvanta

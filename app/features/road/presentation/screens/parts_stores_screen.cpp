/*
 * Builds the parts-stores page: a search field, chain chips, a same-day switch and a hint line,
 * then the filtered store list. Edits go to PartsStoresScreenState, which writes the providers.
 * render reads the providers back and sets every control to match, blocking signals wherever
 * setting a control would call the state again. The field is filled from the kept search text only
 * after the first frame, with signals blocked, and the location look-up follows.
 */
#include "features/road/presentation/screens/parts_stores_screen.h"

#include "core/theme/app_theme.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/screens/road_screen_frame.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "features/road/presentation/widgets/parts_store_card.h"
#include "features/road/presentation/widgets/road_filter_chip.h"
#include "features/road/presentation/widgets/road_switch.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

PartsStoresScreen::PartsStoresScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(std::forward_as_tuple(container, QStringLiteral("PartsStoresScreen"), QStringLiteral("parts"), parent),
                  container),
      consumer_(container, this, &PartsStoresScreen::render) {
    startColumn(12);
    QWidget* body = this->body();
    QVBoxLayout* column = this->column();

    auto* searchBox = new QWidget(body);
    searchBox->setObjectName(QStringLiteral("partsSearchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(searchBox, Look::RoadSearchField);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 2, 4, 2);
    auto* searchIcon = new QLabel(searchBox);
    searchIcon->setPixmap(roadIcon(RoadIcon::search, QColor::fromRgba(kPrimary)).pixmap(18, 18));
    searchRow->addWidget(searchIcon);
    search_ = new QLineEdit(searchBox);
    search_->setObjectName(QStringLiteral("partsSearchField"));
    search_->setPlaceholderText(road_ui::tr(QStringLiteral("road.parts_search_hint")));
    search_->setMaxLength(200);
    kit::setLook(search_, Look::RoadSearchInput);
    searchRow->addWidget(search_, 1);
    // The clear action is built as an app-bar action and then moved into the search box.
    clear_ = roadAppBarAction(RoadIcon::locationOff, QStringLiteral("road.parts_search_clear"), QStringLiteral("partsSearchClear"), [this] {
        // Signals are blocked so that clearing the field does not also send an empty textChanged;
        // the state clears the search once on its own.
        const QSignalBlocker blocker(search_);
        search_->clear();
        state_->clearSearch();
    });
    // The icon is replaced after creation with one tinted in the secondary text colour.
    clear_->setIcon(roadIcon(RoadIcon::locationOff, secondaryText()));
    clear_->setParent(searchBox);
    searchRow->addWidget(clear_);
    column->addWidget(searchBox);
    // Every keystroke sets the search text; Enter also sends the field's current text to
    // submitSearch.
    connect(search_, &QLineEdit::textChanged, state_, &PartsStoresScreenState::setSearchText);
    connect(search_, &QLineEdit::returnPressed, this, [this] { state_->submitSearch(search_->text()); });

    auto* chipStrip = new ChipStrip(body);
    auto* all = new RoadChoiceChip(road_ui::tr(QStringLiteral("road.parts_chain_all")), true,
                                   [this] { state_->selectChain(std::nullopt); }, std::nullopt, chipStrip->chips());
    all->setProperty("chain", QString());
    chainChips_.append(all);
    chipStrip->addChip(all);
    // One chip per code from partsChainCodes, each storing its code for render to compare.
    for (const QString& code : partsChainCodes()) {
        auto* chip = new RoadChoiceChip(PartsStoreUi::chainLabel(code), false, [this, code] { state_->selectChain(code); },
                                        PartsStoreUi::chainIcon(code), chipStrip->chips());
        chip->setProperty("chain", code);
        chainChips_.append(chip);
        chipStrip->addChip(chip);
    }
    chipStrip->finish();
    column->addWidget(chipStrip);

    auto* sameDayRow = new QHBoxLayout;
    auto* sameDayLabel = textLabel(road_ui::tr(QStringLiteral("road.same_day_delivery")), 14, 500, Qt::white, body);
    sameDayRow->addWidget(sameDayLabel, 1);
    sameDay_ = new RoadSwitch(body);
    sameDay_->setObjectName(QStringLiteral("partsSameDaySwitch"));
    sameDay_->setAccessibleName(sameDayLabel->text());
    // The switch writes same-day through the state; render sets it back with signals blocked, so
    // that does not loop.
    connect(sameDay_, &RoadSwitch::toggled, state_, &PartsStoresScreenState::setSameDay);
    sameDayRow->addWidget(sameDay_);
    column->addLayout(sameDayRow);

    liveHint_ = textLabel(road_ui::tr(QStringLiteral("road.parts_live_osm_hint")), 11, 400, QColor(0x90, 0x90, 0x90), body);
    liveHint_->setObjectName(QStringLiteral("partsLiveOsmHint"));
    column->addWidget(liveHint_);

    finish(FeaturePage::partsStores, QStringLiteral("road.parts_results_count"), state_);
    render();
    // After the first frame: the field takes the kept search text, then the location look-up.
    QTimer::singleShot(0, this, [this] {
        {
            const QSignalBlocker blocker(search_);
            // Blocking signals stops the restored text from reaching setSearchText as a new edit.
            search_->setText(container_.read(partsSearchQueryProvider));
        }
        state_->bootstrapLocation();
    });
}

PartsStoresScreen::~PartsStoresScreen() = default;

void PartsStoresScreen::render() {
    consumer_.watch(roadLocationAutoSyncProvider);
    const RoadQuery query = consumer_.watch(roadQueryProvider);
    const std::optional<QString> chain = consumer_.watch(partsChainFilterProvider);
    const QString text = consumer_.watch(partsSearchQueryProvider);
    const AsyncValue<QList<PartsStore>> stores = consumer_.watch(partsStoresProvider);

    // The clear button shows only while there is search text.
    clear_->setVisible(!text.isEmpty());
    for (RoadChoiceChip* chip : chainChips_) {
        const QString code = chip->property("chain").toString();
        // The "all" chip is selected when there is no chain or an empty one; every other chip is
        // selected when the filter equals its code. For example, the filter "emex" selects only
        // the emex chip.
        chip->setSelected(code.isEmpty() ? (!chain || chain->isEmpty()) : (chain && *chain == code));
    }
    {
        const QSignalBlocker blocker(sameDay_);
        sameDay_->setChecked(query.sameDayParts);
    }
    // The live-data hint shows only when the search point came from GPS.
    liveHint_->setVisible(query.source == RoadLocationSource::gps);

    resultsArea()->show<PartsStore>(
        stores, RoadListQuestion{query, chain, text},
        [this](QVBoxLayout* content, QFrame* emptyCard) {
            content->addWidget(textLabel(road_ui::tr(QStringLiteral("road.parts_empty")), 14, 600, Qt::white, emptyCard));
            content->addWidget(
                textLabel(road_ui::tr(QStringLiteral("road.parts_empty_hint")), 12, 400, secondaryText(), emptyCard));
            RoadResultsList::addWaysOut(
                content, emptyCard,
                {widerRadiusWay(),
                 {RoadIcon::filterOff, QStringLiteral("road.parts_reset_filters"), QStringLiteral("partsResetFilters"),
                  [this] { state_->resetFilters(); }}});
        },
        [this, text](const PartsStore& store) -> QWidget* {
            return new PartsStoreCard(
                container_, store, text,
                [this, store] {
                    // Opens the store in Yandex Maps by its name and coordinates.
                    scope_.launch(openRoadLink(container_.read(roadPlatformProvider),
                                               PartsStoreUi::yandexMapsUrl(store.name, store.latitude, store.longitude)));
                },
                [this, store] { state_->openOnMap(store); });
        });
}

}  // namespace korvanta

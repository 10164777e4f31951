/*
 * Builds what the map tab opens over itself. The two location prompts are coroutines that resolve
 * to a bool: the onboarding sheet awaits its overlay's closed signal, and the feature dialog
 * awaits ConfirmDialog::ask on a card built here. The roadside preview is not awaited: its sheet
 * runs on its own, and the caller's callback fires on the button. makeMapStationCard builds a
 * frame whose star and close buttons call into MapScreenState. The star's glyph is read only once,
 * when the card is built.
 */
#include "features/map/presentation/widgets/map_screen_prompts.h"

#include "core/theme/palette.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/widgets/map_overlay_kit.h"
#include "features/map/presentation/widgets/map_prompt_overlay.h"
#include "platform/async/signal_awaiter.h"
#include "shared/models/fuel_status_look.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// The title ("My location") and the body text at the top of a location prompt's card.
void addLocationPromptTexts(QWidget* card, QVBoxLayout* column, const char* bodyKey) {
    // Both labels are parented to the card and stacked in the given column, title first.
    auto* title = mapLabel(mapText("map.my_location"), Look::MapPromptTitle, card);
    auto* body = mapLabel(mapText(bodyKey), Look::MapPromptBody, card);
    body->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(body);
}

// The prompts' filled button in the accent.
QPushButton* accentButton(const QIcon& icon, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    kit::setLook(button, Look::MapPromptFilled);
    return button;
}

}  // namespace

Task<bool> openLocationOnboardingSheet(QWidget* host) {
    // No owner is kept here: the overlay deletes itself through finish.
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, host);
    sheet->setObjectName(QStringLiteral("locationOnboardingSheet"));
    addLocationPromptTexts(sheet->card(), sheet->content(), "map.location_onboarding_body");
    auto* next = accentButton(mapIcon(MapIcon::myLocation, Qt::white, 18), mapText("common.next"), sheet->card());
    next->setObjectName(QStringLiteral("locationOnboardingNext"));
    next->setDefault(true);
    // This is the only path to true. Escape and a tap on the scrim arrive through dismissedByUser
    // as finish(false).
    QObject::connect(next, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
    sheet->content()->addSpacing(8);
    sheet->content()->addWidget(next);
    const std::optional<bool> accepted = co_await platform::async::qSignal(sheet, &MapPromptOverlay::closed);
    // value_or(false) counts an empty await answer as declined.
    co_return accepted.value_or(false);
}

Task<bool> openLocationFeatureDialog(QWidget* host) {
    // A yes/no question ("open the settings?"), asked as every other one is, on the map's card.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("locationFeatureDialog"));
    kit::setLook(card, Look::MapPromptDialogCard);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(12);
    addLocationPromptTexts(card, column, "map.location_denied_body");
    auto* settings = new QPushButton(mapText("post.location_permissions"), card);
    settings->setObjectName(QStringLiteral("locationDialogSettings"));
    auto* close = new QPushButton(mapText("common.close"), card);
    close->setObjectName(QStringLiteral("locationDialogClose"));
    // Both actions take the flat text look, so neither stands out as the default.
    for (QPushButton* button : {settings, close}) {
        kit::setLook(button, Look::MapPromptText);
    }
    // The settings action stands first; the focus starts on "Close" (the cancel button), so
    // Enter never leaves the map for the settings by accident.
    ConfirmFace face = ConfirmFace::endingWith(card, column, close, settings, ConfirmFace::Order::confirmFirst);
    // The same scrim the other modal layers use, so this dialog dims the page like the map's own
    // prompts.
    face.scrim = ModalLayer::scrim();
    face.maxWidth = 360;
    face.sideMargin = 24;
    const bool settingsChosen = co_await ConfirmDialog::ask(host, face);
    co_return settingsChosen;
}

void openRoadPoiPreview(QWidget* host, const QString& name, const QString& address, std::function<void()> open) {
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, host);
    sheet->setObjectName(QStringLiteral("roadPoiPreview"));
    auto* title = mapLabel(name, Look::MapPromptTitle, sheet->card());
    title->setWordWrap(true);
    sheet->content()->addWidget(title);
    // An empty address adds no line; the spacing before the button is added either way.
    if (!address.isEmpty()) {
        auto* line = mapLabel(address, Look::MapPromptAddress, sheet->card());
        line->setWordWrap(true);
        sheet->content()->addWidget(line);
    }
    sheet->content()->addSpacing(8);
    auto* button = accentButton(mapIcon(MapIcon::navigation, Qt::white, 18), mapText("road.open_yandex_nav"), sheet->card());
    button->setObjectName(QStringLiteral("roadPoiOpen"));
    // With the sheet as the context, the callback stays connected only while the sheet exists.
    QObject::connect(button, &QPushButton::clicked, sheet, std::move(open));
    sheet->content()->addWidget(button);
}

QFrame* makeMapStationCard(MapScreenState& state, const FuelStation& station, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("mapStationCard"));
    kit::setLook(card, Look::MapStationCard);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 8, 12);
    auto* head = new QHBoxLayout;
    // Falls back from the name to the brand, and then to a fixed label when neither is set.
    auto* name = mapLabel(station.name.isEmpty() ? station.brand.value_or(QStringLiteral("АЗС")) : station.name,
                          Look::MapCardName, card);
    name->setObjectName(QStringLiteral("mapStationCardName"));
    name->setWordWrap(true);
    head->addWidget(name, 1);
    auto* star = new QToolButton(card);
    star->setObjectName(QStringLiteral("mapPanelFavorite"));
    star->setAutoRaise(true);
    star->setText(state.isFavorite(station.id) ? QStringLiteral("★") : QStringLiteral("☆"));
    kit::setLook(star, Look::MapStationCardStar);
    // The id is copied so the lambda holds no reference to `station`. `state` is captured by
    // reference, so it must outlive the card.
    const QString stationId = station.id;
    QObject::connect(star, &QToolButton::clicked, card, [&state, stationId] { state.toggleFavoriteStation(stationId); });
    head->addWidget(star);
    auto* close = new QToolButton(card);
    close->setObjectName(QStringLiteral("mapStationCardClose"));
    close->setAutoRaise(true);
    close->setIcon(mapIcon(MapIcon::close, QColor::fromRgba(palette::secondaryText), 18));
    QObject::connect(close, &QToolButton::clicked, &state, &MapScreenState::closeStation);
    head->addWidget(close);
    column->addLayout(head);
    QStringList details;
    // The brand is shown only when it adds something: with name "North" and brand "North" it is
    // skipped. The address wins over the city, and the parts are joined with " · ", as in "Brand ·
    // Main St 5".
    if (station.brand && !station.brand->isEmpty() && *station.brand != station.name) details << *station.brand;
    if (station.address) details << *station.address;
    else if (station.city) details << *station.city;
    if (!details.isEmpty()) {
        auto* line = mapLabel(details.join(QStringLiteral(" · ")), Look::MapCaption, card);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    auto* status = new QHBoxLayout;
    auto* dot = new QLabel(card);
    dot->setFixedSize(10, 10);
    // The dot's colour is passed to its look from the station's latest fuel status.
    kit::setLook(dot, Look::MapStatusDot, fuelStatusColor(station.latestFuelStatus()));
    status->addWidget(dot);
    // The status text key is chosen for the station-card place and translated on the next line.
    const QString statusKey = fuelStatusLabelKey(station.latestFuelStatus(), FuelStatusPlace::stationCard);
    status->addWidget(mapLabel(platform::i18n::tr(statusKey), Look::MapCardStatusText, card));
    status->addStretch(1);
    column->addLayout(status);
    return card;
}

}  // namespace korvanta

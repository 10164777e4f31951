#include "features/map/presentation/widgets/map_screen_prompts.h"

#include "core/theme/palette.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/widgets/map_overlay_kit.h"
#include "features/map/presentation/widgets/map_prompt_overlay.h"
#include "platform/async/signal_awaiter.h"
#include "shared/models/fuel_status_look.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// The title ("My location") and the body text at the top of a location prompt.
void addLocationPromptTexts(MapPromptOverlay* prompt, const char* bodyKey) {
    auto* title = mapLabel(mapText("map.my_location"), Look::MapPromptTitle,
                           prompt->card());
    auto* body = mapLabel(mapText(bodyKey), Look::MapPromptBody, prompt->card());
    body->setWordWrap(true);
    prompt->content()->addWidget(title);
    prompt->content()->addWidget(body);
}

// The prompts' filled button in the accent.
QPushButton* accentButton(const QIcon& icon, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    kit::setLook(button, Look::MapPromptFilled);
    return button;
}

}  // namespace

Task<bool> openLocationOnboardingSheet(QWidget* host) {
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, host);
    sheet->setObjectName(QStringLiteral("locationOnboardingSheet"));
    addLocationPromptTexts(sheet, "map.location_onboarding_body");
    auto* next = accentButton(mapIcon(MapIcon::myLocation, Qt::white, 18), mapText("common.next"), sheet->card());
    next->setObjectName(QStringLiteral("locationOnboardingNext"));
    next->setDefault(true);
    QObject::connect(next, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
    sheet->content()->addSpacing(8);
    sheet->content()->addWidget(next);
    const std::optional<bool> accepted = co_await platform::async::qSignal(sheet, &MapPromptOverlay::closed);
    co_return accepted.value_or(false);
}

Task<bool> openLocationFeatureDialog(QWidget* host) {
    auto* dialog = new MapPromptOverlay(MapPromptOverlay::Kind::dialog, host);
    dialog->setObjectName(QStringLiteral("locationFeatureDialog"));
    addLocationPromptTexts(dialog, "map.location_denied_body");
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = new QPushButton(mapText("common.close"), dialog->card());
    close->setObjectName(QStringLiteral("locationDialogClose"));
    auto* settings = new QPushButton(mapText("post.location_permissions"), dialog->card());
    settings->setObjectName(QStringLiteral("locationDialogSettings"));
    for (QPushButton* button : {close, settings}) {
        kit::setLook(button, Look::MapPromptText);
        actions->addWidget(button);
    }
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    QObject::connect(settings, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    dialog->content()->addLayout(actions);
    const std::optional<bool> accepted = co_await platform::async::qSignal(dialog, &MapPromptOverlay::closed);
    co_return accepted.value_or(false);
}

void openRoadPoiPreview(QWidget* host, const RoadsidePoi& poi, std::function<void()> open) {
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, host);
    sheet->setObjectName(QStringLiteral("roadPoiPreview"));
    auto* name = mapLabel(poi.name, Look::MapPromptTitle, sheet->card());
    name->setWordWrap(true);
    sheet->content()->addWidget(name);
    if (poi.address && !poi.address->isEmpty()) {
        auto* address = mapLabel(*poi.address, Look::MapPromptAddress, sheet->card());
        address->setWordWrap(true);
        sheet->content()->addWidget(address);
    }
    sheet->content()->addSpacing(8);
    auto* button = accentButton(mapIcon(MapIcon::navigation, Qt::white, 18), mapText("road.open_yandex_nav"), sheet->card());
    button->setObjectName(QStringLiteral("roadPoiOpen"));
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
    kit::setLook(dot, Look::MapStatusDot, fuelStatusColor(station.latestFuelStatus()));
    status->addWidget(dot);
    const QString statusKey = fuelStatusLabelKey(station.latestFuelStatus(), FuelStatusPlace::stationCard);
    status->addWidget(mapLabel(platform::i18n::tr(statusKey), Look::MapCardStatusText, card));
    status->addStretch(1);
    column->addLayout(status);
    return card;
}

}  // namespace korvanta

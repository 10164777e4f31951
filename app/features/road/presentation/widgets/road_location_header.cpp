/*
 * Shows where the road search is centred and lets the user change it. roadLocationBanner turns the
 * location state and the query into one banner description: its icon, texts, tone, one action, and
 * flags for the hint and the radius section. render re-reads both providers, applies the banner,
 * and syncs the slider and highway chips to the query. User input works through the query notifier
 * and provider invalidation: the slider, chips and banner button write to the query or refresh the
 * location, then invalidate the result providers so results reload. Coroutines run on
 * actionScope_.
 */
#include "features/road/presentation/widgets/road_location_header.h"

#include "core/theme/app_theme.h"
#include "features/road/domain/highway_corridor.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/widgets/road_filter_chip.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta {

using namespace road_ui;

// The checks run in a fixed order and the first match wins: loading, no state (error), GPS fix in
// GPS mode, permission denied, service off, error outside highway mode, and otherwise the default
// city.
RoadLocationBanner roadLocationBanner(const UserLocationValue& location, const RoadQuery& query) {
    using K = RoadLocationBanner::Kind;
    using A = RoadLocationBanner::Action;
    using T = RoadLocationBanner::Tone;
    RoadLocationBanner b;
    const UserLocationState* state = location.valueOrNull();
    if (location.isLoading()) {
        b = {K::searching, RoadIcon::locationSearching, road_ui::tr(QStringLiteral("road.location_searching")),
             road_ui::tr(QStringLiteral("road.location_searching_hint")), std::nullopt, A::none, T::neutral, false, false};
        return b;
    }
    if (state == nullptr) {
        b = {K::failed, RoadIcon::locationOff, road_ui::tr(QStringLiteral("common.error")), location.errorText(),
             QStringLiteral("common.retry"), A::retry, T::neutral, false, false};
        return b;
    }
    // A GPS banner needs a ready status, a position and GPS as the query source. A ready fix in
    // another mode falls through to the default-city banner.
    if (state->status == UserLocationStatus::ready && state->position && query.source == RoadLocationSource::gps) {
        // Accuracy is rounded to whole metres, so 12.6 m shows as "13".
        const QString body = state->accuracyMeters
                                 ? road_ui::tr(QStringLiteral("road.location_accuracy"),
                                      {{QStringLiteral("meters"), QString::number(std::llround(*state->accuracyMeters))}})
                                 : road_ui::tr(QStringLiteral("road.location_gps_hint"));
        // Only this case sets both trailing flags true; the other cases set the first one false.
        b = {K::gps, RoadIcon::myLocation, state->placeLabel.value_or(road_ui::tr(QStringLiteral("road.location_gps"))), body,
             QStringLiteral("road.refresh_location"), A::refreshLocation, T::highlight, true, true};
        return b;
    }
    if (state->status == UserLocationStatus::denied || state->status == UserLocationStatus::deniedForever) {
        b = {K::denied, RoadIcon::locationDisabled, road_ui::tr(QStringLiteral("road.location_denied_title")),
             road_ui::tr(QStringLiteral("road.location_denied_body")), QStringLiteral("road.open_location_settings"),
             A::settingsThenRefresh, T::warning, false, true};
        return b;
    }
    if (state->status == UserLocationStatus::serviceDisabled) {
        b = {K::serviceOff, RoadIcon::locationOff, road_ui::tr(QStringLiteral("map.enable_location_in_settings")),
             road_ui::tr(QStringLiteral("road.location_default_hint")), QStringLiteral("road.open_location_settings"),
             A::settingsOnly, T::warning, false, true};
        return b;
    }
    // In highway mode an error falls through to the default-city banner instead.
    if (state->status == UserLocationStatus::error && query.source != RoadLocationSource::highway) {
        // No fix came within the time limit (or the look-up failed): say so, and offer the
        // corridors and the radius below while the search stays where it was.
        b = {K::unavailable, RoadIcon::locationOff, road_ui::tr(QStringLiteral("road.location_unavailable")),
             road_ui::tr(QStringLiteral("road.location_unavailable_hint")), QStringLiteral("road.enable_gps"), A::gps,
             T::warning, false, true};
        return b;
    }
    b = {K::defaultCity, RoadIcon::locationCity, road_ui::tr(QStringLiteral("road.location_default")),
         road_ui::tr(QStringLiteral("road.location_default_hint")), QStringLiteral("road.enable_gps"), A::gps, T::warning, false, true};
    return b;
}

// consumer_ is given render as its callback. The widgets are built first and render() runs at the
// end, so nothing is drawn before every pointer it uses exists.
RoadLocationHeader::RoadLocationHeader(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), consumer_(container, this, &RoadLocationHeader::render) {
    setObjectName(QStringLiteral("roadLocationHeader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    bannerBox_ = new QWidget(this);
    bannerBox_->setObjectName(QStringLiteral("roadLocationBanner"));
    bannerBox_->setAttribute(Qt::WA_StyledBackground);
    auto* bannerLayout = new QVBoxLayout(bannerBox_);
    bannerLayout->setContentsMargins(14, 12, 14, 12);
    bannerLayout->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    icon_ = new QLabel(bannerBox_);
    icon_->setFixedSize(24, 24);
    titleRow->addWidget(icon_);
    title_ = textLabel(QString(), 15, 700, Qt::white, bannerBox_);
    title_->setObjectName(QStringLiteral("roadBannerTitle"));
    titleRow->addWidget(title_, 1);
    bannerLayout->addLayout(titleRow);
    body_ = textLabel(QString(), 13, 400, secondaryText(), bannerBox_);
    body_->setObjectName(QStringLiteral("roadBannerBody"));
    bannerLayout->addWidget(body_);
    action_ = outlinedButton(RoadIcon::myLocation, QString(), bannerBox_);
    action_->setObjectName(QStringLiteral("roadBannerAction"));
    // Every press goes through runAction, which picks the behaviour from the banner of the last
    // render.
    connect(action_, &QPushButton::clicked, this, &RoadLocationHeader::runAction);
    bannerLayout->addWidget(action_, 0, Qt::AlignLeft);
    layout->addWidget(bannerBox_);

    liveHint_ = textLabel(road_ui::tr(QStringLiteral("road.live_osm_hint")), 11, 400, QColor(0x90, 0x90, 0x90), this);
    liveHint_->setObjectName(QStringLiteral("roadLiveOsmHint"));
    layout->addWidget(liveHint_);

    radiusBox_ = new QWidget(this);
    auto* radiusLayout = new QVBoxLayout(radiusBox_);
    radiusLayout->setContentsMargins(0, 0, 0, 0);
    radiusLayout->setSpacing(6);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(textLabel(road_ui::tr(QStringLiteral("road.radius_km")), 13, 500, Qt::white, radiusBox_));
    slider_ = new QSlider(Qt::Horizontal, radiusBox_);
    slider_->setObjectName(QStringLiteral("roadRadiusSlider"));
    // The slider covers kMinRadiusKm to kMaxRadiusKm. onRadiusChanged snaps it to 5 km steps.
    slider_->setRange(kMinRadiusKm, kMaxRadiusKm);
    slider_->setSingleStep(5);
    slider_->setPageStep(5);
    slider_->setTickInterval(5);
    slider_->setFocusPolicy(Qt::StrongFocus);
    kit::guardWheel(slider_);
    kit::setLook(slider_, Look::RoadRadiusSlider);
    connect(slider_, &QSlider::valueChanged, this, &RoadLocationHeader::onRadiusChanged);
    sliderRow->addWidget(slider_, 1);
    radiusValue_ = textLabel(QString(), 13, 700, QColor::fromRgba(kPrimary), radiusBox_);
    radiusValue_->setObjectName(QStringLiteral("roadRadiusValue"));
    radiusValue_->setWordWrap(false);
    sliderRow->addWidget(radiusValue_);
    radiusLayout->addLayout(sliderRow);

    auto* chipStrip = new ChipStrip(radiusBox_);
    // One chip per corridor. The corridor is captured by value, so a tap selects it in the query
    // and reloads the roadside places.
    for (const HighwayCorridor& corridor : highwayCorridors) {
        auto* chip = new RoadChoiceChip(
            road_ui::tr(corridor.labelKey.toString()), false,
            [this, corridor] {
                container_.read(roadQueryProvider.notifier()).selectHighway(corridor);
                container_.invalidate(roadsidePoiProvider);
            },
            RoadIcon::altRoute, chipStrip->chips());
        // The id is kept on the chip so render can mark the chip matching query.highwayId.
        chip->setProperty("corridorId", corridor.id.toString());
        highwayChips_.append(chip);
        chipStrip->addChip(chip);
    }
    // The same GPS path as the banner's gps action, without a forced reload when no fix comes.
    myLocation_ = new RoadFilterChip(road_ui::tr(QStringLiteral("road.my_location")), false,
                                     [this] { actionScope_.launch(runGps(false)); }, RoadIcon::myLocation,
                                     QColor::fromRgba(kPrimary), chipStrip->chips());
    myLocation_->setObjectName(QStringLiteral("roadMyLocationChip"));
    chipStrip->addChip(myLocation_);
    chipStrip->finish();
    radiusLayout->addWidget(chipStrip);
    layout->addWidget(radiusBox_);
    render();
}

RoadLocationHeader::~RoadLocationHeader() = default;

QString RoadLocationHeader::radiusValueLabel() const {
    return QString::number(slider_->value()) + QStringLiteral(" km");
}

// Rebuilds the banner from the watched query and location and applies every part of it. It is safe
// to call again, since each widget is simply overwritten.
void RoadLocationHeader::render() {
    const RoadQuery query = consumer_.watch(roadQueryProvider);
    const UserLocationValue location = consumer_.watch(userLocationProvider);
    banner_ = roadLocationBanner(location, query);

    const QColor primary = QColor::fromRgba(kPrimary);
    // Highlight uses the primary colour, warning uses orange, and neutral a faint translucent
    // white. The icon goes white on neutral so it stays visible.
    const QColor tone = banner_.tone == RoadLocationBanner::Tone::highlight ? primary
                        : banner_.tone == RoadLocationBanner::Tone::warning ? QColor::fromRgba(kOrangeWarning)
                                                                             : QColor(255, 255, 255, 60);
    kit::setLook(bannerBox_, Look::RoadBanner, tone);
    const QColor iconColor = banner_.tone == RoadLocationBanner::Tone::neutral ? QColor(Qt::white) : tone;
    icon_->setPixmap(roadIcon(banner_.icon, iconColor).pixmap(22, 22));
    title_->setText(banner_.title);
    body_->setText(banner_.body);
    body_->setVisible(!banner_.body.isEmpty());
    action_->setVisible(banner_.actionKey.has_value());
    if (banner_.actionKey) {
        action_->setText(road_ui::tr(*banner_.actionKey));
        // The untranslated key is stored on the button so it can be found by key.
        action_->setProperty("labelKey", *banner_.actionKey);
    }
    liveHint_->setVisible(banner_.liveOsmHint);
    radiusBox_->setVisible(banner_.radiusAndHighways);

    // The label shows the rounded radius even when it lies outside the slider range; only the
    // slider value is clamped.
    const int rounded = static_cast<int>(std::lround(query.radiusKm));
    {
        // Without the blocker, setValue would fire onRadiusChanged and write the radius back into
        // the query during render.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(std::clamp(rounded, kMinRadiusKm, kMaxRadiusKm));
    }
    slider_->setToolTip(radiusValueLabel());
    radiusValue_->setText(QString::number(rounded) + QLatin1Char(' ') + road_ui::tr(QStringLiteral("road.km_short")));
    for (RoadChoiceChip* chip : highwayChips_) {
        chip->setSelected(query.highwayId && *query.highwayId == chip->property("corridorId").toString());
    }
}

// Dragging to 13 gives lround(2.6) * 5 = 15. Since 15 ≠ 13 the slider is set to 15 and this
// returns; that setValue emits again with 15, which then passes and is saved, so only stepped
// values reach the query.
void RoadLocationHeader::onRadiusChanged(int value) {
    // Steps of 5 km, ends included.
    const int stepped = std::clamp(static_cast<int>(std::lround(value / 5.0) * 5), kMinRadiusKm, kMaxRadiusKm);
    if (stepped != value) {
        slider_->setValue(stepped);
        return;
    }
    // A radius change reloads both the roadside places and the nearest tow place.
    container_.read(roadQueryProvider.notifier()).setRadiusKm(stepped);
    container_.invalidate(roadsidePoiProvider);
    container_.invalidate(nearestTowPoiProvider);
}

void RoadLocationHeader::runAction() {
    using A = RoadLocationBanner::Action;
    // The action comes from banner_ as set by the last render, not from the button text.
    switch (banner_.action) {
    case A::none: return;
    case A::retry: actionScope_.launch(runRetry()); return;
    case A::gps: actionScope_.launch(runGps(false)); return;
    case A::refreshLocation: actionScope_.launch(runGps(true)); return;
    case A::settingsThenRefresh: actionScope_.launch(runSettings(true)); return;
    case A::settingsOnly: actionScope_.launch(runSettings(false)); return;
    }
}

// With a fix, the query follows the new position and both result providers reload. Without one,
// they reload only when alwaysReload is set, as for the banner's refresh action.
Task<void> RoadLocationHeader::runGps(bool alwaysReload) {
    const UserLocationState state = co_await refreshRoadUserLocation(container_);
    const bool fix = state.status == UserLocationStatus::ready && state.position.has_value();
    if (fix) {
        container_.read(roadQueryProvider.notifier()).syncFromPosition(*state.position);
    }
    if (fix || alwaysReload) {
        container_.invalidate(roadsidePoiProvider);
        container_.invalidate(nearestTowPoiProvider);
    }
}

// Refreshes the location and always reloads the roadside places, whatever the outcome; the tow
// place is not reloaded.
Task<void> RoadLocationHeader::runRetry() {
    co_await refreshRoadUserLocation(container_);
    container_.invalidate(roadsidePoiProvider);
}

// After the settings screen, the location is refreshed only when thenRefresh is set; no result
// provider is invalidated here.
Task<void> RoadLocationHeader::runSettings(bool thenRefresh) {
    co_await openRoadLocationSettings(container_.read(deviceLocationProvider));
    if (thenRefresh) {
        co_await refreshRoadUserLocation(container_);
    }
}

}  // namespace korvanta

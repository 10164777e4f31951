/*
 * Lays out the driving assistant's header, the live OBD box, the station and distance labels, a
 * two-column grid of large actions and a status line. Each action goes either to
 * MapDrivingAssistantState or to this sheet's own signals. render is the one place that sets the
 * dynamic text, visibility and enabled states; it runs on the state's changed signal and is the
 * callback given to the consumer scope that watches the OBD and voice providers.
 * showMapDrivingAssistantSheet puts the content in a MapBottomSheet, installs the route chooser,
 * turns close and leave requests into closing the sheet, and awaits its closing.
 */
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"

#include "core/theme/app_theme.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/widgets/map_bottom_sheet.h"
#include "features/map/services/map_voice_assistant_service.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/button_grid_layout.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// Filled chips are 40 pixels tall with the filled look and outlined ones 36 with the outlined
// look; the caller sets the text and the action.
QPushButton* chip(const QString& text, bool filled, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(filled ? 40 : 36);
    kit::setLook(button, filled ? Look::MapAssistantFilled : Look::MapAssistantOutlined);
    return button;
}

}  // namespace

// The base StateScreen receives the snapshot and both callbacks; the state_ used by the
// connections below comes from it.
MapDrivingAssistantSheet::MapDrivingAssistantSheet(ProviderContainer& container, DrivingSnapshot snapshot,
                                                   MapDrivingAssistantState::LocateFn onLocate,
                                                   MapDrivingAssistantState::PickedFn onStationPicked, QWidget* parent)
    : StateScreen(parent, container, std::move(snapshot), std::move(onLocate), std::move(onStationPicked)),
      container_(container),
      consumer_(container, this, &MapDrivingAssistantSheet::render) {
    setObjectName(QStringLiteral("mapDrivingAssistantSheet"));
    setFont(AppTheme::darkTheme().baseFont());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* car = plainLabel(Look::MapAssistantCar, this);
    car->setText(QStringLiteral("🚗"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = plainLabel(Look::MapAssistantTitle, this);
    title->setText(mapText("map.driving_title"));
    auto* subtitle = plainLabel(Look::MapAssistantNote, this);
    subtitle->setText(mapText("map.driving_subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    auto* close = closeCross(Look::MapAssistantClose, this);
    close->setObjectName(QStringLiteral("closeSheetButton"));
    header->addWidget(car, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // The OBD box and the station and distance labels start empty; render decides whether they
    // show.
    obdBox_ = plainLabel(Look::MapAssistantObdBox, QStringLiteral("obdLiveBox"), this);
    column->addWidget(obdBox_);
    station_ = plainLabel(Look::MapAssistantStation, QStringLiteral("drivingStation"), this);
    distance_ = plainLabel(Look::MapAssistantDistance, QStringLiteral("drivingDistance"), this);
    column->addWidget(station_);
    column->addWidget(distance_);

    // Two to a row while their labels fit, one to a row in a window too narrow for that.
    auto* chips = new ButtonGridLayout(nullptr, 2, 8);
    // Empty text here because the voice label depends on the microphone state and is set in
    // render.
    voice_ = chip(QString(), true, QStringLiteral("voiceChip"), this);
    nearest_ = chip(QStringLiteral("⛽ ") + mapText("map.driving_nearest"), false, QStringLiteral("nearestChip"), this);
    route_ = chip(QStringLiteral("➤ ") + mapText("map.navigate"), false, QStringLiteral("routeChip"), this);
    emergency_ = chip(QStringLiteral("☎ 112"), false, QStringLiteral("emergencyChip"), this);
    road_ = chip(QStringLiteral("🛣 ") + mapText("road.title"), false, QStringLiteral("roadChip"), this);
    obd_ = chip(QStringLiteral("🔧 ") + mapText("obd.title"), false, QStringLiteral("obdChip"), this);
    const QList<QPushButton*> all = {voice_, nearest_, route_, emergency_, road_, obd_};
    for (QPushButton* button : all) chips->addWidget(button);
    column->addLayout(chips);
    // Permissions sits outside the grid on a row of its own.
    auto* permissions = chip(QStringLiteral("🛡 ") + mapText("map.driving_permissions"), false,
                             QStringLiteral("permissionsButton"), this);
    column->addWidget(permissions);
    status_ = plainLabel(Look::MapAssistantNote, QStringLiteral("drivingStatus"), this);
    column->addWidget(status_);
    auto* hints = plainLabel(Look::MapAssistantHints, this);
    hints->setText(mapText("map.driving_voice_hints"));
    column->addWidget(hints);
    column->addStretch(1);

    connect(close, &QToolButton::clicked, this, &MapDrivingAssistantSheet::closeRequested);
    connect(voice_, &QPushButton::clicked, state_, &MapDrivingAssistantState::handleVoice);
    connect(nearest_, &QPushButton::clicked, state_, &MapDrivingAssistantState::pickNearest);
    connect(route_, &QPushButton::clicked, state_, &MapDrivingAssistantState::startRoute);
    connect(emergency_, &QPushButton::clicked, state_, &MapDrivingAssistantState::callEmergency);
    connect(permissions, &QPushButton::clicked, state_, &MapDrivingAssistantState::ensurePermissions);
    // Road and diagnostics bypass the state: they ask to leave for a route, which the show
    // function turns into closing the sheet and pushing that route.
    connect(road_, &QPushButton::clicked, this, [this] { emit leaveRequested(AppRoutes::road); });
    connect(obd_, &QPushButton::clicked, this, [this] { emit leaveRequested(AppRoutes::obd); });
    // Queued: the voice flow asks from inside its own task, which closing the sheet ends.
    connect(state_, &MapDrivingAssistantState::leaveRequested, this, &MapDrivingAssistantSheet::leaveRequested,
            Qt::QueuedConnection);
    // State changes rerun render; provider changes reach it through the consumer scope.
    connect(state_, &MapDrivingAssistantState::changed, this, &MapDrivingAssistantSheet::render);
    // The first render fills the labels and enabled states before the sheet is shown.
    render();
}

void MapDrivingAssistantSheet::render() {
    // Both values are read through the consumer scope that was given render as its callback.
    const DrivingObdStatus obd = consumer_.watch(drivingObdStatusProvider);
    const bool micOn = consumer_.watch(mapVoiceListeningProvider);
    // The box shows only with a connected adapter and a reading; a missing rpm or coolant value
    // becomes a dash inside the box rather than hiding it.
    obdBox_->setVisible(obd.connected && obd.hasReading);
    if (obd.connected && obd.hasReading) {
        obdBox_->setText(QStringLiteral("⏲ ") +
                         mapText("map.driving_obd_live",
                                 {{QStringLiteral("rpm"), obd.rpm ? QString::number(*obd.rpm) : QStringLiteral("—")},
                                  {QStringLiteral("coolant"), obd.coolantC ? QString::number(*obd.coolantC) : QStringLiteral("—")}}));
    }
    const auto shown = state_->shownStation();
    station_->setVisible(shown.has_value());
    // The distance needs both a station and a user position; with only a station the name shows
    // and the distance label is hidden, keeping its old text.
    distance_->setVisible(shown.has_value() && state_->snapshot.userPosition.has_value());
    if (shown) {
        station_->setText(shown->name);
        if (state_->snapshot.userPosition) {
            const double km = MapDrivingAssistantState::distanceKm(*state_->snapshot.userPosition,
                                                                   GeoPoint{shown->latitude, shown->longitude});
            // One decimal place: 3.46 km reads as 3.5.
            distance_->setText(mapText("map.distance_km", {{QStringLiteral("distance"), QString::number(km, 'f', 1)}}));
        }
    }
    // The icon changes while the voice provider reports the microphone listening.
    voice_->setText((micOn ? QStringLiteral("🎙 ") : QStringLiteral("🎤 ")) + mapText("map.driving_voice"));
    // While the state is listening the voice, nearest and route chips are disabled; emergency,
    // road, diagnostics and permissions stay usable.
    voice_->setEnabled(!state_->listening);
    nearest_->setEnabled(!state_->listening);
    route_->setEnabled(!state_->listening);
    // A present but empty status string still leaves the label visible; only no status at all
    // hides it.
    status_->setText(state_->statusText.value_or(QString()));
    status_->setVisible(state_->statusText.has_value());
}

Task<void> showMapDrivingAssistantSheet(ProviderContainer* container, QWidget* host, DrivingSnapshot snapshot,
                                        MapDrivingAssistantState::LocateFn onLocate,
                                        MapDrivingAssistantState::PickedFn onStationPicked) {
    // Held in a QPointer so the code below can tell whether the sheet still exists while the
    // coroutine waits.
    QPointer<MapBottomSheet> sheet = new MapBottomSheet(host, QColor::fromRgba(0xFF141414), true);
    sheet->setObjectName(QStringLiteral("drivingAssistantBottomSheet"));
    // Parented to the sheet's panel, so the content goes away with the sheet.
    auto* content = new MapDrivingAssistantSheet(*container, std::move(snapshot), std::move(onLocate),
                                                 std::move(onStationPicked), sheet->panel());
    sheet->contentLayout()->addWidget(content);
    // The host may be destroyed while the sheet is open; the guard then yields null instead of a
    // dangling pointer.
    QPointer<QWidget> hostGuard = host;
    // The state's route action opens the navigation choice over the host through this chooser.
    content->state().setRouteChooser([container, hostGuard](FuelStation station) -> Task<void> {
        return openNavigationChoiceSheet(container, hostGuard.data(), std::move(station));
    });
    QObject::connect(content, &MapDrivingAssistantSheet::closeRequested, sheet.data(), &MapBottomSheet::close);
    // Bound to the sheet, so the connection ends with it; the sheet is closed first, and the
    // location is pushed only while the host still exists and has a router.
    QObject::connect(content, &MapDrivingAssistantSheet::leaveRequested, sheet.data(),
                     [s = sheet.data(), hostGuard](const QString& location) {
                         s->close();
                         if (hostGuard) {
                             if (auto* router = platform::router::Navigator::routerOf(hostGuard.data())) {
                                 router->push(location);
                             }
                         }
                     });
    sheet->open();
    // The task completes only once the sheet is closed.
    co_await MapBottomSheet::waitClosed(sheet);
}

}  // namespace korvanta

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

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QPushButton* chip(const QString& text, bool filled, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(filled ? 40 : 36);
    button->setStyleSheet(
        filled ? QStringLiteral("QPushButton { background: #FF6200; color: white; border: none; border-radius: 12px;"
                                " font-size: 13px; font-weight: 700; padding: 6px 12px; }"
                                "QPushButton:focus { border: 2px solid white; }"
                                "QPushButton:disabled { background: #66FF6200; color: #AAFFFFFF; }")
               : QStringLiteral("QPushButton { background: transparent; color: #FF6200; border: 1px solid #FF6200;"
                                " border-radius: 12px; font-size: 12px; padding: 6px 10px; }"
                                "QPushButton:focus { border: 2px solid #FF6200; background: #22FF6200; }"
                                "QPushButton:disabled { color: #66FF6200; border-color: #66FF6200; }"));
    return button;
}

}  // namespace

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
    auto* car = plainLabel(QStringLiteral("color: #FF6200; font-size: 26px;"), this);
    car->setText(QStringLiteral("🚗"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("color: white; font-size: 18px; font-weight: 800;"), this);
    title->setText(mapText("map.driving_title"));
    auto* subtitle = plainLabel(QStringLiteral("color: #B3FFFFFF; font-size: 12px;"), this);
    subtitle->setText(mapText("map.driving_subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeSheetButton"));
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(mapText("common.close"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: #B0B0B0; border: none; font-size: 18px; padding: 4px 8px; }"
                                        "QToolButton:focus { color: white; }"));
    header->addWidget(car, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    obdBox_ = plainLabel(QStringLiteral("color: white; background: #22FF6200; border-radius: 10px; padding: 8px 10px;"
                                        " font-size: 13px;"),
                         this);
    obdBox_->setObjectName(QStringLiteral("obdLiveBox"));
    column->addWidget(obdBox_);
    station_ = plainLabel(QStringLiteral("color: white; font-weight: 700; font-size: 16px;"), this);
    station_->setObjectName(QStringLiteral("drivingStation"));
    distance_ = plainLabel(QStringLiteral("color: #CCFFFFFF; font-size: 13px;"), this);
    distance_->setObjectName(QStringLiteral("drivingDistance"));
    column->addWidget(station_);
    column->addWidget(distance_);

    // Two to a row while their labels fit, one to a row in a window too narrow for that.
    auto* chips = new ButtonGridLayout(nullptr, 2, 8);
    voice_ = chip(QString(), true, QStringLiteral("voiceChip"), this);
    nearest_ = chip(QStringLiteral("⛽ ") + mapText("map.driving_nearest"), false, QStringLiteral("nearestChip"), this);
    route_ = chip(QStringLiteral("➤ ") + mapText("map.navigate"), false, QStringLiteral("routeChip"), this);
    emergency_ = chip(QStringLiteral("☎ 112"), false, QStringLiteral("emergencyChip"), this);
    road_ = chip(QStringLiteral("🛣 ") + mapText("road.title"), false, QStringLiteral("roadChip"), this);
    obd_ = chip(QStringLiteral("🔧 ") + mapText("obd.title"), false, QStringLiteral("obdChip"), this);
    const QList<QPushButton*> all = {voice_, nearest_, route_, emergency_, road_, obd_};
    for (QPushButton* button : all) chips->addWidget(button);
    column->addLayout(chips);
    auto* permissions = chip(QStringLiteral("🛡 ") + mapText("map.driving_permissions"), false,
                             QStringLiteral("permissionsButton"), this);
    column->addWidget(permissions);
    status_ = plainLabel(QStringLiteral("color: #B3FFFFFF; font-size: 12px;"), this);
    status_->setObjectName(QStringLiteral("drivingStatus"));
    column->addWidget(status_);
    auto* hints = plainLabel(QStringLiteral("color: #80FFFFFF; font-size: 11px;"), this);
    hints->setText(mapText("map.driving_voice_hints"));
    column->addWidget(hints);
    column->addStretch(1);

    connect(close, &QToolButton::clicked, this, &MapDrivingAssistantSheet::closeRequested);
    connect(voice_, &QPushButton::clicked, state_, &MapDrivingAssistantState::handleVoice);
    connect(nearest_, &QPushButton::clicked, state_, &MapDrivingAssistantState::pickNearest);
    connect(route_, &QPushButton::clicked, state_, &MapDrivingAssistantState::startRoute);
    connect(emergency_, &QPushButton::clicked, state_, &MapDrivingAssistantState::callEmergency);
    connect(permissions, &QPushButton::clicked, state_, &MapDrivingAssistantState::ensurePermissions);
    connect(road_, &QPushButton::clicked, this, [this] { emit leaveRequested(AppRoutes::road); });
    connect(obd_, &QPushButton::clicked, this, [this] { emit leaveRequested(AppRoutes::obd); });
    // Queued: the voice flow asks from inside its own task, which closing the sheet ends.
    connect(state_, &MapDrivingAssistantState::leaveRequested, this, &MapDrivingAssistantSheet::leaveRequested,
            Qt::QueuedConnection);
    connect(state_, &MapDrivingAssistantState::changed, this, &MapDrivingAssistantSheet::render);
    render();
}

void MapDrivingAssistantSheet::render() {
    const DrivingObdStatus obd = consumer_.watch(drivingObdStatusProvider);
    const bool micOn = consumer_.watch(mapVoiceListeningProvider);
    obdBox_->setVisible(obd.connected && obd.hasReading);
    if (obd.connected && obd.hasReading) {
        obdBox_->setText(QStringLiteral("⏲ ") +
                         mapText("map.driving_obd_live",
                                 {{QStringLiteral("rpm"), obd.rpm ? QString::number(*obd.rpm) : QStringLiteral("—")},
                                  {QStringLiteral("coolant"), obd.coolantC ? QString::number(*obd.coolantC) : QStringLiteral("—")}}));
    }
    const auto shown = state_->shownStation();
    station_->setVisible(shown.has_value());
    distance_->setVisible(shown.has_value() && state_->snapshot.userPosition.has_value());
    if (shown) {
        station_->setText(shown->name);
        if (state_->snapshot.userPosition) {
            const double km = MapDrivingAssistantState::distanceKm(*state_->snapshot.userPosition,
                                                                   GeoPoint{shown->latitude, shown->longitude});
            distance_->setText(mapText("map.distance_km", {{QStringLiteral("distance"), QString::number(km, 'f', 1)}}));
        }
    }
    voice_->setText((micOn ? QStringLiteral("🎙 ") : QStringLiteral("🎤 ")) + mapText("map.driving_voice"));
    voice_->setEnabled(!state_->listening);
    nearest_->setEnabled(!state_->listening);
    route_->setEnabled(!state_->listening);
    status_->setText(state_->statusText.value_or(QString()));
    status_->setVisible(state_->statusText.has_value());
}

Task<void> showMapDrivingAssistantSheet(ProviderContainer* container, QWidget* host, DrivingSnapshot snapshot,
                                        MapDrivingAssistantState::LocateFn onLocate,
                                        MapDrivingAssistantState::PickedFn onStationPicked) {
    QPointer<MapBottomSheet> sheet = new MapBottomSheet(host, QColor::fromRgba(0xFF141414), true);
    sheet->setObjectName(QStringLiteral("drivingAssistantBottomSheet"));
    auto* content = new MapDrivingAssistantSheet(*container, std::move(snapshot), std::move(onLocate),
                                                 std::move(onStationPicked), sheet->panel());
    sheet->contentLayout()->addWidget(content);
    QPointer<QWidget> hostGuard = host;
    content->state().setRouteChooser([container, hostGuard](FuelStation station) -> Task<void> {
        return openNavigationChoiceSheet(container, hostGuard.data(), std::move(station));
    });
    QObject::connect(content, &MapDrivingAssistantSheet::closeRequested, sheet.data(), &MapBottomSheet::close);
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
    co_await MapBottomSheet::waitClosed(sheet);
}

}  // namespace korvanta

/*
 * Builds the two map banners once, wiring their buttons straight to MapScreenState, and lets each
 * render() call update only what changes with the map: the visibility the state decides, the night
 * look and, for the wide banner, the station count in its title. The click handlers capture the
 * state by reference, so it has to outlive both banners.
 */
#include "features/map/presentation/widgets/map_banners.h"

#include "core/theme/palette.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

MapWideBanner::MapWideBanner(MapScreenState& state, QWidget* parent) : QFrame(parent) {
    auto* column = framedBox<QVBoxLayout>(this, QStringLiteral("mapWideBanner"), Look::MapWideBanner, QMargins(16, 16, 16, 16), 6);
    auto* emoji = mapLabel(QStringLiteral("\u26FD\uFE0F\U0001F30D"), Look::MapBannerEmoji, this);
    emoji->setAlignment(Qt::AlignCenter);
    // Left empty here: render() sets the title, because it carries the current station count.
    title_ = mapLabel({}, {}, this);
    title_->setObjectName(QStringLiteral("mapWideBannerTitle"));
    title_->setAlignment(Qt::AlignCenter);
    auto* desc = mapLabel(mapText("map.banner_desc"), Look::MapCaption, this);
    desc->setObjectName(QStringLiteral("mapWideBannerDesc"));
    desc->setAlignment(Qt::AlignCenter);
    desc->setWordWrap(true);
    auto* geo = new QPushButton(mapIcon(MapIcon::myLocation, Qt::white, 18), mapText("map.banner_geo"), this);
    geo->setObjectName(QStringLiteral("mapBannerGeo"));
    geo->setCursor(Qt::PointingHandCursor);
    kit::setLook(geo, Look::MapBannerLocate);
    auto* all = new QPushButton(mapText("map.banner_all"), this);
    all->setObjectName(QStringLiteral("mapBannerAll"));
    all->setCursor(Qt::PointingHandCursor);
    kit::setLook(all, Look::MapBannerAll);
    // The banner is dismissed first, then locating starts.
    connect(geo, &QPushButton::clicked, this, [&state] {
        state.dismissBanner();
        state.startLocate(true, true);
    });
    // Showing all stations only dismisses the banner, with no location request.
    connect(all, &QPushButton::clicked, &state, &MapScreenState::dismissBanner);
    column->addWidget(emoji);
    column->addWidget(title_);
    column->addWidget(desc);
    column->addSpacing(4);
    column->addWidget(geo);
    column->addWidget(all);
}

void MapWideBanner::render(const MapScreenState& state, const MapOverlayFrame& frame) {
    // Visibility and count are both asked of the state with frame.unfiltered.
    setVisible(state.showWideBanner(frame.unfiltered));
    setMapLookState(this, nightLook(frame.night));
    title_->setText(mapText("map.banner_title", {{QStringLiteral("count"), QString::number(state.effectiveStationCount(frame.unfiltered))}}));
}

MapDeniedBanner::MapDeniedBanner(MapScreenState& state, QWidget* parent) : QFrame(parent) {
    auto* row = framedBox<QHBoxLayout>(this, QStringLiteral("mapDeniedBanner"), Look::MapDeniedBanner, QMargins(10, 8, 6, 8), 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(mapIcon(MapIcon::locationOff, QColor::fromRgba(palette::warning), 20).pixmap(20, 20));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = mapLabel(mapText("map.location_denied_title"),
                           Look::MapDeniedTitle, this);
    auto* body = mapLabel(mapText("map.location_denied_body"),
                          Look::MapDeniedBody, this);
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    // Stretch 1 gives the text column all the width the icon and the two buttons leave, so the
    // wrapped body has room.
    row->addLayout(texts, 1);
    auto* settings = new QPushButton(mapText("post.location_permissions"), this);
    settings->setObjectName(QStringLiteral("mapDeniedSettings"));
    kit::setLook(settings, Look::MapDeniedSettings);
    connect(settings, &QPushButton::clicked, this, [&state] { state.startOpenLocationSettings(); });
    row->addWidget(settings);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("mapDeniedClose"));
    close->setIcon(mapIcon(MapIcon::close, QColor::fromRgba(palette::mutedText), 16));
    // Auto-raise keeps the close button flat until it is hovered.
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, &state, &MapScreenState::closeDeniedBanner);
    row->addWidget(close);
}

void MapDeniedBanner::render(const MapScreenState& state) {
    // Only the visibility follows the state; the texts are fixed at construction.
    setVisible(state.showDeniedBanner());
}

}  // namespace korvanta

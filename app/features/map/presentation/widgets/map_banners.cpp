#include "features/map/presentation/widgets/map_banners.h"

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

MapWideBanner::MapWideBanner(MapScreenState& state, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("mapWideBanner"));
    setStyleSheet(nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
                      return QStringLiteral("QFrame#mapWideBanner%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }"
                                            "QFrame#mapWideBanner%1 QLabel#mapWideBannerTitle { font-size: 14px; font-weight: 700; color: %4; }")
                          .arg(on, cssOf(colors.banner), cssOf(withAlpha(kMapAccent, 0.5)),
                               cssOf(colors.text));
                  }) +
                  QStringLiteral("QLabel { background: transparent; border: none; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* emoji = mapLabel(QStringLiteral("\u26FD\uFE0F\U0001F30D"), QStringLiteral("font-size: 24px;"), this);
    emoji->setAlignment(Qt::AlignCenter);
    title_ = mapLabel({}, {}, this);
    title_->setObjectName(QStringLiteral("mapWideBannerTitle"));
    title_->setAlignment(Qt::AlignCenter);
    auto* desc = mapLabel(mapText("map.banner_desc"), QStringLiteral("font-size: 12px; color: #FFB0B0B0;"), this);
    desc->setObjectName(QStringLiteral("mapWideBannerDesc"));
    desc->setAlignment(Qt::AlignCenter);
    desc->setWordWrap(true);
    auto* geo = new QPushButton(mapIcon(MapIcon::myLocation, Qt::white, 18), mapText("map.banner_geo"), this);
    geo->setObjectName(QStringLiteral("mapBannerGeo"));
    geo->setCursor(Qt::PointingHandCursor);
    geo->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; color: white; border: none;"
                                      " border-radius: 10px; padding: 9px; font-size: 13px; font-weight: 700; }"));
    auto* all = new QPushButton(mapText("map.banner_all"), this);
    all->setObjectName(QStringLiteral("mapBannerAll"));
    all->setCursor(Qt::PointingHandCursor);
    all->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #FF757575; font-size: 12px; padding: 4px; }"));
    connect(geo, &QPushButton::clicked, this, [&state] {
        state.dismissBanner();
        state.startLocate(true, true);
    });
    connect(all, &QPushButton::clicked, &state, &MapScreenState::dismissBanner);
    column->addWidget(emoji);
    column->addWidget(title_);
    column->addWidget(desc);
    column->addSpacing(4);
    column->addWidget(geo);
    column->addWidget(all);
}

void MapWideBanner::render(const MapScreenState& state, const MapOverlayFrame& frame) {
    setVisible(state.showWideBanner(frame.unfiltered));
    setMapLookState(this, nightLook(frame.night));
    title_->setText(mapText("map.banner_title", {{QStringLiteral("count"), QString::number(state.effectiveStationCount(frame.unfiltered))}}));
}

MapDeniedBanner::MapDeniedBanner(MapScreenState& state, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("mapDeniedBanner"));
    setStyleSheet(QStringLiteral("QFrame#mapDeniedBanner { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(cssOf(withAlpha(QColor(0xFFFFC107), 0.15)), cssOf(withAlpha(QColor(0xFFFFC107), 0.4))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(mapIcon(MapIcon::locationOff, QColor(0xFFFFC107), 20).pixmap(20, 20));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = mapLabel(mapText("map.location_denied_title"),
                           QStringLiteral("font-size: 12px; font-weight: 600; color: white; background: transparent; border: none;"), this);
    auto* body = mapLabel(mapText("map.location_denied_body"),
                          QStringLiteral("font-size: 11px; color: #FFB0B0B0; background: transparent; border: none;"), this);
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    auto* settings = new QPushButton(mapText("post.location_permissions"), this);
    settings->setObjectName(QStringLiteral("mapDeniedSettings"));
    settings->setStyleSheet(QStringLiteral("QPushButton { color: #FFFF6200; background: transparent; border: none; font-size: 12px; font-weight: 600; }"));
    connect(settings, &QPushButton::clicked, this, [&state] { state.startOpenLocationSettings(); });
    row->addWidget(settings);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("mapDeniedClose"));
    close->setIcon(mapIcon(MapIcon::close, QColor(0xFF757575), 16));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, &state, &MapScreenState::closeDeniedBanner);
    row->addWidget(close);
}

void MapDeniedBanner::render(const MapScreenState& state) {
    setVisible(state.showDeniedBanner());
}

}  // namespace korvanta

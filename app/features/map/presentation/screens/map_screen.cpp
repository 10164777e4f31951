#include "features/map/presentation/screens/map_screen.h"

#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/data/weather_service.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "shared/widgets/in_window_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/providers/map_layer_providers.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "features/map/presentation/widgets/map_prompt_overlay.h"
#include "platform/async/signal_awaiter.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "platform/tilemap/map_view.h"
#include "platform/tilemap/tile_loader.h"
#include "shared/data/russian_cities.h"
#include "shared/models/fuel_status_look.h"
#include "shared/providers/app_settings_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace korvanta {

using platform::tilemap::LatLng;
using platform::tilemap::LatLngBounds;
using platform::tilemap::MapView;

namespace {

const QColor kOrange(0xFFFF6200);
// Room for the shell's create button (56 wide, 12 from the edge) at the top of the end edge.
constexpr int kShellButtonReserve = 60;

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

QString css(const QColor& color) {
    return cssColor(color);
}

// Overlay colours follow the night flag.
struct OverlayColors {
    QColor panel, border, text, secondary, hint;
};

OverlayColors overlayColors(bool night) {
    if (night) return {QColor(0xFF1A1A1A), QColor(0xFF2C2C2C), Qt::white, QColor(0xFFB0B0B0), QColor(0xFF757575)};
    return {Qt::white, QColor(0xFFE0E0E0), QColor(0xFF1A1A1A), QColor(0xFF616161), QColor(0xFF9E9E9E)};
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

enum class MapIcon { search, explore, close, forum, car, myLocation, locationOff, themeAuto, themeNight, city, navigation };

// The few icons of the map, drawn with vectors so they stay crisp in any colour.
QIcon mapIcon(MapIcon kind, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPen pen(color, std::max(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c(s / 2, s / 2);
    switch (kind) {
    case MapIcon::search:
    case MapIcon::explore:
        if (kind == MapIcon::explore) {
            p.drawEllipse(c, s * 0.42, s * 0.42);
            p.drawLine(QPointF(s * 0.08, s / 2), QPointF(s * 0.92, s / 2));
            p.drawEllipse(c, s * 0.18, s * 0.42);
        } else {
            p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
            p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
        }
        break;
    case MapIcon::close:
        p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
        p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
        break;
    case MapIcon::forum: {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.55, s * 0.42), s * 0.08, s * 0.08);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.35, s * 0.38, s * 0.55, s * 0.42), s * 0.08, s * 0.08);
        break;
    }
    case MapIcon::car: {
        p.setBrush(color);
        QPainterPath body;
        body.addRoundedRect(QRectF(s * 0.1, s * 0.45, s * 0.8, s * 0.3), s * 0.08, s * 0.08);
        p.drawPath(body);
        p.drawRoundedRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.25), s * 0.08, s * 0.08);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(s * 0.3, s * 0.78), s * 0.09, s * 0.09);
        p.drawEllipse(QPointF(s * 0.7, s * 0.78), s * 0.09, s * 0.09);
        break;
    }
    case MapIcon::myLocation:
    case MapIcon::locationOff:
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.drawLine(QPointF(s / 2, s * 0.05), QPointF(s / 2, s * 0.2));
        p.drawLine(QPointF(s / 2, s * 0.8), QPointF(s / 2, s * 0.95));
        p.drawLine(QPointF(s * 0.05, s / 2), QPointF(s * 0.2, s / 2));
        p.drawLine(QPointF(s * 0.8, s / 2), QPointF(s * 0.95, s / 2));
        if (kind == MapIcon::myLocation) {
            p.setBrush(color);
            p.drawEllipse(c, s * 0.12, s * 0.12);
        } else {
            p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88));
        }
        break;
    case MapIcon::themeAuto:
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.setBrush(color);
        p.drawPie(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 90 * 16, 180 * 16);
        break;
    case MapIcon::themeNight: {
        QPainterPath moon;
        moon.addEllipse(c, s * 0.34, s * 0.34);
        QPainterPath cut;
        cut.addEllipse(QPointF(s * 0.66, s * 0.36), s * 0.28, s * 0.28);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPath(moon.subtracted(cut));
        break;
    }
    case MapIcon::city:
        p.drawRect(QRectF(s * 0.15, s * 0.4, s * 0.3, s * 0.5));
        p.drawRect(QRectF(s * 0.45, s * 0.15, s * 0.4, s * 0.75));
        break;
    case MapIcon::navigation: {
        QPainterPath arrow;
        arrow.moveTo(s * 0.85, s * 0.15);
        arrow.lineTo(s * 0.15, s * 0.45);
        arrow.lineTo(s * 0.5, s * 0.5);
        arrow.lineTo(s * 0.55, s * 0.85);
        arrow.closeSubpath();
        p.setBrush(color);
        p.drawPath(arrow);
        break;
    }
    }
    return QIcon(pixmap);
}

QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

QToolButton* roundButton(const QString& name, const QColor& fill, MapIcon icon, int iconSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(40, 40);
    button->setIcon(mapIcon(icon, Qt::white, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: none; border-radius: 20px; }"
                                         "QToolButton:focus { border: 2px solid #FFFFFFFF; }")
                              .arg(css(fill)));
    return button;
}

QString chipStyle(bool selected, const QColor& onFill = kOrange) {
    if (selected) {
        return QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; color: #FFFFFFFF;"
                              " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 500; }")
            .arg(css(onFill), css(QColor(onFill.rgb())));
    }
    return QStringLiteral("QPushButton { background-color: #FF242424; border: 1px solid #FF2C2C2C; color: #FFB0B0B0;"
                          " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 500; }"
                          "QPushButton:focus { border: 1px solid #FFFF6200; }");
}

}  // namespace

// A small turning arc: the search and reload spinners.
class MapSpinner : public QWidget {
public:
    explicit MapSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    void setSpinning(bool on) {
        setVisible(on);
        if (on && !timer_.isActive()) timer_.start();
        if (!on) timer_.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kOrange, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2, 2, 14, 14), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

MapScreen::MapScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &MapScreen::render) {
    setObjectName(QStringLiteral("MapScreen"));
    setWindowTitle(trKey(QString::fromLatin1(kTitleKey)));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#MapScreen { background-color: #FF1B1F24; }"));

    view_ = new MapView(this);
    view_->setObjectName(QStringLiteral("mapView"));
    view_->setController(state_->mapController);
    view_->setBackgroundColor(QColor(0xFF1B1F24));
    view_->setGridColor(QColor(255, 255, 255, 14));
    try {
        view_->setTileLoader(container.read(mapTileLoaderProvider));
    } catch (...) {
        view_->setTileLoader(nullptr);
    }
    view_->setOnTap([this](LatLng) { state_->tapMap(); });
    connect(state_->mapController, &platform::tilemap::MapController::positionChanged, this,
            [this](const platform::tilemap::MapCamera&, bool) { onCameraMoved(); });

    // With a logo address configured, pins show their brand's logo once it has loaded (each
    // address is fetched once for the run) and the drawn label until then or when it fails.
    QString logoTemplate;
    try {
        logoTemplate = container.read(mapServiceLinksProvider).brandLogoUrlTemplate;
    } catch (...) {
        logoTemplate.clear();
    }
    canvas_.setBrandVisuals([logoTemplate](const FuelStation& station) {
        const bool branded = station.brand && !station.brand->trimmed().isEmpty();
        const BrandVisual visual =
            brandVisualForBrand(branded ? station.brand : std::optional<QString>(station.name), logoTemplate);
        return MapBrandVisual{visual.label, visual.logoUrl, QColor::fromRgba(visual.color)};
    });
    if (!logoTemplate.isEmpty()) {
        std::shared_ptr<BrandLogoCache> logos;
        try {
            logos = container.read(brandLogoCacheProvider);
        } catch (...) {
            logos.reset();
        }
        if (logos) {
            canvas_.setLogos([logos](const QString& url) { return logos->logo(url); });
            connect(logos.get(), &BrandLogoCache::logoReady, this, [this] { rebuildMarkers(); });
        }
    }
    buildOverlays();
    state_->setPrompts(this);
    connect(state_, &MapScreenState::changed, this, &MapScreen::render);
    connect(state_, &MapScreenState::clockTicked, this, &MapScreen::renderWeatherClock);
    connect(state_, &MapScreenState::roadPoiPreviewRequested, this, &MapScreen::showRoadPoiPreview);
    connect(state_, &MapScreenState::drivingAssistantRequested, this, [this] {
        if (drivingOpener_) drivingOpener_(*this);
    });
    resize(420, 860);
    state_->start();
    render();
}

MapScreen::~MapScreen() {
    state_->setPrompts(nullptr);
}

void MapScreen::setStationPanelFactory(PanelFactory factory) {
    panelFactory_ = std::move(factory);
    panelStationId_.reset();
    renderPanel();
}

void MapScreen::setDrivingAssistantOpener(std::function<void(MapScreen&)> opener) {
    drivingOpener_ = std::move(opener);
}

// ---- prompts ----------------------------------------------------------------------------------

namespace {

// The title ("My location") and the body text at the top of a location prompt.
void addLocationPromptTexts(MapPromptOverlay* prompt, const QString& bodyKey) {
    auto* title = plainLabel(trKey(QStringLiteral("map.my_location")),
                             QStringLiteral("color: #FFFFFFFF; font-size: 18px; font-weight: 800;"), prompt->card());
    auto* body = plainLabel(trKey(bodyKey), QStringLiteral("color: #FFB0B0B0; font-size: 14px;"), prompt->card());
    body->setWordWrap(true);
    prompt->content()->addWidget(title);
    prompt->content()->addWidget(body);
}

}  // namespace

Task<bool> MapScreen::showLocationOnboardingSheet() {
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, this);
    sheet->setObjectName(QStringLiteral("locationOnboardingSheet"));
    addLocationPromptTexts(sheet, QStringLiteral("map.location_onboarding_body"));
    auto* next = new QPushButton(mapIcon(MapIcon::myLocation, Qt::white, 18), trKey(QStringLiteral("common.next")), sheet->card());
    next->setObjectName(QStringLiteral("locationOnboardingNext"));
    next->setDefault(true);
    next->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; color: white; border: none;"
                                       " border-radius: 12px; padding: 12px; font-size: 14px; font-weight: 700; }"));
    connect(next, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
    sheet->content()->addSpacing(8);
    sheet->content()->addWidget(next);
    const std::optional<bool> accepted = co_await platform::async::qSignal(sheet, &MapPromptOverlay::closed);
    co_return accepted.value_or(false);
}

Task<bool> MapScreen::showLocationFeatureDialog() {
    auto* dialog = new MapPromptOverlay(MapPromptOverlay::Kind::dialog, this);
    dialog->setObjectName(QStringLiteral("locationFeatureDialog"));
    addLocationPromptTexts(dialog, QStringLiteral("map.location_denied_body"));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = new QPushButton(trKey(QStringLiteral("common.close")), dialog->card());
    close->setObjectName(QStringLiteral("locationDialogClose"));
    auto* settings = new QPushButton(trKey(QStringLiteral("post.location_permissions")), dialog->card());
    settings->setObjectName(QStringLiteral("locationDialogSettings"));
    for (QPushButton* button : {close, settings}) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: #FFFF6200; background: transparent; border: none;"
                                             " font-size: 14px; font-weight: 700; padding: 8px 12px; }"));
        actions->addWidget(button);
    }
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    connect(settings, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    dialog->content()->addLayout(actions);
    const std::optional<bool> accepted = co_await platform::async::qSignal(dialog, &MapPromptOverlay::closed);
    co_return accepted.value_or(false);
}

void MapScreen::showNotice(const QString& text, int durationMs, const QString& actionLabel,
                           std::function<void()> action) {
    showMapNotice(this, text, durationMs, actionLabel, std::move(action));
}

// ---- overlays ---------------------------------------------------------------------------------

void MapScreen::buildOverlays() {
    buildWideBanner();
    buildSearchBar();
    buildThemeMenu();
    buildChipRow();
    buildDeniedBanner();
    buildStatusLines();
    buildActionButtons();
    buildLegend();
    buildListSheet();
}

void MapScreen::buildWideBanner() {
    wideBanner_ = new QFrame(this);
    wideBanner_->setObjectName(QStringLiteral("mapWideBanner"));
    auto* column = new QVBoxLayout(wideBanner_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* emoji = plainLabel(QStringLiteral("\u26FD\uFE0F\U0001F30D"), QStringLiteral("font-size: 24px;"), wideBanner_);
    emoji->setAlignment(Qt::AlignCenter);
    wideBannerTitle_ = plainLabel({}, {}, wideBanner_);
    wideBannerTitle_->setObjectName(QStringLiteral("mapWideBannerTitle"));
    wideBannerTitle_->setAlignment(Qt::AlignCenter);
    auto* desc = plainLabel(trKey(QStringLiteral("map.banner_desc")), QStringLiteral("font-size: 12px; color: #FFB0B0B0;"), wideBanner_);
    desc->setObjectName(QStringLiteral("mapWideBannerDesc"));
    desc->setAlignment(Qt::AlignCenter);
    desc->setWordWrap(true);
    auto* geo = new QPushButton(mapIcon(MapIcon::myLocation, Qt::white, 18), trKey(QStringLiteral("map.banner_geo")), wideBanner_);
    geo->setObjectName(QStringLiteral("mapBannerGeo"));
    geo->setCursor(Qt::PointingHandCursor);
    geo->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; color: white; border: none;"
                                      " border-radius: 10px; padding: 9px; font-size: 13px; font-weight: 700; }"));
    auto* all = new QPushButton(trKey(QStringLiteral("map.banner_all")), wideBanner_);
    all->setObjectName(QStringLiteral("mapBannerAll"));
    all->setCursor(Qt::PointingHandCursor);
    all->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #FF757575; font-size: 12px; padding: 4px; }"));
    connect(geo, &QPushButton::clicked, this, [this] {
        state_->dismissBanner();
        state_->startLocate(true, true);
    });
    connect(all, &QPushButton::clicked, state_, &MapScreenState::dismissBanner);
    column->addWidget(emoji);
    column->addWidget(wideBannerTitle_);
    column->addWidget(desc);
    column->addSpacing(4);
    column->addWidget(geo);
    column->addWidget(all);
}

void MapScreen::buildSearchBar() {
    searchBar_ = new QFrame(this);
    searchBar_->setObjectName(QStringLiteral("mapSearchBar"));
    auto* row = new QHBoxLayout(searchBar_);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(searchBar_);
    icon->setObjectName(QStringLiteral("mapSearchIcon"));
    icon->setFixedSize(20, 20);
    row->addWidget(icon);
    searchField_ = new QLineEdit(searchBar_);
    searchField_->setObjectName(QStringLiteral("mapSearchField"));
    searchField_->setPlaceholderText(trKey(QStringLiteral("map.search_station")));
    searchField_->setFrame(false);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->setSearchQuery(text);
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { state_->geocodeAndNavigate(searchField_->text()); });
    row->addWidget(searchField_, 1);
    searchSpinner_ = new MapSpinner(searchBar_);
    searchSpinner_->setSpinning(false);
    row->addWidget(searchSpinner_);
    searchExplore_ = new QToolButton(searchBar_);
    searchExplore_->setObjectName(QStringLiteral("mapSearchExplore"));
    searchExplore_->setIcon(mapIcon(MapIcon::explore, kOrange, 20));
    searchExplore_->setToolTip(trKey(QStringLiteral("map.search_location")));
    searchExplore_->setAutoRaise(true);
    connect(searchExplore_, &QToolButton::clicked, this, [this] { state_->geocodeAndNavigate(state_->searchQuery); });
    row->addWidget(searchExplore_);
    searchClear_ = new QToolButton(searchBar_);
    searchClear_->setObjectName(QStringLiteral("mapSearchClear"));
    searchClear_->setAutoRaise(true);
    connect(searchClear_, &QToolButton::clicked, this, [this] {
        searchField_->clear();
        state_->setSearchQuery({});
    });
    row->addWidget(searchClear_);

    suggestions_ = new QFrame(this);
    suggestions_->setObjectName(QStringLiteral("mapCitySuggestions"));
    suggestionRows_ = new QVBoxLayout(suggestions_);
    suggestionRows_->setContentsMargins(4, 4, 4, 4);
    suggestionRows_->setSpacing(0);
    suggestions_->hide();
}

void MapScreen::buildThemeMenu() {
    themeButton_ = new QToolButton(this);
    themeButton_->setObjectName(QStringLiteral("mapThemeButton"));
    themeButton_->setFixedSize(48, 48);
    themeButton_->setPopupMode(QToolButton::InstantPopup);
    themeButton_->setIconSize(QSize(22, 22));
    auto* menu = new QMenu(themeButton_);
    QAction* automatic = menu->addAction(trKey(QStringLiteral("map.theme_auto")));
    QAction* night = menu->addAction(trKey(QStringLiteral("map.theme_night")));
    connect(automatic, &QAction::triggered, this, [this] { state_->startThemeMode(QStringLiteral("auto")); });
    connect(night, &QAction::triggered, this, [this] { state_->startThemeMode(QStringLiteral("night")); });
    themeButton_->setMenu(menu);
}

void MapScreen::buildChipRow() {
    chipRow_ = new QScrollArea(this);
    chipRow_->setObjectName(QStringLiteral("mapChipRow"));
    chipRow_->setFrameShape(QFrame::NoFrame);
    chipRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow_->setWidgetResizable(true);
    chipRow_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chipRow_->viewport()->setAutoFillBackground(false);
    chipRow_->viewport()->installEventFilter(this);
    auto* strip = new QWidget;
    strip->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    addFilterChips(strip, row);
    addActionChips(strip, row);
    row->addStretch(1);
    chipRow_->setWidget(strip);
    // The scroll area fills its widget's background, which marks it opaque: a scroll would then
    // shift its pixels and leave the gaps between the chips unpainted, smeared with the chips'
    // old places. The strip shows the map through its gaps, so every scroll repaints it.
    strip->setAutoFillBackground(false);
}

void MapScreen::addFilterChips(QWidget* strip, QHBoxLayout* row) {
    const QList<std::pair<QString, QString>> filters{{"map.all", "all"}, {"map.nearby", "nearby"},
                                                     {"map.reported", "reported"}, {"map.favorites", "favorites"}};
    for (const auto& [key, value] : filters) {
        auto* chip = new QPushButton(trKey(key), strip);
        chip->setObjectName(QStringLiteral("mapFilterChip_") + value);
        chip->setProperty("filterValue", value);
        chip->setCursor(Qt::PointingHandCursor);
        const QString filterValue = value;
        connect(chip, &QPushButton::clicked, this, [this, filterValue] { state_->setFilter(filterValue); });
        row->addWidget(chip);
        filterChips_.append(chip);
    }
}

// The driving assistant and the two layer switches, after the filters.
void MapScreen::addActionChips(QWidget* strip, QHBoxLayout* row) {
    drivingChip_ = new QPushButton(mapIcon(MapIcon::car, Qt::white, 14), trKey(QStringLiteral("map.driving_chip")), strip);
    drivingChip_->setObjectName(QStringLiteral("mapDrivingChip"));
    drivingChip_->setCursor(Qt::PointingHandCursor);
    drivingChip_->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; border: 1px solid #FFFF6200; color: white;"
                                               " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 700; }"));
    connect(drivingChip_, &QPushButton::clicked, this, [this] { state_->startDrivingAssistant(); });
    row->addWidget(drivingChip_);
    roadChip_ = new QPushButton(trKey(QStringLiteral("map.layer_road")), strip);
    roadChip_->setObjectName(QStringLiteral("mapLayerChip_road"));
    partsChip_ = new QPushButton(trKey(QStringLiteral("map.layer_parts")), strip);
    partsChip_->setObjectName(QStringLiteral("mapLayerChip_parts"));
    for (QPushButton* chip : {roadChip_, partsChip_}) {
        chip->setCursor(Qt::PointingHandCursor);
        row->addWidget(chip);
    }
    connect(roadChip_, &QPushButton::clicked, state_, &MapScreenState::toggleRoadLayer);
    connect(partsChip_, &QPushButton::clicked, state_, &MapScreenState::togglePartsLayer);
}

void MapScreen::buildDeniedBanner() {
    deniedBanner_ = new QFrame(this);
    deniedBanner_->setObjectName(QStringLiteral("mapDeniedBanner"));
    deniedBanner_->setStyleSheet(QStringLiteral("QFrame#mapDeniedBanner { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                                     .arg(css(withAlpha(QColor(0xFFFFC107), 0.15)), css(withAlpha(QColor(0xFFFFC107), 0.4))));
    auto* row = new QHBoxLayout(deniedBanner_);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(deniedBanner_);
    icon->setPixmap(mapIcon(MapIcon::locationOff, QColor(0xFFFFC107), 20).pixmap(20, 20));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(trKey(QStringLiteral("map.location_denied_title")),
                             QStringLiteral("font-size: 12px; font-weight: 600; color: white; background: transparent; border: none;"), deniedBanner_);
    auto* body = plainLabel(trKey(QStringLiteral("map.location_denied_body")),
                            QStringLiteral("font-size: 11px; color: #FFB0B0B0; background: transparent; border: none;"), deniedBanner_);
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    auto* settings = new QPushButton(trKey(QStringLiteral("post.location_permissions")), deniedBanner_);
    settings->setObjectName(QStringLiteral("mapDeniedSettings"));
    settings->setStyleSheet(QStringLiteral("QPushButton { color: #FFFF6200; background: transparent; border: none; font-size: 12px; font-weight: 600; }"));
    connect(settings, &QPushButton::clicked, this, [this] { state_->startOpenLocationSettings(); });
    row->addWidget(settings);
    auto* close = new QToolButton(deniedBanner_);
    close->setObjectName(QStringLiteral("mapDeniedClose"));
    close->setIcon(mapIcon(MapIcon::close, QColor(0xFF757575), 16));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, state_, &MapScreenState::closeDeniedBanner);
    row->addWidget(close);
}

void MapScreen::buildStatusLines() {
    countChip_ = plainLabel({}, {}, this);
    countChip_->setObjectName(QStringLiteral("mapCountChip"));
    weatherChip_ = new QFrame(this);
    weatherChip_->setObjectName(QStringLiteral("mapWeatherChip"));
    auto* column = new QVBoxLayout(weatherChip_);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(1);
    weatherLine_ = plainLabel({}, {}, weatherChip_);
    weatherLine_->setObjectName(QStringLiteral("mapWeatherLine"));
    weatherTime_ = plainLabel({}, {}, weatherChip_);
    weatherTime_->setObjectName(QStringLiteral("mapWeatherTime"));
    column->addWidget(weatherLine_);
    column->addWidget(weatherTime_);
    emptyLine_ = plainLabel({}, {}, this);
    emptyLine_->setObjectName(QStringLiteral("mapEmptyLine"));
    emptyLine_->setWordWrap(true);
    emptyLine_->setAlignment(Qt::AlignCenter);
    emptyLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyLine_->hide();
    offlineNotice_ = plainLabel({}, {}, this);
    offlineNotice_->setObjectName(QStringLiteral("mapOfflineNotice"));
    offlineNotice_->setWordWrap(true);
    offlineNotice_->hide();
}

void MapScreen::buildActionButtons() {
    chatButton_ = roundButton(QStringLiteral("mapChatButton"), QColor(0xFF4CAF50), MapIcon::forum, 20, this);
    chatButton_->setToolTip(trKey(QStringLiteral("map.chat_tooltip")));
    connect(chatButton_, &QToolButton::clicked, this, &MapScreen::openChat);
    drivingButton_ = roundButton(QStringLiteral("mapDrivingButton"), kOrange, MapIcon::car, 22, this);
    drivingButton_->setToolTip(trKey(QStringLiteral("map.driving_title")));
    connect(drivingButton_, &QToolButton::clicked, this, [this] { state_->startDrivingAssistant(); });
    locateButton_ = roundButton(QStringLiteral("mapLocateButton"), kOrange, MapIcon::myLocation, 20, this);
    connect(locateButton_, &QToolButton::clicked, this, [this] { state_->startLocateButton(); });
}

void MapScreen::buildLegend() {
    legend_ = new QFrame(this);
    legend_->setObjectName(QStringLiteral("mapLegend"));
    auto* row = new QHBoxLayout(legend_);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    for (const FuelStatus entryStatus : {FuelStatus::unknown, FuelStatus::available, FuelStatus::queue, FuelStatus::empty}) {
        const QColor color = fuelStatusColor(entryStatus);
        const QString key = fuelStatusLabelKey(entryStatus, FuelStatusPlace::stationCard);
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        auto* dot = new QLabel(legend_);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(css(color)));
        entry->addWidget(dot);
        entry->addWidget(plainLabel(trKey(key), QStringLiteral("font-size: 10px; color: #FFB0B0B0; background: transparent;"), legend_));
        row->addLayout(entry);
    }

    attribution_ = plainLabel(trKey(QStringLiteral("map.tiles_attribution")), {}, this);
    attribution_->setObjectName(QStringLiteral("mapAttribution"));

    reloadSpinner_ = new MapSpinner(this);
    reloadSpinner_->setObjectName(QStringLiteral("mapReloadSpinner"));
    reloadSpinner_->setSpinning(false);
}

void MapScreen::buildListSheet() {
    listSheet_ = new StationListSheet(this);
    listSheet_->setObjectName(QStringLiteral("mapListSheet"));
    connect(listSheet_, &StationListSheet::toggleRequested, this, [this] { state_->setListCollapsed(!state_->listCollapsed); });
    connect(listSheet_, &StationListSheet::resetRequested, state_, &MapScreenState::closeStation);
    connect(listSheet_, &StationListSheet::favoriteToggled, state_, &MapScreenState::toggleFavoriteStation);
    connect(listSheet_, &StationListSheet::stationSelected, state_, &MapScreenState::selectStationFromList);
}

bool MapScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chipRow_->viewport() && event->type() == QEvent::Wheel) {
        // Vertical wheel turns scroll the chips sideways.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = chipRow_->horizontalScrollBar();
        bar->setValue(bar->value() - wheel->angleDelta().y() / 2 - wheel->angleDelta().x() / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int MapScreen::listSheetHeight() const {
    return int(std::lround(StationListSheet::sheetHeight(state_->listCollapsed, state_->zoom)));
}

int MapScreen::bottomInset() const {
    const int inset = listSheetHeight() + (state_->selectedStation ? 150 : 80);
    // A panel taller than the room kept for it would cover the buttons: they stand above it.
    if (state_->selectedStation && panel_) {
        return std::max(inset, listSheetHeight() + 12 + stationDetailPanelHeight(*panel_, panel_->width()) + 12);
    }
    return inset;
}

void MapScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MapScreen::relayout() {
    const int w = width();
    const int h = height();
    const int top = 0;  // the desktop window has no top safe area
    const int bottom = bottomInset();
    view_->setGeometry(rect());
    if (wideBanner_->isVisible()) {
        wideBanner_->setFixedWidth(std::max(200, w - 32));
        wideBanner_->adjustSize();
        wideBanner_->move(16, top + 64 + 44);
    }
    // The shell's create button sits at the top of the end edge: the theme button stands left
    // of it and the search bar ends before both.
    const int endReserve = kShellButtonReserve;
    searchBar_->setGeometry(12, top + 8, std::max(120, w - 12 - 88 - endReserve), 48);
    if (suggestions_->isVisible()) {
        // Sized from its rows: the layout of rows made in this very redraw has not run yet.
        const QMargins margins = suggestionRows_->contentsMargins();
        int rowsHeight = margins.top() + margins.bottom();
        for (int i = 0; i < suggestionRows_->count(); ++i) {
            if (QWidget* row = suggestionRows_->itemAt(i)->widget()) rowsHeight += row->sizeHint().height();
        }
        suggestions_->setFixedSize(std::max(120, w - 12 - 88 - endReserve), rowsHeight);
        suggestionRows_->activate();
        suggestions_->move(12, top + 60);
    }
    themeButton_->setGeometry(w - 16 - 48 - endReserve, top + 8, 48, 48);
    // The row ends where the shell's create button begins: the button reaches below the top of
    // the row, and a chip scrolled under it would be half hidden.
    chipRow_->setGeometry(0, top + 64, std::max(120, w - 16 - endReserve), 36);
    deniedBanner_->setFixedWidth(std::max(120, w - 24));
    deniedBanner_->adjustSize();
    deniedBanner_->move(12, top + 106);
    countChip_->adjustSize();
    countChip_->move(16, top + (deniedBanner_->isVisible() ? 160 : 106));
    weatherChip_->adjustSize();
    weatherChip_->move(w - 16 - weatherChip_->width(), top + 106);
    if (offlineNotice_->isVisible()) {
        // As wide as its text, wrapping only where the room beside the weather chip runs out.
        offlineNotice_->setWordWrap(false);
        const int natural = offlineNotice_->sizeHint().width();
        offlineNotice_->setWordWrap(true);
        const int noticeWidth = std::min(natural, std::max(120, w - 32 - weatherChip_->width() - 8));
        offlineNotice_->setFixedWidth(noticeWidth);
        offlineNotice_->resize(noticeWidth, offlineNotice_->heightForWidth(noticeWidth));
        offlineNotice_->move(16, countChip_->y() + countChip_->height() + 6);
    }
    if (emptyLine_->isVisible()) {
        emptyLine_->setFixedWidth(std::max(160, std::min(w - 48, 320)));
        emptyLine_->adjustSize();
        const int room = h - listSheetHeight();
        emptyLine_->move((w - emptyLine_->width()) / 2, std::max(top + 160, room / 2 - emptyLine_->height() / 2));
    }
    reloadSpinner_->move(w - 16 - reloadSpinner_->width(), top + 106 + (weatherChip_->height() - 18) / 2);
    const int sheet = listSheetHeight();
    listSheet_->setGeometry(0, h - sheet, w, sheet);
    legend_->adjustSize();
    legend_->move(12, h - sheet - 16 - legend_->height());
    attribution_->adjustSize();
    attribution_->move(w - 12 - attribution_->width(), h - sheet - 16 - attribution_->height());
    // A narrow window has no room for the legend and the attribution side by side: the
    // attribution stands above the legend's end.
    const bool crowded = legend_->geometry().right() + 8 > attribution_->x();
    if (crowded) attribution_->move(12, legend_->y() - 4 - attribution_->height());
    // A small window keeps the three buttons in one row above the legend, so they cover a strip
    // of the map rather than a column of it; otherwise they stand in a column above the sheet.
    // Above an open panel they keep clear of the chips under the search bar: where the column
    // does not fit they stand in a row, and where not even that fits they wait for the panel to
    // close rather than cover the top of the screen.
    const bool compact = (h < 720 || w < 400) && !state_->selectedStation;
    int topClear = std::max(countChip_->geometry().bottom(), weatherChip_->geometry().bottom()) + 8;
    if (offlineNotice_->isVisible()) topClear = std::max(topClear, offlineNotice_->geometry().bottom() + 8);
    const bool column = !compact && (!state_->selectedStation || h - bottom - 112 - 40 >= topClear);
    const bool row = compact || (!column && h - bottom - 40 >= topClear);
    if (row) {
        const int y = compact ? legend_->y() - 8 - 40 : h - bottom - 40;
        locateButton_->move(w - 16 - 40, y);
        drivingButton_->move(w - 16 - 40 - 48, y);
        chatButton_->move(w - 16 - 40 - 96, y);
    } else if (column) {
        chatButton_->move(w - 16 - 40, h - bottom - 112 - 40);
        drivingButton_->move(w - 16 - 40, h - bottom - 56 - 40);
        locateButton_->move(w - 16 - 40, h - bottom - 40);
    }
    for (QWidget* button : {chatButton_, drivingButton_, locateButton_}) button->setVisible(row || column);
    if (panel_) {
        const StationDetailPanelSpan span = stationDetailPanelSpan(w);
        panel_->setFixedWidth(span.width);
        // Sized for its own width: adjustSize would lay the wrapping lines out at the width the
        // panel would like, not the one it has.
        panel_->resize(span.width, stationDetailPanelHeight(*panel_, span.width));
        panel_->move(span.left, h - sheet - 12 - panel_->height());
    }
    // Drawing order: later overlays over earlier ones.
    for (QWidget* widget : std::initializer_list<QWidget*>{emptyLine_, wideBanner_, searchBar_, themeButton_, chipRow_, deniedBanner_,
                                                           countChip_, offlineNotice_, weatherChip_, chatButton_, drivingButton_, locateButton_, legend_,
                                                           attribution_, reloadSpinner_, listSheet_}) {
        widget->raise();
    }
    if (panel_) panel_->raise();
    suggestions_->raise();
}

// ---- rendering --------------------------------------------------------------------------------

void MapScreen::render() {
    // Watched so that the page follows them.
    consumer_.watch(mapStationsProvider);
    const bool roadOn = consumer_.watch(mapShowRoadPoiLayerProvider);
    const bool partsOn = consumer_.watch(mapShowPartsStoresLayerProvider);
    consumer_.watch(useKilometersProvider);

    bool loading = false;
    const QList<FuelStation> stations = state_->currentStations(&loading);
    const MapStationSelection filtered = state_->filteredStations(stations);
    // The clusters stand while the filter keeps the same stations and the grid cell stays.
    clusters_ = clusterMemo_.clustersFor(filtered, state_->zoom);

    const bool night = state_->isMapNight(true);
    const MapTileSettings tiles = [this] {
        try {
            return state_->container().read(mapTileSettingsProvider);
        } catch (...) {
            return MapTileSettings{};
        }
    }();
    const platform::tilemap::TileSource source = mapTileSourceFor(tiles, QStringLiteral("ru"), night);
    if (source.cacheKey() != tileKey_) {
        tileKey_ = source.cacheKey();
        view_->setTileSource(source);
    }
    view_->setOverlayColor(night ? QColor(0, 0, 0, 26) : QColor(Qt::transparent));
    (void)roadOn;
    (void)partsOn;
    rebuildMarkers();
    renderOverlays(stations.size(), filtered.size(), loading);
    renderPanel();
    renderListSheet(stations.size(), filtered);
    relayout();
}

void MapScreen::rebuildMarkers() {
    const bool roadOn = state_->container().read(mapShowRoadPoiLayerProvider);
    const bool partsOn = state_->container().read(mapShowPartsStoresLayerProvider);
    MapCanvasInput input;
    input.clusters = clusters_;
    input.zoom = state_->zoom;
    if (view_->isLaidOut()) {
        const MapViewportBounds area = expandBounds(view_->visibleBounds());
        builtArea_ = LatLngBounds{area.maxLat, area.minLat, area.maxLng, area.minLng};
        input.area = builtArea_;
    } else {
        builtArea_.reset();
    }
    if (roadOn) input.roadPois = state_->roadPois;
    if (partsOn) input.partsStores = state_->partsStores;
    if (state_->hasUserPosition) {
        input.userPosition = state_->userPosition;
        input.userAccuracyMeters = state_->userAccuracyMeters;
    }
    MapCanvasActions actions;
    const QPointer<MapScreenState> state(state_);
    actions.clusterTapped = [state](LatLng centre) {
        if (state) state->tapCluster(centre);
    };
    actions.stationTapped = [state](const FuelStation& station, LatLng centre) {
        if (state) state->tapStation(station, centre);
    };
    actions.roadPoiTapped = [state](const RoadsidePoi& poi) {
        if (state) state->tapRoadPoi(poi);
    };
    view_->setLayers(canvas_.buildLayers(input, actions));
}

void MapScreen::onCameraMoved() {
    if (!view_->isLaidOut()) return;
    const LatLngBounds visible = view_->visibleBounds();
    // Markers were built for an area around the view; leaving it brings the rest in.
    if (!builtArea_ || !builtArea_->contains({visible.north, visible.west}) ||
        !builtArea_->contains({visible.south, visible.east})) {
        rebuildMarkers();
    }
}

void MapScreen::renderOverlays(qsizetype unfiltered, qsizetype filtered, bool loading) {
    const OverlayColors colors = overlayColors(state_->isMapNight(true));
    const QString panelCss = QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 14px;")
                                 .arg(css(colors.panel), css(colors.border));

    wideBanner_->setVisible(state_->showWideBanner(unfiltered));
    wideBanner_->setStyleSheet(QStringLiteral("QFrame#mapWideBanner { background-color: %1; border: 1px solid %2; border-radius: 16px; }"
                                              "QLabel { background: transparent; border: none; }")
                                   .arg(css(state_->isMapNight(true) ? QColor(0xFF1E1E1E) : QColor(Qt::white)),
                                        css(withAlpha(kOrange, 0.5))));
    wideBannerTitle_->setText(trKey(QStringLiteral("map.banner_title"),
                                    {{QStringLiteral("count"), QString::number(state_->effectiveStationCount(unfiltered))}}));
    wideBannerTitle_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(css(colors.text)));

    searchBar_->setStyleSheet(QStringLiteral("QFrame#mapSearchBar { %1 } QLineEdit { background: transparent; border: none; font-size: 14px; color: %2; }")
                                  .arg(panelCss, css(colors.text)));
    if (auto* icon = searchBar_->findChild<QLabel*>(QStringLiteral("mapSearchIcon"))) {
        icon->setPixmap(mapIcon(MapIcon::search, colors.hint, 20).pixmap(20, 20));
    }
    if (searchField_->text() != state_->searchQuery) {
        const QSignalBlocker block(searchField_);
        searchField_->setText(state_->searchQuery);
    }
    searchSpinner_->setSpinning(state_->isSearching);
    searchExplore_->setVisible(!state_->isSearching && !state_->searchQuery.isEmpty());
    searchClear_->setVisible(!state_->isSearching && !state_->searchQuery.isEmpty());
    searchClear_->setIcon(mapIcon(MapIcon::close, colors.text, 18));
    renderSuggestions();

    themeButton_->setStyleSheet(QStringLiteral("QToolButton { %1 } QToolButton::menu-indicator { image: none; }").arg(panelCss));
    themeButton_->setIcon(mapIcon(state_->mapThemeMode == QLatin1String("auto") ? MapIcon::themeAuto : MapIcon::themeNight,
                                  colors.text, 22));

    for (QPushButton* chip : filterChips_) {
        chip->setStyleSheet(chipStyle(chip->property("filterValue").toString() == state_->filter));
    }
    const bool roadOn = state_->container().read(mapShowRoadPoiLayerProvider);
    const bool partsOn = state_->container().read(mapShowPartsStoresLayerProvider);
    roadChip_->setStyleSheet(chipStyle(roadOn, withAlpha(QColor(0xFF1565C0), 0.85)));
    partsChip_->setStyleSheet(chipStyle(partsOn, withAlpha(QColor(0xFF1565C0), 0.85)));

    deniedBanner_->setVisible(state_->showDeniedBanner());

    const QString smallPanel = QStringLiteral("background-color: %1; border-radius: 8px; padding: 6px 10px;")
                                   .arg(css(withAlpha(colors.panel, 0.9)));
    countChip_->setText(state_->stationCountText(unfiltered, filtered));
    const std::optional<QString> empty = state_->emptyStateText(unfiltered, filtered, loading);
    emptyLine_->setVisible(empty.has_value() && !wideBanner_->isVisible());
    if (empty) {
        emptyLine_->setText(*empty);
        emptyLine_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 12px; padding: 10px 14px; font-size: 13px; color: %2;")
                                      .arg(css(withAlpha(colors.panel, 0.9)), css(colors.text)));
    }
    const std::optional<QString> offline = state_->offlineNoticeText();
    offlineNotice_->setVisible(offline.has_value());
    if (offline) {
        offlineNotice_->setText(*offline);
        offlineNotice_->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 9px;"
                                                     " font-size: 11px; color: %3;")
                                          .arg(css(withAlpha(colors.panel, 0.9)), css(colors.border), css(colors.secondary)));
    }
    countChip_->setStyleSheet(smallPanel + QStringLiteral("font-size: 12px; color: %1;").arg(css(colors.secondary)));

    weatherChip_->setStyleSheet(QStringLiteral("QFrame#mapWeatherChip { background-color: %1; border: 1px solid %2; border-radius: 10px; }"
                                               "QLabel { background: transparent; border: none; }")
                                    .arg(css(withAlpha(colors.panel, 0.9)), css(colors.border)));
    weatherLine_->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(css(colors.text)));
    weatherTime_->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(css(colors.hint)));
    renderWeatherChip();
    reloadSpinner_->setSpinning(loading);

    legend_->setStyleSheet(QStringLiteral("QFrame#mapLegend { background-color: %1; border-radius: 10px; }").arg(css(withAlpha(colors.panel, 0.9))));
    attribution_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px; padding: 2px 4px; font-size: 9px; color: %2;")
                                    .arg(css(withAlpha(colors.panel, 0.7)), css(colors.hint)));
}

void MapScreen::renderWeatherChip() {
    WeatherReading reading;
    reading.temperature = state_->weatherTemperature;
    reading.code = state_->weatherCode;
    const QString line = weatherChipText(reading);
    if (weatherLine_->text() != line) weatherLine_->setText(line);
    renderWeatherClock();
}

void MapScreen::renderWeatherClock() {
    // Only the clock line: the rest of the page stays as it is.
    QString time;
    if (const std::optional<QDateTime> local = state_->currentWeatherLocalTime()) {
        const QString pattern = QStringLiteral("EEE, d MMM • HH:mm");
        platform::i18n::Translator* translator = platform::i18n::Translator::current();
        time = translator ? translator->formatDate(*local, pattern)
                          : QLocale(QStringLiteral("ru")).toString(*local, QStringLiteral("ddd, d MMM • HH:mm"));
    }
    if (time == weatherTime_->text() && weatherTime_->isVisible() == !time.isEmpty()) return;
    const bool appeared = weatherTime_->isHidden() == !time.isEmpty();
    weatherTime_->setText(time);
    weatherTime_->setVisible(!time.isEmpty());
    if (appeared) {
        weatherChip_->adjustSize();
        weatherChip_->move(width() - 16 - weatherChip_->width(), weatherChip_->y());
    }
}

void MapScreen::renderSuggestions() {
    const QString query = state_->searchQuery;
    const bool night = state_->isMapNight(true);
    // The rows stand while the text and the colours stay: a redraw does not make them again.
    if (suggestionsBuilt_ && query == suggestionsQuery_ && night == suggestionsNight_) return;
    suggestionsBuilt_ = true;
    suggestionsQuery_ = query;
    suggestionsNight_ = night;
    QList<RussianCity> cities;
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
    const OverlayColors colors = overlayColors(state_->isMapNight(true));
    suggestions_->setStyleSheet(QStringLiteral("QFrame#mapCitySuggestions { background-color: %1; border-radius: 12px; }").arg(css(colors.panel)));
    for (qsizetype i = 0; i < std::min<qsizetype>(5, cities.size()); ++i) {
        const RussianCity city = cities[i];
        auto* row = new QPushButton(suggestions_);
        row->setObjectName(QStringLiteral("mapCitySuggestion"));
        row->setCursor(Qt::PointingHandCursor);
        row->setIcon(mapIcon(MapIcon::city, kOrange, 18));
        row->setText(city.name.toString() + QLatin1Char('\n') + city.region.toString());
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; border: none; padding: 6px 8px;"
                                          " color: %1; font-size: 13px; font-weight: 600; }"
                                          "QPushButton:hover, QPushButton:focus { background-color: %2; border-radius: 8px; }")
                               .arg(css(colors.text), css(colors.border)));
        connect(row, &QPushButton::clicked, state_, [this, city] { state_->navigateToCity(city); });
        suggestionRows_->addWidget(row);
    }
    suggestions_->show();
}

void MapScreen::renderPanel() {
    const std::optional<QString> id = state_->selectedStation ? std::optional<QString>(state_->selectedStation->id) : std::nullopt;
    if (id == panelStationId_ && (panel_ || !id)) {
        if (panel_ && state_->selectedStation) {
            // The distance follows a new fix and the unit setting while the panel is open.
            if (auto* detail = qobject_cast<StationDetailPanel*>(panel_.data())) {
                std::optional<GeoPoint> position;
                if (state_->hasUserPosition) position = GeoPoint{state_->userPosition.latitude, state_->userPosition.longitude};
                detail->setUserPosition(position, state_->container().read(useKilometersProvider));
            }
            // The favourite mark may have changed.
            if (auto* star = panel_->findChild<QToolButton*>(QStringLiteral("mapPanelFavorite"))) {
                star->setText(state_->isFavorite(*id) ? QStringLiteral("★") : QStringLiteral("☆"));
            }
        }
        return;
    }
    panelStationId_ = id;
    if (panel_) panel_->deleteLater();
    panel_.clear();
    if (!state_->selectedStation) return;
    const FuelStation station = *state_->selectedStation;
    if (panelFactory_) {
        try {
            panel_ = panelFactory_(*state_, station, this);
        } catch (...) {
            // The page stays usable: the compact card below stands in.
            AppLogger::warning(QStringLiteral("The station panel could not be built"), std::current_exception());
            panel_.clear();
        }
    }
    if (!panel_) {
        // A compact card until the full station panel is installed.
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("mapStationCard"));
        card->setStyleSheet(QStringLiteral("QFrame#mapStationCard { background-color: #FF1E1E1E; border: 1px solid #FF2C2C2C; border-radius: 16px; }"
                                           "QLabel { background: transparent; border: none; }"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 12, 8, 12);
        auto* head = new QHBoxLayout;
        auto* name = plainLabel(station.name.isEmpty() ? station.brand.value_or(QStringLiteral("АЗС")) : station.name,
                                QStringLiteral("font-size: 16px; font-weight: 800; color: white;"), card);
        name->setObjectName(QStringLiteral("mapStationCardName"));
        name->setWordWrap(true);
        head->addWidget(name, 1);
        auto* star = new QToolButton(card);
        star->setObjectName(QStringLiteral("mapPanelFavorite"));
        star->setAutoRaise(true);
        star->setText(state_->isFavorite(station.id) ? QStringLiteral("★") : QStringLiteral("☆"));
        star->setStyleSheet(QStringLiteral("QToolButton { color: #FFFFC107; font-size: 20px; border: none; }"));
        const QString stationId = station.id;
        connect(star, &QToolButton::clicked, this, [this, stationId] { state_->toggleFavoriteStation(stationId); });
        head->addWidget(star);
        auto* close = new QToolButton(card);
        close->setObjectName(QStringLiteral("mapStationCardClose"));
        close->setAutoRaise(true);
        close->setIcon(mapIcon(MapIcon::close, QColor(0xFFB0B0B0), 18));
        connect(close, &QToolButton::clicked, state_, &MapScreenState::closeStation);
        head->addWidget(close);
        column->addLayout(head);
        QStringList details;
        if (station.brand && !station.brand->isEmpty() && *station.brand != station.name) details << *station.brand;
        if (station.address) details << *station.address;
        else if (station.city) details << *station.city;
        if (!details.isEmpty()) {
            auto* line = plainLabel(details.join(QStringLiteral(" · ")), QStringLiteral("font-size: 12px; color: #FFB0B0B0;"), card);
            line->setWordWrap(true);
            column->addWidget(line);
        }
        auto* status = new QHBoxLayout;
        auto* dot = new QLabel(card);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(css(fuelStatusColor(station.latestFuelStatus()))));
        status->addWidget(dot);
        const QString statusKey = fuelStatusLabelKey(station.latestFuelStatus(), FuelStatusPlace::stationCard);
        status->addWidget(plainLabel(trKey(statusKey), QStringLiteral("font-size: 12px; color: white;"), card));
        status->addStretch(1);
        column->addLayout(status);
        panel_ = card;
    }
    if (panel_) {
        // The window's Escape closes it wherever the focus is.
        const QPointer<MapScreenState> state(state_);
        in_window_overlay::registerOverlay(panel_, [state] {
            if (state) state->closeStation();
        });
        panel_->show();
    }
}

void MapScreen::renderListSheet(qsizetype unfiltered, const MapStationSelection& filtered) {
    StationListSheet::Config config;
    config.stations = filtered;
    config.stationCount = state_->stationCount(unfiltered, filtered.size());
    config.zoom = state_->zoom;
    config.height = listSheetHeight();
    config.collapsed = state_->listCollapsed;
    if (state_->selectedStation) config.selectedStationId = state_->selectedStation->id;
    if (state_->hasUserPosition) config.userPosition = GeoPoint{state_->userPosition.latitude, state_->userPosition.longitude};
    config.useKilometers = state_->container().read(useKilometersProvider);
    config.showTicker = state_->listCollapsed && !state_->selectedStation;
    config.offers = businessOffers(state_->boardPrices, state_->container().read(mapServiceLinksProvider).brandLogoUrlTemplate);
    config.tickerText = businessTickerText(config.offers);
    config.favoriteIds = QSet<QString>(state_->favoriteStationIds.begin(), state_->favoriteStationIds.end());
    listSheet_->setConfig(std::move(config));
}

void MapScreen::showRoadPoiPreview(const RoadsidePoi& poi) {
    auto* sheet = new MapPromptOverlay(MapPromptOverlay::Kind::bottomSheet, this);
    sheet->setObjectName(QStringLiteral("roadPoiPreview"));
    auto* name = plainLabel(poi.name, QStringLiteral("color: white; font-size: 18px; font-weight: 800;"), sheet->card());
    name->setWordWrap(true);
    sheet->content()->addWidget(name);
    if (poi.address && !poi.address->isEmpty()) {
        auto* address = plainLabel(*poi.address, QStringLiteral("color: #FFB0B0B0; font-size: 13px;"), sheet->card());
        address->setWordWrap(true);
        sheet->content()->addWidget(address);
    }
    sheet->content()->addSpacing(8);
    auto* open = new QPushButton(mapIcon(MapIcon::navigation, Qt::white, 18), trKey(QStringLiteral("road.open_yandex_nav")), sheet->card());
    open->setObjectName(QStringLiteral("roadPoiOpen"));
    open->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; color: white; border: none;"
                                       " border-radius: 12px; padding: 12px; font-size: 14px; font-weight: 700; }"));
    const RoadsidePoi place = poi;
    connect(open, &QPushButton::clicked, this, [this, place] { state_->openRoadPoiLink(place); });
    sheet->content()->addWidget(open);
}

void MapScreen::openChat() {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(QStringLiteral("/chat"));
    }
}

}  // namespace korvanta

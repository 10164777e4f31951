/*
 * Builds the floating panel for one selected station and keeps it in step with its
 * StationDetailPanelState. The constructor lays out the widgets once and wires the buttons and
 * state signals. render() then rewrites every label, visibility flag and fuel chip from
 * state_->station, the panel's own user position and its unit flag. render runs on construction,
 * on each state change, on logoReady from the logo cache (connected only when a logo URL template
 * is set), and when setUserPosition sees a real change. Mouse press and release are paired to
 * measure vertical speed, and the free functions below size the panel and place it on a map page
 * above the list sheet.
 */
#include "features/map/presentation/widgets/station_detail_panel.h"

#include "core/theme/app_theme.h"
#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/data/station_status_confirmation.h"
#include "features/map/data/weather_service.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "platform/tilemap/geo_distance.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/button_grid_layout.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

namespace {

// The round brand badge: the visual's colour with a thin white ring and its label.
class BrandBadge : public QWidget {
public:
    // The fixed 26 by 26 size is what the ring inset, logo inset and font sizes in paintEvent are
    // chosen for.
    explicit BrandBadge(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }
    // An empty pixmap makes the badge draw the visual's label instead of a logo; update()
    // schedules the repaint with the new pair.
    void setVisual(const BrandVisual& visual, const QPixmap& logo) {
        visual_ = visual;
        logo_ = logo;
        update();
    }
    const BrandVisual& visual() const { return visual_; }
    // True only once a non-null pixmap has been handed in; badgeShowsLogo reads it through a
    // static_cast.
    bool showsLogo() const { return !logo_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromRgba(visual_.color));
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        // The inset of 0.6 is half the 1.2 pen width, so the white ring's stroke stays inside the
        // widget rather than being cut at its edge.
        const QRectF circle = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        p.drawEllipse(circle);
        if (!logo_.isNull()) {
            QPainterPath clip;
            // The logo is clipped to a circle 1.5 inside the ring, so the white ring still shows
            // around it.
            clip.addEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
            p.setClipPath(clip);
            p.drawPixmap(circle.adjusted(1.5, 1.5, -1.5, -1.5).toRect(), logo_);
            // Returning here keeps the label from being drawn over a loaded logo.
            return;
        }
        QFont f = font();
        // The font shrinks as the label grows: three or more characters get 8 px, two get 10 px,
        // one or none get 12 px, so a three-letter label still fits across 26 px.
        f.setPixelSize(visual_.label.size() >= 3 ? 8 : (visual_.label.size() == 2 ? 10 : 12));
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, visual_.label);
    }

private:
    BrandVisual visual_;
    QPixmap logo_;
};

// Every panel button shares this setup; filled gives the stronger look (used for the route button)
// and outlined is used for the rest.
QPushButton* actionButton(const QString& objectName, bool filled, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    kit::setLook(button, filled ? Look::MapPanelFilled : Look::MapPanelOutlined);
    return button;
}

}  // namespace

// Straight haversine over the two latitude and longitude pairs.
double stationDistanceKm(const GeoPoint& from, const FuelStation& station) {
    return platform::tilemap::haversineKm({from.latitude, from.longitude}, {station.latitude, station.longitude});
}

// The StateScreen base receives the container and the station; state_, used throughout below,
// comes from it.
StationDetailPanel::StationDetailPanel(ProviderContainer& container, FuelStation station,
                                       std::optional<GeoPoint> userPosition, bool useKilometers, QWidget* parent)
    : StateScreen(parent, container, std::move(station)),
      container_(container),
      userPosition_(userPosition),
      useKilometers_(useKilometers) {
    setObjectName(QStringLiteral("stationDetailPanel"));
    // The template is read once. If it is empty, no cache is fetched or connected, logos_ stays
    // null, and render always passes an empty pixmap, so the badge keeps its label.
    logoTemplate_ = container_.read(mapServiceLinksProvider).brandLogoUrlTemplate;
    if (!logoTemplate_.isEmpty()) {
        logos_ = container_.read(brandLogoCacheProvider);
        // Any logo arriving triggers a full render, which asks the cache again and hands the badge
        // the new pixmap.
        connect(logos_.get(), &BrandLogoCache::logoReady, this, &StationDetailPanel::render);
    }
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setLook(this, Look::MapPanel);
    setFont(AppTheme::darkTheme().baseFont());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    badge_ = new BrandBadge(this);
    name_ = plainLabel(Look::MapPanelName, QStringLiteral("stationName"), this);
    closeIcon_ = closeCross(Look::MapPanelClose, this);
    closeIcon_->setCursor(Qt::PointingHandCursor);
    header->addWidget(badge_, 0, Qt::AlignTop);
    header->addWidget(name_, 1);
    header->addWidget(closeIcon_, 0, Qt::AlignTop);
    column->addLayout(header);

    brand_ = plainLabel(Look::MapPanelBrand, this);
    status_ = plainLabel(std::nullopt, QStringLiteral("stationStatus"), this);
    source_ = plainLabel(Look::MapPanelSource, QStringLiteral("stationStatusSource"), this);
    column->addWidget(brand_);
    column->addWidget(status_);
    column->addWidget(source_);

    // Both rows of buttons stand side by side where their labels fit, else one above the other.
    statusActions_ = new QWidget(this);
    auto* actions = new ButtonGridLayout(statusActions_, 2, 8);
    actions->setContentsMargins(0, 2, 0, 2);
    confirm_ = actionButton(QStringLiteral("confirmStatusButton"), false, statusActions_);
    report_ = actionButton(QStringLiteral("reportChangedButton"), false, statusActions_);
    actions->addWidget(confirm_);
    actions->addWidget(report_);
    column->addWidget(statusActions_);

    address_ = plainLabel(Look::MapPanelLine, QStringLiteral("stationAddress"), this);
    distance_ = plainLabel(Look::MapPanelLine, QStringLiteral("stationDistance"), this);
    column->addWidget(address_);
    column->addWidget(distance_);

    priceSlot_ = new QWidget(this);
    auto* priceLayout = new QHBoxLayout(priceSlot_);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    // The price widget comes from a factory for this station id and the petrol_95 key; a null
    // result hides the slot so it takes no room in the column.
    if (QWidget* label = container_.read(stationPriceForYouFactoryProvider)(
            container_, state_->station.id, QStringLiteral("petrol_95"), false)) {
        label->setParent(priceSlot_);
        priceLayout->addWidget(label);
    } else {
        priceSlot_->hide();
    }
    column->addWidget(priceSlot_);

    // The chips stand 6 apart from the start of the line and wrap as the width asks, each row
    // packed by its own chips' widths.
    fuelBox_ = new QWidget(this);
    fuelFlow_ = new FlowLayout(fuelBox_, 6);
    fuelFlow_->setContentsMargins(0, 2, 0, 2);
    column->addWidget(fuelBox_);

    // The layout is created without a parent and is adopted by column through addLayout.
    auto* bottom = new ButtonGridLayout(nullptr, 2, 8);
    route_ = actionButton(QStringLiteral("routeButton"), true, this);
    close_ = actionButton(QStringLiteral("closePanelButton"), false, this);
    route_->setText(QStringLiteral("➜  ") + mapText("map.route"));
    close_->setText(QStringLiteral("✕  ") + mapText("common.close"));
    bottom->addWidget(route_);
    bottom->addWidget(close_);
    column->addLayout(bottom);

    connect(closeIcon_, &QToolButton::clicked, this, &StationDetailPanel::closeRequested);
    connect(close_, &QPushButton::clicked, this, &StationDetailPanel::closeRequested);
    // Confirming goes straight to the state; its changed signal then re-renders, which disables
    // the button while the confirmation runs.
    connect(confirm_, &QPushButton::clicked, state_, &StationDetailPanelState::confirmStatus);
    // Pushes the create-post route on whatever router serves this widget; without one the click
    // does nothing.
    connect(report_, &QPushButton::clicked, this, [this] {
        if (auto* router = platform::router::Navigator::routerOf(this)) {
            router->push(AppRoutes::createPost);
        }
    });
    // openRoute takes the station by value, so the task works on its own copy even if setStation
    // replaces the state's station meanwhile.
    connect(route_, &QPushButton::clicked, this, [this] { routeScope_.launch(openRoute(state_->station)); });
    connect(state_, &StationDetailPanelState::changed, this, &StationDetailPanel::render);
    connect(state_, &StationDetailPanelState::noticeRequested, this,
            [this](const QString& text) { kit::showNotice(this, text); });
    // The first render fills every label before showStationDetailPanel measures the height, so the
    // measured height fits the real content.
    render();
}

StationDetailPanel::~StationDetailPanel() = default;

void StationDetailPanel::setStation(const FuelStation& station) {
    state_->setStation(station);
}

void StationDetailPanel::setUserPosition(std::optional<GeoPoint> position, bool useKilometers) {
    // Skips the render when nothing changed; the defaulted GeoPoint equality compares both
    // coordinates, and two empty optionals compare equal.
    if (position == userPosition_ && useKilometers == useKilometers_) return;
    userPosition_ = position;
    useKilometers_ = useKilometers;
    render();
}

bool StationDetailPanel::badgeShowsLogo() const {
    // The cast holds because the constructor always creates badge_ as a BrandBadge.
    return static_cast<BrandBadge*>(badge_)->showsLogo();
}

QString StationDetailPanel::badgeLabel() const {
    return static_cast<BrandBadge*>(badge_)->visual().label;
}

QList<QLabel*> StationDetailPanel::fuelChips() const {
    // Only labels still named fuelChip count; render clears the name of chips it retires, so chips
    // waiting for deletion are left out.
    return fuelBox_->findChildren<QLabel*>(QStringLiteral("fuelChip"));
}

Task<void> StationDetailPanel::openRoute(FuelStation station) {
    co_await openStationRoute(&container_, std::move(station));
}

void StationDetailPanel::render() {
    const FuelStation& s = state_->station;
    const auto brand = localizedStationBrand(s);
    const bool hasBrand = brand.has_value() && !brand->trimmed().isEmpty();
    // A missing or blank brand falls back to the station's name, so the badge always has something
    // to derive its colour and label from.
    const BrandVisual visual = brandVisualForBrand(hasBrand ? brand : std::optional<QString>(s.name), logoTemplate_);
    // The label until the logo has loaded, and for good when it cannot be loaded.
    static_cast<BrandBadge*>(badge_)->setVisual(visual, visual.logoUrl.isEmpty() || !logos_ ? QPixmap() : logos_->logo(visual.logoUrl));
    name_->setText(localizedStationName(s));
    brand_->setText(hasBrand ? *brand : QString());
    brand_->setVisible(hasBrand);
    status_->setText(korvanta::statusLabel(s.latestStatus));
    if (const QColor tone = statusColor(s.latestStatus); tone != statusTone_) {
        statusTone_ = tone;
        kit::setLook(status_, Look::MapPanelStatus, tone);
    }
    source_->setText(state_->statusSourceText());
    // The confirm and report row appears only for a non-empty status, since otherwise there is
    // nothing to confirm or report as changed.
    const bool hasStatus = s.latestStatus.has_value() && !s.latestStatus->isEmpty();
    statusActions_->setVisible(hasStatus);
    confirm_->setEnabled(!state_->confirming);
    // While confirming, the tick prefix becomes an ellipsis and the button is disabled above, so a
    // second confirm cannot start.
    confirm_->setText(state_->confirming ? QStringLiteral("…  ") + mapText("map.confirm_status")
                                         : QStringLiteral("✓  ") + mapText("map.confirm_status"));
    report_->setText(QStringLiteral("✎  ") + mapText("map.report_changed"));
    const QString line = stationAddressLine(s);
    address_->setText(QStringLiteral("📍 ") + line);
    address_->setVisible(!line.isEmpty());
    // Without a position the label is hidden below and its old text is simply left in place.
    if (userPosition_) {
        distance_->setText(QStringLiteral("📏 ") + formatDistanceLabel(useKilometers_, stationDistanceKm(*userPosition_, s)) +
                           u' ' + mapText("map.away"));
    }
    distance_->setVisible(userPosition_.has_value());

    // The joined list is the chip key: ["petrol_95","diesel"] becomes "petrol_95|diesel". Renders
    // caused by status or logo changes leave the chips alone, and they are rebuilt only when the
    // key or the number of live chips differs.
    const QString fuelKey = s.availableFuelTypes.join(u'|');
    if (fuelKey != shownFuelTypesKey_ || fuelChips().size() != s.availableFuelTypes.size()) {
        shownFuelTypesKey_ = fuelKey;
        for (QLabel* chip : fuelChips()) {
            // Clearing the name drops the chip from fuelChips() at once, and hiding removes it
            // from view before deleteLater frees it.
            chip->setObjectName(QString());
            chip->hide();
            chip->deleteLater();
        }
        for (const QString& type : s.availableFuelTypes) {
            auto* chip = plainLabel(Look::MapPanelFuelChip,
                                    fuelBox_);
            chip->setObjectName(QStringLiteral("fuelChip"));
            chip->setWordWrap(false);
            chip->setText(QStringLiteral("⛽ ") + localizedFuelTypeLabel(type));
            fuelFlow_->addWidget(chip);
            chip->show();
        }
    }
    fuelBox_->setVisible(!s.availableFuelTypes.isEmpty());
}

// Only downward speed counts: upward flings and slow drags leave the panel open.
void StationDetailPanel::handleDragEnd(double velocityY) {
    if (velocityY > kFlingCloseSpeed) {
        emit closeRequested();
    }
}

void StationDetailPanel::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->globalPosition();
    pressTimeMs_ = QDateTime::currentMSecsSinceEpoch();
    QFrame::mousePressEvent(event);
}

void StationDetailPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Elapsed time is clamped to at least 1 ms so the velocity division never divides by zero.
    const qint64 elapsed = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - pressTimeMs_);
    const double dy = event->globalPosition().y() - pressPos_.y();
    // Movements of 24 px or less are treated as taps, not drags.
    if (std::abs(dy) > 24) {
        // Pixels per second: 60 px down in 200 ms gives 300, above 220, so the panel asks to
        // close.
        handleDragEnd(dy * 1000.0 / static_cast<double>(elapsed));
    }
    QFrame::mouseReleaseEvent(event);
}

StationDetailPanelSpan stationDetailPanelSpan(int pageWidth) {
    // The width is the page width less 12 on each side, at least 200 and at most 560. A 400 px
    // page gives 376 wide at left 12; a 1000 px page gives 560 at left 220; a 150 px page gives
    // 200 at left 12, because the negative centring offset is raised to 12.
    const int width = std::min(std::max(200, pageWidth - 24), kStationDetailPanelMaxWidth);
    return {std::max(12, (pageWidth - width) / 2), width};
}

int stationDetailPanelHeight(const QWidget& panel, int width) {
    // heightForWidth gives -1 when the layout has no width-dependent height, and sizeHint is used
    // then.
    const int forWidth = panel.heightForWidth(width);
    return forWidth > 0 ? forWidth : panel.sizeHint().height();
}

StationDetailPanel* showStationDetailPanel(QWidget* mapPage, ProviderContainer& container, const FuelStation& station,
                                           std::optional<GeoPoint> userPosition, bool useKilometers,
                                           int listSheetHeight, std::function<void()> onClose) {
    auto* panel = new StationDetailPanel(container, station, userPosition, useKilometers, mapPage);
    const StationDetailPanelSpan span = stationDetailPanelSpan(mapPage->width());
    // The width is fixed before measuring so the wrapped labels and chip rows are laid out at the
    // final width.
    panel->setFixedWidth(span.width);
    const int height = stationDetailPanelHeight(*panel, span.width);
    // The top is the page height less the sheet height, the 12 px gap and the panel height, which
    // puts the panel's bottom 12 px above the sheet.
    panel->setGeometry(span.left, mapPage->height() - listSheetHeight - 12 - height, span.width, height);
    // Using panel as the context ties the connection to the panel's life; an empty onClose is
    // skipped.
    QObject::connect(panel, &StationDetailPanel::closeRequested, panel, [onClose = std::move(onClose)] {
        if (onClose) onClose();
    });
    panel->show();
    // Raising keeps the panel above the map page's other children, which include the list sheet.
    panel->raise();
    return panel;
}

}  // namespace korvanta

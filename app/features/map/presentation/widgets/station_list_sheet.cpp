/*
 * Builds the map's bottom sheet: a header with drag handle, station count, hint, reset button and
 * ticker, above a horizontal strip of station cards. setConfig is its single input. It refreshes
 * the header and, through sameCards, decides whether the cards must be rebuilt. Cards are made
 * lazily: appendCards adds them in batches, the scroll bar asks for more near the strip's end, and
 * rebuildCards keeps both the number built and the scroll offset. An event filter on the header
 * and the cards turns taps and flings into toggleRequested and stationSelected, stars emit
 * favoriteToggled, and logo arrivals from an optional cache rebuild the cards.
 */
#include "features/map/presentation/widgets/station_list_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/weather_service.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/horizontal_marquee.h"
#include "platform/i18n/translator.h"
#include "platform/tilemap/geo_distance.h"
#include "shared/widgets/sheet_outline.h"
#include "shared/widgets/kit_style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta {

namespace {

// The small round badge of a card: a status dot, or the offer's brand pill with its label.
class CardBadge : public QWidget {
public:
    // A badge without a label is a 10 px status dot; with a label it is a 16 px pill. The
    // showsLogo property lets code outside the widget tell whether a logo was given.
    CardBadge(QColor color, QString label, QPixmap logo, QWidget* parent)
        : QWidget(parent), color_(color), label_(std::move(label)), logo_(std::move(logo)) {
        setObjectName(QStringLiteral("cardBadge"));
        setFixedSize(label_.isEmpty() ? QSize(10, 10) : QSize(16, 16));
        setProperty("showsLogo", !logo_.isNull());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // The coloured disc is drawn first; a logo clipped to the same circle then covers it
        // completely.
        p.drawEllipse(rect());
        if (!logo_.isNull()) {
            QPainterPath clip;
            clip.addEllipse(QRectF(rect()));
            p.setClipPath(clip);
            p.drawPixmap(rect(), logo_);
            return;
        }
        if (!label_.isEmpty()) {
            QFont f = font();
            // Labels longer than two characters drop to 6 px so they fit across 16 px; shorter
            // ones get 9 px.
            f.setPixelSize(label_.size() > 2 ? 6 : 9);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, label_);
        }
    }

private:
    QColor color_;
    QString label_;
    QPixmap logo_;
};

}  // namespace

// A NaN from the Vincenty calculation falls back to haversine, so the card still gets a finite
// distance rather than NaN text.
double vincentyDistanceKm(double lat1, double lng1, double lat2, double lng2) {
    const double meters = platform::tilemap::vincentyMeters({lat1, lng1}, {lat2, lng2});
    if (std::isnan(meters)) {
        return platform::tilemap::haversineKm({lat1, lng1}, {lat2, lng2});
    }
    return meters / 1000.0;
}

StationListSheet::StationListSheet(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("stationListSheet"));
    setFont(AppTheme::darkTheme().baseFont());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 6, 14, 10);
    column->setSpacing(6);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("stationListHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    // The filter on the header is what turns its presses and releases into taps and drags.
    header_->installEventFilter(this);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    auto* handle = new QFrame(header_);
    handle->setFixedSize(40, 4);
    kit::setLook(handle, Look::MapListHandle);
    headerColumn->addWidget(handle, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    count_ = plainLabel(Look::MapListCount, QStringLiteral("stationCount"), header_, false);
    hint_ = plainLabel(Look::MapListHint, header_, false);
    // The Ignored horizontal policy lets the hint be squeezed rather than widen the header past
    // the sheet.
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reset_ = new QPushButton(header_);
    reset_->setObjectName(QStringLiteral("resetSelectionButton"));
    reset_->setCursor(Qt::PointingHandCursor);
    kit::setLook(reset_, Look::MapListReset);
    row->addWidget(count_);
    row->addWidget(hint_, 1);
    row->addWidget(reset_);
    headerColumn->addLayout(row);
    marquee_ = new HorizontalMarquee(QString(), header_);
    marquee_->setFixedHeight(24);
    headerColumn->addWidget(marquee_);
    column->addWidget(header_);

    strip_ = new QScrollArea(this);
    strip_->setObjectName(QStringLiteral("stationCardStrip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setLook(strip_, Look::MapListStrip);
    stripContent_ = new QWidget(strip_);
    kit::setLook(stripContent_, Look::Transparent);
    stripLayout_ = new QHBoxLayout(stripContent_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(10);
    // The trailing stretch keeps the cards packed at the start; appendCards inserts each card just
    // before it.
    stripLayout_->addStretch(1);
    strip_->setWidget(stripContent_);
    column->addWidget(strip_, 1);
    // value + 2·viewport ≥ max + viewport is value ≥ max − viewport, so more cards load once the
    // driver is within one viewport of the end: with max 1000 and a 300 px viewport, at value 700
    // or more.
    connect(strip_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value + strip_->viewport()->width() * 2 >= strip_->horizontalScrollBar()->maximum() + strip_->viewport()->width()) {
            appendCards(kCardBatch);
        }
    });
    connect(reset_, &QPushButton::clicked, this, &StationListSheet::resetRequested);
    // With the default config, sameCards holds and both the live and expected card counts are
    // zero, so this call only sets up the header and visibility.
    setConfig({});
}

void StationListSheet::setLogoCache(std::shared_ptr<BrandLogoCache> logos) {
    // The old cache is disconnected so its logos no longer rebuild this sheet.
    if (logos_) disconnect(logos_.get(), nullptr, this, nullptr);
    logos_ = std::move(logos);
    if (logos_) {
        // Any logo arriving rebuilds every card, since each badge takes its pixmap only when the
        // card is made.
        connect(logos_.get(), &BrandLogoCache::logoReady, this, [this] { rebuildCards(); });
    }
}

double StationListSheet::sheetHeight(bool collapsed, double zoom) {
    // Expanded, the height grows 4 px per zoom step: zoom 5 gives 190, zoom 10 gives 210, and from
    // zoom 22.5 it stays at 260. Collapsed, it is always 112.
    return collapsed ? 112.0 : std::clamp(4 * zoom + 170, 170.0, 260.0);
}

double StationListSheet::cardWidth(double zoom) {
    // 6 px per zoom step from 204: zoom 10 gives 264, capped at 292 from about zoom 14.7.
    return std::clamp(6 * zoom + 204, 204.0, 292.0);
}

namespace {

// Whether the cards of `next` look the same as those of `previous` (the first `built` stations
// are the cards made): then the strip stays as it is, scrolled where the driver left it.
bool sameCards(const StationListSheet::Config& previous, const StationListSheet::Config& next, qsizetype built) {
    // Only the first built stations are compared, so stations added beyond the built cards do not
    // force a rebuild.
    return previous.collapsed == next.collapsed && previous.zoom == next.zoom &&
           previous.selectedStationId == next.selectedStationId && previous.userPosition == next.userPosition &&
           previous.useKilometers == next.useKilometers && previous.favoriteIds == next.favoriteIds &&
           previous.offers == next.offers && previous.stations.startsEqual(next.stations, built);
}

}  // namespace

void StationListSheet::setConfig(Config config) {
    // The count check also rebuilds when the live cards differ from what should exist, for
    // instance when the new list is shorter than the number already built.
    const bool rebuild = !sameCards(config_, config, builtCards_) || cards().size() != std::min<qsizetype>(builtCards_, config.stations.size());
    config_ = std::move(config);
    setFixedHeight(static_cast<int>(config_.height));
    count_->setText(QString::number(config_.stationCount) + u' ' + mapText("map.stations"));
    hint_->setText(mapText("map.search_station"));
    reset_->setText(mapText("common.reset"));
    // Reset shows only while a station is selected and the sheet is expanded.
    reset_->setVisible(config_.selectedStationId.has_value() && !config_.collapsed);
    marquee_->setText(config_.tickerText);
    marquee_->setVisible(config_.showTicker);
    strip_->setVisible(!config_.collapsed);
    // The rebuild comes last so that it reads the new config_.
    if (rebuild) rebuildCards();
}

QList<QWidget*> StationListSheet::cards() const {
    // Only direct children still named stationCard are returned; retired cards are renamed so they
    // drop out at once.
    return stripContent_->findChildren<QWidget*>(QStringLiteral("stationCard"), Qt::FindDirectChildrenOnly);
}

void StationListSheet::rebuildCards() {
    // As many cards as were there, scrolled where they were: a redraw does not throw the driver
    // back to the start of the list.
    const int scroll = strip_->horizontalScrollBar()->value();
    // At least one batch is built, or as many as were built before, so a rebuild never shrinks the
    // loaded strip.
    const int wanted = std::max(kCardBatch, builtCards_);
    // Deleted later: a card's own click may have led here.
    for (QWidget* card : cards()) {
        card->setObjectName(QString());
        card->hide();
        card->deleteLater();
    }
    builtCards_ = 0;
    // Collapsed, nothing is built; builtCards_ stays at 0, so the next rebuild starts from one
    // batch.
    if (config_.collapsed) return;
    appendCards(wanted);
    if (scroll > 0) {
        // The layout and size are forced so the scroll bar's range covers the new cards before the
        // old offset is set; against a stale range the value would be clamped short.
        stripContent_->layout()->activate();
        stripContent_->adjustSize();
        strip_->horizontalScrollBar()->setRange(0, std::max(0, stripContent_->width() - strip_->viewport()->width()));
        strip_->horizontalScrollBar()->setValue(scroll);
    }
}

void StationListSheet::appendCards(int count) {
    if (config_.collapsed) return;
    // The end is clamped to the station count, so asking for more cards than remain adds only what
    // is left.
    const int end = std::min<int>(config_.stations.size(), builtCards_ + count);
    for (; builtCards_ < end; ++builtCards_) {
        QWidget* card = makeCard(config_.stations[builtCards_]);
        stripLayout_->insertWidget(stripLayout_->count() - 1, card);
        card->show();
    }
}

QWidget* StationListSheet::makeCard(const FuelStation& station) {
    // The card shows the price its own station published, never another station's.
    const BusinessOffer* offer = offerForStation(config_.offers, station.id);
    auto* card = new QFrame(stripContent_);
    card->setObjectName(QStringLiteral("stationCard"));
    card->setProperty("stationId", station.id);
    card->setCursor(Qt::PointingHandCursor);
    card->setFixedWidth(static_cast<int>(cardWidth(config_.zoom)));
    const bool selected = config_.selectedStationId == station.id;
    kit::setLook(card, selected ? Look::MapListCardSelected : Look::MapListCard);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    if (offer != nullptr) {
        // The pill's colour comes from the station's own brand when it has one, otherwise from the
        // offer's brand.
        const auto brandOfPill = station.brand && !station.brand->isEmpty() ? station.brand : std::optional<QString>(offer->brand);
        const QPixmap logo = offer->logoUrl.isEmpty() || !logos_ ? QPixmap() : logos_->logo(offer->logoUrl);
        top->addWidget(new CardBadge(QColor::fromRgba(brandVisualForBrand(brandOfPill).color), offer->label, logo, card));
    } else {
        top->addWidget(new CardBadge(statusColor(station.latestStatus), QString(), QPixmap(), card));
    }
    auto* name = plainLabel(Look::MapListCardName, QStringLiteral("cardName"), card, false);
    const QString shownName = localizedStationName(station);
    // The name gets the card width less 24 px of margins, 16 px for the badge and 30 px for the
    // star: a 264 px card leaves 194 px, and the width is never below 40 px.
    const int nameWidth = card->width() - 24 - 16 - 30;
    name->setText(name->fontMetrics().elidedText(shownName, Qt::ElideRight, std::max(40, nameWidth)));
    top->addWidget(name, 1);
    auto* star = new QToolButton(card);
    star->setObjectName(QStringLiteral("favoriteStar"));
    const bool favorite = config_.favoriteIds.contains(station.id);
    star->setText(favorite ? QStringLiteral("★") : QStringLiteral("☆"));
    kit::setLook(star, favorite ? Look::MapListStarFavourite : Look::MapListStar);
    // The id is captured by value, so the lambda does not refer to the station reference after
    // makeCard returns.
    connect(star, &QToolButton::clicked, this, [this, id = station.id] { emit favoriteToggled(id); });
    top->addWidget(star);
    column->addLayout(top);

    const auto brand = localizedStationBrand(station);
    auto* brandLabel = plainLabel(Look::MapListCardBrand, card, false);
    brandLabel->setText(brand && !brand->isEmpty() ? *brand : QStringLiteral("—"));
    column->addWidget(brandLabel);
    if (offer != nullptr) {
        auto* price = plainLabel(Look::MapListCardPrice, QStringLiteral("cardPrice"), card, false);
        // The card shows the offer's petrol_95 price, formatted with the RU market profile.
        price->setText(QStringLiteral("AI-95 · ") +
                       formatPriceWithCurrency(marketPriceProfile(QStringLiteral("RU")), offer->prices.value(QStringLiteral("petrol_95"))));
        column->addWidget(price);
    }
    const QString city = localizedStationCity(station).value_or(QStringLiteral("—"));
    auto* last = plainLabel(Look::MapListCardPlace, QStringLiteral("cardCityDistance"), card, false);
    // The distance part appears only when a user position is known; otherwise the line shows the
    // city alone.
    if (config_.userPosition) {
        const double km = vincentyDistanceKm(config_.userPosition->latitude, config_.userPosition->longitude,
                                             station.latitude, station.longitude);
        last->setText(city + QStringLiteral(" · ") + formatDistanceLabel(config_.useKilometers, km));
    } else {
        last->setText(city);
    }
    column->addWidget(last);
    column->addStretch(1);
    // The sheet's filter turns a release on the card into stationSelected.
    card->installEventFilter(this);
    return card;
}

void StationListSheet::handleHeaderDragEnd(double velocityY) {
    // Flings slower than kFlingSpeed are ignored. A fast downward fling collapses an expanded
    // sheet, a fast upward one expands a collapsed sheet, and the other two cases do nothing.
    if (std::abs(velocityY) < kFlingSpeed) return;
    if (velocityY > 0 && !config_.collapsed) emit toggleRequested();
    if (velocityY < 0 && config_.collapsed) emit toggleRequested();
}

bool StationListSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_) {
        if (event->type() == QEvent::MouseButtonPress) {
            pressPos_ = static_cast<QMouseEvent*>(event)->globalPosition();
            pressTimeMs_ = QDateTime::currentMSecsSinceEpoch();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const double dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - pressPos_.y();
            // Under 8 px of vertical travel counts as a tap, which always toggles the sheet.
            if (std::abs(dy) < 8) {
                emit toggleRequested();
            } else {
                const qint64 elapsed = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - pressTimeMs_);
                handleHeaderDragEnd(dy * 1000.0 / static_cast<double>(elapsed));
            }
            // Only the release is consumed; the header press still falls through to QFrame's
            // filter.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"stationCard") {
        const QString id = watched->property("stationId").toString();
        // Cards are made in the shown order: the one tapped is among the first built.
        for (qsizetype i = 0; i < std::min<qsizetype>(builtCards_, config_.stations.size()); ++i) {
            if (config_.stations.at(i).id == id) {
                emit stationSelected(config_.stations.at(i));
                break;
            }
        }
        // A card's release is consumed even if its id is no longer in the list.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void StationListSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet paints its own background: the bottomSheetOutline path filled with the palette
    // background at alpha 0xF2, which is just short of fully opaque.
    p.fillPath(bottomSheetOutline(rect(), 20), QColor::fromRgba(palette::withAlpha(palette::background, 0xF2)));
}

}  // namespace korvanta

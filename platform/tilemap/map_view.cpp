/*
 * A map widget that draws a background, a grid, tiles from a shared loader, layers of markers and
 * circles, a tinting overlay and the source's attribution, and that turns mouse, wheel, pinch and
 * native gestures into camera moves. The camera lives in a MapController, by default the view's
 * own child; every change arrives in cameraChanged, which schedules one tile request per
 * event-loop turn, repaints and passes the change on. setLayers converts layer positions once onto
 * the normalised world square, so painting and hit testing only scale them by the world size and
 * repeat them sideways. Taps hit markers from the top-most down; a drag pans the map and may end
 * in a fling that slows down exponentially.
 */
#include "platform/tilemap/map_view.h"

#include "platform/tilemap/marker_blend.h"
#include "platform/tilemap/marker_coverage.h"
#include "platform/tilemap/marker_frame_cache.h"
#include "platform/tilemap/marker_walk.h"
#include "platform/tilemap/tile_loader.h"
#include "platform/tilemap/tile_math.h"

#include <QGestureEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvanta::platform::tilemap {
namespace {

// Movement within this many pixels of the press is still a tap.
constexpr double kTapSlop = 6.0;
// Pointer samples older than this at release do not count towards a fling.
constexpr qint64 kFlingWindowMs = 100;
constexpr double kFlingMinSpeed = 300.0;   // pixels per second
constexpr double kFlingMaxSpeed = 6000.0;  // pixels per second
constexpr double kFlingStopSpeed = 20.0;   // pixels per second
// The fling's velocity decays as e^(−t/325 ms), keeping about 37 % after 325 ms.
constexpr double kFlingTimeConstantMs = 325.0;
// The fling timer's interval, about 60 steps a second.
constexpr int kFrameMs = 16;
// How many zoom levels up a missing tile looks for a cached ancestor to scale.
constexpr int kFallbackLevels = 6;
// Larger circles are clipped to this radius in pixels (they cover the view anyway).
constexpr double kMaxCircleRadiusPx = 1e6;

QPointF sizeCenter(QSizeF size) {
    return {size.width() / 2.0, size.height() / 2.0};
}

// The box a tap or hover hits: the marker's own size when set, else the content's size; with
// neither, the default size has negative sides and nothing hits the marker.
QSizeF boxOf(const Marker& marker) {
    if (!marker.size.isEmpty()) {
        return marker.size;
    }
    return marker.content ? marker.content->size() : QSizeF();
}

// A point's place on the world square; NaN (drawn nowhere) for a point that is not finite.
QPointF normalizedOrNaN(const LatLng& point) {
    return point.isFinite() ? TileMath::toNormalized(point) : QPointF(qQNaN(), qQNaN());
}

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
    // The view starts on its own controller, which dies with it as its child; a screen's
    // controller may replace it through setController.
    ownController_ = new MapController(this);
    controller_ = ownController_;
    connect(controller_, &MapController::positionChanged, this, &MapView::cameraChanged);
    setMouseTracking(true);
    // paintMap fills the whole widget first, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setFocusPolicy(Qt::WheelFocus);
    flingTimer_.setInterval(kFrameMs);
    connect(&flingTimer_, &QTimer::timeout, this, &MapView::flingStep);
    // A zero-interval single shot gathers all camera, source, loader and size changes of one
    // event-loop turn into a single requestTiles call.
    tileTimer_.setSingleShot(true);
    tileTimer_.setInterval(0);
    connect(&tileTimer_, &QTimer::timeout, this, &MapView::requestTiles);
    // Started after a tile failure, so a failed tile is asked for again even when the camera stays
    // still.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MapView::requestTiles);
}

MapView::~MapView() {
    flingTimer_.stop();
    if (loader_) {
        // The loader is told this view is no longer its client before the view goes.
        loader_->releaseClient(this);
    }
    // A screen's controller may outlive the view and is disconnected from it; the view's own
    // controller dies with it anyway.
    if (controller_ && controller_ != ownController_) {
        controller_->disconnect(this);
    }
}

void MapView::setController(MapController* controller) {
    if (!controller) {
        // A null controller falls back to the view's own.
        controller = ownController_;
    }
    if (controller == controller_) {
        return;
    }
    if (controller_) {
        controller_->disconnect(this);
    }
    controller_ = controller;
    connect(controller_, &MapController::positionChanged, this, &MapView::cameraChanged);
    if (controller_ != ownController_) {
        // A screen's controller that dies first hands the camera back to the view's own.
        connect(controller_, &QObject::destroyed, this, [this] {
            controller_ = ownController_;
            if (laidOut_) {
                ownController_->setViewportSize(size());
            }
            scheduleTileRequests();
            update();
        });
    }
    // A view already laid out passes its size on, since the new controller may have been driven
    // without a viewport.
    if (laidOut_) {
        controller_->setViewportSize(size());
    }
    scheduleTileRequests();
    update();
}

void MapView::setOnPositionChanged(MapController::PositionChangedCallback callback) {
    onPositionChanged_ = std::move(callback);
}

void MapView::setTileLoader(TileLoader* loader) {
    if (loader == loader_) {
        return;
    }
    if (loader_) {
        loader_->releaseClient(this);
        loader_->disconnect(this);
    }
    loader_ = loader;
    // Source ids come from a loader, so the old id is dropped and, when there is a source, fetched
    // from the new loader.
    sourceId_ = 0;
    if (loader_) {
        connect(loader_, &TileLoader::tileLoaded, this, [this](int sourceId, TileId) { tileArrived(sourceId); });
        connect(loader_, &TileLoader::tileFailed, this, [this](int sourceId, TileId) {
            if (sourceId == sourceId_ && !retryTimer_.isActive()) {
                // The failure signal of the view's current source starts the retry only when no
                // retry is pending, so a burst of failures gives one retry, after the loader's
                // retry delay (a negative delay counts as zero) plus 50 ms.
                retryTimer_.start(std::max(0, loader_->failureRetryMs()) + 50);
            }
        });
        if (!source_.isNull()) {
            sourceId_ = loader_->sourceId(source_);
        }
    }
    scheduleTileRequests();
    update();
}

void MapView::setTileSource(const TileSource& source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    // An id of 0 stands for no registered source; paintTiles then draws no tiles.
    sourceId_ = (loader_ && !source_.isNull()) ? loader_->sourceId(source_) : 0;
    scheduleTileRequests();
    update();
}

void MapView::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void MapView::setLayers(QList<MapLayer> layers) {
    // Each layer is converted once here: positions go onto the normalised world square, a
    // non-finite point becomes NaN and is never drawn or hit.
    std::vector<PreparedLayer> prepared;
    prepared.reserve(size_t(layers.size()));
    for (MapLayer& layer : layers) {
        if (auto* markers = std::get_if<MarkerLayer>(&layer)) {
            PreparedMarkers next;
            // Each marker layer gets a new frame cache, so nothing from the frames of the previous
            // lists is reused.
            next.frameCache = std::make_shared<MarkerFrameCache>();
            next.positions.reserve(markers->markers.size());
            for (const Marker& marker : std::as_const(markers->markers)) {
                next.positions.append(normalizedOrNaN(marker.point));
            }
            // The markers are moved only after their positions were read from them.
            next.markers = std::move(markers->markers);
            prepared.emplace_back(std::move(next));
        } else if (auto* circles = std::get_if<CircleLayer>(&layer)) {
            PreparedCircles next;
            next.positions.reserve(circles->circles.size());
            for (const Circle& circle : std::as_const(circles->circles)) {
                next.positions.append(normalizedOrNaN(circle.center));
            }
            next.circles = std::move(circles->circles);
            prepared.emplace_back(std::move(next));
        }
    }
    layers_ = std::move(prepared);
    update();
}

void MapView::setMarkers(QList<Marker> markers) {
    // Replaces every layer, circles included, with this single marker layer.
    setLayers({MarkerLayer{std::move(markers)}});
}

void MapView::setOverlayColor(const QColor& color) {
    overlay_ = color;
    update();
}

void MapView::setOnTap(TapCallback callback) {
    onTap_ = std::move(callback);
}

void MapView::stopFling() {
    flingTimer_.stop();
    // Clearing the velocity as well leaves nothing for a stray timer tick to apply.
    flingVelocity_ = {};
}

// --- camera and tiles ---

void MapView::cameraChanged(const MapCamera& camera, bool hasGesture) {
    // Runs for every change of the current controller; the view's callback and positionChanged
    // follow via reportPositionChanged, which stops if the callback deleted the view.
    scheduleTileRequests();
    update();
    reportPositionChanged(this, onPositionChanged_, camera, hasGesture);
}

void MapView::scheduleTileRequests() {
    if (!tileTimer_.isActive()) {
        tileTimer_.start();
    }
}

void MapView::requestTiles() {
    if (!loader_) {
        return;
    }
    const MapCamera& cam = camera();
    if (source_.isNull() || !isLaidOut()) {
        // Without a source or before layout, the view's wanted set is emptied.
        loader_->setWanted(this, {}, {});
        return;
    }
    const int tileZoom = TileMath::tileZoomFor(cam.zoom, source_.minZoom, source_.maxZoom);
    const TileRange range =
        TileMath::visibleTiles(cam.center, cam.zoom, cam.viewportSize, tileZoom, source_.projection);
    // The visible tiles go to the loader sorted nearest the camera centre first.
    loader_->setWanted(this, source_, TileMath::tilesNearestFirst(range, cam.center));
}

void MapView::tileArrived(int sourceId) {
    if (sourceId == sourceId_) {
        update();
    }
}

// --- painting ---

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMap(painter);
}

void MapView::paintMap(QPainter& painter) const {
    // Painted bottom to top: background, grid, tiles, layers in list order, then the overlay, with
    // the attribution on top of the overlay.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), background_);
    paintGrid(painter);
    paintTiles(painter);
    for (const PreparedLayer& layer : layers_) {
        if (const auto* markers = std::get_if<PreparedMarkers>(&layer)) {
            paintMarkers(painter, *markers);
        } else if (const auto* circles = std::get_if<PreparedCircles>(&layer)) {
            paintCircles(painter, *circles);
        }
    }
    if (overlay_.alpha() > 0) {
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), overlay_);
    }
    paintAttribution(painter);
}

void MapView::setGridColor(const QColor& color) {
    grid_ = color;
    update();
}

void MapView::paintGrid(QPainter& painter) const {
    if (grid_.alpha() == 0 || !std::isfinite(camera().zoom)) {
        return;
    }
    // Lines on the half-tile borders of the nearest lower zoom: 128 to 256 pixels apart.
    const MapCamera& cam = camera();
    // Spacing grows with the fractional part of the zoom: at zoom 10.5 it is 128 · 2^0.5 ≈ 181 px,
    // nearing 256 just below the next whole zoom.
    const double spacing = kTileSize / 2.0 * std::exp2(cam.zoom - std::floor(cam.zoom));
    const QPointF origin = cam.centerWorld() - sizeCenter(QSizeF(size()));
    painter.save();
    painter.setPen(QPen(grid_, 1));
    // The first line at or right of the left edge: the next multiple of spacing in world pixels,
    // moved into screen coordinates.
    const double startX = std::ceil(origin.x() / spacing) * spacing - origin.x();
    for (double x = startX; x < width(); x += spacing) {
        // Rounding and then adding 0.5 centres the 1 px pen on a pixel, so lines stay sharp.
        painter.drawLine(QPointF(std::round(x) + 0.5, 0), QPointF(std::round(x) + 0.5, height()));
    }
    const double startY = std::ceil(origin.y() / spacing) * spacing - origin.y();
    for (double y = startY; y < height(); y += spacing) {
        painter.drawLine(QPointF(0, std::round(y) + 0.5), QPointF(width(), std::round(y) + 0.5));
    }
    painter.restore();
}

void MapView::paintTiles(QPainter& painter) const {
    if (!loader_ || source_.isNull() || sourceId_ == 0) {
        return;
    }
    const MapCamera& cam = camera();
    const QSizeF viewport(size());
    const int tileZoom = TileMath::tileZoomFor(cam.zoom, source_.minZoom, source_.maxZoom);
    const TileRange range = TileMath::visibleTiles(cam.center, cam.zoom, viewport, tileZoom, source_.projection);
    if (range.isEmpty()) {
        return;
    }
    const bool ellipsoidal = source_.projection == TileProjection::ellipsoidalMercator;
    const double tilesAcross = std::exp2(tileZoom);
    const double world = TileMath::worldSize(cam.zoom);
    // Drawn size of one tile; a camera at zoom 10.4 showing zoom-10 tiles scales each one by 2^0.4
    // ≈ 1.32.
    const double tileSize = kTileSize * std::exp2(cam.zoom - tileZoom);
    const QPointF origin = cam.centerWorld() - sizeCenter(viewport);
    // Smooth filtering is switched on only when tiles are not drawn at their own size.
    const bool scaled = std::abs(tileSize - kTileSize) > 1e-6;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    // The lowest level the ancestor search may reach.
    const int minZoom = std::max(0, source_.minZoom);
    for (int y = range.minY; y <= range.maxY; ++y) {
        for (int x = range.minX; x <= range.maxX; ++x) {
            // Edges are rounded one by one so neighbouring tiles meet without seams.
            const int left = int(std::lround(x * tileSize - origin.x()));
            const int right = int(std::lround((x + 1) * tileSize - origin.x()));
            // Rows of an ellipsoidal source are placed by the latitudes of their edges.
            const double topWorld = ellipsoidal
                ? TileMath::toNormalized({TileMath::latitudeFromEllipsoidalY(y / tilesAcross), 0.0}).y() * world
                : y * tileSize;
            const double bottomWorld = ellipsoidal
                ? TileMath::toNormalized({TileMath::latitudeFromEllipsoidalY((y + 1) / tilesAcross), 0.0}).y() * world
                : (y + 1) * tileSize;
            const int top = int(std::lround(topWorld - origin.y()));
            const int bottom = int(std::lround(bottomWorld - origin.y()));
            const QRect target(left, top, right - left, bottom - top);
            // A column outside the world is wrapped onto the same tile one world away; rows are
            // not wrapped.
            const TileId id{tileZoom, TileMath::wrapTileX(x, tileZoom), y};
            const QPixmap tile = loader_->tile(sourceId_, id);
            if (!tile.isNull()) {
                painter.drawPixmap(target, tile);
                continue;
            }
            // Until the tile arrives, a cached ancestor is scaled up in its place.
            if (!scaled) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            }
            for (int level = 1; level <= kFallbackLevels && tileZoom - level >= minZoom; ++level) {
                // The ancestor at `level` zooms up holds this tile in its cell (x >> level, y >>
                // level), and the low bits pick the sub-square: at level 2, tile (13, 6) is column
                // 1, row 2 of the 4 × 4 grid of ancestor (3, 1).
                const TileId parent{tileZoom - level, id.x >> level, id.y >> level};
                const QPixmap ancestor = loader_->tile(sourceId_, parent);
                if (ancestor.isNull()) {
                    continue;
                }
                const int mask = (1 << level) - 1;
                const double part = ancestor.width() / double(1 << level);
                const double partH = ancestor.height() / double(1 << level);
                const QRectF source((id.x & mask) * part, (id.y & mask) * partH, part, partH);
                painter.drawPixmap(QRectF(target), ancestor, source);
                break;
            }
            // Children already loaded (after zooming out) are sharper than any ancestor.
            if (tileZoom + 1 <= std::min(source_.maxZoom, kMaxTileZoom)) {
                for (int child = 0; child < 4; ++child) {
                    const TileId childId{tileZoom + 1, id.x * 2 + (child & 1), id.y * 2 + (child >> 1)};
                    const QPixmap pixmap = loader_->tile(sourceId_, childId);
                    if (pixmap.isNull()) {
                        continue;
                    }
                    const double halfW = (right - left) / 2.0;
                    const double halfH = (bottom - top) / 2.0;
                    const QRectF childTarget(left + (child & 1) * halfW, top + (child >> 1) * halfH, halfW, halfH);
                    painter.drawPixmap(childTarget, pixmap, QRectF(pixmap.rect()));
                }
            }
            if (!scaled) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        }
    }
    painter.restore();
}

namespace {

// The integer device offset of a painter that draws pictures 1:1 at whole device pixels with
// normal blending, where skipping hidden markers leaves the frame exactly as it was; nothing
// otherwise (scaled or rotated painters, high-density screens, opacity, other blend modes).
std::optional<QPoint> exactPixelOffset(const QPainter& painter, qreal ratio) {
    const QTransform& world = painter.worldTransform();
    const QTransform& device = painter.deviceTransform();
    // Any scaling, rotation, device pixel ratio other than 1, opacity or other blend mode rules
    // the shortcut out.
    if (ratio != 1.0 || world.type() > QTransform::TxTranslate || device.type() > QTransform::TxTranslate ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return std::nullopt;
    }
    for (const QTransform* t : {&world, &device}) {
        if (t->dx() != std::round(t->dx()) || t->dy() != std::round(t->dy())) {
            return std::nullopt;
        }
    }
    // Both translations are whole numbers here; the world translation is the offset added to
    // marker positions.
    return QPoint(int(world.dx()), int(world.dy()));
}

}  // namespace

// Builds one draw for each visible copy of each marker, then either hands the list to the direct
// path of MarkerBlend or paints it through the painter, skipping pictures hidden under later ones
// when markers crowd.
void MapView::paintMarkers(QPainter& painter, const PreparedMarkers& layer) const {
    const MapCamera& cam = camera();
    const double world = TileMath::worldSize(cam.zoom);
    const QPointF origin = cam.centerWorld() - sizeCenter(QSizeF(size()));
    const double width = this->width();
    const double height = this->height();
    // The device ratio chooses the pixmap each content gives for the screen's density.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const qsizetype count = layer.markers.size();
    std::vector<MarkerDraw> draws;
    draws.reserve(std::size_t(count));
    int widest = 0;
    qint64 drawnArea = 0;  // device pixels of all cached pictures to draw
    for (qsizetype i = 0; i < count; ++i) {
        const Marker& marker = layer.markers.at(i);
        const MarkerContent* content = marker.content.get();
        if (!content) {
            continue;
        }
        const QSizeF contentSize = content->size();
        const QPointF position = layer.positions.at(i);
        const double sy = position.y() * world - origin.y();
        const double halfW = contentSize.width() / 2.0;
        const double halfH = contentSize.height() / 2.0;
        // Only the vertical extent is culled here; copies across the width are handled below.
        if (!(sy + halfH >= 0.0 && sy - halfH <= height)) {
            continue;  // also skips a NaN position
        }
        double sx = position.x() * world - origin.x();
        // The world repeats sideways: start at the leftmost copy whose right edge is in view and
        // draw every copy that shows.
        sx -= std::floor((sx + halfW) / world) * world;
        // Live content is drawn through its own draw call each frame, at unrounded positions, and
        // never enters the coverage walk.
        if (content->isLive()) {
            for (double x = sx; x - halfW <= width; x += world) {
                draws.push_back({content, nullptr, QPointF(x - halfW, sy - halfH)});
            }
            continue;
        }
        // A content with no picture for this ratio is left out.
        const QPixmap& pixmap = content->pixmap(ratio);
        if (pixmap.isNull()) {
            continue;
        }
        widest = std::max(widest, pixmap.width());
        // Pictures land on whole pixels, which the coverage walk and the direct path both depend
        // on.
        const double top = std::round(sy - halfH);
        for (double x = sx; x - halfW <= width; x += world) {
            draws.push_back({content, &pixmap, QPointF(std::round(x - halfW), top)});
            // drawnArea sums the pixels of every copy drawn, the measure of how crowded the layer
            // is.
            drawnArea += qint64(pixmap.width()) * pixmap.height();
        }
    }

    if (draws.size() > 1) {
        // With more than one draw and a painter that MarkerBlend::forPainter accepts, the direct
        // path paints the whole layer and the painter draws nothing here.
        if (const std::optional<MarkerBlend> blend = MarkerBlend::forPainter(painter)) {
            paintMarkersDirect(painter, *blend, layer, draws, widest, ratio, {origin, world});
            return;
        }
    }

    // Where markers crowd, most of them lie wholly under later ones: walk from the top-most
    // down, skip each picture whose visible pixels are all hidden already, and draw the rest in
    // their order. Pictures are placed at whole pixels, so the frame is the same either way.
    // Markers that together cover the area only a few times over leave too little hidden to
    // pay for the walk.
    std::vector<bool> hidden;
    const QPaintDevice* device = painter.device();
    const std::optional<QPoint> offset = device ? exactPixelOffset(painter, ratio) : std::nullopt;
    // The coverage map is limited to 8192 × 8192 device pixels, and the walk runs only when the
    // pictures add up to more than four times the device area, on 1920 × 1080 more than about 8.3
    // million pixels.
    constexpr qint64 kMaxCoverageArea = 8192LL * 8192LL;
    constexpr qint64 kCrowdedCover = 4;
    const qint64 deviceArea = device ? qint64(device->width()) * device->height() : 0;
    if (offset && draws.size() > 1 && deviceArea <= kMaxCoverageArea && drawnArea > kCrowdedCover * deviceArea) {
        MarkerCoverage coverage(device->width(), device->height(), widest);
        hidden.assign(draws.size(), false);
        // Backwards, from the top-most draw down: a picture whose mask is all covered already is
        // marked hidden, otherwise its mask is added to the coverage.
        for (std::size_t k = draws.size(); k-- > 0;) {
            const MarkerDraw& draw = draws[k];
            if (!draw.pixmap) {
                continue;  // live content covers nothing it can promise
            }
            const MarkerContent::CoverageMasks& masks = draw.content->masks(ratio);
            // Logical position plus the painter's offset is the device position, since
            // exactPixelOffset allowed only a ratio of 1.
            const int x = int(draw.topLeft.x()) + offset->x();
            const int y = int(draw.topLeft.y()) + offset->y();
            if (coverage.hides(masks, x, y)) {
                hidden[k] = true;
            } else {
                coverage.cover(masks, x, y);
            }
        }
    }
    // Drawn in list order, so the stacking is as in the list; hidden is empty when the walk did
    // not run.
    for (std::size_t k = 0; k < draws.size(); ++k) {
        if (!hidden.empty() && hidden[k]) {
            continue;
        }
        const MarkerDraw& draw = draws[k];
        if (draw.pixmap) {
            painter.drawPixmap(draw.topLeft, *draw.pixmap);
        } else {
            draw.content->draw(painter, draw.topLeft);
        }
    }
}

// Straight into the painter's pixels (see marker_walk.h), where the layer's last frame does not
// serve (see marker_frame_cache.h).
void MapView::paintMarkersDirect(QPainter& painter, const MarkerBlend& blend, const PreparedMarkers& layer,
                                 const std::vector<MarkerDraw>& draws, int widest, qreal ratio,
                                 MarkerFrameCache::View view) const {
    const QRect area = blend.area();
    // An empty area means the blend has no pixels to write.
    if (area.isEmpty()) {
        return;
    }
    MarkerFrameCache& cache = *layer.frameCache;
    const bool live = std::any_of(draws.begin(), draws.end(), [](const MarkerDraw& draw) { return !draw.pixmap; });
    std::vector<QRect> parts{area};
    if (live) {
        cache.clear();  // live content may change from frame to frame
    } else {
        std::vector<MarkerFrameCache::Entry> entries;
        entries.reserve(draws.size());
        for (const MarkerDraw& draw : draws) {
            // Each entry holds content, picture key, position and size; prepare answers the
            // rectangles still to draw, and none means nothing is drawn.
            entries.push_back({draw.content, draw.pixmap->cacheKey(), int(draw.topLeft.x()), int(draw.topLeft.y()),
                               draw.pixmap->width(), draw.pixmap->height()});
        }
        parts = cache.prepare(blend, std::move(entries), view);
    }
    if (parts.empty()) {
        return;
    }

    std::vector<MarkerPlacement> placements;
    placements.reserve(draws.size());
    for (const MarkerDraw& draw : draws) {
        if (draw.pixmap) {
            // Picture placements are in the blend's device coordinates; live content keeps its
            // logical top-left and is drawn by itself.
            const QPoint at = QPoint(int(draw.topLeft.x()), int(draw.topLeft.y())) + blend.offset();
            placements.push_back({&draw.content->masks(ratio), at, nullptr, {}});
        } else {
            placements.push_back({nullptr, {}, draw.content, draw.topLeft});
        }
    }
    for (const QRect& part : parts) {
        // Every part is drawn with the blend restricted to it, so only those rectangles are
        // written.
        drawMarkerPlacements(painter, blend.restrictedTo(part), placements, widest);
    }
    if (!live) {
        // The cache hears of the finished frame only when it was used for this frame.
        cache.finished(blend);
    }
}

void MapView::paintCircles(QPainter& painter, const PreparedCircles& layer) const {
    const MapCamera& cam = camera();
    const double world = TileMath::worldSize(cam.zoom);
    const QPointF origin = cam.centerWorld() - sizeCenter(QSizeF(size()));
    const QRectF viewport(QPointF(0, 0), QSizeF(size()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (qsizetype i = 0; i < layer.circles.size(); ++i) {
        const Circle& circle = layer.circles.at(i);
        const QPointF position = layer.positions.at(i);
        // Checking x alone is enough, since setLayers makes both coordinates NaN together; a
        // radius that is not finite or not positive draws nothing.
        if (!std::isfinite(position.x()) || !std::isfinite(circle.radiusMeters) || circle.radiusMeters <= 0.0) {
            continue;
        }
        // The radius in pixels at the circle's own latitude: 500 m at 10 m per pixel is 50 px, and
        // no radius exceeds 1e6 px.
        const double radius = std::min(
            circle.radiusMeters / TileMath::metersPerPixel(circle.center.latitude, cam.zoom), kMaxCircleRadiusPx);
        QPointF centre = position * world - origin;
        // The same sideways wrap as for markers, using the radius as the half width.
        centre.rx() -= std::floor((centre.x() + radius) / world) * world;
        QPen pen = Qt::NoPen;
        // A border is drawn only when it has both width and some opacity.
        if (circle.borderWidth > 0.0 && circle.borderColor.alpha() > 0) {
            pen = QPen(circle.borderColor, circle.borderWidth);
        }
        painter.setPen(pen);
        painter.setBrush(circle.fillColor.alpha() > 0 ? QBrush(circle.fillColor) : QBrush(Qt::NoBrush));
        for (double x = centre.x(); x - radius <= viewport.width(); x += world) {
            const QRectF box(x - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Only copies that touch the viewport are drawn.
            if (box.intersects(viewport)) {
                painter.drawEllipse(box);
            }
        }
    }
    painter.restore();
}

void MapView::paintAttribution(QPainter& painter) const {
    if (source_.attribution.isEmpty() || source_.isNull()) {
        return;
    }
    painter.save();
    QFont font = this->font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int maxWidth = std::max(0, width() - 8);
    // Elided on the left, so the end of the text stays; the text gets the width minus 16 px.
    const QString text = metrics.elidedText(source_.attribution, Qt::ElideLeft, maxWidth - 8);
    const QRect textRect = metrics.boundingRect(text);
    // The box sits 2 px from the right and bottom edges, with 4 px of padding either side of the
    // text.
    const QRect box(width() - textRect.width() - 10, height() - metrics.height() - 4, textRect.width() + 8,
                    metrics.height() + 2);
    painter.fillRect(box, QColor(0, 0, 0, 120));
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// --- hit testing ---

const Marker* MapView::markerAt(QPointF position, HitFilter filter) const {
    const MapCamera& cam = camera();
    const double world = TileMath::worldSize(cam.zoom);
    const QPointF origin = cam.centerWorld() - sizeCenter(QSizeF(size()));
    // Layers and markers are searched in reverse paint order, so a tap or hover gets the marker
    // drawn on top.
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
        const auto* markers = std::get_if<PreparedMarkers>(&*layer);
        if (!markers) {
            continue;
        }
        for (qsizetype i = markers->markers.size() - 1; i >= 0; --i) {
            const Marker& marker = markers->markers.at(i);
            if ((filter == HitFilter::Tappable && !marker.onTap) ||
                (filter == HitFilter::WithToolTip && marker.toolTip.isEmpty())) {
                continue;
            }
            const QSizeF box = boxOf(marker);
            const QPointF p = markers->positions.at(i);
            const double sy = p.y() * world - origin.y();
            // Written as a negated comparison so a NaN position never hits.
            if (!(std::abs(position.y() - sy) <= box.height() / 2.0)) {
                continue;
            }
            const double sx = p.x() * world - origin.x();
            // Distance to the nearest copy of the marker across repeated worlds.
            double dx = std::fmod(position.x() - sx, world);
            if (dx > world / 2.0) {
                dx -= world;
            } else if (dx < -world / 2.0) {
                dx += world;
            }
            if (std::abs(dx) <= box.width() / 2.0) {
                return &marker;
            }
        }
    }
    return nullptr;
}

// --- input ---

bool MapView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // Tooltip, native gesture and pinch events are taken here; all others go to QWidget.
        return showToolTip(static_cast<QHelpEvent*>(event));
    case QEvent::NativeGesture:
        handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    case QEvent::Gesture:
        return handleGesture(static_cast<QGestureEvent*>(event));
    default:
        return QWidget::event(event);
    }
}

void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Remembered so that a controller set later is given this size.
    laidOut_ = !size().isEmpty();
    controller_->setViewportSize(size());
    scheduleTileRequests();
}

bool MapView::beginPress(QMouseEvent* event) {
    // Only the left button presses; other buttons are ignored and pass on.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return false;
    }
    stopFling();
    pressed_ = true;
    dragging_ = false;
    pressPosition_ = event->position();
    lastPosition_ = pressPosition_;
    samples_.clear();
    return true;
}

void MapView::mousePressEvent(QMouseEvent* event) {
    if (!beginPress(event)) {
        return;
    }
    // The press is the first sample for a fling.
    samples_.append({qint64(event->timestamp()), pressPosition_});
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    // With no left-button drag going on, the move only updates the hover cursor.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        // Hover: a hand over anything that can be tapped.
        setCursorShape(markerAt(position, HitFilter::Tappable) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (!dragging_) {
        const QPointF moved = position - pressPosition_;
        // Within the slop the press may still become a tap, so nothing pans; the first pan step
        // then covers the whole way from the press, so no movement is lost.
        if (std::hypot(moved.x(), moved.y()) <= kTapSlop) {
            return;
        }
        dragging_ = true;
        setCursorShape(Qt::ClosedHandCursor);
    }
    const QPointF delta = position - lastPosition_;
    lastPosition_ = position;
    samples_.append({qint64(event->timestamp()), position});
    // At least two samples stay; older ones go once they lie more than 100 ms before the newest.
    while (samples_.size() > 2 && samples_.last().time - samples_.first().time > kFlingWindowMs) {
        samples_.removeFirst();
    }
    controller_->moveByGesture(camera().pannedBy(delta));
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    const bool wasDrag = dragging_;
    dragging_ = false;
    setCursorShape(Qt::ArrowCursor);
    event->accept();
    // The release that ends a double-click only ends the press.
    if (ignoreRelease_) {
        ignoreRelease_ = false;
        return;
    }
    if (!wasDrag) {
        tap(event->position());
        return;
    }
    // Fling with the speed of the last stretch of the drag, unless the pointer rested before release.
    const qint64 now = qint64(event->timestamp());
    QList<Sample> recent;
    for (const Sample& sample : std::as_const(samples_)) {
        // Only samples within 100 ms of the release count, so a pointer that rested before release
        // leaves fewer than two and no fling.
        if (now - sample.time <= kFlingWindowMs) {
            recent.append(sample);
        }
    }
    samples_.clear();
    if (recent.size() < 2) {
        return;
    }
    const double elapsed = double(recent.last().time - recent.first().time);
    if (elapsed <= 0.0) {
        return;
    }
    // Pixels per second over the recent stretch: 60 px in 40 ms gives 1500 px/s.
    QPointF velocity = (recent.last().position - recent.first().position) * (1000.0 / elapsed);
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < kFlingMinSpeed) {
        return;
    }
    if (speed > kFlingMaxSpeed) {
        // Scaled down to the maximum speed with its direction kept.
        velocity *= kFlingMaxSpeed / speed;
    }
    flingVelocity_ = velocity;
    flingClock_.start();
    flingTimer_.start();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!beginPress(event)) {
        return;
    }
    // The press of a double-click starts no drag and its release is no tap.
    ignoreRelease_ = true;
    // A double-click zooms in one level around the pointer.
    zoomBy(1.0, event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent* event) {
    double steps = 0.0;
    if (event->angleDelta().y() != 0) {
        // A standard wheel notch reports 120 and makes one step; pixel deltas count 120 px as one
        // step.
        steps = event->angleDelta().y() / 120.0;
    } else if (event->pixelDelta().y() != 0) {
        steps = event->pixelDelta().y() / 120.0;
    }
    if (steps == 0.0) {
        event->ignore();
        return;
    }
    stopFling();
    zoomBy(steps * wheelZoomStep_, event->position());
    event->accept();
}

void MapView::zoomBy(double delta, QPointF anchor) {
    if (!std::isfinite(delta) || delta == 0.0) {
        return;
    }
    // Clamped here as well as in the controller, so zoomedAround places the centre for the zoom
    // actually used and the anchored point stays put when a limit bites.
    const double target = std::clamp(camera().zoom + delta, controller_->minZoom(), controller_->maxZoom());
    controller_->moveByGesture(camera().zoomedAround(target, anchor));
}

void MapView::handleNativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture: {
        // The value is the change of scale since the previous event (0.1 = 10 % larger).
        const double scale = 1.0 + event->value();
        // A value of -1 or less would give no positive scale and is ignored.
        if (scale > 0.0) {
            stopFling();
            // log2 turns a scale into zoom levels: 1.1 gives about +0.14.
            zoomBy(std::log2(scale), event->position());
        }
        break;
    }
    case Qt::SmartZoomNativeGesture:
        zoomBy(1.0, event->position());
        break;
    default:
        break;
    }
    event->accept();
}

bool MapView::handleGesture(QGestureEvent* event) {
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch) {
        return QWidget::event(event);
    }
    stopFling();
    // A pinch replaces whatever drag its first finger had started.
    pressed_ = false;
    dragging_ = false;
    const QPointF centre = mapFromGlobal(pinch->centerPoint());
    if (pinch->changeFlags() & QPinchGesture::CenterPointChanged) {
        const QPointF last = mapFromGlobal(pinch->lastCenterPoint());
        // The event that starts a pinch pans nothing; only later centre changes move the map with
        // the fingers.
        if (pinch->state() != Qt::GestureStarted) {
            controller_->moveByGesture(camera().pannedBy(centre - last));
        }
    }
    if ((pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) && pinch->scaleFactor() > 0.0) {
        // The scale factor, changed since the previous event, becomes a zoom step around the
        // fingers' centre: 2.0 is one level in.
        zoomBy(std::log2(pinch->scaleFactor()), centre);
    }
    event->accept(pinch);
    return true;
}

bool MapView::showToolTip(QHelpEvent* event) {
    const Marker* marker = markerAt(event->pos(), HitFilter::WithToolTip);
    if (!marker) {
        // No marker with a tip under the pointer: any tip shown is hidden.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Marker texts come from outside (station and place names): always shown as plain text.
    const QString text = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(marker->toolTip.toHtmlEscaped());
    // white-space:pre keeps the text's spaces and line breaks in the rich-text tip.
    QToolTip::showText(event->globalPos(), text, this);
    return true;
}

void MapView::flingStep() {
    // Measured time, at least 1 ms, so a late tick moves the map farther rather than slowing the
    // fling.
    const double elapsedMs = std::max<qint64>(1, flingClock_.restart());
    const QPointF delta = flingVelocity_ * (elapsedMs / 1000.0);
    // After 16 ms the velocity keeps e^(−16/325) ≈ 95 %; from 1500 px/s it falls below 20 px/s
    // after about 1.4 s.
    flingVelocity_ *= std::exp(-elapsedMs / kFlingTimeConstantMs);
    // A listener of the move may delete the view, so nothing here touches it after that.
    QPointer<MapView> self(this);
    controller_->moveByGesture(camera().pannedBy(delta));
    if (!self) {
        return;
    }
    if (std::hypot(flingVelocity_.x(), flingVelocity_.y()) < kFlingStopSpeed) {
        stopFling();
    }
}

void MapView::setCursorShape(Qt::CursorShape shape) {
    // setCursor is called only on a change, not on every hover move.
    if (shape != cursorShape_) {
        cursorShape_ = shape;
        setCursor(shape);
    }
}

void MapView::tap(QPointF position) {
    if (const Marker* marker = markerAt(position, HitFilter::Tappable)) {
        // Copied: the action may replace the layers and with them this marker.
        const auto action = marker->onTap;
        action();
        return;
    }
    // A tap off every tappable marker reports the point under it.
    const LatLng point = camera().toLatLng(position);
    QPointer<MapView> self(this);
    if (onTap_) {
        // Copied so the callback may replace itself; the signal follows only if the view survived.
        const auto callback = onTap_;
        callback(point);
    }
    if (self) {
        emit tapped(point);
    }
}

}  // namespace korvanta::platform::tilemap

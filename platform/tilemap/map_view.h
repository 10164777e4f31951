// The tiled map widget (Web Mercator): raster tiles from a TileSource through a shared TileLoader,
// then marker and circle layers, then an optional dimming overlay and the attribution line.
// Everything is painted in one paintEvent; markers are cached pictures, not widgets, so thousands
// of them stay smooth. Without tiles (no loader, no source, no network, every tile failing) the
// map still draws its background, markers and circles and keeps working.
//
// Input: drag to pan with a kinetic fling, wheel and trackpad zoom anchored at the cursor,
// double-click zoom, pinch (native trackpad gesture or touch pinch); a tap on a marker with a tap
// action calls only that marker's action (topmost marker first), a tap on the bare map calls the
// tap callback, and the release that ends a drag is no tap at all.
#pragma once

#include "platform/tilemap/map_camera.h"
#include "platform/tilemap/map_controller.h"
#include "platform/tilemap/map_layers.h"
#include "platform/tilemap/marker_frame_cache.h"
#include "platform/tilemap/tile_source.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QGestureEvent;
class QHelpEvent;
class QNativeGestureEvent;

namespace korvanta::platform::tilemap {

class MarkerBlend;
class TileLoader;

class MapView : public QWidget {
    Q_OBJECT

public:
    using TapCallback = std::function<void(LatLng point)>;

    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    // --- camera ---
    // The controller moving this view's camera. By default the view owns one; a screen may hand in
    // its own (not owned, must outlive the view or be removed first; one view per controller).
    MapController* controller() const { return controller_; }
    void setController(MapController* controller);
    const MapCamera& camera() const { return controller_->camera(); }
    // Immediate move to a point at a zoom (reported with hasGesture false).
    bool move(LatLng center, double zoom) { return controller_->move(center, zoom); }
    LatLngBounds visibleBounds() const { return controller_->visibleBounds(); }
    bool isLaidOut() const { return controller_->isLaidOut(); }
    // Called on every camera change with the camera and whether a gesture caused it.
    void setOnPositionChanged(MapController::PositionChangedCallback callback);

    // --- tiles ---
    // The loader is shared and not owned; nullptr: no tiles.
    void setTileLoader(TileLoader* loader);
    TileLoader* tileLoader() const { return loader_; }
    // Switches the tile layer at run time; a null source draws no tiles.
    void setTileSource(const TileSource& source);
    const TileSource& tileSource() const { return source_; }
    // Shown wherever no tile is.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }
    // Faint lines over the background that move with the map, so a view without tiles still
    // shows it is a map and follows the drag; transparent: none.
    void setGridColor(const QColor& color);
    QColor gridColor() const { return grid_; }

    // --- layers ---
    // Replaces every layer at once; drawn in list order, later on top.
    void setLayers(QList<MapLayer> layers);
    // One marker layer and nothing else.
    void setMarkers(QList<Marker> markers);
    // A colour painted over tiles and layers (night dimming); transparent: none. Lets input through.
    void setOverlayColor(const QColor& color);
    QColor overlayColor() const { return overlay_; }

    // --- input ---
    void setOnTap(TapCallback callback);
    // Zoom change per wheel notch (120 eighths of a degree).
    void setWheelZoomStep(double step) { wheelZoomStep_ = step; }
    // The topmost marker at a widget position: any marker, or only those with a tap action or a
    // tooltip; nullptr when none. The pointer is valid until the layers change.
    enum class HitFilter { Any, Tappable, WithToolTip };
    const Marker* markerAt(QPointF position, HitFilter filter = HitFilter::Any) const;
    bool isFlinging() const { return flingTimer_.isActive(); }
    void stopFling();

    // Paints one frame of the map at the widget's size (the paint event, tests and benchmarks).
    void paintMap(QPainter& painter) const;

signals:
    void positionChanged(const korvanta::platform::tilemap::MapCamera& camera, bool hasGesture);
    void tapped(korvanta::platform::tilemap::LatLng point);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct PreparedMarkers {
        QList<Marker> markers;
        // Normalised Mercator positions, computed once per list so a frame needs no trigonometry.
        QList<QPointF> positions;
        // The layer's last drawn pixels, for frames painted again unchanged.
        std::shared_ptr<MarkerFrameCache> frameCache;
    };
    struct PreparedCircles {
        QList<Circle> circles;
        QList<QPointF> positions;
    };
    using PreparedLayer = std::variant<PreparedMarkers, PreparedCircles>;
    // One picture of a marker to draw: a cached one at whole pixels, or live content.
    struct MarkerDraw {
        const MarkerContent* content;
        const QPixmap* pixmap;  // null for live content
        QPointF topLeft;
    };

    // The shared start of a press and of a double-click's second press: false (and the event
    // ignored) for any button but the left one; else the fling stops and a gesture begins at
    // the event's position.
    bool beginPress(QMouseEvent* event);
    void cameraChanged(const MapCamera& camera, bool hasGesture);
    void scheduleTileRequests();
    void requestTiles();
    void tileArrived(int sourceId);
    void paintTiles(QPainter& painter) const;
    void paintGrid(QPainter& painter) const;
    void paintMarkers(QPainter& painter, const PreparedMarkers& layer) const;
    void paintMarkersDirect(QPainter& painter, const MarkerBlend& blend, const PreparedMarkers& layer,
                            const std::vector<MarkerDraw>& draws, int widest, qreal ratio,
                            MarkerFrameCache::View view) const;
    void paintCircles(QPainter& painter, const PreparedCircles& layer) const;
    void paintAttribution(QPainter& painter) const;
    void zoomBy(double delta, QPointF anchor);
    void handleNativeGesture(QNativeGestureEvent* event);
    bool handleGesture(QGestureEvent* event);
    bool showToolTip(QHelpEvent* event);
    void flingStep();
    void tap(QPointF position);
    void setCursorShape(Qt::CursorShape shape);

    QPointer<MapController> controller_;
    MapController* ownController_ = nullptr;
    QPointer<TileLoader> loader_;
    TileSource source_;
    int sourceId_ = 0;
    QColor background_{0x1d, 0x22, 0x28};
    QColor overlay_{Qt::transparent};
    QColor grid_{Qt::transparent};
    std::vector<PreparedLayer> layers_;
    MapController::PositionChangedCallback onPositionChanged_;
    TapCallback onTap_;
    double wheelZoomStep_ = 0.5;
    bool laidOut_ = false;

    // Pointer state.
    bool pressed_ = false;
    bool dragging_ = false;
    bool ignoreRelease_ = false;
    QPointF pressPosition_;
    QPointF lastPosition_;
    struct Sample {
        qint64 time;
        QPointF position;
    };
    QList<Sample> samples_;
    QTimer flingTimer_;
    QElapsedTimer flingClock_;
    QPointF flingVelocity_;  // pixels per second
    QTimer tileTimer_;
    // Asks again for failed tiles once their failure has aged out, so a map left standing fills
    // in when the network comes back (one request per tile per retry period, no storm).
    QTimer retryTimer_;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
};

}  // namespace korvanta::platform::tilemap

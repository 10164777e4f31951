// AnimatedRuBackground: the decorative backdrop of the welcome page, the main shell and several
// secondary pages. A slowly drifting picture of the map of Russia under a darkening gradient,
// three stylised motorway routes in the primary colour with a bright stretch running along
// each, and small white cars driving them, all on the picture at every size of the view. One intensity sets how strongly all of it shows;
// the child is laid over it unchanged. With reduced motion (core/theme/motion.h) only the
// picture and gradient are drawn, still.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cmath>
#include <functional>

class QPainter;

namespace korvanta {

class OnScreenWatch;

// The three fixed motorway routes, as fractions of the map picture (y grows downwards). All
// start at the same point; the painters use them in the order m11, transSib, m4 (0, 1, 2).
struct RuMapRoutes {
    static const QList<QPointF>& m11();
    static const QList<QPointF>& transSib();
    static const QList<QPointF>& m4();
    static const QList<QPointF>& route(int number);
    static constexpr int kCount = 3;
};

// The drawn path of a route scaled to size: quadratic curves through the points, each bent by
// 0.012 of the height (down for odd point numbers, up for even ones).
QPainterPath smoothRoutePath(const QList<QPointF>& route, const QSizeF& size);
// The stretch [from, to] pixels along path as a line through a point every pixel (to cut to the
// path's length; empty when from lies beyond it).
QPainterPath routeStretch(const QPainterPath& path, double from, double to);
// The point at u (0..1) along the curve the cars follow (segments counted from 0, so it bends
// to the other side of each segment than the drawn path). Fewer than two points give (0, 0).
QPointF pointOnRoute(const QList<QPointF>& route, const QSizeF& size, double u);
// The direction of travel at u in radians (atan2 of the step to u + 0.008), plus pi backward.
double tangentAngle(const QList<QPointF>& route, const QSizeF& size, bool backward, double u);

class AnimatedRuBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 32000;
    // Repaints while animating, as often as the fastest car moves kCarPixelsPerFrame pixels
    // (frameIntervalFor, about 11 frames a second in a window of the usual size): every frame
    // also repaints whatever the page has in front of the moving parts (labels, glass cards),
    // which at a frame a pixel cost the program at rest several percent of a core; two pixels
    // still read as a smooth drive for cars this small and slow. Never more than 30 frames a
    // second (a large view), never fewer than 10. With neither routes nor cars only the picture
    // drifts (a few pixels over the whole period), and 5 frames a second suffice.
    static constexpr double kCarPixelsPerFrame = 2.0;
    static constexpr int kFrameIntervalMs = 33;
    static constexpr int kSlowestFrameIntervalMs = 100;
    static constexpr int kDriftOnlyFrameIntervalMs = 200;
    // The frame interval with routes or cars on, for routes laid out in a picture of `size`.
    static int frameIntervalFor(const QSizeF& size);
    // Decodes the picture every backdrop shares, once for the process; safe on any thread, so
    // start-up can have it ready before the first page needs it.
    static void preparePicture();
    // Also scales it for a backdrop of `view` logical pixels at `intensity` on a screen of
    // `dpr`, as that backdrop's first paint would (a picture of a page's size takes tens of
    // milliseconds to scale). Backdrops share the picture scaled for the last few sizes asked,
    // so a page of a size already scaled (another tab, the next page of a kind) takes it as it
    // is; two asking for one size at once scale it once. Answers the scaled picture (null when
    // the picture cannot be read or the view is empty). Safe on any thread.
    static QImage preparePicture(const QSize& view, double intensity, qreal dpr);
    // The still layers (picture, gradient, the routes' lines) are drawn once into a cached
    // picture and follow the drift in steps of this length (the drift moves under a pixel in
    // one at the usual intensity, two at most); between steps a frame repaints only where the
    // bright stretches and the cars were and are. A step repaints the whole page in front of
    // the backdrop, so steps come no oftener than the drift moves about a pixel.
    static constexpr int kDriftStepMs = 1000;
    static constexpr const char* kPicturePath = ":/assets/images/karta_rossii.jpg";

    // The values every layer is drawn with, for an intensity and a parallax (the animation
    // time, 0 when still).
    struct LayerStyle {
        double pictureOpacity = 0;
        double pictureScale = 1;
        QPointF drift;                        // logical pixels
        std::array<double, 3> gradientOpacity{};  // top, middle, bottom
        double routeOpacity = 0;
        double routeWidth = 0;
        double glowOpacity = 0;
        double glowWidth = 0;
        double carOpacity = 0;
    };
    static LayerStyle layerStyle(double intensity, double parallax);

    // Where the bright stretch of route number r starts at time t (pixels along its path).
    static double glowStart(int route, double t);
    // Where it is drawn: in whole pixels, so the slow stretch (a pixel every 0.6 s) calls for a
    // new frame only when it has moved one.
    static double shownGlowStart(int route, double t) { return std::floor(glowStart(route, t)); }

    // One car of the six at time t: where it stands and which way it faces (radians).
    struct CarPlacement {
        QPointF position;
        double angle = 0;
        int route = 0;
        bool backward = false;
    };
    static constexpr int kCarCount = 6;
    static CarPlacement carPlacement(int car, const QSizeF& size, double t);

    // Where the map picture is drawn in a view of `area`, for an intensity and a parallax: it
    // keeps its proportions and covers the whole view at every drift, so no edge of it shows.
    // Routes and cars are laid out in this rectangle (the picture's own coordinates).
    static QRectF pictureRect(const QSizeF& area, double intensity, double parallax);
    // The size the picture is scaled to for a view of `area` (logical pixels): pictureRect's
    // size without the zoom, which the painter applies.
    static QSize pictureBox(const QSizeF& area, double intensity);

    explicit AnimatedRuBackground(QWidget* child = nullptr, bool showRoads = true, bool showCars = true,
                                  double intensity = 0.36, QWidget* parent = nullptr);
    ~AnimatedRuBackground() override;

    QWidget* child() const { return child_; }
    // Lays child over the backdrop (taking ownership); a previous child is deleted.
    void setChild(QWidget* child);

    bool showRoads() const { return showRoads_; }
    void setShowRoads(bool on);
    bool showCars() const { return showCars_; }
    void setShowCars(bool on);
    double intensity() const { return intensity_; }
    void setIntensity(double intensity);

    // The animation time t in [0, 1): the clock runs from construction for as long as the view
    // exists, one round per period.
    double animationTime() const;
    // Moves the clock to t (tests and screenshots pin a frame with it).
    void setAnimationTime(double t);
    // Replaces the running clock (milliseconds from any start); tests hold time still with it.
    void setClockSource(std::function<qint64()> elapsedMs);
    // Whether the view repaints on its own now (shown, its window neither minimised nor
    // withdrawn, and motion not reduced).
    bool isAnimating() const { return ticker_.isActive(); }
    int frameIntervalMs() const { return ticker_.interval(); }

    QSize sizeHint() const override { return {420, 860}; }

    // The animation time t rounded down to its drift step.
    static double driftStepOf(double t);
    // Where the moving parts (bright stretches, cars) are drawn at t, in widget pixels: within
    // one drift step a new frame repaints only these places, old and new.
    QRegion movingRegion(double t) const;
    // Where shown pages over the backdrop paint every pixel themselves (they set
    // Qt::WA_OpaquePaintEvent, or are opaque cards, see markOpaqueCard), as far as they are
    // not cut off by the views around them: frames leave those places alone.
    QRegion coveredRegion() const;
    // Says that `card`, wherever it lies over a backdrop, paints every pixel of its rectangle
    // but the rounded corners of `radius` with an opaque ground: what the backdrop does behind
    // it cannot be seen, so no frame repaints it for that.
    static void markOpaqueCard(QWidget* card, int radius);
    // Says that `card`, a see-through card (and everything on it) over a backdrop, is drawn from
    // a picture of itself whenever only the backdrop's own frame repaints it: a car driving
    // beneath it costs one picture drawn over the new frame instead of the card's fill and texts
    // painted again. The picture is made again, after one ordinary paint, once anything on the
    // card may have changed: a paint the frame did not ask for, or any event on the card or
    // inside it (a new or removed view, a resize, a layout, a style, font or palette change,
    // the mouse, the keys, focus). A frame is painted in a pass of its own, so a change always
    // comes with a paint of its own; as a safeguard all the same, after this many frames drawn
    // from one picture the card is drawn again off the screen and compared with it (a
    // difference is repainted at once).
    static void keepCardPicture(QWidget* card);
    static constexpr int kFramesBeforeCardCheck = 120;
    // Where the frame being painted repaints, while its pass lasts (widget pixels).
    QRegion frameRegion() const { return frameRegion_; }

protected:
    // Where the routes and cars are laid out at a drift step: the picture's own rectangle.
    QRectF routeFrame(double step) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();
    void tick();
    void paintStaticLayers(QPainter& painter, double parallax);
    const QImage& fittedPicture(const QSize& box, qreal dpr);
    // The still layers at drift step `step`, for the current size and settings (cached).
    const QImage& stillLayers(double step, qreal dpr);
    // The drawn path of route r for a picture of `size` (kept for the last size asked).
    const QPainterPath& routePath(int r, const QSizeF& size) const;
    // Route r's bright stretch starting d pixels along it: a frame asks for the same stretch
    // up to three times (the old and new places to repaint, then the paint), so the last two
    // of each route are kept.
    const QPainterPath& glowPath(int r, const QSizeF& size, double d) const;

    // The frame repaints `region` at once; the cards that keep a picture of themselves are
    // drawn from it there.
    void requestFrame(const QRegion& region);

    QPointer<QWidget> child_;
    QRegion frameRegion_;
    bool showRoads_;
    bool showCars_;
    double intensity_;
    qint64 elapsedMs() const;

    QElapsedTimer clock_;
    std::function<qint64()> clockSource_;
    qint64 clockOffsetMs_ = 0;
    QTimer ticker_;
    OnScreenWatch* onScreen_ = nullptr;
    double paintedTime_ = -1;
    double paintedStep_ = -1;
    QImage fitted_;
    QImage still_;
    double stillStep_ = -1;
    double stillIntensity_ = -1;
    bool stillRoads_ = false;
    mutable QSizeF pathsFor_;
    mutable std::array<QPainterPath, RuMapRoutes::kCount> paths_;
    struct Glow {
        double start = -1;
        QPainterPath path;
    };
    mutable std::array<std::array<Glow, 2>, RuMapRoutes::kCount> glows_;
};

}  // namespace korvanta

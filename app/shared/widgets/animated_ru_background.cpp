#include "shared/widgets/animated_ru_background.h"

#include "core/theme/palette.h"
#include "shared/widgets/on_screen_watch.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "shared/widgets/layout_child.h"

#include <QChildEvent>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace korvanta {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr QRgb kPageColor = palette::night;
constexpr double kBend = 0.012;
// The picture's proportions when it cannot be read (the compiled-in one is 860 x 1720).
constexpr QSizeF kFallbackPictureSize{860, 1720};
// The largest drift, per unit of intensity (see layerStyle).
constexpr double kDriftX = 12.0;
constexpr double kDriftY = 8.0;

struct Car {
    double phase;
    bool backward;
    int route;
};

constexpr std::array<Car, AnimatedRuBackground::kCarCount> kCars{{
    {0.0, false, 1},
    {0.5, true, 1},
    {0.15, false, 0},
    {0.55, true, 0},
    {0.3, false, 2},
    {0.72, true, 2},
}};

QPointF scaled(const QPointF& p, const QSizeF& size) { return {p.x() * size.width(), p.y() * size.height()}; }

// The control point of the curve between a and b: their midpoint moved up or down.
QPointF bentMidpoint(const QPointF& a, const QPointF& b, const QSizeF& size, bool down) {
    const QPointF mid = (a + b) / 2.0;
    const double shift = kBend * size.height();
    return {mid.x(), mid.y() + (down ? shift : -shift)};
}

QPointF quadraticAt(const QPointF& from, const QPointF& control, const QPointF& to, double f) {
    const double g = 1.0 - f;
    return g * g * from + 2.0 * g * f * control + f * f * to;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Draws `picture` (laid at the painter's origin) where `region` lies, one rectangle of it at a
// time. Drawn whole under a clip of many rectangles, the picture would be blended a line of it
// at a time across its whole height, handed out to helper threads once it is tall: waking them
// costs more than the few small places a frame repaints.
// `Picture` is a QPixmap or a QImage.
template <typename Picture>
void drawRegionOf(QPainter& painter, const Picture& picture, const QRegion& region) {
    const qreal dpr = picture.devicePixelRatio();
    for (const QRect& rect : region) {
        const QRectF source(QPointF(rect.topLeft()) * dpr, QSizeF(rect.size()) * dpr);
        if constexpr (std::is_same_v<Picture, QPixmap>) {
            painter.drawPixmap(QRectF(rect), picture, source);
        } else {
            painter.drawImage(QRectF(rect), picture, source);
        }
    }
}

// Runs `paint` on a thread of the global pool and waits for it (here, when no thread is free).
// The raster engine hands every tall fill it blends out to that pool's threads and waits for
// them, unless it already runs on one of them: a drift step's picture, blended there, costs
// one hand-over instead of dozens (a wide route's stroke alone is several).
void paintOnPoolThread(const std::function<void()>& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    // Both ways through one standard mutex: it is held from before the task is queued until
    // this thread waits, so the task starts after everything done here, and this thread goes
    // on after everything the task did. (A race checker sees this hand-over; it cannot see the
    // pool's own.)
    struct HandOver {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    } handOver;
    std::unique_lock lock(handOver.mutex);
    const bool queued = pool->tryStart([&paint, &handOver] {
        const std::lock_guard guard(handOver.mutex);
        paint();
        handOver.finished = true;
        handOver.done.notify_one();
    });
    if (!queued) {
        lock.unlock();
        paint();
        return;
    }
    handOver.done.wait(lock, [&handOver] { return handOver.finished; });
}

const QImage& pictureImage() {
    static const QImage image = [] {
        QImageReader reader(QString::fromLatin1(AnimatedRuBackground::kPicturePath));
        return reader.read();
    }();
    return image;
}

// The picture scaled to a device size, for the last few sizes asked; every backdrop takes it
// from here, on whichever thread paints it.
QImage sharedFittedPicture(const QSize& device, qreal dpr) {
    const QImage& image = pictureImage();
    if (image.isNull() || device.isEmpty()) {
        return {};
    }
    struct Entry {
        QSize device;
        qreal dpr = 1;
        std::once_flag scaled;
        QImage picture;
    };
    static constexpr std::size_t kKept = 3;
    static std::mutex mutex;
    static std::deque<std::shared_ptr<Entry>> kept;  // the newest first
    std::shared_ptr<Entry> entry;
    {
        const std::lock_guard guard(mutex);
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const std::shared_ptr<Entry>& e) {
            return e->device == device && e->dpr == dpr;
        });
        if (found != kept.end()) {
            entry = *found;
            kept.erase(found);
        } else {
            entry = std::make_shared<Entry>();
            entry->device = device;
            entry->dpr = dpr;
            if (kept.size() == kKept) kept.pop_back();
        }
        kept.push_front(entry);
    }
    // Outside the lock: a size being scaled holds up only those that want that size.
    std::call_once(entry->scaled, [&] {
        // In the format a pixmap of it would have on the screen, so it blends the same.
        QImage fitted = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32);
        fitted.setDevicePixelRatio(dpr);
        entry->picture = std::move(fitted);
    });
    return entry->picture;
}

// The path's elements up to the first that reaches `to` pixels along it (the whole path when it
// is shorter). A point that far along is the same on this head as on the whole path, and
// measuring the head costs a curve or two instead of all of them.
QPainterPath headOf(const QPainterPath& path, double to) {
    QPainterPath head;
    for (int i = 0; i < path.elementCount();) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0) break; // one subpath is all a route has
            head.moveTo(e);
            ++i;
            continue;
        }
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            head.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 3;
        } else {
            head.lineTo(e);
            ++i;
        }
        if (head.length() >= to) break;
    }
    return head;
}

}  // namespace

QPainterPath routeStretch(const QPainterPath& whole, double from, double to) {
    QPainterPath out;
    const QPainterPath path = headOf(whole, to);
    const double length = path.length();
    if (length <= 0 || from >= length) return out;
    to = std::min(to, length);
    bool first = true;
    for (double d = from;; d += 1.0) {
        const double at = std::min(d, to);
        const QPointF p = path.pointAtPercent(path.percentAtLength(at));
        if (first) {
            out.moveTo(p);
            first = false;
        } else {
            out.lineTo(p);
        }
        if (at >= to) break;
    }
    return out;
}

const QList<QPointF>& RuMapRoutes::m11() {
    static const QList<QPointF> points{{0.21, 0.5}, {0.18, 0.42}, {0.16, 0.38}, {0.14, 0.34}};
    return points;
}

const QList<QPointF>& RuMapRoutes::transSib() {
    static const QList<QPointF> points{{0.21, 0.5}, {0.28, 0.56}, {0.37, 0.52}, {0.51, 0.5},
                                       {0.57, 0.46}, {0.67, 0.5},  {0.88, 0.58}};
    return points;
}

const QList<QPointF>& RuMapRoutes::m4() {
    static const QList<QPointF> points{{0.21, 0.5}, {0.22, 0.62}, {0.23, 0.7}, {0.22, 0.78}};
    return points;
}

const QList<QPointF>& RuMapRoutes::route(int number) {
    switch (number) {
    case 0:
        return m11();
    case 1:
        return transSib();
    default:
        return m4();
    }
}

QPainterPath smoothRoutePath(const QList<QPointF>& route, const QSizeF& size) {
    QPainterPath path;
    if (route.isEmpty()) return path;
    path.moveTo(scaled(route.first(), size));
    for (qsizetype i = 1; i < route.size(); ++i) {
        const QPointF a = scaled(route[i - 1], size);
        const QPointF b = scaled(route[i], size);
        path.quadTo(bentMidpoint(a, b, size, i % 2 == 1), b);
    }
    return path;
}

QPointF pointOnRoute(const QList<QPointF>& route, const QSizeF& size, double u) {
    const qsizetype n = route.size();
    if (n < 2) return {0, 0};
    const double s = std::clamp(u * double(n - 1), 0.0, double(n - 1));
    const int k = std::clamp(int(std::floor(s)), 0, int(n - 2));
    const double f = s - k;
    const QPointF a = scaled(route[k], size);
    const QPointF b = scaled(route[k + 1], size);
    return quadraticAt(a, bentMidpoint(a, b, size, k % 2 == 1), b, f);
}

double tangentAngle(const QList<QPointF>& route, const QSizeF& size, bool backward, double u) {
    const QPointF here = pointOnRoute(route, size, u);
    const QPointF ahead = pointOnRoute(route, size, std::min(u + 0.008, 1.0));
    const QPointF step = ahead - here;
    const double angle = std::atan2(step.y(), step.x());
    return backward ? angle + kPi : angle;
}

AnimatedRuBackground::LayerStyle AnimatedRuBackground::layerStyle(double intensity, double parallax) {
    const double k = std::clamp(intensity, 0.0, 1.0);
    const double theta = parallax * 2.0 * kPi;
    LayerStyle s;
    s.pictureOpacity = 0.28 + 0.42 * k;
    s.pictureScale = 1.03 + 0.04 * k;
    s.drift = QPointF(kDriftX * k * std::sin(theta), kDriftY * k * std::cos(theta));
    s.gradientOpacity = {0.12 + 0.22 * (1 - k), 0.2 + 0.26 * (1 - k), 0.3 + 0.32 * (1 - k)};
    // The route and car layers take the raw value.
    s.routeOpacity = 0.08 + 0.14 * intensity;
    s.routeWidth = 1.8 + intensity;
    s.glowOpacity = 0.18 + 0.28 * intensity;
    s.glowWidth = 2.2 + 0.5 * intensity;
    s.carOpacity = 0.8 * intensity;
    return s;
}

double AnimatedRuBackground::glowStart(int route, double t) {
    const double d = std::fmod(14.0 * route + 50.0 * t, 20.0);
    return d < 0 ? d + 20.0 : d;
}

AnimatedRuBackground::CarPlacement AnimatedRuBackground::carPlacement(int car, const QSizeF& size, double t) {
    const Car& c = kCars.at(std::size_t(std::clamp(car, 0, kCarCount - 1)));
    double u = std::fmod(t + c.phase, 1.0);
    if (u < 0) u += 1.0;
    if (c.backward) u = 1.0 - u;
    const QList<QPointF>& route = RuMapRoutes::route(c.route);
    return {pointOnRoute(route, size, u), tangentAngle(route, size, c.backward, u), c.route, c.backward};
}

AnimatedRuBackground::AnimatedRuBackground(QWidget* child, bool showRoads, bool showCars, double intensity,
                                           QWidget* parent)
    : QWidget(parent), showRoads_(showRoads), showCars_(showCars), intensity_(intensity) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    bareColumn(this);
    clock_.start();
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &AnimatedRuBackground::tick);
    onScreen_ = new OnScreenWatch(this, [this] { updateTicking(); });
    connect(Motion::instance(), &Motion::reducedChanged, this, [this] {
        updateTicking();
        update();
    });
    setChild(child);
}

AnimatedRuBackground::~AnimatedRuBackground() = default;

void AnimatedRuBackground::setChild(QWidget* child) {
    replaceLayoutChild(*this, child_, child);
}

void AnimatedRuBackground::setShowRoads(bool on) {
    if (showRoads_ == on) return;
    showRoads_ = on;
    updateTicking();
    update();
}

void AnimatedRuBackground::setShowCars(bool on) {
    if (showCars_ == on) return;
    showCars_ = on;
    updateTicking();
    update();
}

void AnimatedRuBackground::setIntensity(double intensity) {
    if (intensity_ == intensity) return;
    intensity_ = intensity;
    update();
}

double AnimatedRuBackground::animationTime() const {
    const qint64 ms = (elapsedMs() + clockOffsetMs_) % kPeriodMs;
    return double(ms < 0 ? ms + kPeriodMs : ms) / kPeriodMs;
}

qint64 AnimatedRuBackground::elapsedMs() const {
    return clockSource_ ? clockSource_() : clock_.elapsed();
}

void AnimatedRuBackground::setClockSource(std::function<qint64()> elapsedMs) {
    clockSource_ = std::move(elapsedMs);
    update();
}

void AnimatedRuBackground::setAnimationTime(double t) {
    const double wrapped = t - std::floor(t);
    const qint64 wanted = qint64(std::llround(wrapped * kPeriodMs));
    clockOffsetMs_ = wanted - elapsedMs();
    update();
}

void AnimatedRuBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicking();
}

void AnimatedRuBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frameRegion_ = QRegion();
    updateTicking();
}

void AnimatedRuBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTicking();
}

int AnimatedRuBackground::frameIntervalFor(const QSizeF& size) {
    // A car covers each leg of its route (between two of the route's points) in the same time,
    // so it is fastest on the longest leg; the curve adds little to the leg's straight length.
    double msPerPixel = kSlowestFrameIntervalMs;
    for (int r = 0; r < RuMapRoutes::kCount; ++r) {
        const QList<QPointF>& route = RuMapRoutes::route(r);
        if (route.size() < 2) continue;
        const double legMs = double(kPeriodMs) / double(route.size() - 1);
        for (qsizetype i = 1; i < route.size(); ++i) {
            const double length = std::hypot((route[i].x() - route[i - 1].x()) * size.width(),
                                             (route[i].y() - route[i - 1].y()) * size.height());
            if (length > 0) msPerPixel = std::min(msPerPixel, legMs / length);
        }
    }
    return std::clamp(int(msPerPixel * kCarPixelsPerFrame), kFrameIntervalMs, kSlowestFrameIntervalMs);
}

const QPainterPath& AnimatedRuBackground::routePath(int r, const QSizeF& size) const {
    if (size != pathsFor_) {
        pathsFor_ = size;
        for (int i = 0; i < RuMapRoutes::kCount; ++i) {
            paths_[std::size_t(i)] = smoothRoutePath(RuMapRoutes::route(i), size);
            glows_[std::size_t(i)] = {};
        }
    }
    return paths_[std::size_t(std::clamp(r, 0, RuMapRoutes::kCount - 1))];
}

const QPainterPath& AnimatedRuBackground::glowPath(int r, const QSizeF& size, double d) const {
    const QPainterPath& path = routePath(r, size);  // a new size empties the glows
    std::array<Glow, 2>& kept = glows_[std::size_t(std::clamp(r, 0, RuMapRoutes::kCount - 1))];
    for (const Glow& glow : kept) {
        if (glow.start == d) return glow.path;
    }
    kept[1] = std::move(kept[0]);
    kept[0] = Glow{d, routeStretch(path, d, d + 10.0)};
    return kept[0].path;
}

void AnimatedRuBackground::updateTicking() {
    ticker_.setInterval(showRoads_ || showCars_ ? frameIntervalFor(routeFrame(0).size()) : kDriftOnlyFrameIntervalMs);
    const bool run = !Motion::reduced() && onScreen_->onScreen();
    if (run && !ticker_.isActive()) {
        ticker_.start();
    } else if (!run) {
        ticker_.stop();
    }
}

void AnimatedRuBackground::tick() {
    // Only a change of t calls for a new frame; the child is never rebuilt. Within one drift
    // step only the moving parts change: their old and new places are repainted.
    const double t = animationTime();
    if (t == paintedTime_) return;
    // A page that paints all of its pixels hides the backdrop: a frame there would only make
    // the page paint itself again.
    const QRegion covered = coveredRegion();
    const QRegion visible = QRegion(rect()) - covered;
    if (visible.isEmpty()) return;
    if (driftStepOf(t) != paintedStep_ || (!showRoads_ && !showCars_)) {
        requestFrame(visible);
        return;
    }
    const QRegion moving = (movingRegion(paintedTime_) | movingRegion(t)) - covered;
    if (!moving.isEmpty()) requestFrame(moving);
}

void AnimatedRuBackground::requestFrame(const QRegion& region) {
    // Whatever waits to be painted (a view that changed) is painted first, in a pass of its
    // own; the frame is then painted at once. So the frame's pass holds nothing but the frame,
    // and a card drawn from its picture there cannot hide a change made on it meanwhile.
    if (QWidget* top = window()) QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
    frameRegion_ = region;
    repaint(region);
    frameRegion_ = QRegion();
}

namespace {

constexpr const char* kKeepsPicture = "keepsCardPicture";

// The mark an opaque card carries (see AnimatedRuBackground::markOpaqueCard): a child object,
// known by its name, so the walk over the page's views each frame finds it among the children
// it goes through anyway instead of asking every view for a property.
class OpaqueCardMark : public QObject {
public:
    static constexpr QLatin1StringView kName{"korvantaOpaqueCardMark"};

    OpaqueCardMark(QWidget* card, int radius) : QObject(card), radius(radius) { setObjectName(kName); }

    static OpaqueCardMark* of(const QObject* object) {
        return object->objectName() == kName ? static_cast<OpaqueCardMark*>(const_cast<QObject*>(object)) : nullptr;
    }

    int radius;
};

// The picture a see-through card is drawn from during the backdrop's frames (see
// AnimatedRuBackground::keepCardPicture). It watches the card and every view inside it.
class CardPicture : public QObject {
public:
    explicit CardPicture(QWidget* card) : QObject(card), card_(card) { watch(card); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (rendering_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint:
            return widget == card_ ? paintCard(static_cast<QPaintEvent*>(event))
                                   : skipInside(widget, static_cast<QPaintEvent*>(event));
        case QEvent::ChildAdded:
            if (QObject* added = static_cast<QChildEvent*>(event)->child(); added->isWidgetType()) {
                watch(static_cast<QWidget*>(added));
            }
            forget();
            return false;
        // What does not change how the card looks.
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::ChildPolished:
        case QEvent::UpdateRequest:
        case QEvent::DeferredDelete:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::StatusTip:
            return false;
        case QEvent::Move:
            // The card moving (its list scrolled) keeps its picture; a view on it moving does not.
            if (widget != card_) forget();
            return false;
        default:
            forget();
            return false;
        }
    }

private:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* inside : widget->findChildren<QWidget*>()) {
            inside->installEventFilter(this);
        }
    }

    AnimatedRuBackground* backdrop() const {
        for (QWidget* up = card_->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* found = qobject_cast<AnimatedRuBackground*>(up)) return found;
        }
        return nullptr;
    }

    // Whether `region` of `widget` lies wholly where the backdrop's frame repaints now.
    bool onlyTheFrame(const QWidget* widget, const QRegion& region) const {
        const AnimatedRuBackground* under = backdrop();
        if (under == nullptr) return false;
        const QRegion frame = under->frameRegion();
        return !frame.isEmpty() && (region.translated(widget->mapTo(under, QPoint(0, 0))) - frame).isEmpty();
    }

    bool paintCard(QPaintEvent* event) {
        const qreal dpr = card_->devicePixelRatioF();
        const bool usable = !picture_.isNull() && picture_.devicePixelRatio() == dpr &&
                            picture_.size() == (QSizeF(card_->size()) * dpr).toSize();
        if (usable && onlyTheFrame(card_, event->region())) {
            QPainter painter(card_);
            drawRegionOf(painter, picture_, event->region());
            if (!servedInPass_ && ++servedPasses_ >= AnimatedRuBackground::kFramesBeforeCardCheck && !checkPosted_) {
                checkPosted_ = true;
                QMetaObject::invokeMethod(this, [this] { checkPicture(); }, Qt::QueuedConnection);
            }
            servedInPass_ = true;
            served_ = true;
            postPassEnd();
            return true;
        }
        // Painted the ordinary way; a picture is made again after this pass.
        if (usable) forget();
        servedInPass_ = false;
        if (!renderPosted_) {
            renderPosted_ = true;
            QMetaObject::invokeMethod(this, [this] { makePicture(); }, Qt::QueuedConnection);
        }
        return false;
    }

    // A view on the card: in a pass where the card was drawn from its picture, it is in the
    // picture already.
    bool skipInside(QWidget* widget, QPaintEvent* event) {
        if (servedInPass_ && onlyTheFrame(widget, event->region())) return true;
        // It paints itself for a reason of its own (a view that paints all of its pixels is
        // repainted without the card): the picture no longer shows it.
        forget();
        return false;
    }

    void postPassEnd() {
        if (passEndPosted_) return;
        passEndPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                passEndPosted_ = false;
                servedInPass_ = false;
            },
            Qt::QueuedConnection);
    }

    // Something on the card may look different: the picture goes, and where it was drawn the
    // card is repainted the ordinary way.
    void forget() {
        if (picture_.isNull()) return;
        picture_ = QPixmap();
        if (served_) {
            served_ = false;
            card_->update();
        }
    }

    QPixmap rendered() {
        const qreal dpr = card_->devicePixelRatioF();
        QPixmap picture((QSizeF(card_->size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        rendering_ = true;
        card_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        rendering_ = false;
        return picture;
    }

    void makePicture() {
        renderPosted_ = false;
        if (!card_->isVisible() || card_->size().isEmpty()) return;
        picture_ = rendered();
        served_ = false;
        servedPasses_ = 0;
    }

    // After many frames served from the picture, the card is drawn again off the screen: the
    // same picture is kept; a different one means a change the frames hid, and the card is
    // repainted the ordinary way (and pictured again after that).
    void checkPicture() {
        checkPosted_ = false;
        if (picture_.isNull() || !card_->isVisible() || card_->size().isEmpty()) return;
        const QPixmap fresh = rendered();
        if (fresh.size() == picture_.size() && fresh.toImage() == picture_.toImage()) {
            servedPasses_ = 0;
            return;
        }
        forget();
    }

    QWidget* card_;
    QPixmap picture_;
    bool rendering_ = false;
    bool renderPosted_ = false;
    bool checkPosted_ = false;
    bool passEndPosted_ = false;
    bool servedInPass_ = false;
    bool served_ = false;  // drawn from the picture since it was made
    int servedPasses_ = 0; // frames drawn from this picture
};

}  // namespace

void AnimatedRuBackground::keepCardPicture(QWidget* card) {
    if (card->property(kKeepsPicture).toBool()) return;
    card->setProperty(kKeepsPicture, true);
    new CardPicture(card);
}

void AnimatedRuBackground::markOpaqueCard(QWidget* card, int radius) {
    for (QObject* object : card->children()) {
        if (OpaqueCardMark* mark = OpaqueCardMark::of(object)) {
            mark->radius = std::max(0, radius);
            return;
        }
    }
    new OpaqueCardMark(card, std::max(0, radius));
}

QRegion AnimatedRuBackground::coveredRegion() const {
    // The child and every shown view inside it that promises to paint all of its pixels
    // (Qt::WA_OpaquePaintEvent) or is an opaque card, cut to the views that hold it (a card
    // scrolled out of its list covers nothing). Asked on every frame: positions add up on the
    // way down.
    QRegion covered;
    struct Level {
        const QWidget* widget;
        QPoint at;   // its top left corner in the backdrop's coordinates
        QRect clip;  // in the backdrop's coordinates
    };
    QList<Level> level;
    if (child_) level.append({child_.data(), child_->pos(), rect()});
    QList<Level> next;
    while (!level.isEmpty()) {
        next.clear();
        for (const Level& at : std::as_const(level)) {
            const QWidget* widget = at.widget;
            if (!widget->isVisible()) continue;
            const QRect box(at.at, widget->size());
            const QRect clip = box & at.clip;
            if (clip.isEmpty()) continue;
            if (widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
                covered += clip;
                continue;
            }
            const qsizetype before = next.size();
            const OpaqueCardMark* card = nullptr;
            for (const QObject* object : widget->children()) {
                if (!object->isWidgetType()) {
                    if (card == nullptr) card = OpaqueCardMark::of(object);
                    continue;
                }
                const auto* inside = static_cast<const QWidget*>(object);
                // A window of its own (a popup, a tool tip) lies over no backdrop.
                if (inside->isWindow()) continue;
                next.append({inside, at.at + inside->pos(), clip});
            }
            if (card != nullptr) {
                // The card covers what is inside it.
                next.resize(before);
                const int r = std::min({card->radius, box.width() / 2, box.height() / 2});
                covered += (QRegion(box.adjusted(r, 0, -r, 0)) | QRegion(box.adjusted(0, r, 0, -r))) & clip;
            }
        }
        std::swap(level, next);
    }
    return covered;
}

double AnimatedRuBackground::driftStepOf(double t) {
    const double steps = double(kPeriodMs) / kDriftStepMs;
    return std::floor(t * steps) / steps;
}

QRectF AnimatedRuBackground::routeFrame(double step) const {
    return pictureRect(QSizeF(width(), height()), intensity_, step);
}

QRegion AnimatedRuBackground::movingRegion(double t) const {
    const QRectF frame = routeFrame(driftStepOf(t));
    const QSizeF size = frame.size();
    const QPoint offset = frame.topLeft().toPoint();
    const LayerStyle style = layerStyle(intensity_, t);
    QRegion region;
    // Pens and antialiasing reach a little past the shapes.
    if (showRoads_) {
        const int margin = int(std::ceil(style.glowWidth)) + 2;
        for (int r = 0; r < RuMapRoutes::kCount; ++r) {
            const QRect box = glowPath(r, size, shownGlowStart(r, t)).boundingRect().toAlignedRect();
            if (!box.isNull()) region += box.translated(offset).adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1);
        }
    }
    if (showCars_ && style.carOpacity > 0) {
        for (int car = 0; car < kCarCount; ++car) {
            const QPointF at = carPlacement(car, size, t).position + frame.topLeft();
            region += QRectF(at.x() - 11, at.y() - 11, 22, 22).toAlignedRect();
        }
    }
    return region;
}

const QImage& AnimatedRuBackground::stillLayers(double step, qreal dpr) {
    const QSize device = (QSizeF(size()) * dpr).toSize();
    if (still_.size() != device || still_.devicePixelRatio() != dpr || stillStep_ != step ||
        stillIntensity_ != intensity_ || stillRoads_ != showRoads_) {
        stillStep_ = step;
        stillIntensity_ = intensity_;
        stillRoads_ = showRoads_;
        still_ = QImage(device.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        still_.setDevicePixelRatio(dpr);
        const QRectF frame = routeFrame(step);
        const LayerStyle style = layerStyle(intensity_, step);
        const QColor primary = AppTheme::darkTheme().colors.primary;
        paintOnPoolThread([&] {
            QPainter painter(&still_);
            painter.fillRect(rect(), QColor::fromRgba(kPageColor));
            painter.setRenderHint(QPainter::Antialiasing);
            paintStaticLayers(painter, step);
            if (!showRoads_) return;
            painter.translate(frame.topLeft());
            for (int r = 0; r < RuMapRoutes::kCount; ++r) {
                painter.strokePath(smoothRoutePath(RuMapRoutes::route(r), frame.size()),
                                   QPen(withOpacity(primary, style.routeOpacity), style.routeWidth, Qt::SolidLine,
                                        Qt::RoundCap, Qt::RoundJoin));
            }
        });
    }
    return still_;
}

const QImage& AnimatedRuBackground::fittedPicture(const QSize& box, qreal dpr) {
    const QSize device = (QSizeF(box) * dpr).toSize();
    if (fitted_.isNull() || fitted_.size() != device || fitted_.devicePixelRatio() != dpr) {
        fitted_ = sharedFittedPicture(device, dpr);
    }
    return fitted_;
}

void AnimatedRuBackground::preparePicture() { (void)pictureImage(); }

QImage AnimatedRuBackground::preparePicture(const QSize& view, double intensity, qreal dpr) {
    if (view.isEmpty()) {
        return {};
    }
    const QSize box = pictureBox(QSizeF(view), intensity);
    return sharedFittedPicture((QSizeF(box) * dpr).toSize(), dpr);
}

QSize AnimatedRuBackground::pictureBox(const QSizeF& area, double intensity) {
    // The picture's rectangle without its zoom: the drift and zoom go through the painter, so
    // the size depends on the view and the intensity alone.
    const QSizeF unzoomed = pictureRect(area, intensity, 0.0).size() / layerStyle(intensity, 0.0).pictureScale;
    return {qMax(1, int(std::lround(unzoomed.width()))), qMax(1, int(std::lround(unzoomed.height())))};
}

QRectF AnimatedRuBackground::pictureRect(const QSizeF& area, double intensity, double parallax) {
    const LayerStyle style = layerStyle(intensity, parallax);
    const QImage& image = pictureImage();
    const QSizeF picture = image.isNull() ? kFallbackPictureSize : QSizeF(image.size());
    const double k = std::clamp(intensity, 0.0, 1.0);
    // Covers the view grown by the drift on every side, so drifting never uncovers an edge.
    const QSizeF needed(area.width() + 2.0 * (kDriftX * k + 1.0), area.height() + 2.0 * (kDriftY * k + 1.0));
    const double cover = std::max(needed.width() / picture.width(), needed.height() / picture.height());
    QRectF rect(QPointF(0, 0), picture * (cover * style.pictureScale));
    rect.moveCenter(QPointF(area.width() / 2.0, area.height() / 2.0) + style.drift);
    return rect;
}

void AnimatedRuBackground::paintStaticLayers(QPainter& painter, double parallax) {
    const LayerStyle style = layerStyle(intensity_, parallax);
    const QRectF area = rect();

    // The picture: covering the view (cropped at the view's edges, never letterboxed).
    const QImage& image = pictureImage();
    if (!image.isNull() && !area.isEmpty()) {
        const QRectF drawn = pictureRect(area.size(), intensity_, parallax);
        // Scaled once per size; the small drift and zoom go through the painter.
        const QSize box = pictureBox(area.size(), intensity_);
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QImage& picture = fittedPicture(box, dpr);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(style.pictureOpacity);
        painter.translate(drawn.center());
        painter.scale(style.pictureScale, style.pictureScale);
        painter.drawImage(QPointF(-box.width() / 2.0, -box.height() / 2.0), picture);
        painter.restore();
    }

    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    const QColor page = QColor::fromRgba(kPageColor);
    shade.setColorAt(0.0, withOpacity(page, style.gradientOpacity[0]));
    shade.setColorAt(0.5, withOpacity(page, style.gradientOpacity[1]));
    shade.setColorAt(1.0, withOpacity(page, style.gradientOpacity[2]));
    painter.fillRect(area, shade);
}

void AnimatedRuBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);

    if (Motion::reduced()) {
        painter.fillRect(rect(), QColor::fromRgba(kPageColor));
        painter.setRenderHint(QPainter::Antialiasing);
        paintStaticLayers(painter, 0.0);
        paintedTime_ = -1;
        paintedStep_ = -1;
        return;
    }

    const double t = animationTime();
    // The drift alone moves the picture a few pixels over the whole period: it follows in
    // steps, and only the steps repaint everything.
    const double step = showRoads_ || showCars_ ? driftStepOf(t) : t;
    paintedTime_ = t;
    paintedStep_ = step;
    const qreal dpr = devicePixelRatioF();
    drawRegionOf(painter, stillLayers(step, dpr), event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    // Routes and cars in the picture's coordinates: they stay on the map at every view size.
    const QRectF picture = routeFrame(step);
    painter.translate(picture.topLeft());
    const QSizeF size = picture.size();
    const LayerStyle style = layerStyle(intensity_, t);
    const QColor primary = AppTheme::darkTheme().colors.primary;

    // Only what the repainted region touches is drawn again (a frame repaints a few small
    // places; the pen reaches a little past the path).
    const QRegion repainted = event->region().translated(-picture.topLeft().toPoint());
    if (showRoads_) {
        const int margin = int(std::ceil(style.glowWidth)) + 2;
        for (int r = 0; r < RuMapRoutes::kCount; ++r) {
            const QPainterPath& glow = glowPath(r, size, shownGlowStart(r, t));
            if (!repainted.intersects(glow.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin))) continue;
            painter.strokePath(glow, QPen(withOpacity(primary, style.glowOpacity), style.glowWidth, Qt::SolidLine,
                                          Qt::RoundCap, Qt::RoundJoin));
        }
    }

    if (showCars_ && style.carOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::white, style.carOpacity));
        for (int car = 0; car < kCarCount; ++car) {
            const CarPlacement placed = carPlacement(car, size, t);
            if (!repainted.intersects(QRectF(placed.position.x() - 11, placed.position.y() - 11, 22, 22).toAlignedRect())) {
                continue;
            }
            painter.save();
            painter.translate(placed.position);
            painter.rotate(placed.angle * 180.0 / kPi);
            painter.drawRoundedRect(QRectF(-6.5, -2.5, 13, 5), 1.5, 1.5);
            painter.restore();
        }
    }
}

}  // namespace korvanta

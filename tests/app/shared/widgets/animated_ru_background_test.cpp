// AnimatedRuBackground: the layer values by intensity, the route geometry, the cars' places,
// the bright stretch, the picture asset, and that reduced motion holds everything still.
#include "core/theme/motion.h"
#include "shared/widgets/animated_ru_background.h"
#include "tests/support/event_wait.h"

#include <QHash>
#include <QPainter>
#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <thread>
#include <vector>
#include <utility>
#include <cmath>
#include <numbers>

using namespace korvanta;

namespace {

constexpr double kEps = 1e-9;

void expectPoint(QPointF actual, QPointF expected, double eps = 1e-6) {
    EXPECT_NEAR(actual.x(), expected.x(), eps);
    EXPECT_NEAR(actual.y(), expected.y(), eps);
}

}  // namespace

TEST(AnimatedRuBackgroundTest, IntensityZeroIsFaintAndDark) {
    for (double parallax : {0.0, 0.25, 0.6}) {
        const auto s = AnimatedRuBackground::layerStyle(0.0, parallax);
        EXPECT_NEAR(s.pictureOpacity, 0.28, kEps);
        EXPECT_NEAR(s.pictureScale, 1.03, kEps);
        expectPoint(s.drift, {0, 0});
        EXPECT_NEAR(s.gradientOpacity[0], 0.34, kEps);
        EXPECT_NEAR(s.gradientOpacity[1], 0.46, kEps);
        EXPECT_NEAR(s.gradientOpacity[2], 0.62, kEps);
        EXPECT_NEAR(s.routeOpacity, 0.08, kEps);
        EXPECT_NEAR(s.routeWidth, 1.8, kEps);
        EXPECT_NEAR(s.carOpacity, 0.0, kEps);
    }
}

TEST(AnimatedRuBackgroundTest, IntensityAboveOneClampsOnlyPictureAndGradient) {
    const auto s = AnimatedRuBackground::layerStyle(1.5, 0.0);
    EXPECT_NEAR(s.pictureOpacity, 0.70, kEps);
    EXPECT_NEAR(s.pictureScale, 1.07, kEps);
    expectPoint(s.drift, {0, 8});
    EXPECT_NEAR(s.gradientOpacity[0], 0.12, kEps);
    EXPECT_NEAR(s.gradientOpacity[2], 0.30, kEps);
    EXPECT_NEAR(s.routeOpacity, 0.08 + 0.14 * 1.5, kEps);
    EXPECT_NEAR(s.routeWidth, 3.3, kEps);
    EXPECT_NEAR(s.glowOpacity, 0.18 + 0.28 * 1.5, kEps);
    EXPECT_NEAR(s.glowWidth, 2.2 + 0.75, kEps);
    EXPECT_NEAR(s.carOpacity, 1.2, kEps);
}

TEST(AnimatedRuBackgroundTest, DriftTravelsAnEllipseOncePerPeriod) {
    const double k = 0.5;
    expectPoint(AnimatedRuBackground::layerStyle(k, 0.0).drift, {0, 4});
    expectPoint(AnimatedRuBackground::layerStyle(k, 0.25).drift, {6, 0});
    expectPoint(AnimatedRuBackground::layerStyle(k, 0.5).drift, {0, -4});
    expectPoint(AnimatedRuBackground::layerStyle(k, 0.75).drift, {-6, 0});
}

TEST(AnimatedRuBackgroundTest, RoutesShareTheirStart) {
    ASSERT_EQ(RuMapRoutes::m11().size(), 4);
    ASSERT_EQ(RuMapRoutes::transSib().size(), 7);
    ASSERT_EQ(RuMapRoutes::m4().size(), 4);
    for (int r = 0; r < RuMapRoutes::kCount; ++r) expectPoint(RuMapRoutes::route(r).first(), {0.21, 0.5});
    expectPoint(RuMapRoutes::transSib().last(), {0.88, 0.58});
}

TEST(AnimatedRuBackgroundTest, SmoothRoutePathBendsAlternately) {
    EXPECT_TRUE(smoothRoutePath({}, {100, 100}).isEmpty());
    const QSizeF size(200, 100);
    const QPainterPath path = smoothRoutePath(RuMapRoutes::m11(), size);
    // moveTo, then per curve three elements (Qt keeps quadratic curves as cubic ones).
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    expectPoint(path.elementAt(0), {42, 50});
    expectPoint(path.elementAt(3), {36, 42});
    expectPoint(path.elementAt(6), {32, 38});
    expectPoint(path.elementAt(9), {28, 34});
    // The cubic's first control point lies 2/3 of the way to the quadratic control point:
    // point 1 (odd) bends down by 0.012 of the height, point 2 (even) up.
    const QPointF control1((42 + 36) / 2.0, (50 + 42) / 2.0 + 1.2);
    expectPoint(path.elementAt(1), QPointF(42, 50) + 2.0 / 3.0 * (control1 - QPointF(42, 50)));
    const QPointF control2((36 + 32) / 2.0, (42 + 38) / 2.0 - 1.2);
    expectPoint(path.elementAt(4), QPointF(36, 42) + 2.0 / 3.0 * (control2 - QPointF(36, 42)));
}

// The bright stretch: a point every pixel from `from` to `to` along the whole drawn path (cut
// to its length), wherever the stretch lies: in the first curve, across curves, at the end.
TEST(AnimatedRuBackgroundTest, RouteStretchFollowsTheWholePath) {
    for (const QSizeF& size : {QSizeF(420, 860), QSizeF(1600, 900)}) {
        for (int r = 0; r < RuMapRoutes::kCount; ++r) {
            const QPainterPath whole = smoothRoutePath(RuMapRoutes::route(r), size);
            const double length = whole.length();
            QPainterPath firstCurve(whole.elementAt(0));
            firstCurve.cubicTo(whole.elementAt(1), whole.elementAt(2), whole.elementAt(3));
            const double bend = firstCurve.length();
            struct Case {
                double from;
                double to;
            };
            // Stretches a whole number of pixels and a half long, so rounding cannot change the count.
            for (const Case& c : {Case{0, 10.5}, Case{7.5, 18}, Case{bend - 4.25, bend + 6.25},
                                  Case{length - 3.5, length + 7}}) {
                SCOPED_TRACE(testing::Message() << "route " << r << " at " << size.width() << "x" << size.height()
                                                << " from " << c.from);
                const QPainterPath stretch = routeStretch(whole, c.from, c.to);
                const double to = std::min(c.to, length);
                ASSERT_EQ(stretch.elementCount(), int(std::ceil(to - c.from)) + 1);
                for (int i = 0; i < stretch.elementCount(); ++i) {
                    const double at = std::min(c.from + i, to);
                    const QPointF expected = whole.pointAtPercent(whole.percentAtLength(at));
                    EXPECT_NEAR(stretch.elementAt(i).x, expected.x(), 1e-6) << i;
                    EXPECT_NEAR(stretch.elementAt(i).y, expected.y(), 1e-6) << i;
                }
            }
            EXPECT_TRUE(routeStretch(whole, length + 1, length + 11).isEmpty());
        }
    }
}

TEST(AnimatedRuBackgroundTest, PointsAndAnglesOnRoutes) {
    const QSizeF size(100, 100);
    expectPoint(pointOnRoute({}, size, 0.5), {0, 0});
    expectPoint(pointOnRoute({{0.5, 0.5}}, size, 0.5), {0, 0});
    const auto& sib = RuMapRoutes::transSib();
    expectPoint(pointOnRoute(sib, size, 0.0), {21, 50});
    expectPoint(pointOnRoute(sib, size, 1.0), {88, 58});
    expectPoint(pointOnRoute(sib, size, 0.5), {51, 50});  // s = 3, exactly point 3
    expectPoint(pointOnRoute(sib, size, -3.0), {21, 50});
    expectPoint(pointOnRoute(sib, size, 7.0), {88, 58});
    // Segment 0 (even) bends up: half-way the curve lies above the straight line's midpoint.
    const QPointF half = pointOnRoute({{0.0, 0.5}, {1.0, 0.5}}, size, 0.5);
    expectPoint(half, {50, 50 - 0.6});
    // Segment 1 (odd) bends down.
    const QPointF second = pointOnRoute({{0.0, 0.5}, {0.5, 0.5}, {1.0, 0.5}}, size, 0.75);
    expectPoint(second, {75, 50 + 0.6});

    // At the end both points coincide: 0 forward, pi backward.
    EXPECT_NEAR(tangentAngle(sib, size, false, 1.0), 0.0, kEps);
    EXPECT_NEAR(tangentAngle(sib, size, true, 1.0), std::numbers::pi, kEps);
    const double forward = tangentAngle(sib, size, false, 0.2);
    EXPECT_NEAR(tangentAngle(sib, size, true, 0.2), forward + std::numbers::pi, kEps);
}

TEST(AnimatedRuBackgroundTest, CarsAtTimeZero) {
    const QSizeF size(420, 860);
    const auto& sib = RuMapRoutes::transSib();
    const auto car1 = AnimatedRuBackground::carPlacement(0, size, 0.0);
    EXPECT_EQ(car1.route, 1);
    EXPECT_FALSE(car1.backward);
    expectPoint(car1.position, pointOnRoute(sib, size, 0.0));
    EXPECT_NEAR(car1.angle, tangentAngle(sib, size, false, 0.0), kEps);

    const auto car2 = AnimatedRuBackground::carPlacement(1, size, 0.0);
    EXPECT_TRUE(car2.backward);
    expectPoint(car2.position, pointOnRoute(sib, size, 0.5));
    EXPECT_NEAR(car2.angle, tangentAngle(sib, size, false, 0.5) + std::numbers::pi, kEps);

    // Car 4 runs m11 backward from phase 0.55: at t = 0.1, u = 1 - 0.65.
    const auto car4 = AnimatedRuBackground::carPlacement(3, size, 0.1);
    EXPECT_EQ(car4.route, 0);
    expectPoint(car4.position, pointOnRoute(RuMapRoutes::m11(), size, 0.35));
    // Car 6 on m4 wraps: (0.5 + 0.72) mod 1 = 0.22, backward 0.78.
    const auto car6 = AnimatedRuBackground::carPlacement(5, size, 0.5);
    expectPoint(car6.position, pointOnRoute(RuMapRoutes::m4(), size, 0.78));
}

TEST(AnimatedRuBackgroundTest, BrightStretchSweepsTheFirstPixels) {
    EXPECT_NEAR(AnimatedRuBackground::glowStart(0, 0.0), 0.0, kEps);
    EXPECT_NEAR(AnimatedRuBackground::glowStart(1, 0.0), 14.0, kEps);
    EXPECT_NEAR(AnimatedRuBackground::glowStart(2, 0.0), 8.0, kEps);
    EXPECT_NEAR(AnimatedRuBackground::glowStart(0, 0.5), 5.0, kEps);
    EXPECT_NEAR(AnimatedRuBackground::glowStart(2, 0.9), std::fmod(28.0 + 45.0, 20.0), kEps);
    for (double t = 0; t < 1; t += 0.013) {
        for (int r = 0; r < 3; ++r) {
            const double d = AnimatedRuBackground::glowStart(r, t);
            EXPECT_GE(d, 0.0);
            EXPECT_LT(d, 20.0);
        }
    }
}

TEST(AnimatedRuBackgroundTest, PictureAssetIsCompiledIn) {
    const QImage picture(QString::fromLatin1(AnimatedRuBackground::kPicturePath));
    ASSERT_FALSE(picture.isNull());
    // Portrait, like the default window, so the route points fall on its cities.
    EXPECT_GT(picture.height(), picture.width());
}

// Start-up scales the picture on pool threads while a page may already be painting it: every
// caller of one size gets the one picture, scaled once, at the size a backdrop of that view
// draws it; other sizes and screens get their own.
TEST(AnimatedRuBackgroundTest, PictureScaledAheadIsSharedByEveryBackdropOfThatSize) {
    const QSize view(333, 777);  // a size no other test paints
    constexpr int kThreads = 4;
    std::vector<QImage> pictures(kThreads);
    {
        std::latch go(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                go.arrive_and_wait();
                pictures[i] = AnimatedRuBackground::preparePicture(view, 0.36, 1.0);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    const QSize box = AnimatedRuBackground::pictureBox(QSizeF(view), 0.36);
    ASSERT_FALSE(pictures[0].isNull());
    EXPECT_EQ(pictures[0].size(), box);
    // The box covers the view (with room for the drift) and keeps the picture's proportions.
    EXPECT_GE(box.width(), view.width());
    EXPECT_GE(box.height(), view.height());
    const QImage asset(QString::fromLatin1(AnimatedRuBackground::kPicturePath));
    EXPECT_NEAR(double(box.width()) / box.height(), double(asset.width()) / asset.height(), 0.01);
    for (const QImage& picture : pictures) {
        EXPECT_EQ(picture.cacheKey(), pictures[0].cacheKey());
    }
    EXPECT_EQ(AnimatedRuBackground::preparePicture(view, 0.36, 1.0).cacheKey(), pictures[0].cacheKey());

    const QImage sharp = AnimatedRuBackground::preparePicture(view, 0.36, 2.0);
    EXPECT_EQ(sharp.size(), box * 2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage wider = AnimatedRuBackground::preparePicture(QSize(900, 777), 0.36, 1.0);
    EXPECT_NE(wider.cacheKey(), pictures[0].cacheKey());
    EXPECT_TRUE(AnimatedRuBackground::preparePicture(QSize(0, 0), 0.36, 1.0).isNull());
}

TEST(AnimatedRuBackgroundTest, AnimatesAndKeepsTheChild) {
    ReducedMotionOverride motion(false);
    auto* child = new QLabel(QStringLiteral("child"));
    AnimatedRuBackground background(child, true, true, 0.36);
    background.resize(420, 860);
    background.show();
    ASSERT_TRUE(background.isAnimating());
    EXPECT_EQ(background.child(), child);
    EXPECT_EQ(child->parentWidget(), &background);
    EXPECT_EQ(child->geometry(), background.rect());

    background.setAnimationTime(0.25);
    EXPECT_NEAR(background.animationTime(), 0.25, 0.002);
    const QImage first = background.grab().toImage();
    const double t0 = background.animationTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return background.animationTime() > t0; }, 10000)) << "the clock stood still";
    // Another moment, pinned on the clock, is another picture.
    background.setAnimationTime(0.5);
    const QImage later = background.grab().toImage();
    EXPECT_NE(first, later);
    // The child is handed through unchanged: the same object, never rebuilt.
    EXPECT_EQ(background.child(), child);

    EXPECT_GE(background.frameIntervalMs(), AnimatedRuBackground::kFrameIntervalMs);
    EXPECT_LE(background.frameIntervalMs(), AnimatedRuBackground::kSlowestFrameIntervalMs);
    // The map tab's setting: only the picture drifts, so frames come less often.
    background.setShowRoads(false);
    background.setShowCars(false);
    EXPECT_TRUE(background.isAnimating());
    EXPECT_EQ(background.frameIntervalMs(), AnimatedRuBackground::kDriftOnlyFrameIntervalMs);

    // Nobody sees a minimised window: it gets no frames until it is restored.
    background.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !background.isAnimating(); }, korvanta::test::kEventWaitMs));
    background.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return background.isAnimating(); }, korvanta::test::kEventWaitMs));

    background.hide();
    EXPECT_FALSE(background.isAnimating());
}

// Within a drift step a frame repaints only where the moving parts were and are: painting just
// that region over the earlier frame gives the frame a full repaint gives.
TEST(AnimatedRuBackgroundTest, RepaintingTheMovingPartsGivesTheWholeFrame) {
    AnimatedRuBackground background;
    background.resize(420, 860);
    background.setClockSource([] { return qint64(0); });  // time moves only when set
    const double step = AnimatedRuBackground::driftStepOf(0.3);
    const double stepLength = double(AnimatedRuBackground::kDriftStepMs) / AnimatedRuBackground::kPeriodMs;
    const double t0 = step + 0.1 * stepLength;
    const double t1 = step + 0.9 * stepLength;
    ASSERT_EQ(AnimatedRuBackground::driftStepOf(t1), step);
    const auto frameAt = [&background](double t) {
        QImage image(background.size(), QImage::Format_ARGB32_Premultiplied);
        background.setAnimationTime(t);
        background.render(&image);
        return image;
    };
    QImage partly = frameAt(t0);
    const QImage whole = frameAt(t1);
    ASSERT_NE(partly, whole);  // the cars and the bright stretches moved
    const QRegion moving = background.movingRegion(t0) | background.movingRegion(t1);
    EXPECT_LT(qint64(moving.boundingRect().width()) * moving.boundingRect().height(), 420LL * 860 / 2);
    // render() places the region's top-left corner at the offset given.
    background.render(&partly, moving.boundingRect().topLeft(), moving);
    EXPECT_EQ(partly, whole);
}

// What lies under an opaque card cannot be seen: frames leave it alone, but only where the card
// is shown (not its rounded corners, nor the part its list has scrolled away).
TEST(AnimatedRuBackgroundTest, OpaqueCardsHideTheBackdropWhereTheyAreShown) {
    auto* page = new QWidget;
    auto* list = new QScrollArea(page);
    list->setGeometry(0, 100, 420, 300);
    list->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->resize(380, 800);  // narrower than the list: no horizontal scroll bar
    auto* shown = new QWidget(holder);
    shown->setGeometry(16, 20, 348, 200);
    AnimatedRuBackground::markOpaqueCard(shown, 16);
    auto* scrolledAway = new QWidget(holder);
    scrolledAway->setGeometry(16, 500, 348, 200);
    AnimatedRuBackground::markOpaqueCard(scrolledAway, 16);
    auto* glass = new QLabel(QStringLiteral("стекло"), page);  // not marked: the backdrop shows through
    glass->setGeometry(0, 600, 420, 100);
    list->setWidget(holder);
    AnimatedRuBackground background(page, true, true, 0.36);
    background.resize(420, 860);
    background.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background));

    const QPoint cardOrigin = shown->mapTo(&background, QPoint(0, 0));
    EXPECT_EQ(cardOrigin, QPoint(16, 120));
    QRegion covered = background.coveredRegion();
    EXPECT_TRUE(covered.contains(cardOrigin + QPoint(174, 100)));
    EXPECT_TRUE(covered.contains(cardOrigin + QPoint(174, 1)));   // its top edge, between the corners
    EXPECT_FALSE(covered.contains(cardOrigin + QPoint(2, 2)));    // a rounded corner
    EXPECT_FALSE(covered.contains(cardOrigin + QPoint(-2, 100)));  // beside it
    EXPECT_FALSE(covered.contains(QPoint(200, 650)));             // the glass label
    // The second card lies below the list's end: it covers nothing, not even the label there.
    EXPECT_EQ(covered.boundingRect().bottom(), cardOrigin.y() + 199);

    // Scrolled, the list shows only the bottom rows of the first card and the top rows of the
    // second; each covers no more than the list shows of it.
    list->verticalScrollBar()->setValue(210);
    covered = background.coveredRegion();
    EXPECT_EQ(covered.boundingRect().top(), 100);
    EXPECT_EQ(covered.boundingRect().bottom(), 399);
    EXPECT_TRUE(covered.contains(QPoint(200, 100)));
    EXPECT_TRUE(covered.contains(QPoint(200, 399)));
    EXPECT_FALSE(covered.contains(QPoint(200, 200)));  // between them
    EXPECT_FALSE(covered.contains(QPoint(200, 420)));  // below the list

    shown->hide();
    scrolledAway->hide();
    EXPECT_TRUE(background.coveredRegion().isEmpty());
}

// At rest the backdrop's frames repaint what lies over its moving parts, and nothing under an
// opaque card: the card is painted once when shown and never again while the cars drive on.
TEST(AnimatedRuBackgroundTest, FramesLeaveAnOpaqueCardAlone) {
    ReducedMotionOverride motion(false);
    struct PaintCounter : QObject {
        QHash<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } counter;
    auto* page = new QWidget;
    auto* card = new QWidget(page);
    card->setGeometry(0, 0, 420, 430);  // the upper half: the cars also drive in the lower one
    AnimatedRuBackground::markOpaqueCard(card, 16);
    auto* glass = new QLabel(QStringLiteral("стекло"), page);
    glass->setGeometry(0, 430, 420, 430);
    AnimatedRuBackground background(page, true, true, 0.36);
    background.resize(420, 860);
    background.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background));
    ASSERT_TRUE(background.isAnimating());
    card->installEventFilter(&counter);
    glass->installEventFilter(&counter);
    background.installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(&background) >= 8; }, 20000)) << "no frames";
    EXPECT_EQ(counter.paints.value(card), 0);
    EXPECT_GT(counter.paints.value(glass), 0);  // the backdrop shows through it: it is repainted

    // Hidden, it gets no frames at all.
    background.hide();
    EXPECT_FALSE(background.isAnimating());
}

TEST(AnimatedRuBackgroundTest, ReducedMotionHoldsStill) {
    ReducedMotionOverride motion(true);
    AnimatedRuBackground background(nullptr, true, true, 0.58);
    background.resize(420, 860);
    background.show();
    EXPECT_FALSE(background.isAnimating());
    const QImage first = background.grab().toImage();
    QTest::qWait(200);
    background.setAnimationTime(0.6);  // even a moved clock changes nothing
    EXPECT_EQ(background.grab().toImage(), first);

    // Switching motion back on starts it; switching it off again stops it.
    Motion::setReduced(false);
    EXPECT_TRUE(background.isAnimating());
    EXPECT_NE(background.grab().toImage(), first);
    Motion::setReduced(true);
    EXPECT_FALSE(background.isAnimating());
    EXPECT_EQ(background.grab().toImage(), first);
}

TEST(AnimatedRuBackgroundTest, EnvironmentAsksForReducedMotion) {
    Motion::resetToEnvironment();
    qputenv("KORVANTA_REDUCED_MOTION", "1");
    EXPECT_TRUE(Motion::reduced());
    qputenv("KORVANTA_REDUCED_MOTION", "0");
    EXPECT_FALSE(Motion::reduced());
    qputenv("KORVANTA_REDUCED_MOTION", "1");
    {
        ReducedMotionOverride off(false);
        EXPECT_FALSE(Motion::reduced());
    }
    EXPECT_TRUE(Motion::reduced());
    qunsetenv("KORVANTA_REDUCED_MOTION");
    EXPECT_FALSE(Motion::reduced());
}

TEST(AnimatedRuBackgroundTest, ThePictureCoversTheViewAtEverySizeAndDrift) {
    const QImage picture(QString::fromLatin1(AnimatedRuBackground::kPicturePath));
    ASSERT_FALSE(picture.isNull());
    const double aspect = double(picture.width()) / picture.height();
    const QSizeF sizes[] = {{360, 640}, {420, 860}, {1280, 1000}, {2560, 600}, {360, 1400}};
    for (const QSizeF& size : sizes) {
        for (const double intensity : {0.0, 0.35, 1.0}) {
            for (const double t : {0.0, 0.125, 0.25, 0.5, 0.75, 0.9}) {
                const QRectF drawn = AnimatedRuBackground::pictureRect(size, intensity, t);
                const QString where = QStringLiteral("%1x%2 k=%3 t=%4")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(intensity)
                                          .arg(t);
                EXPECT_TRUE(drawn.contains(QRectF(QPointF(0, 0), size))) << where.toStdString();
                EXPECT_NEAR(drawn.width() / drawn.height(), aspect, 1e-9) << where.toStdString();
            }
        }
    }
}

TEST(AnimatedRuBackgroundTest, AWideViewCropsThePictureInsteadOfShowingItsSides) {
    // A wide view crops the tall picture at the top and bottom instead of showing its sides.
    const QRectF wide = AnimatedRuBackground::pictureRect({1280, 1000}, 0.35, 0.0);
    EXPECT_LT(wide.left(), 0.0);
    EXPECT_GT(wide.right(), 1280.0);
    EXPECT_LT(wide.top(), -100.0);
}

TEST(AnimatedRuBackgroundTest, NoBareEdgeInAWideView) {
    ReducedMotionOverride motion(true);
    AnimatedRuBackground background(nullptr, false, false, 0.35);
    background.resize(1280, 1000);
    const QImage image = background.grab().toImage();
    // A bare strip beside a contained picture would be the plain page colour.
    const QRgb page = 0xFF0D0D0D;
    int bare = 0;
    for (int y = 0; y < image.height(); y += 50) {
        for (const int x : {1, image.width() - 2}) {
            if (image.pixel(x, y) == page) ++bare;
        }
    }
    EXPECT_LT(bare, 4);
}

// Frames come as often as the fastest car moves about a pixel: no car jumps further between two
// frames, and a small view is not repainted for moves nobody could see. Bounded both ways.
TEST(AnimatedRuBackgroundTest, FramesComeAsOftenAsTheCarsMoveTwoPixels) {
    const struct {
        QSizeF size;
        int atLeast;
        int atMost;
    } cases[] = {
        {{450, 899}, AnimatedRuBackground::kFrameIntervalMs + 1, AnimatedRuBackground::kSlowestFrameIntervalMs - 1},
        {{2000, 4000}, AnimatedRuBackground::kFrameIntervalMs, AnimatedRuBackground::kFrameIntervalMs},
        {{60, 120}, AnimatedRuBackground::kSlowestFrameIntervalMs, AnimatedRuBackground::kSlowestFrameIntervalMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        const int interval = AnimatedRuBackground::frameIntervalFor(c.size);
        EXPECT_GE(interval, c.atLeast);
        EXPECT_LE(interval, c.atMost);
        if (interval <= AnimatedRuBackground::kFrameIntervalMs || interval >= AnimatedRuBackground::kSlowestFrameIntervalMs) {
            continue;  // held at a bound: the pixel rule does not set it
        }
        const double step = double(interval) / AnimatedRuBackground::kPeriodMs;
        double fastest = 0;
        for (double t = 0; t < 1.0; t += step) {
            for (int car = 0; car < AnimatedRuBackground::kCarCount; ++car) {
                const QPointF a = AnimatedRuBackground::carPlacement(car, c.size, t).position;
                const QPointF b = AnimatedRuBackground::carPlacement(car, c.size, t + step).position;
                const double moved = std::hypot(b.x() - a.x(), b.y() - a.y());
                // A car at its route's end starts again at the beginning: that is no frame's step.
                if (moved < 20.0) fastest = std::max(fastest, moved);
            }
        }
        // The curves stretch a leg a little beyond its straight length.
        EXPECT_LE(fastest, 1.25 * AnimatedRuBackground::kCarPixelsPerFrame);
        EXPECT_GE(fastest, 0.6 * AnimatedRuBackground::kCarPixelsPerFrame);  // and not much slower either
    }
}

namespace {

// Drives a backdrop's frames with a clock the test moves, counts the backdrop's paints, and
// tells what the window shows and what a fresh paint of it gives.
struct FrameDriver : QObject {
    AnimatedRuBackground& background;
    qint64 now = 300;  // within the first drift step: frames move only the cars and stretches
    std::function<void()> onClock;  // runs once, the next time the backdrop reads the clock
    int paints = 0;

    explicit FrameDriver(AnimatedRuBackground& backdrop) : background(backdrop) {
        background.setClockSource([this] {
            if (onClock) std::exchange(onClock, nullptr)();
            return now;
        });
    }
    bool show() {
        background.resize(420, 860);
        background.show();
        if (!QTest::qWaitForWindowExposed(&background)) return false;
        background.installEventFilter(this);
        return true;
    }
    bool nextFrame() {
        const int before = paints;
        now += 40;
        return QTest::qWaitFor([&] { return paints > before; }, 5000);
    }
    QImage shown() const {
        return background.screen()->grabWindow(background.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage painted() const { return background.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// A see-through card that keeps a picture of itself: while only the cars drive beneath it, its
// texts are not painted again and the window shows, pixel for pixel, what a fresh paint shows;
// a change on the card is painted at once and taken into the picture.
TEST(AnimatedRuBackgroundTest, ACardKeptAsAPictureRepaintsOnlyWhenItChanges) {
    ReducedMotionOverride motion(false);
    struct CountedLabel : QLabel {
        using QLabel::QLabel;
        int paints = 0;
        void paintEvent(QPaintEvent* event) override {
            ++paints;
            QLabel::paintEvent(event);
        }
    };
    auto* page = new QWidget;
    // The whole page is one card, so every frame's cars lie beneath it.
    auto* card = new QWidget(page);
    card->setGeometry(0, 0, 420, 860);
    card->setAttribute(Qt::WA_TranslucentBackground);
    card->setStyleSheet(QStringLiteral("background: #30FFFFFF;"));
    auto* column = new QVBoxLayout(card);
    auto* label = new CountedLabel(QStringLiteral("Карточка 12"), card);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 40px; background: transparent;"));
    column->addWidget(label);
    AnimatedRuBackground::keepCardPicture(card);
    AnimatedRuBackground background(page, true, true, 0.36);
    FrameDriver frames(background);
    ASSERT_TRUE(frames.show());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frames.nextFrame()) << "no frames";
    const int settled = label->paints;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(frames.nextFrame());
    EXPECT_EQ(label->paints, settled) << "frames painted the card's text again";
    // (Rendering the page paints the card afresh, which the card takes for a change.)
    EXPECT_EQ(frames.shown(), frames.painted());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frames.nextFrame());

    // A new text on the card: painted right away, and the frames after it show it too.
    const int unchanged = label->paints;
    label->setText(QStringLiteral("Карточка 13"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->paints > unchanged; }, korvanta::test::kEventWaitMs));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frames.nextFrame());
    const int changed = label->paints;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frames.nextFrame());
    EXPECT_EQ(label->paints, changed);

    // A drift step repaints the whole backdrop: the card is still drawn from its picture.
    frames.now += AnimatedRuBackground::kDriftStepMs;
    ASSERT_TRUE(frames.nextFrame());
    ASSERT_TRUE(frames.nextFrame());
    EXPECT_EQ(label->paints, changed);
    EXPECT_EQ(frames.shown(), frames.painted());

    // However long nothing changes, the card is drawn again off the screen now and then and
    // compared with its picture (a safeguard: the frames hide no change, see below).
    const int kept = label->paints;
    for (int i = 0; i < AnimatedRuBackground::kFramesBeforeCardCheck + 10; ++i) ASSERT_TRUE(frames.nextFrame());
    EXPECT_GE(label->paints, kept + 1);
    EXPECT_LE(label->paints, kept + 12) << "the picture is hardly used (every frame would be 130)";
    EXPECT_EQ(frames.shown(), frames.painted());
}

// A view on a kept card that changes just as a frame is due (here: while the frame reads the
// clock) is painted in a pass of its own, before the frame: the frame, drawing the card from
// its picture, cannot hide the change, and the window shows it at once.
TEST(AnimatedRuBackgroundTest, AChangeJustBeforeAFrameIsNotHiddenByTheCardsPicture) {
    ReducedMotionOverride motion(false);
    // Paints its number itself and asks only for a repaint when it changes (no new size, no
    // event the card would notice).
    struct Counter : QWidget {
        int value = 12;
        void setValue(int v) {
            value = v;
            update();
        }
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(40);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, QString::number(value));
        }
    };
    auto* page = new QWidget;
    auto* card = new QWidget(page);
    card->setGeometry(0, 0, 420, 860);
    card->setAttribute(Qt::WA_TranslucentBackground);
    auto* counter = new Counter;
    counter->setParent(card);
    counter->setGeometry(0, 0, 420, 860);  // under every frame's cars
    AnimatedRuBackground::keepCardPicture(card);
    AnimatedRuBackground background(page, true, true, 0.36);
    FrameDriver frames(background);
    ASSERT_TRUE(frames.show());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(frames.nextFrame());

    // Drift steps: their frames repaint everything, the whole card with its number included.
    for (int value : {13, 14, 15}) {
        SCOPED_TRACE(value);
        frames.onClock = [counter, value] { counter->setValue(value); };
        frames.now += AnimatedRuBackground::kDriftStepMs;
        ASSERT_TRUE(frames.nextFrame());
        ASSERT_FALSE(frames.onClock) << "the frame did not read the clock";
        ASSERT_TRUE(frames.nextFrame());
        EXPECT_EQ(frames.shown(), frames.painted()) << "the window still shows the old number";
    }
}

// FadeSlideIn and ThrobBadge: the entrance and the loop run on their curves, and with reduced
// motion both show their child at once, unchanged and unmoved.
#include "core/theme/motion.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/throb_badge.h"
#include "tests/support/manual_animation_clock.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvanta;

// The test's clock is the only time an animation started under it sees: however long a busy
// machine took since a real animation last stepped (the one before was still stopping when
// the clock came), a new animation starts at nought and moves only with the clock.
TEST(ManualAnimationClockTest, AnAnimationStartedAfterARealOneStartsAtNought) {
    {
        QVariantAnimation real;
        real.setDuration(60000);
        real.setStartValue(0.0);
        real.setEndValue(1.0);
        real.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return real.currentTime() > 0; }, 30000));
    }
    // The machine is busy for a while: less than the animation timer catches up by itself.
    QThread::msleep(25);
    test::ManualAnimationClock clock;
    QVariantAnimation animation;
    animation.setDuration(1000);
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.start();
    clock.advanceBy(0);
    const int start = animation.currentTime();
    EXPECT_LE(start, 2) << "the animation started with the wall time of the one before";
    clock.advanceBy(100);
    EXPECT_EQ(animation.currentTime(), start + 100);
}

TEST(FadeSlideInTest, EntersAfterTheDelayAndSettles) {
    ReducedMotionOverride motion(false);
    test::ManualAnimationClock clock;
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* child = new QLabel(QStringLiteral("hello"));
    child->setFixedHeight(100);
    auto* entering = new FadeSlideIn(child, 400);
    layout->addWidget(entering);
    EXPECT_NEAR(entering->offsetFraction(), 0.16, 1e-9);
    EXPECT_EQ(entering->durationMs(), 300);
    EXPECT_NE(entering->graphicsEffect(), nullptr);

    frame.show();
    clock.advanceBy(0);
    // Waiting out the delay: nothing moves yet, invisible and 16 % of the height below.
    EXPECT_FALSE(clock.animating()) << "the entrance started before its delay";
    EXPECT_EQ(entering->progress(), 0.0);
    EXPECT_NEAR(entering->currentOffset(), 0.16 * entering->height(), 1e-6);

    // The delay is a timer; the entrance itself runs on the test's clock from here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.animating(); }, 10000)) << "the entrance never started";
    EXPECT_EQ(entering->progress(), 0.0);
    clock.advanceBy(150);  // half-way in time; out-cubic has covered 1 - 0.5^3 of the way
    EXPECT_NEAR(entering->progress(), 0.875, 0.02);
    EXPECT_FALSE(entering->isSettled());
    EXPECT_NEAR(entering->currentOffset(), 0.125 * 0.16 * entering->height(), 0.2);
    EXPECT_NE(entering->graphicsEffect(), nullptr);

    clock.advanceBy(150);
    EXPECT_TRUE(entering->isSettled());
    EXPECT_EQ(entering->progress(), 1.0);
    EXPECT_EQ(entering->currentOffset(), 0.0);
    // Settled: no effect stays between the child and the screen.
    EXPECT_EQ(entering->graphicsEffect(), nullptr);
    EXPECT_EQ(child->geometry().top(), 0);
}

TEST(FadeSlideInTest, ReducedMotionShowsTheChildAtOnce) {
    ReducedMotionOverride motion(true);
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* entering = new FadeSlideIn(new QLabel(QStringLiteral("now")), 100);
    layout->addWidget(entering);
    frame.show();
    EXPECT_TRUE(entering->isSettled());
    EXPECT_EQ(entering->currentOpacity(), 1.0);
    EXPECT_EQ(entering->currentOffset(), 0.0);
    EXPECT_EQ(entering->graphicsEffect(), nullptr);
}

TEST(FadeSlideInTest, ReducedMotionMidWaySettlesAtOnce) {
    ReducedMotionOverride motion(false);
    test::ManualAnimationClock clock;
    FadeSlideIn entering(new QLabel(QStringLiteral("x")), 0, 16, 5000);
    entering.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.animating(); }, 10000)) << "the entrance never started";
    clock.advanceBy(1000);
    ASSERT_GT(entering.progress(), 0.0);
    ASSERT_FALSE(entering.isSettled());
    Motion::setReduced(true);
    EXPECT_TRUE(entering.isSettled());
    EXPECT_EQ(entering.progress(), 1.0);
    EXPECT_EQ(entering.graphicsEffect(), nullptr);
}

TEST(ThrobBadgeTest, CurveOfOnePass) {
    EXPECT_DOUBLE_EQ(ThrobBadge::scaleAt(0.0), 1.0);
    EXPECT_NEAR(ThrobBadge::scaleAt(0.25), 1.03, 1e-3);  // the ease-in-out is symmetric
    EXPECT_NEAR(ThrobBadge::scaleAt(0.5), 1.06, 1e-9);
    EXPECT_NEAR(ThrobBadge::scaleAt(1.0), 1.06, 1e-9);
    EXPECT_LT(ThrobBadge::scaleAt(0.1) - 1.0, 0.1 / 0.5 * 0.06);  // eases in
    EXPECT_DOUBLE_EQ(ThrobBadge::shimmerAt(0.3), 0.0);
    EXPECT_DOUBLE_EQ(ThrobBadge::shimmerAt(0.5), 0.0);
    EXPECT_DOUBLE_EQ(ThrobBadge::shimmerAt(0.75), 0.5);
    EXPECT_DOUBLE_EQ(ThrobBadge::shimmerAt(1.0), 1.0);
}

TEST(ThrobBadgeTest, LoopsWhileShownAndHoldsStillWithReducedMotion) {
    ReducedMotionOverride motion(false);
    test::ManualAnimationClock clock;
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* badge = new ThrobBadge(new QLabel(QStringLiteral("NEW")));
    layout->addWidget(badge);
    frame.show();
    EXPECT_TRUE(badge->isThrobbing());
    clock.advanceBy(0);
    EXPECT_NEAR(badge->currentScale(), 1.0, 1e-3);

    // Forward over one pass (swelling over its first half, the sweep over its second), back over
    // the next, and again.
    const int quarter = ThrobBadge::kPassMs / 4;
    struct Stage {
        int stepMs;
        double scale, shimmer;
    };
    const Stage stages[] = {
        {quarter, ThrobBadge::scaleAt(0.25), 0.0},  // a quarter of the way: swelling
        {quarter, 1.06, 0.0},                       // half-way: full size, no sweep yet
        {quarter, 1.06, 0.5},                       // three quarters: the sweep half-way
        {quarter, 1.06, 1.0},                       // the end of the pass
        {2 * quarter, 1.06, 0.0},                   // half-way back
        {2 * quarter, 1.0, 0.0},                    // at rest again
        {quarter, ThrobBadge::scaleAt(0.25), 0.0},  // and the next loop
    };
    int at = 0;
    for (const Stage& stage : stages) {
        clock.advanceBy(stage.stepMs);
        at += stage.stepMs;
        EXPECT_NEAR(badge->currentScale(), stage.scale, 2e-3) << "at " << at << " ms";
        EXPECT_NEAR(badge->shimmerProgress(), stage.shimmer, 0.02) << "at " << at << " ms";
    }
    EXPECT_TRUE(badge->isThrobbing());

    frame.hide();
    EXPECT_FALSE(badge->isThrobbing());
    frame.show();
    EXPECT_TRUE(badge->isThrobbing());

    Motion::setReduced(true);
    EXPECT_FALSE(badge->isThrobbing());
    EXPECT_EQ(badge->currentScale(), 1.0);
    EXPECT_EQ(badge->shimmerProgress(), 0.0);
    EXPECT_EQ(badge->graphicsEffect(), nullptr);
    const QImage still = frame.grab().toImage();
    clock.advanceBy(ThrobBadge::kPassMs / 2);
    EXPECT_FALSE(badge->isThrobbing());
    EXPECT_EQ(frame.grab().toImage(), still);
}

TEST(ThrobBadgeTest, ReducedMotionFromTheStart) {
    ReducedMotionOverride motion(true);
    ThrobBadge badge(new QLabel(QStringLiteral("3")));
    badge.show();
    EXPECT_FALSE(badge.isThrobbing());
    EXPECT_EQ(badge.graphicsEffect(), nullptr);
    EXPECT_EQ(badge.child()->geometry(), badge.rect());
}

TEST(ThrobBadgeTest, AChildThatPaintsThePulseItselfIsNeverResampled) {
    ReducedMotionOverride motion(false);
    test::ManualAnimationClock clock;
    QList<std::pair<double, double>> pulses;  // outlives the badge, which reports to it to the end
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* badge = new ThrobBadge(new QLabel(QStringLiteral("4607001774419")));
    badge->setChildPaintsPulse(true);
    QObject::connect(badge, &ThrobBadge::pulsed, [&](double scale, double shimmer) { pulses.append({scale, shimmer}); });
    layout->addWidget(badge);
    frame.show();
    EXPECT_TRUE(badge->isThrobbing());
    clock.advanceBy(0);
    const QImage still = frame.grab().toImage();
    clock.advanceBy(ThrobBadge::kPassMs * 3 / 4);
    EXPECT_EQ(badge->graphicsEffect(), nullptr);
    ASSERT_FALSE(pulses.isEmpty());
    EXPECT_NEAR(pulses.last().first, 1.06, 2e-3);
    EXPECT_NEAR(pulses.last().second, 0.5, 0.02);
    EXPECT_NEAR(badge->currentScale(), 1.06, 2e-3);
    EXPECT_EQ(frame.grab().toImage(), still) << "the badge itself draws nothing over its child";

    Motion::setReduced(true);
    EXPECT_EQ(pulses.last(), std::make_pair(1.0, 0.0));
    EXPECT_EQ(badge->graphicsEffect(), nullptr);
}

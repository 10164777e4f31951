// FadeSlideIn and ThrobBadge: the entrance and the loop run on their curves, and with reduced
// motion both show their child at once, unchanged and unmoved.
#include "core/theme/motion.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/throb_badge.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvanta;

TEST(FadeSlideInTest, EntersAfterTheDelayAndSettles) {
    ReducedMotionOverride motion(false);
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
    EXPECT_EQ(entering->progress(), 0.0);
    QTest::qWait(80);
    // Still waiting out the delay: invisible and 16 % of the height below.
    EXPECT_EQ(entering->progress(), 0.0);
    EXPECT_NEAR(entering->currentOffset(), 0.16 * entering->height(), 1e-6);

    ASSERT_TRUE(QTest::qWaitFor([&] { return entering->progress() > 0.05; }, 2000));
    EXPECT_FALSE(entering->isSettled());
    EXPECT_GT(entering->currentOffset(), 0.0);
    EXPECT_LT(entering->currentOffset(), 0.16 * entering->height());

    ASSERT_TRUE(QTest::qWaitFor([&] { return entering->isSettled(); }, 2000));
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
    FadeSlideIn entering(new QLabel(QStringLiteral("x")), 0, 16, 5000);
    entering.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entering.progress() > 0.0; }, 2000));
    Motion::setReduced(true);
    EXPECT_TRUE(entering.isSettled());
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
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* badge = new ThrobBadge(new QLabel(QStringLiteral("NEW")));
    layout->addWidget(badge);
    frame.show();
    EXPECT_TRUE(badge->isThrobbing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return badge->currentScale() > 1.01; }, 2000));
    // The sweep follows the swelling within the forward pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return badge->shimmerProgress() > 0.0; }, 3000));
    EXPECT_NEAR(badge->currentScale(), 1.06, 1e-9);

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
    QTest::qWait(150);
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

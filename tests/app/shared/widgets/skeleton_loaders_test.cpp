// Loading placeholders: the shimmer's stops, its loop, its still form under reduced motion,
// and the placeholder layouts' sizes and counts.
#include "core/theme/motion.h"
#include "shared/widgets/skeleton_loaders.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;

TEST(ShimmerBoxTest, StopsClampToTheBox) {
    struct Case {
        double v;
        std::array<double, 3> stops;
    };
    const Case cases[] = {
        {0.1, {0.0, 0.1, 0.4}},
        {0.9, {0.6, 0.9, 1.0}},
        {0.5, {0.2, 0.5, 0.8}},
        {0.0, {0.0, 0.0, 0.3}},
    };
    for (const Case& c : cases) {
        const auto stops = ShimmerBox::shimmerStops(c.v);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(stops[i], c.stops[i], 1e-12) << c.v << " stop " << i;
    }
    EXPECT_EQ(ShimmerBox::baseColor().rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(ShimmerBox::highlightColor().rgba(), 0x3DFFFFFFu);
}

TEST(ShimmerBoxTest, SweepsWhileShownAndHoldsStillWithReducedMotion) {
    ReducedMotionOverride motion(false);
    ShimmerBox box(200, 20, 8);
    EXPECT_EQ(box.size(), QSize(200, 20));
    box.show();
    EXPECT_TRUE(box.isShimmering());
    const double before = box.sweep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.sweep() != before; }, 2000));
    const QImage moving = box.grab().toImage();
    QTest::qWait(100);
    EXPECT_NE(box.grab().toImage(), moving);

    box.hide();
    EXPECT_FALSE(box.isShimmering());
    box.show();
    Motion::setReduced(true);
    EXPECT_FALSE(box.isShimmering());
    const QImage still = box.grab().toImage();
    // Held still in the base colour.
    EXPECT_EQ(still.pixelColor(100, 10), still.pixelColor(20, 10));
    QTest::qWait(100);
    EXPECT_EQ(box.grab().toImage(), still);
}

TEST(SkeletonLoadersTest, PlaceholderLayouts) {
    FeedPostSkeleton post;
    post.resize(420, post.sizeHint().height());
    // 8 + 36 + 12 + 14 + 6 + 14 + 12 + 48 + 10 + 24 + 8 + 1 + 8
    EXPECT_EQ(post.sizeHint().height(), 201);
    EXPECT_EQ(post.findChildren<ShimmerBox*>().size(), 10);
    // The full-width boxes span the post inside its 16-point sides.
    int fullWidth = 0;
    post.show();
    for (ShimmerBox* box : post.findChildren<ShimmerBox*>()) {
        if (box->width() == 420 - 32) ++fullWidth;
    }
    EXPECT_EQ(fullWidth, 2);

    ChatRoomSkeleton room;
    EXPECT_EQ(room.sizeHint().height(), 10 + 48 + 10);
    EXPECT_EQ(room.findChildren<ShimmerBox*>().size(), 4);

    FeedSkeletonLoader feed;
    EXPECT_EQ(feed.findChildren<FeedPostSkeleton*>().size(), FeedSkeletonLoader::kCount);
    EXPECT_EQ(FeedSkeletonLoader::kCount, 5);
    ChatListSkeletonLoader chats;
    EXPECT_EQ(chats.findChildren<ChatRoomSkeleton*>().size(), ChatListSkeletonLoader::kCount);
    EXPECT_EQ(ChatListSkeletonLoader::kCount, 8);
}

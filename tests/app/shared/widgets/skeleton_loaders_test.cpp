// Loading placeholders: the shimmer's stops, its loop, its still form under reduced motion,
// and the placeholder layouts' sizes and counts.
#include "core/theme/motion.h"
#include "shared/widgets/skeleton_loaders.h"
#include "tests/support/manual_animation_clock.h"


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
    // Both colours are compared as packed ARGB values.
    EXPECT_EQ(ShimmerBox::baseColor().rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(ShimmerBox::highlightColor().rgba(), 0x3DFFFFFFu);
}

TEST(ShimmerBoxTest, SweepsWhileShownAndHoldsStillWithReducedMotion) {
    // Reduced motion starts off, so the box shimmers as soon as it is shown.
    ReducedMotionOverride motion(false);
    // Time moves only through advanceBy, so each sweep value is an exact fraction of kPeriodMs.
    test::ManualAnimationClock clock;
    ShimmerBox box(200, 20, 8);
    EXPECT_EQ(box.size(), QSize(200, 20));
    box.show();
    EXPECT_TRUE(box.isShimmering());
    clock.advanceBy(0);
    EXPECT_NEAR(box.sweep(), 0.0, 0.01);

    // The sweep crosses the box linearly once per period, then starts again.
    clock.advanceBy(ShimmerBox::kPeriodMs / 4);
    EXPECT_NEAR(box.sweep(), 0.25, 0.01);
    const QImage quarter = box.grab().toImage();
    // A quarter plus a half of the period gives 0.75; the next half reaches 1.25, which wraps to
    // 0.25.
    clock.advanceBy(ShimmerBox::kPeriodMs / 2);
    EXPECT_NEAR(box.sweep(), 0.75, 0.01);
    EXPECT_NE(box.grab().toImage(), quarter) << "the highlight did not move";
    clock.advanceBy(ShimmerBox::kPeriodMs / 2);
    EXPECT_NEAR(box.sweep(), 0.25, 0.01) << "the loop did not start again";

    // Hidden: paused where it was; shown again: on from there.
    box.hide();
    EXPECT_FALSE(box.isShimmering());
    // While hidden, a quarter period passes but the sweep stays at 0.25.
    clock.advanceBy(ShimmerBox::kPeriodMs / 4);
    EXPECT_NEAR(box.sweep(), 0.25, 0.01);
    box.show();
    EXPECT_TRUE(box.isShimmering());

    // Turning reduced motion on while the box is shown stops the loop at once and resets the sweep
    // to 0.
    Motion::setReduced(true);
    EXPECT_FALSE(box.isShimmering());
    EXPECT_EQ(box.sweep(), 0.0);
    const QImage still = box.grab().toImage();
    // Held still in the base colour.
    EXPECT_EQ(still.pixelColor(100, 10), still.pixelColor(20, 10));
    // Time still passing changes neither the sweep nor the picture.
    clock.advanceBy(ShimmerBox::kPeriodMs / 3);
    EXPECT_EQ(box.sweep(), 0.0);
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
    // The box widths are checked only after show, once the layout has sized the boxes.
    post.show();
    for (ShimmerBox* box : post.findChildren<ShimmerBox*>()) {
        // Full width here means 420 minus the 16-point sides on the left and the right.
        if (box->width() == 420 - 32) ++fullWidth;
    }
    EXPECT_EQ(fullWidth, 2);

    ChatRoomSkeleton room;
    // A chat row is a 48-point block with 10 above it and 10 below it.
    EXPECT_EQ(room.sizeHint().height(), 10 + 48 + 10);
    EXPECT_EQ(room.findChildren<ShimmerBox*>().size(), 4);

    FeedSkeletonLoader feed;
    EXPECT_EQ(feed.findChildren<FeedPostSkeleton*>().size(), FeedSkeletonLoader::kCount);
    EXPECT_EQ(FeedSkeletonLoader::kCount, 5);
    ChatListSkeletonLoader chats;
    EXPECT_EQ(chats.findChildren<ChatRoomSkeleton*>().size(), ChatListSkeletonLoader::kCount);
    EXPECT_EQ(ChatListSkeletonLoader::kCount, 8);
}

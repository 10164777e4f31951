// GlassCard and GlassCardV2: the child sits inside the given spacing, the pane is translucent
// with a lighter hairline border, and V2 brightens towards its top-left corner.
#include "shared/widgets/glass_card.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// The card on a solid red backdrop, so translucency shows as red coming through.
QImage renderOnRed(GlassCard* card, QSize size) {
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette p = frame.palette();
    p.setColor(QPalette::Window, QColor(200, 0, 0));
    frame.setPalette(p);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    frame.resize(size);
    frame.show();
    return frame.grab().toImage();
}

}  // namespace

TEST(GlassCardTest, ChildSitsInsideTheSpacing) {
    auto* child = new QLabel(QStringLiteral("x"));
    GlassCard card(child, QMargins(10, 12, 14, 16), 24);
    card.resize(200, 120);
    card.show();
    EXPECT_EQ(card.child(), child);
    EXPECT_EQ(child->geometry(), QRect(10, 12, 200 - 24, 120 - 28));
    EXPECT_EQ(card.radius(), 24);

    GlassCardV2 v2(new QLabel(QStringLiteral("y")));
    EXPECT_EQ(v2.padding(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(v2.radius(), 20);

    // Replacing the child deletes the old one.
    QPointer<QLabel> old = child;
    card.setChild(new QLabel(QStringLiteral("z")));
    EXPECT_TRUE(old.isNull());
}

TEST(GlassCardTest, PaneIsTranslucentWithALighterBorder) {
    EXPECT_EQ(GlassCard::fillColor().rgba(), 0x14FFFFFFu);
    EXPECT_EQ(GlassCard::borderColor().rgba(), 0x33FFFFFFu);

    const QImage image = renderOnRed(new GlassCard(nullptr, {16, 16, 16, 16}, 16), {200, 100});
    const QColor inside = image.pixelColor(100, 50);
    // The backdrop shows through, darkened by the frost and lifted a little by the white fill.
    EXPECT_GT(inside.red(), 60);
    EXPECT_LT(inside.red(), 200);
    EXPECT_GT(inside.green(), 0);
    // The hairline at the top edge is brighter than the pane beside it.
    const QColor border = image.pixelColor(100, 0);
    EXPECT_GT(border.green(), inside.green());
    // The rounded corner leaves the backdrop untouched.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(200, 0, 0));
}

TEST(GlassCardTest, SecondStyleBrightensTowardsTheTopLeft) {
    EXPECT_NEAR(GlassCardV2::gradientStart().alphaF(), 0.12, 0.005);
    EXPECT_NEAR(GlassCardV2::gradientEnd().alphaF(), 0.08, 0.005);
    EXPECT_NEAR(GlassCardV2::borderColorV2().alphaF(), 0.22, 0.005);
    const QImage image = renderOnRed(new GlassCardV2(), {240, 160});
    const QColor topLeft = image.pixelColor(30, 30);
    const QColor bottomRight = image.pixelColor(210, 130);
    EXPECT_GT(topLeft.green(), bottomRight.green());
}

// The kit's tappable tile: what counts as a tap (mouse and keys), and the long press with its
// timer, the context menu and the key, only where the tile allows it.
#include "shared/widgets/tap_tile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// The tile under test. longPressEnabled returns allowLongPress, so a test can refuse long presses
// while the timer is still set. paintEvent draws nothing. A tile without a parent shows itself and
// records whether it was exposed.
class Tile : public kit::TapTile {
public:
    // Shown as a window of its own, or inside `parent` (shown with it).
    explicit Tile(int longPressMs = 0, QWidget* parent = nullptr) : TapTile(parent) {
        resize(120, 48);
        // Only a positive time sets a long press; the default of 0 leaves the tile without one,
        // which the context-menu test relies on.
        if (longPressMs > 0) setLongPress(longPressMs);
        // A tile with a parent is shown when its parent is shown.
        if (parent) return;
        show();
        // Tests assert this before sending input, since events sent to a window that has not
        // appeared could be lost.
        exposed = QTest::qWaitForWindowExposed(this);
    }
    bool exposed = false;
    bool allowLongPress = true;

protected:
    bool longPressEnabled() const override { return allowLongPress; }
    void paintEvent(QPaintEvent*) override {}
};

// Counts the mouse releases that reach it from its children.
class ReleaseCounter : public QWidget {
public:
    // The number of mouse releases that reached this widget instead of stopping at a child tile.
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// Sends the event synchronously at (10, 10). It returns whether the tile accepted it; an event
// left unaccepted is the one that goes on to the parent.
bool sendContextMenu(QWidget& tile) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), tile.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&tile, &event);
    return event.isAccepted();
}

}  // namespace

TEST(TapTileTest, TapsOnAClickInsideAndOnTheActivationKeys) {
    Tile tile;
    ASSERT_TRUE(tile.exposed);
    EXPECT_EQ(tile.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tile.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy taps(&tile, &kit::TapTile::tapped);

    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);
    QTest::mouseClick(&tile, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1) << "only the left button taps";
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    // The tile is 120 wide, so the release at x = 300 lands outside it.
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(taps.count(), 1) << "a press dragged out and released outside taps nothing";
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1) << "a release without a press on the tile taps nothing";

    // Space, Return and Enter each tap once: 1 + 3 = 4.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(&tile, key);
    EXPECT_EQ(taps.count(), 4);
    QTest::keyClick(&tile, Qt::Key_A);
    QTest::keyClick(&tile, Qt::Key_Menu);
    EXPECT_EQ(taps.count(), 4);
}

TEST(TapTileTest, TheReleaseOfATapStaysWithTheTileAndOthersReachTheParent) {
    ReleaseCounter page;
    page.resize(300, 200);
    auto* tile = new Tile(0, &page);
    tile->move(10, 10);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy taps(tile, &kit::TapTile::tapped);

    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(page.releases, 0) << "a pull to refresh around the tile must not see the tap";

    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 20));
    // The release at x = 200 lands outside the tile. It is no tap, so the page receives it as its
    // one release.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(page.releases, 1) << "a release outside the tile is no tap and goes on to the page";
}

TEST(TapTileTest, WithoutALongPressTheContextMenuGoesToTheParent) {
    Tile tile;
    QSignalSpy longPresses(&tile, &kit::TapTile::longPressed);
    // With no long press set, the tile leaves the menu event unaccepted, and the Menu key emits
    // nothing.
    EXPECT_FALSE(sendContextMenu(tile));
    QTest::keyClick(&tile, Qt::Key_Menu);
    EXPECT_EQ(longPresses.count(), 0);
}

TEST(TapTileTest, AHeldPressIsALongPressAndItsReleaseTapsNothing) {
    // A 20 ms long press, short enough for qWaitFor to see the timer fire.
    Tile tile(20);
    ASSERT_TRUE(tile.exposed);
    QSignalSpy taps(&tile, &kit::TapTile::tapped);
    QSignalSpy longPresses(&tile, &kit::TapTile::longPressed);

    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return longPresses.count() == 1; }));
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    // The release that ends a long press does not also count as a tap.
    EXPECT_EQ(taps.count(), 0);

    // A quick click after it is a tap again.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(longPresses.count(), 1);

    EXPECT_TRUE(sendContextMenu(tile));
    QTest::keyClick(&tile, Qt::Key_Menu);
    // The held press, the context menu and the Menu key each emit one long press: 3 in all.
    EXPECT_EQ(longPresses.count(), 3);
}

TEST(TapTileTest, ALongPressTheTileRefusesDoesNothingButStillTakesTheContextMenu) {
    Tile tile(20);
    // The timer is still set, but longPressEnabled now returns false.
    tile.allowLongPress = false;
    QSignalSpy taps(&tile, &kit::TapTile::tapped);
    QSignalSpy longPresses(&tile, &kit::TapTile::longPressed);

    // Even when refused, the menu event is accepted by the tile and does not reach the page.
    EXPECT_TRUE(sendContextMenu(tile)) << "the menu does not fall through to the page";
    QTest::keyClick(&tile, Qt::Key_Menu);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(longPresses.count(), 0);
    EXPECT_EQ(taps.count(), 1);
}

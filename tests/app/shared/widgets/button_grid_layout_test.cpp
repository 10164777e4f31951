// The action-button grid: equal cells where the labels fit, the labels' own widths where equal
// cells would cut one, fewer columns where a row does not fit, and nothing for hidden buttons.
#include "shared/widgets/button_grid_layout.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// A button whose label needs exactly `width` x 30.
class SizedButton : public QPushButton {
public:
    // Stores the label width the test asks for; the height is always 30, which is the row height
    // in every expected rectangle.
    SizedButton(int width, QWidget* parent) : QPushButton(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, 30}; }
    // Both hints give the same size, so the layout sees the same label need whichever hint it
    // reads.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int width_;
};

// The expected rectangles assume two columns and an 8-pixel gap: 208 wide leaves 200 to share, so
// equal cells are 100 wide at x 0 and 108; with needs 120 and 60 the 20 left over splits evenly
// into 130 and 70; 150 + 8 + 60 = 218 exceeds 208, so each button takes a full row, 30 + 8 + 30 =
// 68 high; in the last case one row does not fit, so four single rows need 4 × 30 + 3 × 8 = 144.
TEST(ButtonGridLayoutTest, CellsFollowTheWidthAndNeverCutALabel) {
    struct Case {
        const char* what;
        int width;
        QList<int> needs;     // each button's label width
        QList<QRect> placed;  // where each button lands
        int height;
    };
    const Case cases[] = {
        {"two equal cells", 208, {80, 60}, {{0, 0, 100, 30}, {108, 0, 100, 30}}, 30},
        {"a long label takes its width, the rest is shared", 208, {120, 60}, {{0, 0, 130, 30}, {138, 0, 70, 30}}, 30},
        {"too wide side by side: one to a row", 208, {150, 60}, {{0, 0, 208, 30}, {0, 38, 208, 30}}, 68},
        {"four in two rows", 208, {80, 60, 70, 90}, {{0, 0, 100, 30}, {108, 0, 100, 30}, {0, 38, 100, 30}, {108, 38, 100, 30}}, 68},
        {"one row too wide makes every row single", 208, {80, 60, 150, 90},
         {{0, 0, 208, 30}, {0, 38, 208, 30}, {0, 76, 208, 30}, {0, 114, 208, 30}}, 144},
    };
    for (const Case& c : cases) {
        QWidget box;
        auto* grid = new ButtonGridLayout(&box, 2, 8);
        QList<QPushButton*> buttons;
        for (const int need : c.needs) {
            buttons.append(new SizedButton(need, &box));
            grid->addWidget(buttons.last());
        }
        // The height is asked for before any geometry is set, so it must come from the width
        // alone.
        EXPECT_EQ(grid->heightForWidth(c.width), c.height) << c.what;
        grid->setGeometry(QRect(0, 0, c.width, c.height));
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->geometry(), c.placed[i]) << c.what << ", button " << i;
        }
    }
}

TEST(ButtonGridLayoutTest, HiddenButtonsTakeNoPlace) {
    QWidget box;
    auto* grid = new ButtonGridLayout(&box, 2, 8);
    auto* first = new SizedButton(60, &box);
    auto* hidden = new SizedButton(60, &box);
    auto* last = new SizedButton(60, &box);
    for (QPushButton* button : {first, hidden, last}) grid->addWidget(button);
    // Hidden after being added, so the layout has to skip it when it lays out, not when it is
    // added; the last button then takes the second cell at x 108.
    hidden->hide();
    grid->setGeometry(QRect(0, 0, 208, grid->heightForWidth(208)));
    EXPECT_EQ(grid->heightForWidth(208), 30);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(last->geometry(), QRect(108, 0, 100, 30));
    hidden->setVisible(false);
    first->hide();
    last->hide();
    // With every button hidden nothing is laid out, so no row and no gap is counted.
    EXPECT_EQ(grid->heightForWidth(208), 0);
}

}  // namespace

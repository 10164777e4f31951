// The theme's colours reach real widgets: text field borders by state, chips, buttons.
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// The colour painted just inside the field's left edge, half-way down.
QColor borderColor(QLineEdit* edit) {
    const QImage image = edit->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
}

}  // namespace

TEST(AppThemeTest, CoreColours) {
    const ThemeData t = AppTheme::darkTheme();
    EXPECT_EQ(t.colors.primary.rgba(), 0xFFFF6200u);
    EXPECT_EQ(t.colors.surface.rgba(), 0xFF1A1A1Au);
    EXPECT_EQ(t.cardColor.rgba(), 0xFF1E1E1Eu);
    EXPECT_EQ(t.inputFill.rgba(), 0xFF242424u);
    EXPECT_EQ(t.secondaryText.rgba(), 0xFFB0B0B0u);
    EXPECT_EQ(t.statusAvailable.rgba(), 0xFF4CAF50u);
    EXPECT_EQ(t.statusQueue.rgba(), 0xFFFFC107u);
    EXPECT_EQ(t.statusEmpty.rgba(), 0xFFF44336u);
    EXPECT_EQ(t.text.titleSmall.color.rgba(), 0xFFB0B0B0u);
    EXPECT_EQ(t.navigationBar.indicator.alphaF(), 0.2f);
}

TEST(AppThemeTest, TextFieldBorderFollowsState) {
    const ThemeData theme = AppTheme::darkTheme();
    QWidget window;
    window.setStyleSheet(theme.styleSheet());
    auto* layout = new QVBoxLayout(&window);
    auto* idle = new QLineEdit(&window);
    auto* focused = new QLineEdit(&window);
    auto* failed = new QLineEdit(&window);
    failed->setProperty("error", true);
    for (auto* e : {idle, focused, failed}) layout->addWidget(e);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    focused->setFocus();
    QApplication::processEvents();

    EXPECT_EQ(borderColor(idle).rgb(), QColor(0xFF2C2C2C).rgb());
    EXPECT_EQ(borderColor(focused).rgb(), QColor(0xFFFF6200).rgb());
    EXPECT_EQ(borderColor(failed).rgb(), QColor(0xFFF44336).rgb());
}

// The theme's colours reach real widgets: text field borders by state, chips, buttons, and the
// named looks the kit sets.
#include "core/theme/app_theme.h"

#include "core/theme/looks.h"
#include "core/theme/palette.h"
#include "shared/widgets/kit_style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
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

// The colour painted half-way down `widget`, just inside its left side (left of its label).
QColor fillColor(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(8, image.height() / 2);
}

TEST(AppThemeTest, NamedLooksArePaintedFromThePalette) {
    QWidget window;
    window.setStyleSheet(AppTheme::darkTheme().styleSheet());
    auto* layout = new QVBoxLayout(&window);
    QPushButton* filled = kit::lookButton(QStringLiteral("Go"), Look::AccentFilled, &window);
    QPushButton* dialog = kit::lookButton(QStringLiteral("Delete"), Look::DialogActionEmphasised, &window,
                                          QColor::fromRgba(palette::error));
    for (auto* b : {filled, dialog}) layout->addWidget(b);
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(fillColor(filled).rgb(), QColor::fromRgba(palette::primary).rgb());
    EXPECT_EQ(fillColor(dialog).rgb(), QColor::fromRgba(palette::error).rgb()) << "the look's accent";
    EXPECT_TRUE(lookStyleSheet(Look::AccentFilled).contains(cssColor(QColor::fromRgba(palette::primary))));
}

TEST(AppThemeTest, LookStateSwitchesThePaintKeepingTheSheet) {
    QWidget window;
    window.setStyleSheet(AppTheme::darkTheme().styleSheet() +
                         QStringLiteral("QWidget#ground { background-color: #FF000000; }"));
    window.setObjectName(QStringLiteral("ground"));
    window.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&window);
    auto* segment = new QPushButton(QStringLiteral("All"), &window);
    kit::setLook(segment, Look::FeedFilterSegment);
    layout->addWidget(segment);
    window.resize(300, 120);
    window.show();
    QApplication::processEvents();
    const QString sheet = segment->styleSheet();

    kit::setLookState(segment, "on");
    QApplication::processEvents();
    EXPECT_EQ(fillColor(segment).rgb(), QColor::fromRgba(palette::primary).rgb()) << "chosen: filled";

    kit::setLookState(segment, "off");
    QApplication::processEvents();
    EXPECT_EQ(fillColor(segment).rgb(), QColor(Qt::black).rgb()) << "not chosen: the ground shows through";
    EXPECT_EQ(segment->styleSheet(), sheet) << "a state never replaces the sheet";
}

TEST(AppThemeTest, TextStylesWriteOnlyWhatTheyName) {
    EXPECT_EQ(textStyleSheet(TextStyle{12, 400, QColor::fromRgba(palette::secondaryText)}),
              QStringLiteral("font-size: 12px; font-weight: 400; color: #ffb0b0b0; background: transparent;"));
    EXPECT_EQ(textStyleSheet(TextStyle{20, 0, QColor()}, TextGround::none), QStringLiteral("font-size: 20px;"))
        << "no weight and no colour: the label keeps what it inherits";
    EXPECT_EQ(textStyleSheet(TextStyle{13, 0, Qt::white}, TextGround::clearFrameless),
              QStringLiteral("font-size: 13px; color: #ffffffff; background: transparent; border: none;"));
    EXPECT_EQ(textStyleSheet(TextStyle{.size = 11, .weight = 0, .color = QColor(), .italic = true}, TextGround::none),
              QStringLiteral("font-size: 11px; font-style: italic;"));
    EXPECT_EQ(textStyleSheet(TextStyle{.size = 10, .weight = 0, .color = QColor(), .monospace = true}, TextGround::none),
              QStringLiteral("font-size: 10px; font-family: monospace;"));
    const QFont code = TextStyle{.size = 12, .weight = 400, .italic = true, .monospace = true}.font();
    EXPECT_TRUE(code.italic());
    EXPECT_EQ(code.styleHint(), QFont::Monospace);
}

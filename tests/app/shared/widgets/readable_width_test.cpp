// The readable column of wide windows and the text cut to a number of lines.
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/readable_width.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace korvanta;

namespace {

// A page: a vertical scroll area whose content has margins of 16, and a sideways chip strip.
struct Page {
    // Builds a window that holds only a scroll area. Its content column has sides of 16 and a top
    // and bottom of 8, which the tests compare against after each resize. The column also holds a
    // second scroll area with vertical scrolling off, so it acts as a sideways strip whose own
    // 4-point sides must stay as they are.
    Page() {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(window.get());
        // The content follows the viewport's width, so the viewport width is what the column's
        // side margins are measured against.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->addWidget(new QLabel(QStringLiteral("Текст страницы")));
        strip = new QScrollArea;
        strip->setWidgetResizable(true);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* chips = new QWidget;
        stripLayout = new QVBoxLayout(chips);
        stripLayout->setContentsMargins(4, 0, 4, 0);
        stripLayout->addWidget(new QLabel(QStringLiteral("Чипы")));
        strip->setWidget(chips);
        layout->addWidget(strip);
        area->setWidget(content);
        column->addWidget(area);
    }
    // The height stays at 700 whatever the width. The five turns of the event loop let the show,
    // resize and layout events run before a test reads any margins.
    void showAt(int width) {
        window->resize(width, 700);
        window->show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QScrollArea* area;
    QVBoxLayout* layout;
    QScrollArea* strip;
    QVBoxLayout* stripLayout;
};

TEST(ReadableWidth, AWideWindowCentresAColumnAndANarrowOneKeepsItsMargins) {
    ReadableWidth guard;
    Page page;
    page.showAt(1920);
    const QMargins wide = page.layout->contentsMargins();
    EXPECT_EQ(wide.left(), wide.right());
    // The 32 is the page's own 16 on each side, so the column measured with those sides is exactly
    // kReadableWidth.
    EXPECT_EQ(page.area->viewport()->width() - wide.left() - wide.right(), ReadableWidth::kReadableWidth - 32);
    EXPECT_EQ(wide.top(), 8) << "only the sides change";
    // The inner strip's layout is nested in the content but keeps its 4, 0, 4, 0, so only the
    // outer column is widened.
    EXPECT_EQ(page.stripLayout->contentsMargins(), QMargins(4, 0, 4, 0)) << "a sideways strip keeps its width";

    page.showAt(800);
    // At 800 the extra margin is added on top of the page's own 16 rather than replacing it.
    EXPECT_EQ(page.layout->contentsMargins().left(), 16 + ReadableWidth::sideMargin(page.area->viewport()->width()));
    page.showAt(420);
    // Narrowing after a wide width gives back exactly the page's own margins, not the last wide
    // ones.
    EXPECT_EQ(page.layout->contentsMargins(), QMargins(16, 8, 16, 8)) << "back to its own margins";
}

TEST(ReadableWidth, AFullWidthPageAndAWideFormAreLeftAlone) {
    ReadableWidth guard;
    Page map;
    // A page marked full width keeps its own margins even at 1920.
    ReadableWidth::setFullWidth(map.window.get());
    map.showAt(1920);
    EXPECT_EQ(map.layout->contentsMargins(), QMargins(16, 8, 16, 8));

    Page form;
    auto* wide = new QWidget;
    wide->setMinimumWidth(1000);
    form.layout->addWidget(wide);
    // A child that needs 1000 points in a 1200-wide window: the column grows to fit that content,
    // but its sides still get more than the page's own 16.
    form.showAt(1200);
    const QMargins m = form.layout->contentsMargins();
    EXPECT_GE(form.area->viewport()->width() - m.left() - m.right(), 1000) << "never narrower than the content needs";
    EXPECT_GT(m.left(), 16);
}

TEST(ElidedLines, TextIsCutToItsLinesWithAnEllipsis) {
    QFont font = QApplication::font();
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    // Five times the advance of one word and its space, so a line holds about five words; the
    // 40-word text needs about eight lines and has to be cut at both three and two.
    const int width = metrics.horizontalAdvance(QStringLiteral("слово ")) * 5;
    const QString longText = QStringLiteral("слово ").repeated(40).trimmed();
    // More than 300 characters with no space, so no word break is possible and the cut must fall
    // inside the word.
    const QString link = QStringLiteral("https://korvanta.example/share?text=") + QStringLiteral("x").repeated(300);
    struct Case {
        const char* name;
        QString text;
        int maxLines;
        int lines;
        bool ellipsis;
    };
    const QList<Case> cases{
        {"short text stays whole", QStringLiteral("коротко"), 3, 1, false},
        {"long text: three lines, the last cut", longText, 3, 3, true},
        {"two lines", longText, 2, 2, true},
        {"one long word breaks inside", link, 2, 2, true},
        {"line breaks count as lines", QStringLiteral("а\nб\nв\nг"), 3, 3, true},
        {"empty", QString(), 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = elideToLines(c.text, font, width, c.maxLines);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines);
        // U+2026 is the single ellipsis character; only a text that was cut ends with it.
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.ellipsis) << shown.toStdString();
        // Each line, the one that carries the ellipsis included, fits within the width.
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    }
}

TEST(ElidedLines, TheLabelFollowsItsWidth) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // A limit of two lines. The repeated description is far longer than two lines at 300 wide, but
    // fits on one line at 5000 wide.
    auto* label = new ElidedLinesLabel(QStringLiteral("описание места ").repeated(30).trimmed(), 2, &window);
    column->addWidget(label);
    window.resize(300, 400);
    window.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(label->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(label->isElided());
    // The label's height is exactly two line spacings, with no padding around them.
    EXPECT_EQ(label->height(), label->fontMetrics().lineSpacing() * 2);
    // The tooltip carries the text from its start, so what was cut can still be read.
    EXPECT_TRUE(label->toolTip().startsWith(QStringLiteral("описание места")));
    window.resize(5000, 400);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // After the window widens, the label is laid out again and is no longer cut.
    EXPECT_FALSE(label->isElided());
}

}  // namespace

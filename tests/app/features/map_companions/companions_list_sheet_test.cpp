// The station list sheet and its ticker through real widgets: cards, offers, flings and the
// ticker's scroll.
#include "tests/app/features/map_companions/companions_test_support.h"

namespace korvanta {
namespace {

using namespace companions_test;

// ---- List sheet and ticker --------------------------------------------------------------

// A page window 420 wide with the list sheet in `config` folded at its foot, the ticker's place.
struct TickerPage {
    // The window is 420 by 200, and the sheet sits at y 88 with height 112. That is the collapsed
    // sheet height, so it fills the bottom of the window.
    explicit TickerPage(const StationListSheet::Config& config) {
        window.resize(420, 200);
        test::paintAsPage(window);
        sheet = new StationListSheet(&window);
        sheet->setConfig(config);
        sheet->setGeometry(0, 88, 420, 112);
        window.show();
    }

    QWidget window;
    StationListSheet* sheet = nullptr;
};

TEST_F(CompanionsTest, ListSheetCardsOffersAndFlings) {
    // At zoom 10 a card is 264 wide, the width every card must have below, where the config uses
    // zoom 10.
    EXPECT_EQ(StationListSheet::cardWidth(3), 222);
    EXPECT_EQ(StationListSheet::cardWidth(10), 264);
    EXPECT_EQ(StationListSheet::cardWidth(15), 292);
    EXPECT_EQ(StationListSheet::cardWidth(0), 204);
    // An expanded sheet at zoom 10 is 210 high and a collapsed one 112. At zoom 30 the expanded
    // height grows to 260.
    EXPECT_EQ(StationListSheet::sheetHeight(false, 10), 210);
    EXPECT_EQ(StationListSheet::sheetHeight(true, 10), 112);
    EXPECT_EQ(StationListSheet::sheetHeight(false, 30), 260);

    QWidget window;
    window.resize(420, 300);
    test::paintAsPage(window);
    auto* sheet = new StationListSheet(&window);
    StationListSheet::Config config;
    QList<FuelStation> shown;
    // Five stations get ids "0" to "4", each 0.01 degrees further north, so card index and id
    // match.
    for (int i = 0; i < 5; ++i) shown.append(station(QString::number(i), 55.75 + i * 0.01, 37.6));
    shown[1].latestStatus = QStringLiteral("queue");
    config.stations = shown;
    config.stationCount = 5;
    config.zoom = 10;
    config.height = StationListSheet::sheetHeight(false, 10);
    config.collapsed = false;
    // Station "0" is selected and the user stands on its exact coordinates, which gives the "0m"
    // distance on its card.
    config.selectedStationId = QStringLiteral("0");
    config.userPosition = GeoPoint{55.75, 37.6};
    // Only station "2" is a favourite, so only its card's star is filled.
    config.favoriteIds = {QStringLiteral("2")};
    // Station "3" publishes 61 for petrol_95; an unknown station publishes too.
    config.offers = businessOffers({QJsonObject{{"station_id", "x"}, {"price", 70}},
                                    QJsonObject{{"station_id", "3"}, {"price", 61}, {"brand", "Lukoil"}}});
    sheet->setConfig(config);
    // The sheet is pinned to the bottom of the window using the height it took from the config.
    sheet->setGeometry(0, window.height() - sheet->height(), 420, sheet->height());
    window.show();
    ASSERT_EQ(sheet->cards().size(), 5);
    EXPECT_EQ(sheet->countLabel()->text(), "5 " + tr("map.stations"));
    // The reset button shows on the expanded sheet and must be hidden once the config collapses
    // it.
    EXPECT_TRUE(sheet->resetButton()->isVisible());
    for (QWidget* card : sheet->cards()) {
        EXPECT_EQ(card->width(), 264);
        const bool hasPrice = card->findChild<QLabel*>("cardPrice") != nullptr;
        // Only card "3" may have a price label. The offer for unknown station "x" must not land on
        // any card.
        EXPECT_EQ(hasPrice, card->property("stationId") == "3") << card->property("stationId").toString().toStdString();
    }
    EXPECT_EQ(sheet->cards()[3]->findChild<QLabel*>("cardPrice")->text(), "AI-95 · ₽61");
    EXPECT_EQ(sheet->cards()[0]->findChild<QLabel*>("cardCityDistance")->text(), "Москва · 0m");
    EXPECT_EQ(sheet->cards()[2]->findChild<QToolButton*>("favoriteStar")->text(), "★");
    test::saveRender(window, "station_list_sheet_expanded");

    QList<QString> selected;
    QList<QString> favorites;
    int toggles = 0;
    int resets = 0;
    // Each signal appends to or counts into locals captured by reference, so the checks below see
    // exactly what each click emitted.
    QObject::connect(sheet, &StationListSheet::stationSelected, [&](const FuelStation& s) { selected.append(s.id); });
    QObject::connect(sheet, &StationListSheet::favoriteToggled, [&](const QString& id) { favorites.append(id); });
    QObject::connect(sheet, &StationListSheet::toggleRequested, [&] { ++toggles; });
    QObject::connect(sheet, &StationListSheet::resetRequested, [&] { ++resets; });
    QTest::mouseClick(sheet->cards()[1], Qt::LeftButton);
    QTest::mouseClick(sheet->cards()[2]->findChild<QToolButton*>("favoriteStar"), Qt::LeftButton);
    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    EXPECT_EQ(selected, QList<QString>{"1"});
    EXPECT_EQ(favorites, QList<QString>{"2"});
    EXPECT_EQ(resets, 1);

    // A 150 pixel drag does not toggle and a 200 pixel one does, so the threshold for a downward
    // drag lies between them.
    sheet->handleHeaderDragEnd(150);
    EXPECT_EQ(toggles, 0);
    sheet->handleHeaderDragEnd(200);  // downward on the expanded sheet: collapse
    EXPECT_EQ(toggles, 1);
    sheet->handleHeaderDragEnd(-200);  // upward on the expanded sheet: nothing
    EXPECT_EQ(toggles, 1);

    // This collapses the sheet at the collapsed height with the ticker off. The reset button and
    // the marquee must both hide.
    config.collapsed = true;
    config.height = 112;
    config.showTicker = false;
    sheet->setConfig(config);
    EXPECT_FALSE(sheet->resetButton()->isVisible());
    EXPECT_FALSE(sheet->marquee()->isVisible());
    sheet->handleHeaderDragEnd(-200);  // upward on the collapsed sheet: expand
    EXPECT_EQ(toggles, 2);
    // On the collapsed sheet a header click toggles again, making the third toggle in all.
    QTest::mouseClick(sheet->findChild<QWidget*>("stationListHeader"), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(toggles, 3);
}

TEST_F(CompanionsTest, TickerScrollsLeftAndWraps) {
    StationListSheet::Config config;
    config.offers = businessOffers({QJsonObject{{"station_id", "a"}, {"price", 61}, {"brand", "Lukoil"}}});
    config.tickerText = businessTickerText(config.offers);
    config.showTicker = true;
    TickerPage page(config);
    QWidget& window = page.window;
    StationListSheet* sheet = page.sheet;
    HorizontalMarquee* marquee = sheet->marquee();
    EXPECT_TRUE(marquee->isVisible());
    EXPECT_TRUE(marquee->isRunning());
    // The segment that scrolls is the ticker text followed by a bullet padded with four spaces on
    // each side.
    EXPECT_EQ(marquee->segment(), config.tickerText + "    •    ");
    const QImage first = marquee->grab().toImage();
    marquee->setProgress(0.25);
    // The shift is the travel width plus 320, times progress. For a width of 400 that is 720 times
    // 0.25, or 180 pixels.
    EXPECT_DOUBLE_EQ(marquee->shift(), (marquee->width() + 320) * 0.25);
    EXPECT_NE(marquee->grab().toImage(), first) << "the text moved";
    test::saveRender(window, "station_list_sheet_ticker");
    // It moves on by itself, a few whole pixels at a time: at most 20 steps a second.
    const double before = marquee->progress();
    ASSERT_TRUE(pumpUntil([&] { return marquee->progress() != before; }));
    // The whole travel in device pixels spreads over 16 seconds. For example, 720 at ratio 1 gives
    // 45 pixels a second, a step of ceil(2.25) = 3 pixels and an interval of 1000 × 3 / 45 ≈ 66.7
    // ms, never under 50 ms.
    const double pixelsPerSecond = (marquee->width() + 320) * marquee->devicePixelRatioF() / 16.0;
    EXPECT_EQ(marquee->stepPixels(), int(std::ceil(pixelsPerSecond / 20)));
    EXPECT_GE(marquee->stepIntervalMs(), 50.0);
    EXPECT_NEAR(marquee->stepIntervalMs(), 1000.0 * marquee->stepPixels() / pixelsPerSecond, 1e-9);
    // Hidden or minimised it stands still, and runs on from where it stood.
    window.showMinimized();
    ASSERT_TRUE(pumpUntil([&] { return !marquee->isRunning(); }));
    const double stood = marquee->progress();
    window.showNormal();
    ASSERT_TRUE(pumpUntil([&] { return marquee->isRunning(); }));
    EXPECT_NEAR(marquee->progress(), stood, 0.01);
    // Hiding and showing the sheet is checked without pumping events, so the marquee must react at
    // once.
    sheet->hide();
    EXPECT_FALSE(marquee->isRunning());
    sheet->show();
    EXPECT_TRUE(marquee->isRunning());

    // With reduced motion a new marquee never starts. The flag is reset so later tests animate
    // again.
    Motion::setReduced(true);
    HorizontalMarquee still(QStringLiteral("x"));
    still.show();
    EXPECT_FALSE(still.isRunning());
    Motion::setReduced(false);
}

// With no prices to tell (no board prices yet, or the server does not answer) the strip stays
// blank and still: no lone separators running across the sheet. A text arriving starts it.
TEST_F(CompanionsTest, AnEmptyTickerIsBlankAndStill) {
    StationListSheet::Config config;
    config.showTicker = true;
    TickerPage page(config);
    StationListSheet* sheet = page.sheet;
    HorizontalMarquee* marquee = sheet->marquee();
    ASSERT_TRUE(marquee->isVisible());
    EXPECT_FALSE(marquee->isRunning());
    // The grab is converted to RGB32 so each pixel can be compared directly with the strip's
    // background colour, and every other pixel counted.
    const QImage blank = marquee->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int painted = 0;
    for (int y = 0; y < blank.height(); ++y) {
        for (int x = 0; x < blank.width(); ++x) {
            if (blank.pixel(x, y) != HorizontalMarquee::kBackground) ++painted;
        }
    }
    EXPECT_EQ(painted, 0) << "pixels other than the strip's ground";

    config.offers = businessOffers({QJsonObject{{"station_id", "a"}, {"price", 61}, {"brand", "Lukoil"}}});
    config.tickerText = businessTickerText(config.offers);
    // Giving the sheet a ticker text starts the marquee and paints it, and clearing the text stops
    // it again.
    sheet->setConfig(config);
    EXPECT_TRUE(marquee->isRunning());
    EXPECT_NE(marquee->grab().toImage().convertToFormat(QImage::Format_RGB32), blank);
    config.tickerText.clear();
    sheet->setConfig(config);
    EXPECT_FALSE(marquee->isRunning());
}

}  // namespace
}  // namespace korvanta

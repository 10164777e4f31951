// FeatureScaffold: translated titles, the background it stands on, the floating
// button's corner, the back arrow, and pull-to-refresh by wheel and by drag (one refresh at a
// time, failures logged, never escaping).
#include "core/theme/motion.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/feature_scaffold.h"

#include "tests/support/event_wait.h"
#include "tests/support/task_gate.h"
#include "tests/support/test_environment.h"
#include "tests/support/translation_loaders.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <QFontInfo>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <tuple>

using namespace korvanta;
using namespace std::chrono_literals;

namespace {

class ScaffoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only these three keys have translations; every other key used below falls back to
        // showing itself.
        translator_ = korvanta::testing::tableTranslator({
            {QStringLiteral("road.title"), QStringLiteral("В дороге")},
            {QStringLiteral("road.subtitle"), QStringLiteral("Эвакуаторы, шиномонтаж и помощь рядом")},
            {QStringLiteral("loyalty.title"), QStringLiteral("Программы лояльности и скидки на трассе")}});
        // Installs the table translator and reduced motion for every test in the fixture.
        env_.useTranslator(translator_.get()).useReducedMotion(true);
    }

    std::unique_ptr<platform::i18n::Translator> translator_;
    korvanta::testing::TestEnvironment env_;  // after the translator: uninstalls it first
};

// A refresh that counts its runs and lasts until the test opens its gate.
struct Refresher {
    int runs = 0;
    bool fail = false;
    // Starts closed; run stays suspended on it until a test opens it.
    test::TaskGate gate;

    Task<void> run() {
        // Counted before the first suspension, so a start shows up at once even while the refresh
        // is still waiting.
        ++runs;
        co_await gate.wait();
        // The failure is thrown only after the gate opens, so the page meets it at the end of a
        // refresh that has already started.
        if (fail) throw std::runtime_error("offline");
    }
};

// Sends one synchronous wheel event scrolling up at the target's top middle; 120 is one standard
// wheel notch in Qt's angle-delta units, and no pixel delta or scroll phase is given.
void wheelUp(QWidget* target, int delta = 120) {
    const QPointF at(target->width() / 2.0, 40);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST_F(ScaffoldTest, TitlesBackgroundAndFloatingButton) {
    auto* body = new QLabel(QStringLiteral("body"));
    auto* fab = new QPushButton(QStringLiteral("+"));
    // A fixed size makes the corner position exact: 420 − 16 − 56 = 348 and 860 − 16 − 56 = 788, a
    // 16-pixel margin from the bottom-right.
    fab->setFixedSize(56, 56);
    auto* action = new QToolButton;
    FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route, body,
                         {action}, fab);
    page.resize(420, 860);
    page.show();
    EXPECT_EQ(page.titleText(), QStringLiteral("В дороге"));
    EXPECT_EQ(page.subtitleText(), QStringLiteral("Эвакуаторы, шиномонтаж и помощь рядом"));
    // Compared exactly, so the background must be given exactly this intensity.
    EXPECT_EQ(page.background()->intensity(), 0.58);
    EXPECT_TRUE(page.background()->showRoads());
    EXPECT_TRUE(page.background()->showCars());
    EXPECT_TRUE(page.isAncestorOf(body));
    EXPECT_TRUE(page.isAncestorOf(action));
    EXPECT_EQ(fab->geometry(), QRect(420 - 16 - 56, 860 - 16 - 56, 56, 56));
    EXPECT_TRUE(fab->isVisible());
    // No refresh callback was passed, so the page has no refresh.
    EXPECT_FALSE(page.hasRefresh());

    // A key without a translation shows the key.
    FeatureScaffold untranslated(QStringLiteral("obd.title"), QStringLiteral("obd.subtitle"), Glyph::speedometer,
                                 new QLabel);
    // obd.title is not in the fixture's table, so the key itself is the title.
    EXPECT_EQ(untranslated.titleText(), QStringLiteral("obd.title"));
}

TEST_F(ScaffoldTest, FeaturePagesCarryTheirKeys) {
    const std::tuple<FeaturePage, const char*, const char*, Glyph> pages[] = {
        {FeaturePage::loyaltyCards, "loyalty.my_cards", "loyalty.cards_subtitle", Glyph::creditCard},
        {FeaturePage::loyaltyHub, "loyalty.title", "loyalty.subtitle", Glyph::membershipCard},
        {FeaturePage::obdHub, "obd.title", "obd.subtitle", Glyph::speedometer},
        {FeaturePage::vehicleHub, "vehicle.title", "vehicle.subtitle", Glyph::garage},
        {FeaturePage::obdConnect, "obd.connect_title", "obd.connect_subtitle", Glyph::bluetoothConnected},
        {FeaturePage::onTheRoad, "road.title", "road.subtitle", Glyph::route},
        {FeaturePage::partsStores, "road.parts_title", "road.parts_subtitle", Glyph::buildCircle},
    };
    // Each page kind maps to fixed title and subtitle keys and a glyph.
    for (const auto& [page, title, subtitle, icon] : pages) {
        const FeaturePageInfo info = featurePageInfo(page);
        EXPECT_EQ(info.titleKey, QString::fromLatin1(title));
        EXPECT_EQ(info.subtitleKey, QString::fromLatin1(subtitle));
        EXPECT_EQ(info.icon, icon);
    }
    // Built from the page kind alone, it takes the same keys and translates the title through the
    // fixture's table.
    FeatureScaffold road(FeaturePage::onTheRoad, new QLabel);
    EXPECT_EQ(road.titleKey(), QStringLiteral("road.title"));
    EXPECT_EQ(road.titleText(), QStringLiteral("В дороге"));
}

TEST_F(ScaffoldTest, BackArrowOnlyWhenAskedFor) {
    FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route, new QLabel);
    page.resize(420, 860);
    page.show();
    // No actions were passed, so the only tool button found is taken as the back arrow.
    auto* back = page.findChild<QToolButton*>();
    ASSERT_NE(back, nullptr);
    // The page is shown, yet the arrow stays hidden until asked for.
    EXPECT_FALSE(back->isVisible());
    page.setBackButtonVisible(true);
    EXPECT_TRUE(back->isVisible());
    QSignalSpy spy(&page, &FeatureScaffold::backRequested);
    QTest::mouseClick(back, Qt::LeftButton);
    // One click emits backRequested exactly once.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ScaffoldTest, WheelPullRunsOneRefresh) {
    Refresher refresher;
    FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route,
                         new QLabel(QStringLiteral("short")), {}, nullptr, [&refresher] { return refresher.run(); });
    page.resize(420, 860);
    page.show();
    ASSERT_TRUE(page.hasRefresh());
    QSignalSpy finished(&page, &FeatureScaffold::refreshFinished);
    // Wheel events go to the scroll area's viewport, where the pull is tracked.
    QWidget* viewport = page.scrollArea()->viewport();

    // One notch is not enough; the pull eases back when the wheel stops.
    wheelUp(viewport);
    EXPECT_GT(page.pullDistance(), 0.0);
    EXPECT_FALSE(page.isRefreshing());
    // The pull must fall back to zero on its own, with no further events, within the shared event
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.pullDistance() == 0.0; }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(refresher.runs, 0);

    // Three notches in a row pull past the threshold, even though the content is short.
    wheelUp(viewport);
    wheelUp(viewport);
    wheelUp(viewport);
    // The refresh starts inside the third wheel event: the page already reports refreshing and run
    // has counted its start.
    EXPECT_TRUE(page.isRefreshing());
    EXPECT_EQ(refresher.runs, 1);
    // More pulls while it runs start nothing.
    wheelUp(viewport);
    wheelUp(viewport);
    wheelUp(viewport);
    // A direct refresh call while one runs also starts nothing.
    page.refresh();
    EXPECT_EQ(refresher.runs, 1);
    refresher.gate.open();
    // refreshFinished fires once the gate opens and run returns; after it the pull is back to
    // zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, korvanta::test::kEventWaitMs));
    EXPECT_FALSE(page.isRefreshing());
    EXPECT_EQ(page.pullDistance(), 0.0);
    EXPECT_EQ(refresher.runs, 1);
}

TEST_F(ScaffoldTest, DragPullRunsRefreshAndFailuresStayInside) {
    Refresher refresher;
    refresher.fail = true;
    FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route,
                         new QLabel(QStringLiteral("short")), {}, nullptr, [&refresher] { return refresher.run(); });
    page.resize(420, 860);
    page.show();
    QWidget* viewport = page.scrollArea()->viewport();
    QSignalSpy finished(&page, &FeatureScaffold::refreshFinished);

    // A short drag springs back.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    QTest::mouseMove(viewport, QPoint(200, 340));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 340));
    EXPECT_EQ(refresher.runs, 0);
    EXPECT_EQ(page.pullDistance(), 0.0);

    // A long one refreshes; the failure is logged and the indicator goes away.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(viewport, QPoint(200, 300));
    QTest::mouseMove(viewport, QPoint(200, 400));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 400));
    EXPECT_EQ(refresher.runs, 1);
    // Opening the gate makes run throw; the page still emits refreshFinished and clears its
    // refreshing state, and the exception does not reach the test.
    refresher.gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, korvanta::test::kEventWaitMs));
    EXPECT_FALSE(page.isRefreshing());

    // Closing the page while a refresh runs cancels it quietly.
    auto* closing = new FeatureScaffold(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route,
                                        new QLabel, {}, nullptr, [&refresher] { return refresher.run(); });
    // Closed again so the next refresh stays suspended.
    refresher.gate.close();
    // refresh can be called directly, with no pull, on a page that was never shown.
    closing->refresh();
    EXPECT_TRUE(closing->isRefreshing());
    // Deleted while run still waits on the gate.
    delete closing;
    refresher.gate.open();
    // Opening the gate after the delete and processing events must not resume anything into the
    // deleted page.
    QCoreApplication::processEvents();
}

TEST_F(ScaffoldTest, ALongTitleShrinksInsteadOfWideningTheBar) {
    auto* action = new QToolButton;
    // A fixed 48-pixel action leaves the title a known share of the bar.
    action->setFixedSize(48, 48);
    FeatureScaffold page(QStringLiteral("loyalty.title"), QStringLiteral("road.subtitle"), Glyph::route,
                         new QLabel(QStringLiteral("body")), {action});
    // The back arrow also takes room from the bar.
    page.setBackButtonVisible(true);
    page.resize(360, 640);
    page.show();
    // Lets layout and title fitting run before anything is measured.
    QApplication::processEvents();
    // The page can be as narrow as the smallest window; the title keeps to what the bar leaves it.
    EXPECT_LE(page.minimumSizeHint().width(), 360);
    auto* title = page.findChild<FittedTitleLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Программы лояльности и скидки на трассе"));
    // Both rectangles are mapped into page coordinates so they can be compared.
    const QRect titleRect(title->mapTo(&page, QPoint(0, 0)), title->size());
    const QRect actionRect(action->mapTo(&page, QPoint(0, 0)), action->size());
    EXPECT_LE(titleRect.right(), actionRect.left());
    // QFontInfo resolves the label's font to the pixel size it actually gets, so the fitted font
    // must be smaller than that and no smaller than the label's floor.
    EXPECT_LT(title->fittedFont().pixelSize(), QFontInfo(title->font()).pixelSize());
    EXPECT_GE(title->fittedFont().pixelSize(), FittedTitleLabel::kSmallestPixelSize);
    // Room enough: one line at its own size.
    page.resize(1200, 640);
    QApplication::processEvents();
    // At 1200 wide the title fits on one line and keeps the label's own pixel size.
    EXPECT_TRUE(title->fitsOneLine());
    EXPECT_EQ(title->fittedFont().pixelSize(), QFontInfo(title->font()).pixelSize());
}

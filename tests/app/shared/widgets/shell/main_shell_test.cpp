// MainShell inside the application's router: the tab for a location, the create button and
// the background per tab, the last activity recorded on opening and once per tap (the selected
// tab included), the post form pushed over the shell and back with the shell intact; and
// ShellTabAppBar's frame.
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "shared/widgets/pending_screen.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/shell_tab_app_bar.h"
#include "tests/app/routing/routing_test_support.h"
#include "tests/support/event_wait.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace korvanta::testing {
namespace {

TEST(MainShellIndexTest, LocationsAndTabs) {
    const QList<std::pair<QString, int>> cases{
        {"/map", 0},      {"/feed", 1},         {"/feedback", 1}, {"/feed/create", 1},
        {"/chat", 2},     {"/chat/r1", 2},      {"/fuel-hero", 3}, {"/profile", 4},
        {"/profile/edit", 4}, {"/settings", 0}, {"", 0},          {"/Map", 0},
    };
    for (const auto& [path, index] : cases) {
        EXPECT_EQ(MainShell::indexForLocation(path), index) << path.toStdString();
    }
    const QList<std::pair<int, QString>> locations{{0, "/map"},       {1, "/feed"},    {2, "/chat"}, {3, "/fuel-hero"},
                                                    {4, "/profile"}, {-1, "/map"}, {5, "/map"}};
    for (const auto& [index, location] : locations) {
        EXPECT_EQ(MainShell::locationForIndex(index), location) << index;
    }
    EXPECT_EQ(MainShell::labelKey(3), "nav.hero");
}

class MainShellTest : public RoutingTest {
protected:
    MainShell* shell() const { return qobject_cast<MainShell*>(navigator().currentPage()); }
    void signedInOnMap() {
        facts->signedIn = true;
        facts->accepted = true;
        showApp();
        ASSERT_NE(shell(), nullptr);
    }
};

TEST_F(MainShellTest, MapTabHasTheCreateButtonAndTheFaintBackground) {
    signedInOnMap();
    MainShell* s = shell();
    EXPECT_EQ(s->currentIndex(), 0);
    EXPECT_TRUE(s->createButton()->isVisible());
    EXPECT_EQ(s->navigationBar()->height(), 70);
    EXPECT_DOUBLE_EQ(s->background()->intensity(), 0.18);
    EXPECT_FALSE(s->background()->showRoads());
    EXPECT_FALSE(s->background()->showCars());
    // The button sits at the top of the end edge.
    const QRect button = s->createButton()->geometry();
    EXPECT_LT(button.top(), 40);
    EXPECT_GT(button.right(), s->width() - 40);
    // The labels are the translations of the tab keys.
    for (int i = 0; i < MainShell::kTabCount; ++i) {
        EXPECT_EQ(s->tabButton(i)->text(), t(MainShell::labelKey(i)));
        EXPECT_NE(s->tabButton(i)->text(), MainShell::labelKey(i));
    }
    snapshot("shell_map");

    QTest::mouseClick(s->tabButton(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), "/feed");
    ASSERT_EQ(shell(), s);  // the same shell: only the tab page changed
    EXPECT_EQ(s->currentIndex(), 1);
    EXPECT_FALSE(s->createButton()->isVisible());
    EXPECT_DOUBLE_EQ(s->background()->intensity(), 0.36);
    EXPECT_TRUE(s->background()->showRoads());
    EXPECT_TRUE(s->background()->showCars());
    EXPECT_STREQ(visiblePage()->metaObject()->className(), "korvanta::FeedScreen");
    auto* bar = visiblePage()->findChild<ShellTabAppBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().top(), 0);  // at the very top of the tab page
    EXPECT_EQ(bar->titleText(), t("feed.title"));
    snapshot("shell_feed");
}

TEST_F(MainShellTest, OpeningRecordsOnceAfterTheFirstTurn) {
    signedInOnMap();
    EXPECT_TRUE(QTest::qWaitFor([&] { return users->lastActiveCalls == 1; }, korvanta::test::kEventWaitMs));
    settle(50);
    EXPECT_EQ(users->lastActiveCalls, 1);

    // A shell removed before its first turn records nothing.
    app.reset();
    container.reset();
    users->lastActiveCalls = 0;
    makeContainer();
    {
        KorvantaApp root(*container);  // builds the router and the shell at once
        ASSERT_NE(qobject_cast<MainShell*>(root.navigator()->currentPage()), nullptr);
    }
    settle(50);
    EXPECT_EQ(users->lastActiveCalls, 0);
}

TEST_F(MainShellTest, EveryTabTapRecordsTheLastActivityOnce) {
    signedInOnMap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return users->lastActiveCalls == 1; }, korvanta::test::kEventWaitMs));
    MainShell* s = shell();
    const QList<int> taps{1, 1, 2, 3, 4, 0, 0, 2};
    int expected = 1;
    for (int tab : taps) {
        QTest::mouseClick(s->tabButton(tab), Qt::LeftButton);
        settle();
        ++expected;
        EXPECT_EQ(users->lastActiveCalls, expected) << "tab " << tab;
        EXPECT_EQ(location(), MainShell::locationForIndex(tab));
        EXPECT_EQ(s->currentIndex(), tab);
        ASSERT_EQ(shell(), s);
    }
}

// A notice that stays until it is dismissed stands above the tab bar: the tab labels stay
// visible and clickable.
TEST_F(MainShellTest, NoticesStandAboveTheTabBar) {
    signedInOnMap();
    MainShell* s = shell();
    QTest::mouseClick(s->tabButton(1), Qt::LeftButton);
    settle();
    QFrame* notice = showFeedNotice(visiblePage(), QStringLiteral("Жалоба отправлена. Спасибо, что помогаете делать ленту точнее."),
                                    QStringLiteral("Поддержка"), [] {}, true);
    ASSERT_NE(notice, nullptr);
    settle();
    QWidget* window = s->window();
    const QRect bar(s->navigationBar()->mapTo(window, QPoint(0, 0)), s->navigationBar()->size());
    EXPECT_FALSE(notice->geometry().intersects(bar));
    EXPECT_LT(notice->geometry().bottom(), bar.top());
    QTest::mouseClick(s->tabButton(2), Qt::LeftButton);  // the chat tab's label is not under the notice
    settle();
    EXPECT_EQ(location(), "/chat");
    notice->deleteLater();
}

// The create button stands at the top of the end edge and reaches below the top of the map's
// chip row: the row ends before it at every window size, so no chip is half hidden under it.
TEST_F(MainShellTest, TheCreateButtonKeepsOffTheMapChipRowAtEverySize) {
    signedInOnMap();
    MainShell* s = shell();
    const QList<QSize> sizes{{360, 640}, {420, 860}, {800, 600}, {1280, 720}, {1920, 1080}};
    for (const QSize& size : sizes) {
        app->resize(size);
        settle();
        QWidget* chips = visiblePage()->findChild<QWidget*>(QStringLiteral("mapChipRow"));
        ASSERT_NE(chips, nullptr);
        ASSERT_TRUE(s->createButton()->isVisible());
        const QRect row(chips->mapTo(s, QPoint(0, 0)), chips->size());
        const QRect button = s->createButton()->geometry();
        EXPECT_FALSE(row.intersects(button)) << "at " << size.width() << "x" << size.height();
        EXPECT_EQ(row.left(), 0) << "the row still starts at the start edge";
        EXPECT_GT(row.width(), size.width() / 2) << "at " << size.width();
    }
}

TEST_F(MainShellTest, CreateButtonPushesThePostFormAndBackKeepsTheShell) {
    signedInOnMap();
    MainShell* s = shell();
    QTest::mouseClick(s->createButton(), Qt::LeftButton, {}, s->createButton()->rect().center());
    settle();
    EXPECT_EQ(location(), "/feed/create");
    ASSERT_EQ(router().pages().size(), 2u);
    EXPECT_STREQ(navigator().currentPage()->metaObject()->className(), "korvanta::CreatePostScreen");
    EXPECT_EQ(pending_screen::shownTitle(navigator().currentPage()), t("post.create"));
    EXPECT_FALSE(s->isVisible());  // covered, bar included, but alive
    snapshot("post_form");

    // The page's back arrow.
    QToolButton* back = nullptr;
    for (QToolButton* button : navigator().currentPage()->findChildren<QToolButton*>()) {
        if (button->isVisible() && button->geometry().left() < 60) {
            back = button;
        }
    }
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), "/map");
    EXPECT_EQ(shell(), s);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->currentIndex(), 0);
    EXPECT_TRUE(s->createButton()->isVisible());
}

TEST(ShellTabAppBarTest, Frame) {
    auto* leading = new QToolButton;
    auto* action = new QToolButton;
    ShellTabAppBar bar(QStringLiteral("<b>Лента</b>"), leading, {action});
    bar.resize(400, 100);
    bar.show();
    EXPECT_EQ(bar.height(), 48);
    EXPECT_EQ(bar.titleText(), "<b>Лента</b>");
    auto* title = qobject_cast<QLabel*>(bar.titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->font().pixelSize(), 20);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(bar.leading(), leading);
    EXPECT_EQ(bar.actions(), QList<QWidget*>{action});
    EXPECT_LT(leading->geometry().left(), title->geometry().left());
    EXPECT_GT(action->geometry().left(), title->geometry().left());
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgb(), QColor::fromRgba(0xFF1565C0).rgb());
}

}  // namespace
}  // namespace korvanta::testing

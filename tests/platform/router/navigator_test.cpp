// The Navigator widget: the right page after go/push/pop, kept pages keep their widget,
// tab pages inside a shell, the default not-found page, transitions and their absence, and
// pages that move the router from inside their own handlers.
#include "platform/router/navigator.h"
#include "tests/support/event_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvanta::platform::router {
namespace {

// Builds a label whose text is the concrete matched location and whose object name is the route's
// full path pattern, so one widget lets a test tell the route ("/chat/:roomId") from the location
// ("/chat/5").
QWidget* labelPage(const RouteState& state) {
    auto* page = new QLabel(state.matchedLocation);
    page->setObjectName(state.fullPath);
    return page;
}

// A shell that lays out the child navigator and records every state it is told about.
class TestShell : public QWidget, public RouteAware {
public:
    // Adding the child navigator to this shell's layout reparents it into the shell. The location
    // the shell was built for is recorded first, and later ones arrive through routeStateChanged,
    // giving the sequence the tabs test checks.
    TestShell(const RouteState& state, Navigator* child) : child_(child) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(child);
        locations << state.location;
        setObjectName(QStringLiteral("shell"));
    }
    // A kept shell gets one call per move made inside it: after two tab switches the tabs test
    // expects exactly "/map", "/feed", "/map".
    void routeStateChanged(const RouteState& state) override { locations << state.location; }

    QStringList locations;
    // Held so a test can check that Navigator::childNavigator() returns the very navigator the
    // shell builder was handed.
    Navigator* child_;
};

// Pages that leave are scheduled with deferred deletion rather than destroyed at once. Delivering
// the pending DeferredDelete events here makes those deletions happen now, so QPointer checks on
// old pages mean something.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class NavigatorTest : public ::testing::Test {
protected:
    // Reduced motion is on for every test, so moves finish without animation and the current page
    // can be checked right after go, push or pop. Tests about transitions turn it off themselves.
    void SetUp() override { Navigator::setReducedMotion(true); }
    // The setting is static, so it is reset here or it would carry into later tests.
    void TearDown() override { Navigator::setReducedMotion(false); }

    // The route table has plain pages and a shell with two tab pages that have no transition. It
    // also has a route with a path parameter, a parent with a child route, and two routes whose
    // builders throw, used to reach the error page.
    static RouterConfig config(QString initial) {
        RouterConfig c;
        c.initialLocation = std::move(initial);
        c.routes = {
            Route::page(QStringLiteral("/welcome"), labelPage),
            Route::shell([](const RouteState& s, Navigator* child) -> QWidget* { return new TestShell(s, child); },
                         {
                             Route::page(QStringLiteral("/map"), labelPage, Transition::None),
                             Route::page(QStringLiteral("/feed"), labelPage, Transition::None),
                         }),
            Route::page(QStringLiteral("/chat/:roomId"), labelPage),
            Route::page(QStringLiteral("/settings"), labelPage,
                        {Route::page(QStringLiteral("offline-maps"), labelPage)}),
            Route::page(QStringLiteral("/broken"),
                        [](const RouteState&) -> QWidget* { throw std::runtime_error("no page"); }),
            Route::shell([](const RouteState&, Navigator*) -> QWidget* { throw std::runtime_error("no shell"); },
                         {Route::page(QStringLiteral("/broken-tab"), labelPage)}),
        };
        return c;
    }
};

TEST_F(NavigatorTest, ShowsTheTopPageAfterGoPushPop) {
    Router router(config(QStringLiteral("/welcome")));
    Navigator navigator(router);
    navigator.resize(420, 860);
    // The first page is built while the Navigator is constructed, before any move is made.
    ASSERT_NE(navigator.currentPage(), nullptr);
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/welcome"));

    router.go(QStringLiteral("/settings"));
    // A QPointer becomes null when its widget is deleted, which lets the test tell a kept page
    // from a destroyed one.
    QPointer<QWidget> settings = navigator.currentPage();
    EXPECT_EQ(settings->objectName(), QStringLiteral("/settings"));

    router.push(QStringLiteral("/chat/5"));
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/chat/:roomId"));
    EXPECT_EQ(qobject_cast<QLabel*>(navigator.currentPage())->text(), QStringLiteral("/chat/5"));
    // A push keeps the page beneath alive but hidden, and the pushed page takes the navigator's
    // whole size (420x860).
    EXPECT_TRUE(settings->isHidden()); // kept beneath, hidden
    EXPECT_FALSE(navigator.currentPage()->isHidden());
    EXPECT_EQ(navigator.currentPage()->size(), QSize(420, 860));

    QPointer<QWidget> chat = navigator.currentPage();
    // Popping shows the same settings widget again instead of rebuilding it. The popped chat page
    // is only scheduled for deletion, so it is still alive until flushDeletes runs.
    router.pop();
    EXPECT_EQ(navigator.currentPage(), settings.data()); // the same widget, state intact
    EXPECT_FALSE(settings->isHidden());
    flushDeletes();
    EXPECT_TRUE(chat.isNull());

    // A child route stands on its parent's page, which is kept.
    router.go(QStringLiteral("/settings/offline-maps"));
    // There are two widgets: the existing "/settings" page, reused underneath, and the child page
    // on top.
    EXPECT_EQ(navigator.pageWidgets().size(), 2);
    EXPECT_EQ(navigator.pageWidgets().front(), settings.data());
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/settings/offline-maps"));

    // Going to an unrelated location replaces the whole stack, so the settings page is deleted and
    // one widget remains.
    router.go(QStringLiteral("/welcome"));
    flushDeletes();
    EXPECT_TRUE(settings.isNull());
    EXPECT_EQ(navigator.pageWidgets().size(), 1);
    // routerOf finds the owning router from a page widget; the tabs test shows it also works for a
    // page inside a shell.
    EXPECT_EQ(Navigator::routerOf(navigator.currentPage()), &router);
}

TEST_F(NavigatorTest, TabsReplaceEachOtherInsideAKeptShell) {
    Router router(config(QStringLiteral("/map")));
    Navigator navigator(router);
    // When a shell route is on top, the outer navigator's current page is the shell widget, and
    // the tab pages live in its child navigator.
    auto* shell = dynamic_cast<TestShell*>(navigator.currentPage());
    ASSERT_NE(shell, nullptr);
    Navigator* tabs = navigator.childNavigator();
    ASSERT_EQ(tabs, shell->child_);
    EXPECT_EQ(tabs->currentPage()->objectName(), QStringLiteral("/map"));
    QPointer<QWidget> map = tabs->currentPage();

    // Switching tabs keeps the shell widget and replaces only the page in the child navigator. The
    // old tab page is deleted, not hidden, so coming back builds it again.
    router.go(QStringLiteral("/feed"));
    EXPECT_EQ(navigator.currentPage(), shell); // the shell stays
    EXPECT_EQ(tabs->currentPage()->objectName(), QStringLiteral("/feed"));
    flushDeletes();
    EXPECT_TRUE(map.isNull()); // the old tab's page is rebuilt on the next visit

    router.go(QStringLiteral("/map"));
    EXPECT_EQ(tabs->currentPage()->objectName(), QStringLiteral("/map"));
    // The shell was told about its initial location and about each of the two switches, in order.
    EXPECT_EQ(shell->locations, (QStringList{"/map", "/feed", "/map"}));

    // A page pushed outside the shell covers it; popping shows the same shell again.
    router.push(QStringLiteral("/chat/1"));
    // "/chat/1" is not one of the shell's tabs, so it goes onto the outer navigator's stack and
    // hides the whole shell.
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/chat/:roomId"));
    EXPECT_TRUE(shell->isHidden());
    router.pop();
    EXPECT_EQ(navigator.currentPage(), shell);
    EXPECT_EQ(Navigator::routerOf(tabs->currentPage()), &router);
}

TEST_F(NavigatorTest, NotFoundAndFailingBuildersShowTheErrorPage) {
    // The query is dropped from the not-found message; only the path "/nowhere" is shown.
    Router router(config(QStringLiteral("/nowhere?q=1")));
    Navigator navigator(router);
    auto* label = navigator.currentPage()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Page not found: /nowhere"));
    // The text is plain, so any markup inside a location is shown as written rather than rendered.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // A builder that throws leads to the error page, which shows the exception's message.
    router.go(QStringLiteral("/broken"));
    label = navigator.currentPage()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("no page"));

    // A shell that fails to build shows the error page too (its tab navigator is not leaked).
    router.go(QStringLiteral("/broken-tab"));
    // A throwing shell builder is handled in the same way as a throwing page builder.
    label = navigator.currentPage()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("no shell"));

    // A configured error builder replaces the default page.
    RouterConfig c = config(QStringLiteral("/missing"));
    // errorBuilder gets the requested RouteState, so a custom page can show the path that failed.
    c.errorBuilder = [](const RouteState& s) -> QWidget* {
        auto* page = new QLabel(QStringLiteral("custom ") + s.path);
        return page;
    };
    Router custom(std::move(c));
    Navigator other(custom);
    EXPECT_EQ(qobject_cast<QLabel*>(other.currentPage())->text(), QStringLiteral("custom /missing"));
}

TEST_F(NavigatorTest, APageMayMoveTheRouterFromItsOwnHandlers) {
    RouterConfig c = config(QStringLiteral("/welcome"));
    c.routes.push_back(Route::page(QStringLiteral("/button"), [](const RouteState& s) -> QWidget* {
        auto* button = new QPushButton(QStringLiteral("go"));
        Router* router = s.router;
        // The button is the connection's context. The click calls go, which replaces the page that
        // owns the still-running clicked handler, so the old page must outlive the handler; the
        // test checks the navigator lands on "/welcome" without crashing.
        QObject::connect(button, &QPushButton::clicked, button, [router] {
            router->go(QStringLiteral("/welcome")); // destroys this page: must not happen now
        });
        return button;
    }));
    // A page that moves on while it is being built.
    c.routes.push_back(Route::page(QStringLiteral("/bounce"), [](const RouteState& s) -> QWidget* {
        // The builder calls go while the router is still building it. The test expects the router
        // to end on "/settings" with a single page widget, so the "bounce" label returned
        // afterwards is not left on the stack.
        s.router->go(QStringLiteral("/settings"));
        return new QLabel(QStringLiteral("bounce"));
    }));
    Router router(std::move(c));
    Navigator navigator(router);
    // The navigator is shown so the simulated mouse click reaches the button.
    navigator.show();

    router.go(QStringLiteral("/button"));
    auto* button = qobject_cast<QPushButton*>(navigator.currentPage());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/welcome"));
    flushDeletes();

    router.go(QStringLiteral("/bounce"));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/settings"));
    EXPECT_EQ(navigator.currentPage()->objectName(), QStringLiteral("/settings"));
    // Only the settings page remains; nothing from the interrupted "/bounce" move stays behind.
    EXPECT_EQ(navigator.pageWidgets().size(), 1);
}

TEST_F(NavigatorTest, StandardTransitionSlidesAndFadesThenSettles) {
    // This test turns reduced motion off so the animated transition actually runs.
    Navigator::setReducedMotion(false);
    Router router(config(QStringLiteral("/settings")));
    Navigator navigator(router);
    navigator.resize(400, 600);
    navigator.show();
    QPointer<QWidget> settings = navigator.currentPage();

    // While a pushed page animates in, it carries a graphics effect and the page beneath stays
    // visible.
    router.push(QStringLiteral("/chat/1"));
    QPointer<QWidget> chat = navigator.currentPage();
    ASSERT_TRUE(navigator.isAnimating());
    EXPECT_FALSE(settings->isHidden()); // still visible beneath while the page slides in
    EXPECT_NE(chat->graphicsEffect(), nullptr);
    // Waits up to kEventWaitMs for the animation. Once it settles, the page is at the origin, its
    // effect is removed, and the page beneath is hidden, just as without animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.isAnimating(); }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(chat->pos(), QPoint(0, 0));
    EXPECT_EQ(chat->graphicsEffect(), nullptr);
    EXPECT_TRUE(settings->isHidden());

    // On pop, the settings page is current at once, while the leaving chat page lives on until its
    // slide out ends.
    router.pop();
    ASSERT_TRUE(navigator.isAnimating());
    EXPECT_FALSE(chat.isNull()); // the leaving page stays until it has slid away
    EXPECT_EQ(navigator.currentPage(), settings.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.isNull(); }, korvanta::test::kEventWaitMs));
    EXPECT_FALSE(settings->isHidden());

    // A move during a transition ends it first; nothing is left half-done.
    router.push(QStringLiteral("/chat/2"));
    // Pushing again while the first push is still animating ends that first transition. After
    // everything settles, each page is at the origin with no effect, and "/chat/3" is on top.
    router.push(QStringLiteral("/chat/3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.isAnimating(); }, korvanta::test::kEventWaitMs));
    for (QWidget* page : navigator.pageWidgets()) {
        EXPECT_EQ(page->pos(), QPoint(0, 0));
        EXPECT_EQ(page->graphicsEffect(), nullptr);
    }
    EXPECT_EQ(qobject_cast<QLabel*>(navigator.currentPage())->text(), QStringLiteral("/chat/3"));
}

// Tab routes declared with Transition::None never animate, in the outer navigator or the child
// one, even with reduced motion off. Under reduced motion a push shows the new page at once.
TEST_F(NavigatorTest, NoTransitionForTabPagesOrUnderReducedMotion) {
    Navigator::setReducedMotion(false);
    Router router(config(QStringLiteral("/map")));
    Navigator navigator(router);
    navigator.show();
    router.go(QStringLiteral("/feed"));
    EXPECT_FALSE(navigator.isAnimating());
    EXPECT_FALSE(navigator.childNavigator()->isAnimating());

    Navigator::setReducedMotion(true);
    router.push(QStringLiteral("/chat/1"));
    EXPECT_FALSE(navigator.isAnimating());
    EXPECT_FALSE(navigator.currentPage()->isHidden());
}

} // namespace
} // namespace korvanta::platform::router

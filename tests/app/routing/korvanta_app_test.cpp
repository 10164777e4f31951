// The root view over the router: the first page by session, the wrappers around the pages, the
// not-found page, the empty box without a router, the theme, the title on the window that
// holds it, and the locale.
#include "app.h"
#include "core/theme/app_theme.h"
#include "platform/i18n/locale_storage.h"
#include "platform/i18n/translator.h"
#include "platform/router/error_page.h"
#include "platform/state/state.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "routing/app_router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/keyboard_navigation.h"
#include "tests/app/shared/providers/backend_fixture.h"

#include "tests/support/test_environment.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

using platform::router::Router;

// Fixture that builds one root view per test from its own provider container; the container is
// created before the root and dropped after it.
class KorvantaAppTest : public ::testing::Test {
protected:
    // Drops the root before the container it was built from, mirroring the construction order in
    // makeApp.
    void TearDown() override {
        app.reset();
        container.reset();
    }
    // The backend fixture's client override is always appended after the test's own overrides, so
    // a test passes only what it changes. The container is assigned before the root is built from
    // it. Calling this while a previous root still exists would replace the container under that
    // root, which is why the sign-in test resets both by hand before its second call.
    KorvantaApp& makeApp(std::vector<platform::state::Override> overrides = {}) {
        overrides.push_back(testing::BackendFixture::clientOverride());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        app = std::make_unique<KorvantaApp>(*container);
        return *app;
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KorvantaApp> app;
};

TEST_F(KorvantaAppTest, SignedOutStartsOnWelcomeInsideBothWrappers) {
    KorvantaApp& root = makeApp();
    ASSERT_NE(root.router(), nullptr);
    EXPECT_EQ(root.router()->currentLocation(), "/welcome");
    ASSERT_NE(root.navigator(), nullptr);
    QWidget* page = root.navigator()->currentPage();
    ASSERT_NE(page, nullptr);
    // The class name is compared as text, so it includes the namespace.
    EXPECT_STREQ(page->metaObject()->className(), "korvanta::WelcomeScreen");
    // Bootstrap -> frame -> navigator, with nothing of their own around the pages.
    auto* frame = qobject_cast<WebAppFrame*>(root.bootstrap()->child());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->child(), root.navigator());
    // Both wrappers have zero contents margins, so the page fills the root edge to edge.
    EXPECT_EQ(root.bootstrap()->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins());
}

TEST_F(KorvantaAppTest, SignedInStartsOnTheMap) {
    testing::BackendFixture backend;
    // The backend starts with a stored session for user-1 before the root exists, so the router's
    // first read sees a signed-in user.
    backend.storeSession("user-1");
    backend.start();
    // The first location is the map; without the terms accepted (no box is open here) the
    // redirect leads on to the terms page.
    KorvantaApp& root = makeApp();
    EXPECT_EQ(root.router()->currentLocation(), "/eula");
    EXPECT_STREQ(root.navigator()->currentPage()->metaObject()->className(), "korvanta::EulaScreen");
    // The router is built once: a sign-out does not move it.
    platform::async::waitFor(platform::supabase::SupabaseClient::instance()->auth().signOut());
    container->flush();
    EXPECT_EQ(root.router()->currentLocation(), "/eula");
    // Root first, then container, so that makeApp can build new ones without a root outliving its
    // container.
    app.reset();
    container.reset();

    // With the terms accepted the map shows inside the shell.
    backend.storeSession("user-1");
    // The shared client is disposed so the next makeApp creates a fresh one against the restarted
    // backend and the stored session.
    platform::supabase::SupabaseClient::disposeInstance();
    backend.start();
    // Keeps the live signed-in answer but makes the terms check always true, so the redirect from
    // the map no longer leads on to /eula.
    KorvantaApp& again = makeApp({routerSessionProvider.overrideWith([](platform::state::Ref& ref) {
        return RouterSession{RouterSession::live(ref.container(), nullptr).isSignedIn, [] { return true; }};
    })});
    EXPECT_EQ(again.router()->currentLocation(), "/map");
    EXPECT_STREQ(again.navigator()->currentPage()->metaObject()->className(), "korvanta::MainShell");
    // Only the root is dropped here. TearDown's reset of the now empty pointer does nothing, and
    // it then drops the container.
    app.reset();
}

TEST_F(KorvantaAppTest, UnknownLocationShowsPageNotFound) {
    // Signed in and accepted, so that the redirect lets the location through.
    KorvantaApp& root = makeApp({routerSessionProvider.overrideWithValue(
        RouterSession{[] { return true; }, [] { return true; }})});
    // go replaces the location, and finishTransition completes the navigator's page change so that
    // currentPage is the error page rather than the previous one.
    root.router()->go("/nowhere/at-all");
    root.navigator()->finishTransition();
    QWidget* page = root.navigator()->currentPage();
    ASSERT_NE(page, nullptr);
    bool found = false;
    // findChildren searches every descendant, so the not-found text may sit in any label below the
    // page.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        found = found || label->text() == "Page not found: /nowhere/at-all";
    }
    EXPECT_TRUE(found);
}

TEST_F(KorvantaAppTest, WithoutARouterTheWrappersHoldAnEmptyZeroSizeBox) {
    // A router factory that throws leaves the root with no router at all.
    KorvantaApp& root = makeApp({routerProvider.overrideWith(
        [](platform::state::Ref&) -> std::shared_ptr<Router> {
            throw Exception("no routes");
        })});
    // With no router there is no navigator, and the frame holds a placeholder named emptyRootBox
    // with a size of 0×0 instead.
    EXPECT_EQ(root.navigator(), nullptr);
    auto* frame = qobject_cast<WebAppFrame*>(root.bootstrap()->child());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->child(), nullptr);
    EXPECT_EQ(frame->child()->objectName(), "emptyRootBox");
    EXPECT_EQ(frame->child()->size(), QSize(0, 0));
}

TEST_F(KorvantaAppTest, DarkThemeIsAppliedAtTheRoot) {
    // Without a router only the root's own surface shows.
    KorvantaApp& root = makeApp({routerProvider.overrideWith(
        [](platform::state::Ref&) -> std::shared_ptr<Router> { throw Exception("no routes"); })});
    const ThemeData theme = AppTheme::darkTheme();
    // The dark theme's surface becomes the palette's window colour and its primary becomes the
    // highlight. The root's style sheet is the theme's whole sheet.
    EXPECT_EQ(root.palette().color(QPalette::Window), theme.colors.surface);
    EXPECT_EQ(root.palette().color(QPalette::Highlight), theme.colors.primary);
    EXPECT_EQ(root.styleSheet(), theme.styleSheet());
    EXPECT_TRUE(root.autoFillBackground());
    // autoFillBackground makes the root paint its palette's Window colour. A grab at pixel (2,2),
    // inside the 420×860 root with nothing over it, therefore reads the surface colour.
    root.resize(420, 860);
    const QImage image = root.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), theme.colors.surface.rgb());
}

TEST_F(KorvantaAppTest, TitleGoesToTheWindowHoldingTheRoot) {
    // The literal and the build's version macro are joined at compile time, so a version change
    // that misses kTitle fails here.
    EXPECT_EQ(QString::fromLatin1(KorvantaApp::kTitle), QStringLiteral("Korvanta v" KORVANTA_PROJECT_VERSION))
        << "the title's version differs from the project's";
    KorvantaApp& root = makeApp();
    EXPECT_EQ(root.windowTitle(), QString::fromLatin1(KorvantaApp::kTitle));
    QWidget window;
    window.setWindowTitle("Host");
    auto* layout = new QVBoxLayout(&window);
    // release hands the root from the fixture to the window; without it, both the unique_ptr and
    // the window would delete it.
    app.release();
    layout->addWidget(&root);  // the window owns it now
    // Adding the root to the host replaces the host's own "Host" title with the root's.
    EXPECT_EQ(window.windowTitle(), QString::fromLatin1(KorvantaApp::kTitle));
    // The root is deleted while the window still lives. Qt removes a deleted child from its
    // parent, so the window's later destruction does not delete it again.
    delete &root;
}

TEST_F(KorvantaAppTest, DesktopKeysFollowTheRootIntoItsHostWindow) {
    // This is a global switch that makes transitions end at once, so locations can be checked
    // right after a key press.
    platform::router::Navigator::setReducedMotion(true);
    KorvantaApp& root = makeApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    app.release();
    layout->addWidget(&root);  // the window owns it now
    window.resize(420, 760);
    window.show();
    // The window must be active for the key events sent below to reach it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(root.keyboardNavigation(), nullptr);
    // Key handling attaches to the window that hosts the root, not to the root itself.
    EXPECT_EQ(root.keyboardNavigation()->watchedWindow(), &window);

    // Escape leaves a pushed page (its back arrow's way).
    root.router()->push(AppRoutes::login);
    ASSERT_EQ(root.router()->currentLocation(), AppRoutes::login);
    // The key goes to whichever widget has focus, falling back to the window when none has.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    EXPECT_EQ(root.router()->currentLocation(), AppRoutes::welcome);

    // An open sheet goes first, whatever has the focus; the page stays.
    root.router()->push(AppRoutes::login);
    // The overlay is parented to the root, yet openOverlays finds it through the host window.
    auto* sheet = new LoyaltyOverlay(&root, makeLoyaltyPanel(QStringLiteral("Sheet"), LoyaltyOverlay::Placement::sheet),
                                     LoyaltyOverlay::Placement::sheet);
    QSignalSpy closed(sheet, &LoyaltyOverlay::closed);
    EXPECT_EQ(in_window_overlay::openOverlays(&window).size(), 1);
    // Focus is put on the page, so the next Escape shows that the sheet takes precedence over the
    // page's back action.
    root.navigator()->currentPage()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EQ(closed.size(), 1);
    // The first argument of the first closed emission is true, which marks a dismissal.
    EXPECT_TRUE(closed.front().front().toBool());  // dismissed
    EXPECT_EQ(root.router()->currentLocation(), AppRoutes::login);
    EXPECT_TRUE(in_window_overlay::openOverlays(&window).isEmpty());
    delete &root;
    // Restores the global switch so later tests get normal transitions.
    platform::router::Navigator::setReducedMotion(false);
}

TEST_F(KorvantaAppTest, LocaleChangeKeepsTheRouterAndItsPages) {
    // The translator offers Russian and English and uses an in-memory locale store, so no locale
    // is read from or written to disk.
    platform::i18n::Translator translator(
        {.supportedLocales = {"ru", "en"}}, nullptr,
        std::make_shared<platform::i18n::MemoryLocaleStorage>());
    testing::TestEnvironment env;
    env.useTranslator(&translator);
    KorvantaApp& root = makeApp();
    Router* router = root.router();
    QWidget* page = root.navigator()->currentPage();
    // The signal is emitted directly, as a locale switch would emit it.
    emit translator.localeChanged("ru");
    // The same router pointer and the same page widget mean the change updated the views in place
    // instead of rebuilding them. The root's QLocale follows the new language.
    EXPECT_EQ(root.router(), router);
    EXPECT_EQ(root.navigator()->currentPage(), page);
    EXPECT_EQ(root.locale().language(), QLocale::Russian);
    app.reset();
}

}  // namespace
}  // namespace korvanta

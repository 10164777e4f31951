// The desktop keys of a window, through real key events: Enter presses the focused button
// (and leaves text fields alone), Escape closes the topmost in-window sheet before anything
// else, then leaves the page through its marked back arrow or by popping it; the focus ring
// follows keyboard focus onto controls only.
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/keyboard_navigation.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

using platform::router::Navigator;
using platform::router::Route;
using platform::router::RouteState;
using platform::router::Router;
using platform::router::RouterConfig;

// A page with a button that pushes /detail, a text field, and, on /form, a back arrow that
// leads to /home whatever is below.
QWidget* buildPage(const RouteState& state) {
    auto* page = new QWidget;
    page->setObjectName(state.fullPath);
    auto* layout = new QVBoxLayout(page);
    auto* open = new QPushButton(QStringLiteral("open"), page);
    open->setObjectName(QStringLiteral("open"));
    QObject::connect(open, &QPushButton::clicked, page,
                     [page] { Navigator::routerOf(page)->push(QStringLiteral("/detail")); });
    layout->addWidget(open);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    auto* check = new QCheckBox(page);
    check->setObjectName(QStringLiteral("check"));
    layout->addWidget(check);
    if (state.fullPath == QLatin1String("/form")) {
        auto* back = new QToolButton(page);
        back->setObjectName(QStringLiteral("back"));
        in_window_overlay::markBackButton(back);
        QObject::connect(back, &QToolButton::clicked, page,
                         [page] { Navigator::routerOf(page)->go(QStringLiteral("/home")); });
        layout->addWidget(back);
    }
    return page;
}

// A sheet over the window that, like the application's, closes itself on Escape only while
// it has the focus, and reports how it went.
struct Sheet {
    QWidget* widget = nullptr;
    int dismissed = 0;
};

class KeyboardNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Navigator::setReducedMotion(true);
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        config.routes = {Route::page(QStringLiteral("/home"), buildPage),
                         Route::page(QStringLiteral("/detail"), buildPage),
                         Route::page(QStringLiteral("/form"), buildPage)};
        router = std::make_unique<Router>(std::move(config));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(*router, window.get());
        layout->addWidget(navigator);
        keys = new KeyboardNavigation(window.get(), [this] { return navigator.data(); });
        window->resize(420, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        router.reset();
        Navigator::setReducedMotion(false);
    }

    QWidget* page() const { return navigator->currentPage(); }
    template <typename T>
    T* find(const char* name) const {
        return page()->findChild<T*>(QString::fromLatin1(name));
    }
    Sheet* openSheet() {
        auto* sheet = new Sheet;
        sheet->widget = new QWidget(window.get());
        sheet->widget->setGeometry(window->rect());
        in_window_overlay::registerOverlay(sheet->widget, [sheet] {
            ++sheet->dismissed;
            sheet->widget->hide();
        });
        sheet->widget->show();
        sheets.emplace_back(sheet);
        return sheet;
    }

    std::unique_ptr<Router> router;
    std::unique_ptr<QWidget> window;
    QPointer<Navigator> navigator;
    KeyboardNavigation* keys = nullptr;
    std::vector<std::unique_ptr<Sheet>> sheets;
};

TEST_F(KeyboardNavigationTest, EnterAndReturnPressTheFocusedButton) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"return", Qt::Key_Return, Qt::NoModifier},
                          Case{"keypad enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
        router->go(QStringLiteral("/home"));
        auto* open = find<QPushButton>("open");
        open->setFocus(Qt::TabFocusReason);
        QTest::keyClick(open, c.key, c.modifiers);
        EXPECT_EQ(router->currentLocation(), "/detail") << c.name;
    }
    // A check box toggles as with Space.
    auto* check = find<QCheckBox>("check");
    check->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(check->isChecked());
    // With a modifier, or in a text field, Enter presses nothing.
    router->go(QStringLiteral("/home"));
    auto* open = find<QPushButton>("open");
    open->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open, Qt::Key_Return, Qt::ControlModifier);
    auto* field = find<QLineEdit>("field");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(router->currentLocation(), "/home");
    // A disabled button stays unpressed.
    open->setFocus(Qt::TabFocusReason);
    open->setEnabled(false);
    EXPECT_FALSE(keys->pressFocusedButton());
    EXPECT_EQ(router->currentLocation(), "/home");
}

TEST_F(KeyboardNavigationTest, EscapePopsAPushedPageAndNotTheLast) {
    find<QPushButton>("open")->click();
    ASSERT_EQ(router->currentLocation(), "/detail");
    auto* field = find<QLineEdit>("field");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(router->currentLocation(), "/home");
    EXPECT_EQ(router->pages().size(), 1u);
    // The only page stays.
    QTest::keyClick(find<QLineEdit>("field"), Qt::Key_Escape);
    EXPECT_EQ(router->currentLocation(), "/home");
}

TEST_F(KeyboardNavigationTest, EscapeUsesThePagesBackArrow) {
    router->go(QStringLiteral("/form"));
    // Nothing below to pop: the arrow's own way is taken, as a click on it would.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(router->currentLocation(), "/home");
    // A hidden arrow is not used: a pushed page is popped instead.
    router->push(QStringLiteral("/form"));
    find<QToolButton>("back")->hide();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(router->currentLocation(), "/home");
    EXPECT_EQ(router->pages().size(), 1u);
}

TEST_F(KeyboardNavigationTest, EscapeClosesTheTopmostSheetFirst) {
    find<QPushButton>("open")->click();
    Sheet* lower = openSheet();
    Sheet* upper = openSheet();
    // Focus is still on the page behind the sheets.
    auto* field = find<QLineEdit>("field");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(upper->dismissed, 1);
    EXPECT_EQ(lower->dismissed, 0);
    EXPECT_EQ(in_window_overlay::openOverlays(window.get()), QList<QWidget*>{lower->widget});
    EXPECT_EQ(router->currentLocation(), "/detail");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(lower->dismissed, 1);
    EXPECT_EQ(router->currentLocation(), "/detail");
    // With no sheet left, the page goes.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(router->currentLocation(), "/home");
    EXPECT_EQ(upper->dismissed, 1);
}

TEST_F(KeyboardNavigationTest, AKeyTakenByAWidgetIsLeftToIt) {
    find<QPushButton>("open")->click();
    // A sheet that handles Escape itself (as the application's do) closes once, and the page
    // behind stays.
    class OwnEscape : public QWidget {
    public:
        using QWidget::QWidget;
        int escapes = 0;

    protected:
        void keyPressEvent(QKeyEvent* event) override {
            if (event->key() == Qt::Key_Escape) {
                ++escapes;
                hide();
                return;
            }
            QWidget::keyPressEvent(event);
        }
    };
    auto* sheet = new OwnEscape(window.get());
    int viaMark = 0;
    in_window_overlay::registerOverlay(sheet, [&viaMark] { ++viaMark; });
    sheet->setFocusPolicy(Qt::StrongFocus);
    sheet->setGeometry(window->rect());
    sheet->show();
    sheet->setFocus(Qt::PopupFocusReason);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet->escapes, 1);
    EXPECT_EQ(viaMark, 0);
    EXPECT_EQ(router->currentLocation(), "/detail");
}

TEST_F(KeyboardNavigationTest, TheFocusRingFollowsKeyboardFocusOntoControls) {
    auto* open = find<QPushButton>("open");
    open->setFocus(Qt::TabFocusReason);
    auto* ring = window->findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->parentWidget(), open);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), open->rect());
    auto* check = find<QCheckBox>("check");
    check->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring->parentWidget(), check);
    EXPECT_TRUE(ring->isVisible());
    // A text field shows focus with its own border.
    find<QLineEdit>("field")->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isVisible());
    // The ring goes with a control that goes.
    open->setFocus(Qt::TabFocusReason);
    QPointer<FocusRing> guard(ring);
    find<QPushButton>("open")->click();  // pushes /detail; /home stays beneath
    router->pop();
    delete find<QPushButton>("open");
    EXPECT_TRUE(guard.isNull());
    find<QCheckBox>("check")->setFocus(Qt::TabFocusReason);
    ASSERT_NE(window->findChild<FocusRing*>(), nullptr);
    EXPECT_TRUE(window->findChild<FocusRing*>()->isVisible());
}

// A click, then a page handing a control the focus (as when the clicked control goes away):
// no ring until the next key; with the keys, the ring is back.
TEST_F(KeyboardNavigationTest, AfterAClickFocusShowsNoRingUntilTheNextKey) {
    auto* field = find<QLineEdit>("field");
    auto* check = find<QCheckBox>("check");
    auto* open = find<QPushButton>("open");
    QTest::mouseClick(field, Qt::LeftButton);
    open->setFocus(Qt::TabFocusReason);
    auto* ring = window->findChild<FocusRing*>();
    EXPECT_TRUE(ring == nullptr || !ring->isVisible());

    QTest::keyClick(open, Qt::Key_Shift);
    check->setFocus(Qt::TabFocusReason);
    ring = window->findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->parentWidget(), check);
    EXPECT_TRUE(ring->isVisible());
}

}  // namespace
}  // namespace korvanta

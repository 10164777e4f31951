// Every kind of modal overlay keeps the keyboard inside while it is open, through real key
// events: it holds the focus from the start, Tab and Shift+Tab go round its own controls (never
// stopping on the layer itself, where nothing shows the focus) and never reach a control behind
// the dimming (where Enter would act unseen), and once it closes the focus is back on the
// control that had it before.
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/map/presentation/widgets/map_bottom_sheet.h"
#include "features/map/presentation/widgets/map_prompt_overlay.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "platform/async/task_scope.h"
#include "shared/widgets/community_overlays.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/kit_overlay.h"
#include "tests/support/event_wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvanta {
namespace {

// An open overlay and the buttons the test put in it.
struct Opened {
    // A QPointer, so the test can tell when the overlay has been deleted after closing. An empty
    // Opened leaves it null, and the assertion after opening then stops that kind.
    QPointer<ModalLayer> layer;
    // The controls that Tab must reach. Each kind puts three test buttons in its own content,
    // except the question, which supplies its cancel and confirm buttons.
    QList<QAbstractButton*> buttons;
};

// Three buttons, one under the other, in `layout`.
QList<QAbstractButton*> addButtons(QBoxLayout* layout, QWidget* parent) {
    QList<QAbstractButton*> buttons;
    for (const char* name : {"first", "second", "third"}) {
        auto* button = new QPushButton(QString::fromLatin1(name), parent);
        // The object names make failure messages readable through nameOf.
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        buttons.append(button);
    }
    return buttons;
}

QWidget* buttonPanel(QList<QAbstractButton*>& buttons) {
    auto* panel = new QWidget;
    // The layout is parented to the panel, so the buttons lie inside it. The panel is returned
    // without a parent, and the caller hands it to an overlay.
    buttons = addButtons(new QVBoxLayout(panel), panel);
    return panel;
}

struct Kind {
    const char* name;
    // Receives the page the overlay covers and a TaskScope in which the kind may launch a
    // coroutine. The test cancels that scope at the end of each round.
    std::function<Opened(QWidget* page, TaskScope& questions)> open;
};

// One opener serves both kit::Overlay kinds: the same three-button panel, with only the kind
// differing.
std::function<Opened(QWidget*, TaskScope&)> kitOverlay(kit::Overlay::Kind kind) {
    return [kind](QWidget* page, TaskScope&) {
        Opened opened;
        QWidget* content = buttonPanel(opened.buttons);
        opened.layer = kit::Overlay::open(page, content, kind);
        return opened;
    };
}

// The answer is awaited and dropped. Launching this coroutine opens the dialog without the opener
// waiting for a choice.
Task<void> askAndForget(QWidget* page, ConfirmFace face) { co_await ConfirmDialog::ask(page, face); }

const Kind kKinds[] = {
    {"the kit's question",
     [](QWidget* page, TaskScope& questions) {
         ConfirmFace face = kit::dialogConfirmFace(QStringLiteral("Удалить?"), QStringLiteral("Насовсем."),
                                                   QStringLiteral("Отмена"), QStringLiteral("Удалить"));
         questions.launch(askAndForget(page, face));
         // The dialog must already be open once launch returns, since it is looked up at once. If
         // none is found, an empty Opened fails the test's assertion instead of calling first() on
         // an empty list.
         const QList<ConfirmDialog*> open = ConfirmDialog::openIn(page);
         return open.isEmpty() ? Opened{} : Opened{open.first(), {face.cancel, face.confirm}};
     }},
    {"the kit's sheet", kitOverlay(kit::Overlay::Kind::sheet)},
    {"the kit's dialog", kitOverlay(kit::Overlay::Kind::dialog)},
    {"the community sheet",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         OverlaySheet* sheet = OverlaySheet::open(page, QStringLiteral("Действия"));
         for (const char* title : {"first", "second", "third"}) {
             // The sheet's own action buttons are the ones Tab must go round.
             opened.buttons.append(sheet->addAction(CommunityIcon::flag, Qt::white, QString::fromLatin1(title), {}, [] {}));
         }
         opened.layer = sheet;
         return opened;
     }},
    {"the feed's sheet",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         opened.layer = OverlayLayer::show(page, buttonPanel(opened.buttons), OverlayLayer::Kind::Sheet, 0.5);
         return opened;
     }},
    {"the wallet's dialog",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         QWidget* panel = makeLoyaltyPanel(QStringLiteral("Карта"), LoyaltyOverlay::Placement::dialog);
         // The test buttons go into the panel's existing layout, after whatever it already holds.
         opened.buttons = addButtons(static_cast<QBoxLayout*>(panel->layout()), panel);
         opened.layer = new LoyaltyOverlay(page, panel, LoyaltyOverlay::Placement::dialog);
         return opened;
     }},
    {"the roadside sheet",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         auto* sheet = new RoadSheet(page, QStringLiteral("testRoadSheet"));
         // The buttons are laid out by the sheet's content layout and parented to that layout's
         // widget, so they sit inside the sheet.
         opened.buttons = addButtons(sheet->content(), sheet->content()->parentWidget());
         sheet->show();
         opened.layer = sheet;
         return opened;
     }},
    {"the map's sheet",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         auto* sheet = new MapBottomSheet(page, QColor(Qt::darkGray));
         // The buttons go in the sheet's content layout with its panel as parent, and open() then
         // shows the sheet.
         opened.buttons = addButtons(sheet->contentLayout(), sheet->panel());
         sheet->open();
         opened.layer = sheet;
         return opened;
     }},
    {"the map's prompt",
     [](QWidget* page, TaskScope&) {
         Opened opened;
         auto* prompt = new MapPromptOverlay(MapPromptOverlay::Kind::dialog, page);
         // For the prompt, the buttons live inside its card.
         opened.buttons = addButtons(prompt->content(), prompt->card());
         opened.layer = prompt;
         return opened;
     }},
};

class ModalFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        page = new QWidget(window.get());
        column->addWidget(page);
        auto* controls = new QVBoxLayout(page);
        // The back arrow, the button and the field are the controls behind the dimming that Tab
        // must never reach.
        back = new QToolButton(page);
        back->setObjectName(QStringLiteral("behindBack"));
        // StrongFocus makes the arrow focusable, so a Tab that leaks out of the overlay could land
        // on it.
        back->setFocusPolicy(Qt::StrongFocus);
        // Marked as a page's back arrow, so Escape has a way out of the page while the overlay is
        // open; the test expects Escape to close the overlay instead.
        in_window_overlay::markBackButton(back);
        controls->addWidget(back);
        behind = new QPushButton(QStringLiteral("behind"), page);
        behind->setObjectName(QStringLiteral("behindButton"));
        controls->addWidget(behind);
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("behindField"));
        controls->addWidget(field);
        window->resize(420, 860);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Real key events and focus changes need the window to be active, so the test stops here
        // if it never becomes so.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    static bool inside(const QWidget* widget, const ModalLayer* layer) {
        // The layer itself counts as inside. The first focus check accepts it, while the Tab loop
        // excludes it separately.
        return widget && layer && (widget == layer || layer->isAncestorOf(widget));
    }
    static QString nameOf(const QWidget* widget) {
        if (!widget) return QStringLiteral("nothing");
        // Falls back to the class name for widgets the test did not name.
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    }
    // Presses Tab (or Shift+Tab) `count` times where the focus is, as the keyboard does; answers
    // where the focus went after each press.
    static QList<QWidget*> press(int count, bool backwards) {
        QList<QWidget*> visited;
        for (int i = 0; i < count; ++i) {
            // Each press goes to whatever holds the focus now, as a keyboard would. A null focus
            // ends the loop early, and the shorter list then fails the size check.
            QWidget* target = focused();
            if (!target) break;
            if (backwards) {
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
            } else {
                QTest::keyClick(target, Qt::Key_Tab);
            }
            visited.append(focused());
        }
        return visited;
    }

    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    QToolButton* back = nullptr;
    QPushButton* behind = nullptr;
};

TEST_F(ModalFocusTest, EveryOverlayKeepsTheKeyboardInsideAndGivesTheFocusBack) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Focus sits on a known control behind before opening, so the check after closing has a
        // definite target.
        behind->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), behind);
        TaskScope questions;
        const Opened opened = kind.open(page, questions);
        ASSERT_TRUE(opened.layer);
        ASSERT_FALSE(opened.buttons.isEmpty());
        // Lets focus changes queued by opening take effect before the focus is checked.
        QApplication::processEvents();
        EXPECT_TRUE(inside(focused(), opened.layer)) << "the focus stayed on " << nameOf(focused()).toStdString();

        // Round and round both ways: enough presses to pass every control inside twice.
        const int presses = 2 * int(opened.buttons.size()) + 4;
        for (const bool backwards : {false, true}) {
            const QList<QWidget*> visited = press(presses, backwards);
            ASSERT_EQ(visited.size(), presses);
            for (qsizetype i = 0; i < visited.size(); ++i) {
                // Every step must land inside the overlay but never on the layer itself, where
                // nothing shows the focus.
                EXPECT_TRUE(inside(visited[i], opened.layer) && visited[i] != opened.layer)
                    << (backwards ? "Shift+Tab " : "Tab ") << i + 1 << " reached " << nameOf(visited[i]).toStdString();
            }
            for (QAbstractButton* button : opened.buttons) {
                EXPECT_TRUE(visited.contains(button)) << nameOf(button).toStdString() << " is never reached";
            }
        }
        // One step on and one back land where they started.
        for (QAbstractButton* button : opened.buttons) {
            // Tab and then Shift+Tab from each button must come back to it, so the order matches
            // in both directions.
            button->setFocus(Qt::TabFocusReason);
            press(1, false);
            press(1, true);
            EXPECT_EQ(focused(), button) << nameOf(focused()).toStdString();
        }

        // Escape closes it; the focus is back on the control behind that had it.
        opened.buttons.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Escape);
        // Closing may hide the layer or delete it, so either one ends the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.layer || !opened.layer->isVisible(); }, test::kEventWaitMs));
        EXPECT_EQ(focused(), behind) << "the focus went to " << nameOf(focused()).toStdString();
        // Ends the launched question, if any, before waiting for the layer to be deleted.
        questions.cancelAll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.layer.isNull(); }, test::kEventWaitMs)) << "it goes once closed";
    }
}

}  // namespace
}  // namespace korvanta

// The one yes/no question: each way of answering (confirm, cancel, Escape, a press outside the
// card), an Enter pressed on a fresh question, the question closing when its asker goes, and a
// confirmation whose work fails keeping the question open for another try.
#include "platform/async/task_scope.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/keyboard_navigation.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace korvanta;

namespace {

// Builds a parentless card holding cancel then confirm; focus is left unset, which the Enter test
// below treats as starting on cancel.
ConfirmFace plainFace() {
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    ConfirmFace face;
    face.cancel = new QPushButton(QStringLiteral("Отмена"), card);
    face.confirm = new QPushButton(QStringLiteral("Да"), card);
    column->addWidget(face.cancel);
    column->addWidget(face.confirm);
    face.card = card;
    return face;
}

class ConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(420, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Starts asking; the answer lands in `answer`.
    ConfirmDialog* ask(std::function<Task<bool>()> work = nullptr, ConfirmFace face = plainFace()) {
        // Cleared so an answer left from an earlier case cannot satisfy closedWith for this one.
        answer.reset();
        // The coroutine lambda takes the test, face and work as parameters rather than captures,
        // because parameters are copied into the coroutine frame while the temporary lambda object
        // is gone once the full expression ends.
        scope.launch([](ConfirmDialogTest* test, ConfirmFace face, std::function<Task<bool>()> work) -> Task<void> {
            test->answer = co_await ConfirmDialog::ask(&test->window, face, std::move(work));
        }(this, face, std::move(work)));
        // The test expects the question to be open as soon as launch returns; a null result means
        // no dialog was shown.
        const QList<ConfirmDialog*> open = ConfirmDialog::openIn(&window);
        return open.isEmpty() ? nullptr : open.first();
    }
    // True only once an answer arrived within ten seconds, matches the expected one, and no
    // question is left open in the window.
    bool closedWith(bool expected) {
        return QTest::qWaitFor([&] { return answer.has_value(); }, 10000) && *answer == expected &&
               ConfirmDialog::openIn(&window).isEmpty();
    }

    QWidget window;
    std::optional<bool> answer;
    TaskScope scope;  // last: a question still open goes first
};

TEST_F(ConfirmDialogTest, EachWayOfAnsweringGivesItsAnswerOnce) {
    const struct {
        const char* how;
        bool expected;
        std::function<void(ConfirmDialog*)> answerIt;
    } ways[] = {
        {"confirm", true, [](ConfirmDialog* d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); }},
        {"cancel", false, [](ConfirmDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
        {"escape", false, [](ConfirmDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"outside", false, [](ConfirmDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4)); }},
    };
    // Each way asks a fresh question in the same window; closedWith has already checked that the
    // previous one closed, so questions never overlap.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ConfirmDialog* dialog = ask();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->panel()->geometry().center().x() - window.width() / 2 <= 1);
        // The outside way clicks at 4,4 in the dialog's own coordinates, near its corner and away
        // from the centered card.
        way.answerIt(dialog);
        EXPECT_TRUE(closedWith(way.expected));
    }
}

// The window's Enter presses the focused button. A fresh question has its cancel button focused,
// so an Enter pressed before reading answers no; a face may start on confirm instead.
TEST_F(ConfirmDialogTest, EnterOnAFreshQuestionPressesTheButtonItStartsOn) {
    // The window has to be active so a focus widget is set and the key press is delivered.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KeyboardNavigation keys(&window, {});
    const struct {
        const char* face;
        bool startOnConfirm;
        bool expected;
    } cases[] = {{"as given", false, false}, {"starting on confirm", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        ConfirmFace face = plainFace();
        if (c.startOnConfirm) face.focus = face.confirm;
        ConfirmDialog* dialog = ask(nullptr, face);
        ASSERT_NE(dialog, nullptr);
        // Confirm gets focus only when the face names it; otherwise cancel does.
        EXPECT_EQ(QApplication::focusWidget(), c.startOnConfirm ? dialog->confirmButton() : dialog->cancelButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(closedWith(c.expected));
    }
}

TEST_F(ConfirmDialogTest, TheQuestionGoesWithItsAsker) {
    ConfirmDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    // QPointer turns null when the dialog is deleted, which is what the wait below polls.
    QPointer<ConfirmDialog> watched(dialog);
    // Cancelling the coroutine that awaits ask must delete the dialog without ever setting an
    // answer.
    scope.cancelAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_FALSE(answer.has_value());
}

TEST_F(ConfirmDialogTest, WorkThatFailsKeepsTheQuestionForAnotherTry) {
    int runs = 0;
    bool succeed = false;
    // Each confirm runs this work once; a false result counts as the work failing.
    ConfirmDialog* dialog = ask([&]() -> Task<bool> {
        ++runs;
        co_return succeed;
    });
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
    // Gives any close that would follow the failed work time to happen before the checks.
    QTest::qWait(20);
    EXPECT_FALSE(answer.has_value());
    ASSERT_EQ(ConfirmDialog::openIn(&window).size(), 1);
    // After the failed try the confirm button is enabled again so it can be pressed.
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    succeed = true;
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(true));
    // Two runs: one per confirm, none extra on the one that closes the question.
    EXPECT_EQ(runs, 2);
}

}  // namespace

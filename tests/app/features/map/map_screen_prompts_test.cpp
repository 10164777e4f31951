// The map's location feature dialog is the application's one yes/no question: it opens as a
// ConfirmDialog over the window with the map's texts and buttons, the settings action first and
// "Close" after it, starts on "Close", keeps Tab between its two buttons in that order, and
// answers true only for the settings button.
#include "tests/app/features/map/map_test_support.h"
#include "tests/app/shared/widgets/widget_test_support.h"
#include "tests/support/phone_window.h"

#include "features/map/presentation/widgets/map_screen_prompts.h"
#include "platform/async/task_scope.h"
#include "shared/widgets/confirm_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace korvanta {
namespace {

using testing::waitUntil;

// Awaits the dialog's question and stores its boolean in the caller's optional, which stays empty
// until the dialog closes; the loop below polls that optional to know the dialog has answered.
Task<void> recordAnswer(Task<bool> question, std::optional<bool>* answer) {
    *answer = co_await std::move(question);
}

// Each of the three rounds opens a new dialog on the same page and closes it a different way: the
// settings button must give true, while the Close button and Escape must both give false.
TEST(MapLocationFeatureDialog, IsAConfirmDialogAndOnlyTheSettingsButtonSaysYes) {
    testing::PhoneWindow window;
    auto* page = window.place(new QWidget);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // One scope serves every round, so each launched recordAnswer keeps running while the loop
    // drives its dialog from outside.
    TaskScope scope;
    enum class Answer { settings, close, escape };
    for (const auto& [how, expected] : {std::pair{Answer::settings, true}, std::pair{Answer::close, false},
                                        std::pair{Answer::escape, false}}) {
        std::optional<bool> answer;
        scope.launch(recordAnswer(openLocationFeatureDialog(page), &answer));
        // Exactly one dialog must be open; a dialog left over from the previous round would make
        // this two, which is why each round ends by checking that none remains.
        const QList<ConfirmDialog*> open = ConfirmDialog::openIn(page);
        ASSERT_EQ(open.size(), 1);
        ConfirmDialog* dialog = open.first();
        ASSERT_NE(dialog->findChild<QWidget*>(QStringLiteral("locationFeatureDialog")), nullptr);
        EXPECT_EQ(dialog->cancelButton()->objectName(), "locationDialogClose");
        EXPECT_EQ(dialog->confirmButton()->objectName(), "locationDialogSettings");
        EXPECT_EQ(dialog->cancelButton()->text(), "common.close");
        EXPECT_EQ(dialog->confirmButton()->text(), "post.location_permissions");
        EXPECT_EQ(window.focusWidget(), dialog->cancelButton()) << "Enter never leaves for the settings by accident";
        EXPECT_LT(dialog->confirmButton()->mapTo(dialog, QPoint(0, 0)).x(), dialog->cancelButton()->mapTo(dialog, QPoint(0, 0)).x())
            << "the settings action stands first";
        EXPECT_EQ(dialog->confirmButton()->y(), dialog->cancelButton()->y()) << "in one row";
        EXPECT_EQ(dialog->confirmButton()->nextInFocusChain(), dialog->cancelButton()) << "the tab order follows the row";
        // Only the settings round saves a render, so the dialog is pictured once rather than three
        // times.
        if (how == Answer::settings) test::saveRender(window, QStringLiteral("map_location_dialog"));
        // Two Tabs starting from Close must land on the settings button and then back on Close, so
        // focus cycles between the two buttons and never leaves the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->confirmButton()) << "Tab goes round inside the dialog";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
        switch (how) {
            case Answer::settings: QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton); break;
            case Answer::close: QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); break;
            // Escape is sent to the dialog itself rather than to a button, and it must count as a
            // no, like Close.
            case Answer::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        }
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, expected);
        // Once answered, the dialog must be gone, so the next round again finds exactly one.
        EXPECT_TRUE(ConfirmDialog::openIn(page).isEmpty());
    }
}

}  // namespace
}  // namespace korvanta

// The file selector: filters built from the arguments, the chosen path or null for a cancel,
// one dialog at a time, malformed arguments refused, and the real dialog answering without
// blocking the channel.
#include "plugins/file_selector/file_selector_plugin.h"
#include "tests/plugins/method_call_helper.h"
#include "tests/support/fake_file_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::startCall;
using testing::waitForReply;

// Channel name converted once from its Latin-1 constant and shared by every test in this file, so
// each call reaches the plug-in's registered handler.
const QString kChannel = QString::fromLatin1(runtime::channels::kFileSelector);

// Two type groups. The first has extensions "png" and ".jpg", and the expected filter "Images
// (*.png *.jpg)" shows a leading dot is accepted. The second has no extensions, and its expected
// filter "Any all (*)" shows the label loses its parentheses and a group without extensions
// matches everything.
QVariantMap imageArguments() {
    return {{"acceptedTypeGroups",
             QVariantList{QVariantMap{{"label", "Images"},
                                      {"extensions", QStringList{"png", ".jpg"}}},
                          QVariantMap{{"label", "Any (all)"}}}},
            {"initialDirectory", "/home/driver/Pictures"},
            {"confirmButtonText", "Choose"}};
}

// Members initialise in declaration order, so messenger_ and log_ exist before plugin_ takes
// pointers to them. Moving plugin_ above them would hand it dangling addresses.
class FileSelectorPluginTest : public ::testing::Test {
protected:
    runtime::LocalMessenger messenger_;
    testing::FileDialogLog log_;
    FileSelectorPlugin plugin_{&messenger_, nullptr, std::make_unique<testing::FakeFileDialog>(&log_)};
};

TEST_F(FileSelectorPluginTest, AnswersTheChosenPathOrNullWhenCancelled) {
    auto chosen = startCall(&messenger_, kChannel, "openFile", imageArguments());
    // The dialog is opened after the call is dispatched, so the test spins until the fake has
    // stored a pending callback before reading the logged request.
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    const OpenFileRequest& request = log_.requests.first();
    EXPECT_EQ(request.nameFilters, (QStringList{"Images (*.png *.jpg)", "Any all (*)"}));
    EXPECT_EQ(request.initialDirectory, "/home/driver/Pictures");
    EXPECT_EQ(request.confirmButtonText, "Choose");
    // While the dialog is open the call stays unanswered: the reply comes only from the dialog's
    // callback.
    EXPECT_EQ(chosen->replies, 0) << "no answer before the user chose";
    // std::exchange clears log_.pending before invoking it, so a later spinUntil waits for a new
    // dialog instead of seeing this spent callback. The non-Latin file name checks that the path
    // comes back unchanged.
    std::exchange(log_.pending, {})(QStringLiteral("/home/driver/Pictures/фото.png"));
    EXPECT_EQ(waitForReply(chosen).value.toString(), "/home/driver/Pictures/фото.png");

    auto cancelled = startCall(&messenger_, kChannel, "openFile");
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    EXPECT_TRUE(log_.requests.last().nameFilters.isEmpty());
    // nullopt plays the cancel. It is answered as a success with an invalid QVariant (null), not
    // as an error.
    std::exchange(log_.pending, {})(std::nullopt);
    const MethodResponse response = waitForReply(cancelled);
    ASSERT_TRUE(response.isSuccess());
    EXPECT_FALSE(response.value.isValid());
}

TEST_F(FileSelectorPluginTest, OneDialogAtATime) {
    auto first = startCall(&messenger_, kChannel, "openFile");
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    // While the first dialog is still pending, a second call is refused at once with the
    // already-active code, and no second request reaches the dialog.
    const MethodResponse second = waitForReply(startCall(&messenger_, kChannel, "openFile"));
    EXPECT_EQ(second.code, QString::fromLatin1(runtime::codes::kAlreadyActive));
    EXPECT_EQ(log_.requests.size(), 1);
    std::exchange(log_.pending, {})(QStringLiteral("/tmp/a"));
    EXPECT_EQ(waitForReply(first).value.toString(), "/tmp/a");
    // After the first answer the busy state is cleared, so a third call opens a dialog again.
    auto third = startCall(&messenger_, kChannel, "openFile");
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    std::exchange(log_.pending, {})(std::nullopt);
    EXPECT_TRUE(waitForReply(third).isSuccess());
}

TEST_F(FileSelectorPluginTest, MalformedArgumentsAreRefusedWithoutADialog) {
    // Each case is refused: arguments that are not a map, groups that are not a list, a group that
    // is not a map, an extension carrying a space and wildcard, an extension with a path,
    // extensions that are not a list, a non-string label and a non-string directory.
    const QVariant cases[] = {
        QStringLiteral("png"),
        QVariantMap{{"acceptedTypeGroups", "png"}},
        QVariantMap{{"acceptedTypeGroups", QVariantList{"png"}}},
        QVariantMap{{"acceptedTypeGroups",
                     QVariantList{QVariantMap{{"extensions", QStringList{"png *.exe"}}}}}},
        QVariantMap{{"acceptedTypeGroups",
                     QVariantList{QVariantMap{{"extensions", QStringList{"../x"}}}}}},
        QVariantMap{{"acceptedTypeGroups", QVariantList{QVariantMap{{"extensions", 5}}}}},
        QVariantMap{{"acceptedTypeGroups", QVariantList{QVariantMap{{"label", 5}}}}},
        QVariantMap{{"initialDirectory", 5}},
    };
    for (const QVariant& arguments : cases) {
        const MethodResponse response =
            waitForReply(startCall(&messenger_, kChannel, "openFile", arguments));
        EXPECT_EQ(response.code, "bad-args");
    }
    // No case reached the dialog, so validation happens before anything is shown.
    EXPECT_TRUE(log_.requests.isEmpty());
    EXPECT_EQ(waitForReply(startCall(&messenger_, kChannel, "openFiles")).kind,
              MethodResponse::Kind::NotImplemented);
}

// Returns the first visible QFileDialog among the top-level widgets, or null if there is none. The
// test has no other handle on the dialog the plug-in creates.
QFileDialog* openFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST(QtFileDialogTest, TheRealDialogAnswersWhenClosedWithoutBlockingTheCall) {
    runtime::LocalMessenger messenger;
    QWidget parent;
    // Uses the real Qt-backed dialog with a parent widget, so this test needs a QApplication
    // rather than a core application.
    FileSelectorPlugin plugin(&messenger, &parent, std::make_unique<QtFileDialog>());
    parent.show();

    auto cancelled = startCall(&messenger, kChannel, "openFile", imageArguments());
    ASSERT_TRUE(testing::spinUntil([] { return openFileDialog() != nullptr; }));
    QFileDialog* dialog = openFileDialog();
    // ExistingFile restricts the choice to one file that already exists, matching openFile.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Images (*.png *.jpg)", "Any all (*)"}));
    // Dark like the application, without restyling the rest of the program.
    EXPECT_LT(dialog->palette().color(QPalette::Base).lightness(), 60);
    // The parent keeps its own window colour, so the dark palette is applied to the dialog alone.
    EXPECT_NE(parent.palette().color(QPalette::Window), dialog->palette().color(QPalette::Window));
    // reject() is the user's cancel, and it must reach the waiting call as a null success.
    dialog->reject();
    const MethodResponse response = waitForReply(cancelled);
    ASSERT_TRUE(response.isSuccess());
    EXPECT_FALSE(response.value.isValid());

    // A dialog that goes away with its parent still answers (null).
    auto orphaned = startCall(&messenger, kChannel, "openFile");
    ASSERT_TRUE(testing::spinUntil([] { return openFileDialog() != nullptr; }));
    // Deleting the dialog without closing it still produces exactly one null reply, which
    // waitForReply checks.
    delete openFileDialog();
    const MethodResponse gone = waitForReply(orphaned);
    ASSERT_TRUE(gone.isSuccess());
    EXPECT_FALSE(gone.value.isValid());
}

}  // namespace
}  // namespace korvanta::plugins

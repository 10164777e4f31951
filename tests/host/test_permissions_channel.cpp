// The permissions channel: the answer table for every stored status, one prompt per
// not-determined request with the choice stored, no prompt once decided or restricted, replies
// on the main thread even when the prompt answers from another thread, and not-implemented for
// any other method.
#include "host/permissions_channel.h"
#include "tests/plugins/method_call_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace korvanta::host {
namespace {

using runtime::MethodResponse;
using testing::callMethod;
using testing::startCall;
using testing::waitForReply;

// The channel name as a QString, shared by every synchronous call and every started call in this
// file.
const QString kChannel = QString::fromLatin1(runtime::channels::kPermissions);

// Holds the kinds the fake prompt was asked about and the callbacks not yet answered, both in
// arrival order, so a test can inspect a request while it is still waiting on the user.
struct PromptLog {
    QList<PermissionKind> asked;
    QList<PromptCallback> pending;

    // Delivers the answer to the oldest waiting callback and removes it; with nothing pending the
    // assertion fails and returns before takeFirst, so an empty list is never read.
    void answer(PromptAnswer answer) {
        ASSERT_FALSE(pending.isEmpty());
        pending.takeFirst()(answer);
    }
};

// A prompt that never answers by itself: it only records the question, and the test decides when
// and with what the stored callback is called.
class FakePrompt : public PermissionPrompt {
public:
    explicit FakePrompt(PromptLog* log) : log_(log) {}
    void ask(PermissionKind kind, PromptCallback done) override {
        log_->asked.append(kind);
        log_->pending.append(std::move(done));
    }

private:
    // Not owned; it points at the fixture's log, which is declared before the channel and
    // therefore outlives it.
    PromptLog* log_;
};

// Member order matters: dir_ must exist before channel_ is built, because path() reads it, and
// messenger_ and prompts_ are constructed before the channel and destroyed after it.
class PermissionsChannelTest : public ::testing::Test {
protected:
    // The config subdirectory is not created here; the damaged-store test makes it itself before
    // writing raw bytes.
    QString path() const { return dir_.filePath(QStringLiteral("config/permissions.json")); }
    // A separate PermissionStore over the same file, so assertions see what the channel wrote to
    // disk, not the channel's own object.
    PermissionStore store() const { return PermissionStore(path()); }
    // Synchronous helper, used only for methods expected to answer without a prompt.
    MethodResponse call(const QString& method) { return callMethod(&messenger_, kChannel, method); }

    QTemporaryDir dir_;
    runtime::LocalMessenger messenger_;
    PromptLog prompts_;
    // The channel gets its own store over the same path and a fake prompt that logs into prompts_.
    PermissionsChannel channel_{&messenger_, std::make_unique<PermissionStore>(path()),
                                std::make_unique<FakePrompt>(&prompts_)};
};

TEST_F(PermissionsChannelTest, AnswersFollowTheStoredStatus) {
    const struct {
        PermissionStatus status;
        const char* check;
        // For example, Denied gives check "denied" and request false at once, while Restricted
        // checks as "notDetermined" yet still refuses without asking.
        std::optional<bool> request;  // std::nullopt: the user is asked
    } table[] = {
        {PermissionStatus::Authorized, "granted", true},
        {PermissionStatus::Denied, "denied", false},
        {PermissionStatus::Restricted, "notDetermined", false},
        {PermissionStatus::NotDetermined, "notDetermined", std::nullopt},
    };
    // Every row runs for both kinds, and the method names are built from the suffix, e.g. "check"
    // + "Contacts".
    for (const auto& [kind, suffix] :
         {std::pair{PermissionKind::Contacts, "Contacts"},
          std::pair{PermissionKind::Microphone, "Microphone"}}) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(suffix) + " " + permissionStatusName(row.status).toStdString());
            // Each row starts from an empty file, so the one status set next is the only thing
            // stored.
            QFile::remove(path());
            ASSERT_TRUE(store().setStatus(kind, row.status));
            EXPECT_EQ(call(QStringLiteral("check") + suffix).value.toString(),
                      QString::fromLatin1(row.check));
            // The optional's truthiness is has_value, so a stored false still counts as an
            // immediate answer and only nullopt takes the prompt branch.
            if (row.request) {
                EXPECT_EQ(call(QStringLiteral("request") + suffix).value, QVariant(*row.request));
                EXPECT_TRUE(prompts_.asked.isEmpty()) << "answered without a prompt";
                EXPECT_EQ(store().status(kind), row.status) << "an immediate answer stores nothing";
            } else {
                // Not determined: the reply must wait until the fake prompt is answered with
                // Allow, which yields true.
                auto pending = startCall(&messenger_, kChannel, QStringLiteral("request") + suffix);
                ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
                EXPECT_EQ(prompts_.asked, QList<PermissionKind>{kind});
                prompts_.answer(PromptAnswer::Allow);
                EXPECT_EQ(waitForReply(pending).value, QVariant(true));
                // Cleared so the next row's "answered without a prompt" check starts from an empty
                // list.
                prompts_.asked.clear();
            }
        }
    }
}

TEST_F(PermissionsChannelTest, ANotDeterminedRequestPromptsOnceAndStoresTheChoice) {
    // Both requests are started before either is answered, so the second arrives while the first
    // prompt is open.
    auto first = startCall(&messenger_, kChannel, "requestContacts");
    auto second = startCall(&messenger_, kChannel, "requestContacts");
    ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
    // Gives the second request time to reach the channel before the prompts are counted, so a
    // second prompt would be seen.
    testing::drainEvents();
    EXPECT_EQ(prompts_.asked.size(), 1) << "a request during the prompt shares it";
    EXPECT_EQ(first->replies, 0) << "no answer before the user chose";
    // One answer settles both waiting requests and stores Denied for Contacts only; Microphone
    // stays not determined.
    prompts_.answer(PromptAnswer::DontAllow);
    EXPECT_EQ(waitForReply(first).value, QVariant(false));
    EXPECT_EQ(waitForReply(second).value, QVariant(false));
    EXPECT_EQ(store().status(PermissionKind::Contacts), PermissionStatus::Denied);
    EXPECT_EQ(store().status(PermissionKind::Microphone), PermissionStatus::NotDetermined);

    // Denied now: answered at once, never asked again; the check says so.
    EXPECT_EQ(call("requestContacts").value, QVariant(false));
    EXPECT_EQ(call("checkContacts").value.toString(), "denied");
    // Still one prompt: neither the denied request nor the check asked again.
    EXPECT_EQ(prompts_.asked.size(), 1);

    // The other kind is asked separately; allowing it is stored too.
    auto microphone = startCall(&messenger_, kChannel, "requestMicrophone");
    // Only this new prompt is pending, since the earlier one was consumed by answer().
    ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
    EXPECT_EQ(prompts_.asked.last(), PermissionKind::Microphone);
    prompts_.answer(PromptAnswer::Allow);
    EXPECT_EQ(waitForReply(microphone).value, QVariant(true));
    EXPECT_EQ(call("checkMicrophone").value.toString(), "granted");
    EXPECT_EQ(call("requestMicrophone").value, QVariant(true));
    // Two prompts in total, one per kind; the granted Microphone request was answered from the
    // store.
    EXPECT_EQ(prompts_.asked.size(), 2);
}

TEST_F(PermissionsChannelTest, ADismissedPromptAnswersFalseAndAsksAgainNextTime) {
    auto request = startCall(&messenger_, kChannel, "requestMicrophone");
    ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
    // A copy is kept before answer() removes it, so the old prompt's callback can be called a
    // second time later.
    PromptCallback done = prompts_.pending.first();
    prompts_.answer(PromptAnswer::Dismissed);
    EXPECT_EQ(waitForReply(request).value, QVariant(false));
    // Dismissed stores nothing, which is why the next request prompts again.
    EXPECT_EQ(store().status(PermissionKind::Microphone), PermissionStatus::NotDetermined);

    // A stale second answer from the old prompt must not answer the next request.
    auto again = startCall(&messenger_, kChannel, "requestMicrophone");
    ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
    // The stale callback says Allow while the new prompt is still open; the new request must take
    // no reply from it.
    done(PromptAnswer::Allow);
    testing::drainEvents();
    EXPECT_EQ(again->replies, 0);
    prompts_.answer(PromptAnswer::DontAllow);
    EXPECT_EQ(waitForReply(again).value, QVariant(false));
    // Exactly two prompts: the dismissed one and the one that finally answered DontAllow.
    EXPECT_EQ(prompts_.asked.size(), 2);
}

TEST_F(PermissionsChannelTest, APromptAnsweringFromAnotherThreadRepliesOnTheMainThread) {
    auto request = startCall(&messenger_, kChannel, "requestContacts");
    ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
    // Taken out of the log so only the other thread calls it.
    PromptCallback done = prompts_.pending.takeFirst();
    // Joined before waiting, so the answer has already been given on another thread and the reply
    // must come through the main thread's event loop.
    std::thread([done] { done(PromptAnswer::Allow); }).join();
    EXPECT_EQ(waitForReply(request).value, QVariant(true));  // checks the main thread too
    EXPECT_EQ(store().status(PermissionKind::Contacts), PermissionStatus::Authorized);
}

TEST_F(PermissionsChannelTest, OtherMethodsAreNotImplemented) {
    // Names are matched exactly: an unknown kind, a lower-case "checkcontacts" and an empty name
    // all get not-implemented.
    for (const char* method : {"checkCamera", "requestLocation", "checkcontacts", ""}) {
        EXPECT_EQ(call(QString::fromLatin1(method)).kind, MethodResponse::Kind::NotImplemented)
            << method;
    }
    // Arguments are ignored.
    EXPECT_EQ(callMethod(&messenger_, kChannel, "checkContacts", QVariantMap{{"x", 1}}).value,
              QVariant(QStringLiteral("notDetermined")));
    // None of these calls, nor the one with arguments, led to a prompt.
    EXPECT_TRUE(prompts_.asked.isEmpty());
}

TEST_F(PermissionsChannelTest, ADamagedStoreCountsAsNotDetermined) {
    // Four kinds of damage: text that is not JSON, an array instead of an object, an unknown
    // status name and a number where a name belongs.
    for (const QByteArray& bytes :
         {QByteArray("{broken"), QByteArray("[]"), QByteArray(R"({"contacts": "maybe"})"),
          QByteArray(R"({"contacts": 5})")}) {
        SCOPED_TRACE(bytes.toStdString());
        QFile::remove(path());
        // The store's directory is made explicitly because these bytes are written by hand, not
        // through the store.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_EQ(call("checkContacts").value.toString(), "notDetermined");
        auto request = startCall(&messenger_, kChannel, "requestContacts");
        ASSERT_TRUE(testing::spinUntil([&] { return !prompts_.pending.isEmpty(); }));
        // A damaged file is treated as not determined, so the request prompts; allowing it
        // replaces the bad contents.
        prompts_.answer(PromptAnswer::Allow);
        EXPECT_EQ(waitForReply(request).value, QVariant(true));
        EXPECT_EQ(call("checkContacts").value.toString(), "granted") << "the store is rewritten";
    }
}

// Looks for a visible dialog named "permissionPrompt" among the application's windows; null means
// no prompt is showing, which lets tests wait both for it to appear and to close.
QDialog* visiblePrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == "permissionPrompt" && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// A permissions channel with the real prompt, over a shown main window.
struct DialogPromptChannel {
    // The window is shown before the channel is built, so the prompt has a visible parent; tests
    // pass a short limit to make the prompt expire on its own.
    explicit DialogPromptChannel(std::chrono::milliseconds answerLimit = DialogPermissionPrompt::kAnswerLimit) {
        window.show();
        channel = std::make_unique<PermissionsChannel>(
            &messenger, std::make_unique<PermissionStore>(dir.filePath("permissions.json")),
            std::make_unique<DialogPermissionPrompt>(&window, answerLimit));
    }

    QTemporaryDir dir;
    runtime::LocalMessenger messenger;
    QWidget window;
    // Declared last, so the channel and its prompt, which refers to window, are destroyed before
    // the window and the messenger.
    std::unique_ptr<PermissionsChannel> channel;
};

// The real prompt: Russian whatever the system language, opaque, modal to the main window only
// and transient for it; answered by keyboard (Enter on the focused button), while Escape and the
// close button answer "not granted" without storing anything, so the next request asks again.
TEST(DialogPermissionPromptTest, TheRealPromptAnswersByKeyboardAndAClosedOneIsNotGranted) {
    // The system locale is saved and a German default set, to show the prompt's text stays Russian
    // whatever the locale; it is restored after the loop.
    const QLocale systemLocale;
    QLocale::setDefault(QLocale(QLocale::German));
    DialogPromptChannel host;
    runtime::LocalMessenger& messenger = host.messenger;
    const QWidget& window = host.window;
    const PermissionsChannel& channel = *host.channel;

    struct Case {
        const char* method;
        std::function<void(QDialog*)> act;
        bool granted;
        PermissionStatus stored;
    };
    // Keys go to the widget that has the focus (the prompt gives it to "Не разрешать").
    const auto press = [](QDialog* prompt, Qt::Key key) {
        QWidget* focused = prompt->focusWidget();
        QTest::keyClick(focused ? focused : prompt, key);
    };
    // Order matters: Microphone stays not determined through the first two cases, so each of them,
    // and the last one, gets a fresh prompt.
    const std::vector<Case> cases = {
        {"requestMicrophone", [&](QDialog* p) { press(p, Qt::Key_Escape); }, false,
         PermissionStatus::NotDetermined},
        {"requestMicrophone", [](QDialog* p) { p->close(); }, false, PermissionStatus::NotDetermined},
        {"requestContacts", [&](QDialog* p) { press(p, Qt::Key_Return); }, false, PermissionStatus::Denied},
        {"requestMicrophone",
         [&](QDialog* p) {
             // Focus moves to "permissionAllow" so Return presses it instead of the
             // default-focused refusal button.
             p->findChild<QPushButton*>("permissionAllow")->setFocus();
             press(p, Qt::Key_Return);
         },
         true, PermissionStatus::Authorized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto request = startCall(&messenger, kChannel, c.method);
        ASSERT_TRUE(testing::spinUntil([] { return visiblePrompt() != nullptr; }));
        QDialog* prompt = visiblePrompt();
        EXPECT_EQ(prompt->parentWidget(), &window);
        EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(prompt->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(prompt->autoFillBackground());
        // The application's dark look on this window only, not Qt's light default.
        EXPECT_LT(prompt->palette().color(QPalette::Window).lightness(), 60);
        EXPECT_EQ(prompt->findChild<QPushButton*>("permissionAllow")->palette().color(QPalette::ButtonText), QColor(Qt::white));
        // Differing from the application-wide palette shows the dark look is set on this dialog
        // alone.
        EXPECT_NE(QApplication::palette().color(QPalette::Window), prompt->palette().color(QPalette::Window));
        const QString question = prompt->findChild<QLabel*>("permissionQuestion")->text();
        EXPECT_EQ(question, QString(c.method) == "requestContacts"
                                ? "Разрешить Korvanta доступ к контактам?"
                                : "Разрешить Korvanta доступ к микрофону?");
        EXPECT_EQ(prompt->findChild<QPushButton*>("permissionAllow")->text(), "Разрешить");
        EXPECT_EQ(prompt->findChild<QPushButton*>("permissionDontAllow")->text(), "Не разрешать");
        // No reply while the prompt is shown.
        EXPECT_EQ(request->replies, 0);
        // Activated so the key clicks that follow go to this dialog.
        prompt->activateWindow();
        c.act(prompt);
        EXPECT_EQ(waitForReply(request).value, QVariant(c.granted));
        const PermissionKind kind = QString(c.method) == "requestContacts" ? PermissionKind::Contacts
                                                                           : PermissionKind::Microphone;
        EXPECT_EQ(channel.store().status(kind), c.stored);
        // Waiting until the dialog is gone keeps the next case from finding the old prompt.
        EXPECT_TRUE(testing::spinUntil([] { return visiblePrompt() == nullptr; }));
    }
    QLocale::setDefault(systemLocale);
}

TEST(DialogPermissionPromptTest, AQuestionLeftUnansweredClosesAsNotGranted) {
    // A 50 ms limit: nothing is pressed, and the prompt must close by itself and answer false.
    DialogPromptChannel host(std::chrono::milliseconds(50));

    auto request = startCall(&host.messenger, kChannel, "requestMicrophone");
    ASSERT_TRUE(testing::spinUntil([] { return visiblePrompt() != nullptr; }));
    EXPECT_EQ(waitForReply(request).value, QVariant(false));
    // Nothing is stored: the next request asks again.
    EXPECT_EQ(host.channel->store().status(PermissionKind::Microphone), PermissionStatus::NotDetermined);
    EXPECT_TRUE(testing::spinUntil([] { return visiblePrompt() == nullptr; }));
}

}  // namespace
}  // namespace korvanta::host

namespace korvanta::host {
namespace {

TEST_F(PermissionsChannelTest, OpenSettingsAnswersWhetherTheHostShowedThem) {
    // A prompt without a settings window answers no.
    EXPECT_EQ(call(QStringLiteral("openSettings")).value, QVariant(false));
}

TEST(DialogPermissionPromptTest, TheSettingsWindowChangesTheStoredAnswers) {
    DialogPromptChannel host;
    runtime::LocalMessenger& messenger = host.messenger;
    const QWidget& window = host.window;
    const PermissionsChannel& channel = *host.channel;
    // The real prompt has a settings window, so the call answers true and shows a dialog named
    // "permissionSettings" as a child of the main window.
    EXPECT_EQ(callMethod(&messenger, kChannel, "openSettings").value, QVariant(true));
    QDialog* settings = nullptr;
    // The lambda stores the dialog it found, so the pointer is used after the wait.
    ASSERT_TRUE(testing::spinUntil([&] {
        settings = window.findChild<QDialog*>("permissionSettings");
        return settings && settings->isVisible();
    }));
    // Asked again: the same window.
    EXPECT_EQ(callMethod(&messenger, kChannel, "openSettings").value, QVariant(true));
    // A second request shows the same dialog rather than creating another.
    EXPECT_EQ(window.findChildren<QDialog*>("permissionSettings").size(), 1);
    auto* microphone = settings->findChild<QComboBox*>("permission_microphone");
    ASSERT_NE(microphone, nullptr);
    // Each combo box item carries a status as its int data, so the Denied entry is found by value.
    const int denied = microphone->findData(int(PermissionStatus::Denied));
    microphone->setCurrentIndex(denied);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice;
    // emitting it by hand is what makes the settings window write the store.
    emit microphone->activated(denied);
    EXPECT_EQ(channel.store().status(PermissionKind::Microphone), PermissionStatus::Denied);
    // The channel's check reads the same file, so the change shows there at once without a prompt.
    EXPECT_EQ(callMethod(&messenger, kChannel, "checkMicrophone").value, QVariant(QStringLiteral("denied")));
}

}  // namespace
}  // namespace korvanta::host

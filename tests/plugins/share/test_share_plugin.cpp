// The share plug-in: its sheet inside the window (copy, e-mail, dismissal through real clicks and
// keys), the answers it gives the application, and the honest "unavailable" without a window.
#include "plugins/share/share_plugin.h"

#include "tests/plugins/method_call_helper.h"
#include "tests/support/event_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;

// The window is really shown so the sheet's buttons and layer receive real mouse clicks and key
// presses.
class SharePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(420, 860);
        window.show();
    }
    // Looks up by object name; answers nullptr until the sheet has been built, which share() waits
    // on.
    QPushButton* button(const char* name) { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Calls "share" and, once the sheet is up, runs `act`; answers the plug-in's reply.
    MethodResponse share(const std::function<void()>& act, QVariantMap arguments = {}) {
        // Default text is multi-line and non-ASCII, so copy and e-mail can be checked for passing
        // it unchanged.
        if (arguments.isEmpty()) arguments = {{"text", "Лукойл · Москва · очередь\nhttps://korvanta.app"}, {"subject", "АЗС"}};
        // Queued with a zero delay, this runs only once callMethod below spins the event loop
        // while it waits for a reply, i.e. after the plug-in has started building its sheet; it
        // then waits for the copy button before acting.
        QTimer::singleShot(0, &window, [this, act] {
            EXPECT_TRUE(QTest::qWaitFor([this] { return button("shareCopy") != nullptr; }, korvanta::test::kEventWaitMs));
            act();
        });
        return callMethod(&messenger, runtime::channels::kShare, "share", arguments);
    }

    runtime::LocalMessenger messenger;
    QWidget window;
    QList<QUrl> mails;
    // Declared after window and mails so both exist when the plug-in is built; the e-mail callback
    // only records the address and reports success, so no mail program starts.
    SharePlugin plugin{&messenger, &window, nullptr, [this](const QUrl& url) {
                           mails.append(url);
                           return true;
                       }};
};

TEST_F(SharePluginTest, CopyPutsTheTextOnTheClipboard) {
    const MethodResponse response = share([this] { QTest::mouseClick(button("shareCopy"), Qt::LeftButton); });
    ASSERT_EQ(response.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(response.value.toMap().value("status").toString(), "success");
    EXPECT_EQ(response.value.toMap().value("raw").toString(), "copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "Лукойл · Москва · очередь\nhttps://korvanta.app");
    // Copy never opens a mail address.
    EXPECT_TRUE(mails.isEmpty());
}

TEST_F(SharePluginTest, EmailOpensAMailWithSubjectAndBody) {
    const MethodResponse response = share([this] { QTest::mouseClick(button("shareEmail"), Qt::LeftButton); });
    EXPECT_EQ(response.value.toMap().value("raw").toString(), "email");
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].scheme(), "mailto");
    const QUrlQuery query(mails[0]);
    // Subject and body are checked fully decoded, so non-ASCII and the newline must round-trip
    // through the address encoding.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "АЗС");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "Лукойл · Москва · очередь\nhttps://korvanta.app");
}

TEST_F(SharePluginTest, EscapeCancelAndOutsideTapDismiss) {
    // Three ways to close: Escape on the layer, the cancel button, and a click on the layer near
    // its top-left corner, away from the buttons.
    const std::function<void()> ways[] = {
        [this] { QTest::keyClick(window.findChild<QWidget*>("shareSheetLayer"), Qt::Key_Escape); },
        [this] { QTest::mouseClick(button("shareCancel"), Qt::LeftButton); },
        [this] { QTest::mouseClick(window.findChild<QWidget*>("shareSheetLayer"), Qt::LeftButton, {}, QPoint(10, 10)); },
    };
    for (const auto& way : ways) {
        // Each way runs a fresh share call, so this also shows the sheet opens again after every
        // dismissal.
        const MethodResponse response = share(way);
        EXPECT_EQ(response.value.toMap().value("status").toString(), "dismissed");
    }
    EXPECT_TRUE(mails.isEmpty());
}

TEST(SharePluginWithoutWindow, AnswersUnavailableAndRefusesBadArguments) {
    runtime::LocalMessenger messenger;
    SharePlugin plugin(&messenger);
    MethodResponse response = callMethod(&messenger, runtime::channels::kShare, "share", QVariantMap{{"text", "x"}});
    // Without a window a valid call answers "unavailable".
    EXPECT_EQ(response.code, "unavailable");
    response = callMethod(&messenger, runtime::channels::kShare, "share", QVariantMap{{"text", 3}});
    EXPECT_EQ(response.kind, MethodResponse::Kind::Error);
    // Bad arguments are refused as bad arguments even without a window, so validation comes before
    // the availability answer.
    EXPECT_NE(response.code, "unavailable");
    EXPECT_EQ(callMethod(&messenger, runtime::channels::kShare, "other").kind, MethodResponse::Kind::NotImplemented);
}

}  // namespace
}  // namespace korvanta::plugins

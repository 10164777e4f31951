// The URL launcher: which addresses it hands to the desktop, how privacy-settings addresses
// become a settings program with a fixed argument list, and what it refuses.
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/plugins/method_call_helper.h"
#include "tests/plugins/url_launcher/fake_url_opener.h"

#include <QHash>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;

const QString kChannel = QString::fromLatin1(runtime::channels::kUrlLauncher);

class UrlLauncherPluginTest : public ::testing::Test {
protected:
    // The url is a QVariant so tests can also send non-strings or nothing.
    MethodResponse call(const QString& method, const QVariant& url) {
        return callMethod(&messenger_, kChannel, method, QVariantMap{{QStringLiteral("url"), url}});
    }

    runtime::LocalMessenger messenger_;
    // Declared before plugin_ so it is already set when plugin_'s initializer hands it over; the
    // raw pointer stays for inspecting the fake afterwards.
    testing::FakeUrlOpener* opener_ = new testing::FakeUrlOpener;  // owned by the plug-in
    UrlLauncherPlugin plugin_{&messenger_, std::unique_ptr<UrlOpener>(opener_)};
};

const QString kMicrophonePane =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
const QString kContactsPane =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts");

TEST_F(UrlLauncherPluginTest, PrivacyPanesOpenTheInstalledSettingsProgram) {
    // Each case: which programs are installed, the address, the expected answer, and the program
    // and arguments that must be started.
    const struct {
        QHash<QString, QString> installed;
        QString url;
        bool expected;
        QString program;
        QStringList arguments;
    } cases[] = {
        {{{"gnome-control-center", "/usr/bin/gnome-control-center"},
          {"systemsettings", "/usr/bin/systemsettings"}},
         kMicrophonePane, true, "/usr/bin/gnome-control-center", {"microphone"}},
        {{{"gnome-control-center", "/usr/bin/gnome-control-center"}},
         kContactsPane, true, "/usr/bin/gnome-control-center", {}},
        {{{"gnome-control-center", "/opt/g"}},
         "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", true, "/opt/g",
         {"camera"}},
        {{{"systemsettings", "/usr/bin/systemsettings"}},
         kMicrophonePane, true, "/usr/bin/systemsettings", {}},
        {{{"systemsettings5", "/usr/bin/systemsettings5"}},
         kContactsPane, true, "/usr/bin/systemsettings5", {}},
        {{}, kMicrophonePane, false, {}, {}},
        // The same scheme without a privacy pane is not something we can open.
        {{{"gnome-control-center", "/usr/bin/gnome-control-center"}},
         "x-apple.systempreferences:com.apple.preference.security", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The fake is reset per case so each case sees only its own starts and opens.
        opener_->started.clear();
        opener_->opened.clear();
        opener_->installed = c.installed;
        EXPECT_EQ(call("canLaunch", c.url).value, QVariant(c.expected));
        EXPECT_TRUE(opener_->started.isEmpty()) << "canLaunch starts nothing";
        // launch answers the same as canLaunch for every case.
        EXPECT_EQ(call("launch", c.url).value, QVariant(c.expected));
        if (c.expected) {
            ASSERT_EQ(opener_->started.size(), 1);
            EXPECT_EQ(opener_->started.first().first, c.program);
            EXPECT_EQ(opener_->started.first().second, c.arguments);
        } else {
            EXPECT_TRUE(opener_->started.isEmpty());
        }
        // Privacy addresses only ever start a settings program.
        EXPECT_TRUE(opener_->opened.isEmpty()) << "privacy addresses never go to xdg handlers";
    }
}

TEST_F(UrlLauncherPluginTest, NothingFromTheAddressReachesTheCommandLine) {
    opener_->installed.insert("gnome-control-center", "/usr/bin/gnome-control-center");
    // The pane carries an encoded separator and an extra option, yet launch succeeds.
    EXPECT_EQ(call("launch", "x-apple.systempreferences:x?Privacy_Microphone%3B--evil%20arg").value,
              QVariant(true));
    ASSERT_EQ(opener_->started.size(), 1);
    // The only argument is still the fixed word microphone; nothing from the address reaches it.
    EXPECT_EQ(opener_->started.first().second, QStringList{"microphone"});
    // The pane name is the text after Privacy_, even for a pane no program is known for.
    EXPECT_EQ(UrlLauncherPlugin::privacyPane(QUrl("x-apple.systempreferences:a?Privacy_Foo")),
              std::optional<QString>("Foo"));
}

TEST_F(UrlLauncherPluginTest, DesktopAddressesGoToTheDefaultHandler) {
    // handledSchemes is unset, so the fake treats every scheme as handled.
    for (const QString url : {"https://example.com/a?b=c", "http://example.com", "mailto:a@b.ru",
                              "tel:+79001234567", "geo:55.75,37.61"}) {
        SCOPED_TRACE(url.toStdString());
        opener_->opened.clear();
        EXPECT_EQ(call("canLaunch", url).value, QVariant(true));
        // canLaunch opens nothing; only launch hands the address over.
        EXPECT_TRUE(opener_->opened.isEmpty());
        EXPECT_EQ(call("launch", url).value, QVariant(true));
        ASSERT_EQ(opener_->opened.size(), 1);
        EXPECT_EQ(opener_->opened.first(), QUrl(url));
    }
    opener_->openSucceeds = false;
    // launch passes on the opener's failure as false.
    EXPECT_EQ(call("launch", "https://example.com").value, QVariant(false));
}

TEST_F(UrlLauncherPluginTest, OtherSchemesAnswerFalseWithoutOpening) {
    // The fake handles every scheme, so these refusals come from the plug-in's own rules: file,
    // script, host-less http, network shares and custom schemes.
    for (const QString url : {"file:///etc/passwd", "javascript:alert(1)", "http:///no-host",
                              "smb://server/share", "navi-app://route?to=1"}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(call("canLaunch", url).value, QVariant(false));
        EXPECT_EQ(call("launch", url).value, QVariant(false));
    }
    EXPECT_TRUE(opener_->opened.isEmpty());
    EXPECT_TRUE(opener_->started.isEmpty());
}

TEST_F(UrlLauncherPluginTest, MalformedAddressesAreRejected) {
    // Empty, scheme-less, relative, a space in the host, an open bracket, 40000 characters, a
    // number and nothing at all: all answer the invalid-URL error, unlike unsupported schemes,
    // which answer false.
    const QVariant cases[] = {QString(), QStringLiteral("not a url"),
                              QStringLiteral("/relative/path"), QStringLiteral("http://exa mple.com"),
                              QStringLiteral("https://[::1"), QString(40000, QLatin1Char('a')),
                              42, QVariant()};
    for (const QVariant& url : cases) {
        for (const char* method : {"canLaunch", "launch"}) {
            const MethodResponse response = call(QString::fromLatin1(method), url);
            EXPECT_EQ(response.code, QString::fromLatin1(UrlLauncherPlugin::kInvalidUrlCode))
                << method << " " << url.toString().left(40).toStdString();
        }
    }
    // A bare string instead of a map of arguments counts as an invalid URL too.
    EXPECT_EQ(callMethod(&messenger_, kChannel, "launch", QStringLiteral("https://e.com")).code,
              QString::fromLatin1(UrlLauncherPlugin::kInvalidUrlCode));
    EXPECT_TRUE(opener_->opened.isEmpty());
    // An unknown method answers NotImplemented.
    EXPECT_EQ(call("closeWebView", "https://e.com").kind, MethodResponse::Kind::NotImplemented);
}

}  // namespace
}  // namespace korvanta::plugins

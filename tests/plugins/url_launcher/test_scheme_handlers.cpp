// Can-open from the desktop's registered handlers: mimeapps.list defaults and added or removed
// associations, the MimeType lines of installed .desktop files, and the plug-in answering
// canLaunch false for a scheme nobody handles while launch still tries.
#include "plugins/url_launcher/scheme_handlers.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/plugins/method_call_helper.h"
#include "tests/plugins/url_launcher/fake_url_opener.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

// Creates parent folders first, so files can be written at any depth of the fake directory tree.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(SchemeHandlersTest, FindsRegisteredApplicationsPerScheme) {
    QTemporaryDir root;
    // config holds mimeapps.list, while data and system are data folders whose applications
    // subfolders hold .desktop files.
    const QString config = root.filePath("config");
    const QString data = root.filePath("data");
    const QString system = root.filePath("system");
    // Declares handlers for tel and sms through its MimeType line.
    write(data + "/applications/org.example.Calls.desktop",
          "[Desktop Entry]\nName=Calls\nMimeType=x-scheme-handler/tel;x-scheme-handler/sms;\n");
    // Inside a subfolder, so its desktop ID becomes kde-messages.desktop; it has no MimeType line
    // and counts for sms only through the cache below.
    write(system + "/applications/kde/messages.desktop", "[Desktop Entry]\nName=Messages\n");
    write(system + "/applications/browser.desktop", "[Desktop Entry]\nName=Browser\nMimeType=text/html;\n");
    // https defaults to an installed application, mailto to one that is not installed, and the sms
    // association of the Calls entry is removed.
    write(config + "/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=browser.desktop\nx-scheme-handler/mailto=gone.desktop\n"
          "[Removed Associations]\nx-scheme-handler/sms=org.example.Calls.desktop\n");
    // The cache is what lists kde-messages.desktop as an sms handler.
    write(system + "/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/sms=kde-messages.desktop;\n");

    // Config folders come first, then data folders.
    const SchemeHandlers handlers({config}, {data, system});
    EXPECT_EQ(handlers.handlersFor("tel"), QStringList{"org.example.Calls.desktop"});
    // The scheme is matched regardless of case, and the removed association leaves only the cached
    // handler.
    EXPECT_EQ(handlers.handlersFor("SMS"), QStringList{"kde-messages.desktop"}) << "removed associations do not count";
    EXPECT_EQ(handlers.handlersFor("https"), QStringList{"browser.desktop"});
    EXPECT_FALSE(handlers.hasHandler("mailto")) << "a default whose application is not installed";
    EXPECT_FALSE(handlers.hasHandler("geo"));
    // An empty scheme has no handler.
    EXPECT_FALSE(handlers.hasHandler(""));
}

TEST(SchemeHandlersTest, CanLaunchAnswersFromTheHandlers) {
    runtime::LocalMessenger messenger;
    auto opener = std::make_unique<testing::FakeUrlOpener>();
    testing::FakeUrlOpener* fake = opener.get();
    // The fake reports a handler only for https, so these answers come from the handler check.
    fake->handledSchemes = QSet<QString>{"https"};
    UrlLauncherPlugin plugin(&messenger, std::move(opener));
    const QString channel = QString::fromLatin1(runtime::channels::kUrlLauncher);
    const auto canLaunch = [&](const QString& url) {
        return testing::callMethod(&messenger, channel, "canLaunch", QVariantMap{{"url", url}}).value;
    };
    EXPECT_EQ(canLaunch("sms:+79161112233?body=%D0%AF"), QVariant(false));
    EXPECT_EQ(canLaunch("tel:112"), QVariant(false));
    // The upper-case scheme still matches the https handler.
    EXPECT_EQ(canLaunch("HTTPS://yandex.ru/maps"), QVariant(true));
    // canLaunch only asks; it never opens anything.
    EXPECT_TRUE(fake->opened.isEmpty()) << "asking opens nothing";
}

}  // namespace
}  // namespace korvanta::plugins

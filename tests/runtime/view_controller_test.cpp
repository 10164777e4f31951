// The view controller: loading an application library, starting it on the next turn of the
// event loop, hosting its root widget and reporting a library that cannot be used.
#include "runtime/view_controller.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta::runtime {
namespace {

// Paths of the two test libraries, supplied as build macros. The second library loads but has no
// korvanta_app_entry.
const QString kTestApp = QStringLiteral(KORVANTA_TEST_APP_PATH);
const QString kNoEntryApp = QStringLiteral(KORVANTA_TEST_NO_ENTRY_PATH);

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // Records whether the variable existed and its old value before overwriting it. The destructor
    // must restore an unset variable as unset, not as an empty one.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The test expects start() only to schedule loading, so rootWidget is still null when start()
// returns. started.wait runs the event loop until appStarted. Two rootWidgetChanged signals match
// the entry point calling runApp twice: first with a parentless label, then with one built on
// rootParent().
TEST(ViewControllerTest, StartsTheAppOnTheNextTurnAndHostsItsRoot) {
    ViewController view(kTestApp);
    view.resize(420, 860);
    view.show();

    // A plug-in registered after construction but before the app runs sees its first message.
    QByteArray hello;
    // A registrar taken before start() shares the engine messenger. Its handler is therefore in
    // place when the entry point sends "test/started".
    auto* registrar = view.registrarForPlugin(QStringLiteral("TestPlugin"));
    ASSERT_EQ(view.engineMessenger(), registrar->messenger());
    EXPECT_EQ(&view, registrar->view());
    registrar->messenger()->setMessageHandler(
        QStringLiteral("test/started"),
        [&](const QByteArray& message, BinaryReply) { hello = message; });
    QPointer<QObject> pluginObject = new QObject;
    registrar->addOwnedObject(pluginObject);

    QSignalSpy started(&view, &ViewController::appStarted);
    QSignalSpy failed(&view, &ViewController::appFailed);
    QSignalSpy rootChanged(&view, &ViewController::rootWidgetChanged);
    view.start();
    view.start();  // a second start is ignored
    EXPECT_EQ(nullptr, view.rootWidget()) << "the app must not start inside start()";

    ASSERT_TRUE(started.wait(5000)) << view.loadError().toStdString();
    EXPECT_EQ(1, started.count());
    EXPECT_EQ(0, failed.count());
    EXPECT_TRUE(view.loadError().isEmpty());
    EXPECT_EQ(2, rootChanged.count());

    auto* root = qobject_cast<QLabel*>(view.rootWidget());
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(QStringLiteral("Тестовое приложение"), root->text());
    EXPECT_EQ(&view, root->parentWidget());
    EXPECT_TRUE(root->property("builtInsideTheView").toBool()) << "the view offers itself as the root's parent";
    EXPECT_TRUE(root->isVisible()) << "a root built inside the view is shown like one moved there";
    // qWaitFor polls the event loop, so deleting the replaced root may be deferred rather than
    // immediate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QLabel*>(QStringLiteral("firstRoot")) == nullptr; }, korvanta::test::kEventWaitMs))
        << "the replaced root is deleted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hello.isEmpty(); }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(QByteArray("hello"), hello);

    // The root fills the view, also after a resize.
    QTest::qWait(10);
    EXPECT_EQ(view.rect(), root->geometry());
    view.resize(600, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.rect(), root->geometry());

    EXPECT_EQ(QColor(0x1A, 0x1A, 0x1A), view.palette().color(QPalette::Window));
    // Screenshots go to KORVANTA_TEST_TMP, or to the system temp directory when that is unset.
    const QString shots = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath());
    QDir().mkpath(shots);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/runtime_view_controller.png")));

    // Objects owned through the registrar stay alive for as long as the view does.
    EXPECT_FALSE(pluginObject.isNull());
}

// Destroying the view must delete both the app's root widget and the objects owned through its
// plug-in registrar. The final processEvents flushes any deferred deletions left by the teardown.
TEST(ViewControllerTest, DestroyingTheViewReleasesAppWidgetsAndPluginObjects) {
    auto view = std::make_unique<ViewController>(kTestApp);
    QPointer<QObject> pluginObject = new QObject;
    view->registrarForPlugin(QStringLiteral("P"))->addOwnedObject(pluginObject);
    QSignalSpy started(view.get(), &ViewController::appStarted);
    view->start();
    ASSERT_TRUE(started.wait(5000));
    QPointer<QWidget> root = view->rootWidget();
    ASSERT_FALSE(root.isNull());
    view.reset();
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(pluginObject.isNull());
    QCoreApplication::processEvents();
}

// With KORVANTA_APP_LIBRARY set, defaultAppLibraryPath returns it unchanged and a
// default-constructed view loads from it. Set to an empty value, it must fall back to libApp.so in
// ../lib or beside the executable. The test accepts either location.
TEST(ViewControllerTest, EnvironmentNamesTheDefaultLibrary) {
    {
        ScopedEnv env("KORVANTA_APP_LIBRARY", kTestApp.toUtf8());
        EXPECT_EQ(kTestApp, ViewController::defaultAppLibraryPath());
        ViewController view;
        QSignalSpy started(&view, &ViewController::appStarted);
        view.start();
        ASSERT_TRUE(started.wait(5000)) << view.loadError().toStdString();
        ASSERT_NE(nullptr, view.rootWidget());
    }
    ScopedEnv cleared("KORVANTA_APP_LIBRARY", QByteArray());
    const QDir bin(QCoreApplication::applicationDirPath());
    const QStringList candidates = {QDir::cleanPath(bin.filePath(QStringLiteral("../lib/libApp.so"))),
                                    bin.filePath(QStringLiteral("libApp.so"))};
    EXPECT_TRUE(candidates.contains(ViewController::defaultAppLibraryPath()))
        << ViewController::defaultAppLibraryPath().toStdString();
}

// A missing file and a library without the entry point must both end in appFailed and never in
// appStarted. The message names the path or the symbol, and loadError(), the signal argument and a
// visible label named korvantaLoadError must all carry the same text.
TEST(ViewControllerTest, UnusableLibraryIsShownAsAnError) {
    const struct {
        const char* name;
        QString path;
        QString mentions;
    } cases[] = {
        {"missing file", QStringLiteral("/nonexistent/korvanta/libApp.so"),
         QStringLiteral("/nonexistent/korvanta/libApp.so")},
        {"no entry point", kNoEntryApp, QStringLiteral("korvanta_app_entry")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewController view(c.path);
        view.resize(420, 860);
        view.show();
        QSignalSpy failed(&view, &ViewController::appFailed);
        QSignalSpy started(&view, &ViewController::appStarted);
        view.start();
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(0, started.count());
        EXPECT_EQ(nullptr, view.rootWidget());
        EXPECT_TRUE(view.loadError().contains(c.mentions)) << view.loadError().toStdString();
        // Said to the user in Russian.
        EXPECT_TRUE(view.loadError().contains(QString::fromUtf8("приложени"))) << view.loadError().toStdString();
        EXPECT_EQ(view.loadError(), failed.at(0).at(0).toString());
        auto* label = view.findChild<QLabel*>(QStringLiteral("korvantaLoadError"));
        ASSERT_NE(nullptr, label);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(view.loadError(), label->text());
        // Plain text keeps characters in a path or symbol name from being interpreted as rich-text
        // markup.
        EXPECT_EQ(Qt::PlainText, label->textFormat());
    }
}

}  // namespace
}  // namespace korvanta::runtime

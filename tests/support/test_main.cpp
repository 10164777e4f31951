// The main() of every test program: a QApplication (offscreen under CTest) around GoogleTest,
// so tests can drive the event loop, widgets and awaited work.
#include "platform/async/task_scope.h"
#include "platform/core/exception.h"

#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Keep test runs away from the developer's real settings, keyring-less data and caches.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("korvanta-tests"));
    QApplication::setApplicationName(QStringLiteral("korvanta-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    // Work launched fire-and-forget must not fail silently: an escaping exception fails the test.
    korvanta::TaskScope::setUnhandledExceptionHandler([](std::exception_ptr error) {
        ADD_FAILURE() << "unhandled exception in a launched task: "
                      << korvanta::errorText(error).toStdString();
    });
    const int result = RUN_ALL_TESTS();
    // Work on the shared thread pool (map strips, store checks, picture decoding) ends, and the
    // pool's threads with it, while the application object still exists: nothing may run on
    // another thread while Qt tears the application down or while the leak check runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    return result;
}

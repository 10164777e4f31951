// The widget that hosts the application: owns the messenger and the plug-in registry, loads the
// application library, starts it and shows the root widget it hands back.
#pragma once

#include "runtime/app_context.h"
#include "runtime/binary_messenger.h"
#include "runtime/plugin_registry.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace korvanta::runtime {

class ViewController : public QWidget, public PluginRegistry, private AppContext {
    Q_OBJECT
public:
    // `appLibraryPath` empty: the default project (see defaultAppLibraryPath()). The view has a
    // dark background; the root widget fills it. A load failure shows its reason as text in
    // the view, sets loadError() and emits appFailed().
    explicit ViewController(QString appLibraryPath = {}, QWidget* parent = nullptr);
    ~ViewController() override;

    BinaryMessenger* engineMessenger() { return &messenger_; }
    // Loads the library and calls its entry point on the next turn of the event loop, so that
    // plug-ins and channels registered right after construction are in place first.
    void start();
    // The root widget the application handed back, if any.
    QWidget* rootWidget() const { return root_; }
    // Empty unless loading the library or finding its entry point failed.
    QString loadError() const { return loadError_; }

    // KORVANTA_APP_LIBRARY when set; else the first of <executable dir>/../lib/libApp.so and
    // <executable dir>/libApp.so that exists (the first when neither does).
    static QString defaultAppLibraryPath();

signals:
    void appStarted();
    void appFailed(const QString& error);
    void rootWidgetChanged(QWidget* root);

private:
    BinaryMessenger* messenger() override { return &messenger_; }
    void runApp(QWidget* root) override;
    QWidget* rootParent() override;
    QObject* runOwner() override;
    void launch();
    void showError(const QString& text);

    // The registry base is attached to this messenger in the constructor body, once it exists.
    LocalMessenger messenger_;
    QString libraryPath_;
    QLibrary library_;  // never unloaded: the application's code may still be queued to run
    QPointer<QWidget> root_;
    QPointer<QObject> runOwner_;
    QLabel* errorLabel_ = nullptr;
    QString loadError_;
    bool started_ = false;
};

}  // namespace korvanta::runtime

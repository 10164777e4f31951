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

namespace korvanta::runtime {

class ViewController : public QWidget, public PluginRegistry, private AppContext {
    Q_OBJECT
public:
    // `appLibraryPath` empty: the default project, "libApp.so" next to the executable, or the
    // path in KORVANTA_APP_LIBRARY when that is set.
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

    static QString defaultAppLibraryPath();

signals:
    void appStarted();
    void appFailed(const QString& error);
    void rootWidgetChanged(QWidget* root);

private:
    BinaryMessenger* messenger() override { return &messenger_; }
    void runApp(QWidget* root) override;
    void launch();
    void showError(const QString& text);

    LocalMessenger messenger_;
    QString libraryPath_;
    QLibrary library_;
    QPointer<QWidget> root_;
    QString loadError_;
    bool started_ = false;
};

}  // namespace korvanta::runtime

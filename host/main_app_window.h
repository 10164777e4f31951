// The host's main window: it hosts the runtime's view controller (which loads and shows the
// application), registers the platform plug-ins and serves the permissions channel.
#pragma once

#include "host/permission_prompt.h"
#include "host/permission_store.h"
#include "host/permissions_channel.h"
#include "runtime/view_controller.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <memory>

namespace korvanta::host {

class MainAppWindow : public QMainWindow {
    Q_OBJECT
public:
    // Phone-shaped by default; the user may resize it.
    static constexpr QSize kDefaultSize{420, 860};

    // A null store or prompt means the real one (the per-user file, the dialog over this
    // window); tests pass their own.
    explicit MainAppWindow(std::unique_ptr<PermissionStore> permissionStore = nullptr,
                           std::unique_ptr<PermissionPrompt> permissionPrompt = nullptr,
                           QWidget* parent = nullptr);
    ~MainAppWindow() override;

    // Installs the runtime, the plug-ins and the permissions channel (once; later calls do
    // nothing). Runs before the window is shown.
    void setUp();
    // Lets the runtime load and start the application (after setUp).
    void startApp();

    runtime::ViewController* viewController() const { return viewController_; }

private:
    QPointer<runtime::ViewController> viewController_;
    std::unique_ptr<PermissionStore> permissionStore_;
    std::unique_ptr<PermissionPrompt> permissionPrompt_;
    // Declared last: removes its handler while the messenger still exists.
    std::unique_ptr<PermissionsChannel> permissionsChannel_;
};

}  // namespace korvanta::host

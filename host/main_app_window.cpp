// The host's main window.
#include "host/main_app_window.h"

#include "host/generated_plugin_registrant.h"

#include <QRect>

#include <utility>

namespace korvanta::host {

MainAppWindow::MainAppWindow(std::unique_ptr<PermissionStore> permissionStore,
                             std::unique_ptr<PermissionPrompt> permissionPrompt, QWidget* parent)
    : QMainWindow(parent),
      permissionStore_(std::move(permissionStore)),
      permissionPrompt_(std::move(permissionPrompt)) {
    setObjectName(QStringLiteral("mainAppWindow"));
    setWindowTitle(QStringLiteral("Korvanta"));
    resize(kDefaultSize);
    if (!permissionStore_) {
        permissionStore_ = std::make_unique<PermissionStore>(PermissionStore::defaultFilePath());
    }
    if (!permissionPrompt_) {
        permissionPrompt_ = std::make_unique<DialogPermissionPrompt>(this);
    }
}

// The channel goes first (member order), while the view controller's messenger still exists.
MainAppWindow::~MainAppWindow() = default;

void MainAppWindow::setUp() {
    if (viewController_) {
        return;
    }
    // 1. The runtime's view controller with the default project (it finds libApp.so itself).
    auto* viewController = new runtime::ViewController();
    viewController_ = viewController;
    // 2. The frame as laid out so far.
    const QRect frame = geometry();
    // 3. The view controller becomes the window's content.
    setCentralWidget(viewController);
    // 4. Installing the content may have resized the window to the content's size hint; the
    //    window keeps the frame it had.
    setGeometry(frame);
    update();
    // 5. The platform plug-ins, with the view controller as their registry.
    RegisterGeneratedPlugins(viewController);
    // 6. The permissions channel on the messenger of the view controller's engine.
    permissionsChannel_ = std::make_unique<PermissionsChannel>(
        viewController->engineMessenger(), std::move(permissionStore_),
        std::move(permissionPrompt_));
    // 7. The base class's own finishing step: style and palette are applied before the window
    //    is first shown.
    QMainWindow::ensurePolished();
}

void MainAppWindow::startApp() {
    if (viewController_) {
        viewController_->start();
    }
}

}  // namespace korvanta::host

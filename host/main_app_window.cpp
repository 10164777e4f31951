// The host's main window.
#include "host/main_app_window.h"

#include "host/generated_plugin_registrant.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace korvanta::host {

namespace {

constexpr char kGeometryKey[] = "window/geometry";

}  // namespace

QRect MainAppWindow::firstFrame(const QRect& available) {
    if (!available.isValid()) {
        return QRect(QPoint(0, 0), kDefaultSize);
    }
    const int width = std::max(kMinimumSize.width(), std::min(kDefaultSize.width(), available.width()));
    const int height = std::max(kMinimumSize.height(),
                                std::min(kDefaultSize.height(), available.height() - kFrameAllowance));
    QRect frame(0, 0, width, height);
    frame.moveCenter(available.center());
    // The title bar stays reachable even when the frame had to be larger than the screen.
    frame.moveTop(std::max(frame.top(), available.top()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    return frame;
}

QString MainAppWindow::defaultGeometryFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("window.ini"));
}

MainAppWindow::MainAppWindow(std::unique_ptr<PermissionStore> permissionStore,
                             std::unique_ptr<PermissionPrompt> permissionPrompt, QWidget* parent)
    : QMainWindow(parent),
      permissionStore_(std::move(permissionStore)),
      permissionPrompt_(std::move(permissionPrompt)) {
    setObjectName(QStringLiteral("mainAppWindow"));
    setWindowTitle(QStringLiteral("Korvanta"));
    setMinimumSize(kMinimumSize);
    const QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(firstFrame(screen ? screen->availableGeometry() : QRect()));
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

void MainAppWindow::rememberGeometryIn(const QString& settingsFile) {
    geometryFile_ = settingsFile;
    if (geometryFile_.isEmpty()) {
        return;
    }
    const QSettings settings(geometryFile_, QSettings::IniFormat);
    const QByteArray saved = settings.value(QLatin1String(kGeometryKey)).toByteArray();
    // restoreGeometry refuses data it cannot read and moves a frame from a screen that is gone
    // back onto one; the minimum size still holds.
    if (!saved.isEmpty() && restoreGeometry(saved)) {
        resize(size().expandedTo(kMinimumSize));
    }
}

void MainAppWindow::saveGeometryNow() const {
    if (geometryFile_.isEmpty()) {
        return;
    }
    QSettings settings(geometryFile_, QSettings::IniFormat);
    settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
    settings.sync();
}

void MainAppWindow::bringToFront() {
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
}

void MainAppWindow::closeEvent(QCloseEvent* event) {
    saveGeometryNow();
    QMainWindow::closeEvent(event);
}

void MainAppWindow::startApp() {
    if (viewController_) {
        viewController_->start();
    }
}

}  // namespace korvanta::host

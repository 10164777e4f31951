// The host's main window: it hosts the runtime's view controller (which loads and shows the
// application), registers the platform plug-ins and serves the permissions channel.
#pragma once

#include "host/permission_prompt.h"
#include "host/permission_store.h"
#include "host/permissions_channel.h"
#include "runtime/view_controller.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace korvanta::host {

class MainAppWindow : public QMainWindow {
    Q_OBJECT
public:
    // Phone-shaped by default; the user may resize it.
    static constexpr QSize kDefaultSize{420, 860};
    // The smallest size at which every page stays usable: the bottom tab labels are whole and
    // the sign-in column keeps its width.
    static constexpr QSize kMinimumSize{360, 600};
    // Room left on the screen's available height for the window's frame and title bar.
    static constexpr int kFrameAllowance = 48;

    // The first frame on a screen with the given available area: the phone-like width, as tall
    // as the default or as the screen allows, never below the minimum; centred.
    static QRect firstFrame(const QRect& available);
    // Where the host keeps the window's size and position between runs.
    static QString defaultGeometryFile();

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

    // Keeps the frame in `settingsFile` (an INI file): the frame saved there by an earlier run
    // is taken now, when it is usable; closing the window saves the frame it has then. Without
    // this call nothing is read or saved.
    void rememberGeometryIn(const QString& settingsFile);
    // Writes the current frame to the file given to rememberGeometryIn (closing does it too).
    void saveGeometryNow() const;

    // Shows the window in front of the others and gives it the focus (a later start of the
    // program asks for this); a minimised window is restored first.
    void bringToFront();

    runtime::ViewController* viewController() const { return viewController_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString geometryFile_;
    QPointer<runtime::ViewController> viewController_;
    std::unique_ptr<PermissionStore> permissionStore_;
    std::unique_ptr<PermissionPrompt> permissionPrompt_;
    // Declared last: removes its handler while the messenger still exists.
    std::unique_ptr<PermissionsChannel> permissionsChannel_;
};

}  // namespace korvanta::host

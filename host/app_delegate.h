// The application-level policy of the host program: the program ends when its last window
// closes, and restoring the window state from a previous run is allowed.
#pragma once

class QApplication;

namespace korvanta::host {

class AppDelegate {
public:
    // True: closing the last window quits the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // True: state restoration from an earlier run is accepted.
    bool applicationSupportsSecureRestorableState() const { return true; }

    // Applies the policy to the application object.
    void install(QApplication& application) const;
};

}  // namespace korvanta::host

// A file dialog for the plug-in tests: records every request; answers at once with `answer`
// when the test set one, else keeps the callback in `pending` for the test to call later.
#pragma once

#include "plugins/file_selector/file_dialog.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvanta::testing {

struct FileDialogLog {
    QList<plugins::OpenFileRequest> requests;
    plugins::OpenFileCallback pending;
    // Set: every request is answered at once with it (none: cancelled).
    std::optional<std::optional<QString>> answer;
};

class FakeFileDialog : public plugins::FileDialog {
public:
    explicit FakeFileDialog(FileDialogLog* log) : log_(log) {}

    void openFile(QWidget* /*parent*/, const plugins::OpenFileRequest& request,
                  plugins::OpenFileCallback done) override {
        log_->requests.append(request);
        if (log_->answer) {
            done(*log_->answer);
        } else {
            log_->pending = std::move(done);
        }
    }

private:
    FileDialogLog* log_;
};

}  // namespace korvanta::testing

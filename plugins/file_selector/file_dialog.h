// The open-file dialog the file selector shows; an interface so tests can answer it.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvanta::plugins {

struct OpenFileRequest {
    QString initialDirectory;  // empty: the dialog's own choice
    QString confirmButtonText;  // empty: the dialog's own text
    QStringList nameFilters;    // QFileDialog name filters, "Images (*.png *.jpg)"
};

// Called exactly once: the chosen file's path, or std::nullopt when the user cancelled.
using OpenFileCallback = std::function<void(std::optional<QString> path)>;

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the dialog without blocking the caller (no nested event loop) and answers `done`
    // later, on the main thread.
    virtual void openFile(QWidget* parent, const OpenFileRequest& request,
                          OpenFileCallback done) = 0;
};

// The real dialog: a window-modal QFileDialog for one existing file.
class QtFileDialog : public FileDialog {
public:
    void openFile(QWidget* parent, const OpenFileRequest& request, OpenFileCallback done) override;
};

}  // namespace korvanta::plugins

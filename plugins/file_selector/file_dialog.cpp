// The real open-file dialog.
#include "plugins/file_selector/file_dialog.h"

#include "plugins/common/dark_window.h"

#include <QFileDialog>

#include <memory>

namespace korvanta::plugins {

void QtFileDialog::openFile(QWidget* parent, const OpenFileRequest& request,
                            OpenFileCallback done) {
    // The dialog is created on the heap and shown with open(), so this returns at once.
    // WA_DeleteOnClose frees the dialog once it closes.
    auto* dialog = new QFileDialog(parent, QString(), request.initialDirectory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    applyDarkWindowLook(dialog);
    // Empty filters or an empty button text leave the dialog's defaults in place.
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
    }
    if (!request.confirmButtonText.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, request.confirmButtonText);
    }
    // Whichever comes first (an answer, or the dialog going away with its parent) answers.
    auto answered = std::make_shared<bool>(false);
    // The shared flag lets `done` run only once. After `finished` answers, the `destroyed` signal
    // that follows on delete finds the flag already set.
    auto finish = [answered, done = std::move(done)](std::optional<QString> path) {
        if (!*answered) {
            *answered = true;
            done(std::move(path));
        }
    };
    // A dialog accepted with no selected file counts as a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finish](int code) {
        const QStringList files = dialog->selectedFiles();
        if (code == QDialog::Accepted && !files.isEmpty()) {
            finish(files.first());
        } else {
            finish(std::nullopt);
        }
    });
    // This connection has no context object, so it also fires when the parent view deletes the
    // dialog unanswered. In that case `done` gets nullopt.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(std::nullopt); });
    dialog->open();
}

}  // namespace korvanta::plugins

// Base of the plug-ins that answer through the desktop's open-file dialog (the file selector and
// the contact picker): the dialog, the view it is shown over, and their registration.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/file_selector/file_dialog.h"
#include "runtime/plugin_registry.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace korvanta::plugins {

class FileDialogPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    // Registers a `Plugin` (made from a messenger, a parent view and a dialog) with the real
    // dialog, shown over the registrar's view.
    template <typename Plugin>
    static void registerWithDialog(runtime::PluginRegistrar* registrar) {
        registrar->addOwnedObject(
            new Plugin(registrar->messenger(), registrar->view(), std::make_unique<QtFileDialog>()));
    }

protected:
    // `parentView` (may be null) parents the dialog.
    FileDialogPlugin(runtime::BinaryMessenger* messenger, const char* channelName, QWidget* parentView,
                     std::unique_ptr<FileDialog> dialog, QObject* parent)
        : ChannelPlugin(messenger, QString::fromLatin1(channelName), parent),
          parentView_(parentView),
          dialog_(std::move(dialog)) {}

    // Shows the dialog; `done` is called exactly once, later, on the main thread.
    void openFile(const OpenFileRequest& request, OpenFileCallback done) {
        dialog_->openFile(parentView_, request, std::move(done));
    }

private:
    QPointer<QWidget> parentView_;
    std::unique_ptr<FileDialog> dialog_;
};

}  // namespace korvanta::plugins

// Plug-in on the channel "korvanta/file_selector": lets the user pick a file to open.
//
// Method openFile, arguments a map (every entry optional):
//   "acceptedTypeGroups": list of {"label": text, "extensions": list of texts ("png", "jpg")}
//   "initialDirectory": text
//   "confirmButtonText": text
// answers the chosen file's path, or null when the user cancelled. Malformed arguments answer
// "bad-args"; a second openFile while a dialog is open answers "already-active".
#pragma once

#include "plugins/file_selector/file_dialog_plugin.h"

#include <memory>

namespace korvanta::plugins {

class FileSelectorPlugin : public FileDialogPlugin {
    Q_OBJECT
public:
    static void registerWith(runtime::PluginRegistrar* registrar);

    // `parentView` (may be null) parents the dialog.
    FileSelectorPlugin(runtime::BinaryMessenger* messenger, QWidget* parentView,
                       std::unique_ptr<FileDialog> dialog, QObject* parent = nullptr);

    // The request for openFile's arguments, or std::nullopt when they are malformed.
    static std::optional<OpenFileRequest> requestFromArguments(const QVariant& arguments);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    bool dialogOpen_ = false;
};

}  // namespace korvanta::plugins

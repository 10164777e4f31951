// Plug-in on the channel "korvanta/file_selector": lets the user pick a file to open.
//
// Method openFile, arguments a map (every entry optional):
//   "acceptedTypeGroups": list of {"label": text, "extensions": list of texts ("png", "jpg")}
//   "initialDirectory": text
//   "confirmButtonText": text
// answers the chosen file's path, or null when the user cancelled. Malformed arguments answer
// "bad-args"; a second openFile while a dialog is open answers "already-active".
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/file_selector/file_dialog.h"
#include "runtime/plugin_registry.h"

#include <QPointer>

#include <memory>

namespace korvanta::plugins {

class FileSelectorPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/file_selector";
    static constexpr char kAlreadyActiveCode[] = "already-active";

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
    QPointer<QWidget> parentView_;
    std::unique_ptr<FileDialog> dialog_;
    bool dialogOpen_ = false;
};

}  // namespace korvanta::plugins

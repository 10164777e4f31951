// Plug-in on the channel "korvanta/contact_picker": picks one contact from the desktop. Linux
// has no shared address book, so the picker is an open-file dialog for a vCard file (.vcf);
// the contact read from it is kept for this run under a new id.
//
// Methods:
//   requestPermission           -> true (choosing the file is the user's consent)
//   openPicker                  -> the chosen contact's id, or null when the dialog was
//                                  cancelled; a file that is not a contact card answers the
//                                  error "bad-vcard" with a message for the user (in Russian).
//                                  The file is read off the UI thread.
//   getContact {"id": text}     -> {"id", "displayName", "phones": [texts]} or null
#pragma once

#include "plugins/contact_picker/vcard_reader.h"
#include "plugins/file_selector/file_dialog_plugin.h"

#include <QHash>

#include <memory>

namespace korvanta::plugins {

class ContactPickerPlugin : public FileDialogPlugin {
    Q_OBJECT
public:
    static void registerWith(runtime::PluginRegistrar* registrar);
    // `parentView` (may be null) parents the dialog.
    ContactPickerPlugin(runtime::BinaryMessenger* messenger, QWidget* parentView,
                        std::unique_ptr<FileDialog> dialog, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    void finishPick(const std::optional<QString>& path, const runtime::MethodResult& result);

    // From openPicker until its answer: the dialog, then the reading of the chosen file.
    bool picking_ = false;
    QHash<QString, VCardContact> contacts_;
};

}  // namespace korvanta::plugins

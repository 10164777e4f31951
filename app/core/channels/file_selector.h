// FileSelector: lets the user pick one existing file through the desktop's open dialog (the
// file-selector plug-in, channel "korvanta/file_selector"); serves the image picker.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

// One entry of the dialog's type filter: a label and the extensions it admits ("png", "jpg").
struct FileTypeGroup {
    QString label;
    QStringList extensions;
};

struct OpenFileOptions {
    QList<FileTypeGroup> acceptedTypeGroups;  // empty: every file
    QString initialDirectory;                 // empty: the dialog's own choice
    QString confirmButtonText;                // empty: the dialog's own text
};

class FileSelector : public PlatformClientOn<runtime::channels::kFileSelector> {
public:
    using PlatformClientOn::PlatformClientOn;

    // The chosen file's path, or std::nullopt when the user cancelled. A dialog already open
    // throws PlatformException("already-active").
    Task<std::optional<QString>> openFile(OpenFileOptions options = {}) const;

    // The argument map openFile sends.
    static QVariantMap argumentsFor(const OpenFileOptions& options);
};

}  // namespace korvanta

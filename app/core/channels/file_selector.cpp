// The file-selector client.
#include "core/channels/file_selector.h"

namespace korvanta {

// Every empty option is left out, so the plug-in keeps its own default. A single group {"Images",
// ["png", "jpg"]} becomes acceptedTypeGroups: [{label: "Images", extensions: ["png", "jpg"]}].
QVariantMap FileSelector::argumentsFor(const OpenFileOptions& options) {
    QVariantMap arguments;
    if (!options.acceptedTypeGroups.isEmpty()) {
        QVariantList groups;
        for (const FileTypeGroup& group : options.acceptedTypeGroups) {
            groups.append(QVariantMap{{QStringLiteral("label"), group.label},
                                      {QStringLiteral("extensions"), group.extensions}});
        }
        arguments.insert(QStringLiteral("acceptedTypeGroups"), groups);
    }
    if (!options.initialDirectory.isEmpty()) {
        arguments.insert(QStringLiteral("initialDirectory"), options.initialDirectory);
    }
    if (!options.confirmButtonText.isEmpty()) {
        arguments.insert(QStringLiteral("confirmButtonText"), options.confirmButtonText);
    }
    return arguments;
}

// The options are taken by value and turned into arguments before the only suspension, so nothing
// the caller holds is read after the call is sent.
Task<std::optional<QString>> FileSelector::openFile(OpenFileOptions options) const {
    const QVariant reply = co_await call(QStringLiteral("openFile"), argumentsFor(options));
    co_return optionalStringReply(reply, QStringLiteral("openFile"));
}

}  // namespace korvanta

// Plug-in on the channel "korvanta/file_selector".
#include "plugins/file_selector/file_selector_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <utility>

namespace korvanta::plugins {

namespace {

// Caps on the sizes of the incoming lists; a longer list makes nameFilterFor or
// requestFromArguments reject the whole request.
constexpr int kMaxTypeGroups = 32;
constexpr int kMaxExtensions = 64;

// One name filter, "Images (*.png *.jpg)"; std::nullopt for a malformed group.
std::optional<QString> nameFilterFor(const QVariant& group) {
    if (group.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    // Missing or non-text labels both read as empty here. The check below then rejects a label
    // that is present but not text, so only an absent label falls back to "Files".
    QString label = stringArgument(group, QStringLiteral("label")).value_or(QString());
    if (hasArgument(group, QStringLiteral("label")) &&
        !stringArgument(group, QStringLiteral("label"))) {
        return std::nullopt;
    }
    // Brackets would end the label early in the filter syntax.
    label.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // Collapses the gaps left by removed brackets, so "Images (raw)" becomes "Images raw" rather
    // than "Images raw" with a double space.
    label = label.simplified();
    if (label.isEmpty()) {
        label = QStringLiteral("Files");
    }
    QStringList patterns;
    // With no "extensions" key, or an empty list, the group matches every file through the "*"
    // pattern added below.
    if (hasArgument(group, QStringLiteral("extensions"))) {
        const auto extensions = stringListArgument(group, QStringLiteral("extensions"));
        if (!extensions || extensions->size() > kMaxExtensions) {
            return std::nullopt;
        }
        // Only one leading dot is stripped, so ".png" passes as "png", while "..png" or "." still
        // fails this match and rejects the whole group.
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_+-]{1,16}$"));
        for (QString extension : *extensions) {
            if (extension.startsWith(QLatin1Char('.'))) {
                extension.remove(0, 1);
            }
            if (!valid.match(extension).hasMatch()) {
                return std::nullopt;
            }
            patterns.append(QStringLiteral("*.") + extension);
        }
    }
    if (patterns.isEmpty()) {
        patterns.append(QStringLiteral("*"));
    }
    // For label "Images" and extensions ["png", ".jpg"] this gives "Images (*.png *.jpg)".
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

void FileSelectorPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registerWithDialog<FileSelectorPlugin>(registrar);
}

FileSelectorPlugin::FileSelectorPlugin(runtime::BinaryMessenger* messenger, QWidget* parentView,
                                       std::unique_ptr<FileDialog> dialog, QObject* parent)
    : FileDialogPlugin(messenger, runtime::channels::kFileSelector, parentView, std::move(dialog), parent) {}

std::optional<OpenFileRequest> FileSelectorPlugin::requestFromArguments(
    const QVariant& arguments) {
    OpenFileRequest request;
    // Absent or null arguments give a request with no filters and empty texts.
    if (!arguments.isValid() || arguments.isNull()) {
        return request;
    }
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    // Rejects a key that is present but not text; without this check, value_or below would quietly
    // turn it into an empty string.
    for (const char* key : {"initialDirectory", "confirmButtonText"}) {
        const QString name = QString::fromLatin1(key);
        if (hasArgument(arguments, name) && !stringArgument(arguments, name)) {
            return std::nullopt;
        }
    }
    request.initialDirectory =
        stringArgument(arguments, QStringLiteral("initialDirectory")).value_or(QString());
    request.confirmButtonText =
        stringArgument(arguments, QStringLiteral("confirmButtonText")).value_or(QString());
    const QVariant groups = arguments.toMap().value(QStringLiteral("acceptedTypeGroups"));
    // A key that holds no valid value is treated like a missing key. Any single malformed group
    // rejects the whole call, not just that group.
    if (groups.isValid()) {
        if (groups.typeId() != QMetaType::QVariantList || groups.toList().size() > kMaxTypeGroups) {
            return std::nullopt;
        }
        for (const QVariant& group : groups.toList()) {
            const auto filter = nameFilterFor(group);
            if (!filter) {
                return std::nullopt;
            }
            request.nameFilters.append(*filter);
        }
    }
    return request;
}

void FileSelectorPlugin::handleMethodCall(const runtime::MethodCall& call,
                                          const runtime::MethodResult& result) {
    if (call.method != QLatin1String("openFile")) {
        result.notImplemented();
        return;
    }
    // Arguments are checked before the busy flag, so a malformed call answers "bad-args" even
    // while a dialog is open.
    const auto request = requestFromArguments(call.arguments);
    if (!request) {
        replyBadArguments(result, QStringLiteral("openFile takes a map with optional "
                                                 "\"acceptedTypeGroups\", \"initialDirectory\" "
                                                 "and \"confirmButtonText\""));
        return;
    }
    if (dialogOpen_) {
        result.error(QString::fromLatin1(runtime::codes::kAlreadyActive),
                     QStringLiteral("A file dialog is already open"));
        return;
    }
    // Set before openFile, so a callback that runs at once still clears the flag afterwards.
    dialogOpen_ = true;
    // The callback may run after the plugin has been destroyed. The guarded pointer skips the flag
    // reset in that case, but the caller is still answered.
    QPointer<FileSelectorPlugin> self(this);
    openFile(*request, [self, result](std::optional<QString> path) {
        if (self) {
            self->dialogOpen_ = false;
        }
        // A cancelled dialog gives an empty optional, which is answered as null.
        result.success(path ? QVariant(*path) : QVariant());
    });
}

}  // namespace korvanta::plugins

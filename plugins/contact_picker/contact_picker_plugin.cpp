// Plug-in on the channel "korvanta/contact_picker".
#include "plugins/contact_picker/contact_picker_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QFile>
#include <QUuid>

namespace korvanta::plugins {

void ContactPickerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new ContactPickerPlugin(registrar->messenger(), registrar->view(),
                                                      std::make_unique<QtFileDialog>()));
}

ContactPickerPlugin::ContactPickerPlugin(runtime::BinaryMessenger* messenger, QWidget* parentView,
                                         std::unique_ptr<FileDialog> dialog, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent),
      parentView_(parentView),
      dialog_(std::move(dialog)) {}

void ContactPickerPlugin::handleMethodCall(const runtime::MethodCall& call,
                                           const runtime::MethodResult& result) {
    if (call.method == QLatin1String("requestPermission")) {
        result.success(true);
        return;
    }
    if (call.method == QLatin1String("getContact")) {
        const std::optional<QString> id = stringArgument(call.arguments, QStringLiteral("id"));
        if (!id) {
            replyBadArguments(result, QStringLiteral("getContact takes {\"id\": text}"));
            return;
        }
        const auto found = contacts_.constFind(*id);
        if (found == contacts_.constEnd()) {
            result.success(QVariant());
            return;
        }
        result.success(QVariantMap{{QStringLiteral("id"), *id},
                                   {QStringLiteral("displayName"), found->displayName},
                                   {QStringLiteral("phones"), found->phones}});
        return;
    }
    if (call.method != QLatin1String("openPicker")) {
        result.notImplemented();
        return;
    }
    if (dialogOpen_) {
        result.error(QString::fromLatin1(kAlreadyActiveCode), QStringLiteral("A contact picker is already open"));
        return;
    }
    dialogOpen_ = true;
    OpenFileRequest request;
    request.nameFilters = {QStringLiteral("vCard (*.vcf *.vcard)"), QStringLiteral("* (*)")};
    QPointer<ContactPickerPlugin> self(this);
    dialog_->openFile(parentView_, request, [self, result](std::optional<QString> path) {
        if (!self) {
            result.success(QVariant());
            return;
        }
        self->dialogOpen_ = false;
        self->finishPick(path, result);
    });
}

void ContactPickerPlugin::finishPick(const std::optional<QString>& path, const runtime::MethodResult& result) {
    if (!path) {
        result.success(QVariant());
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error(QString::fromLatin1(kBadVCardCode), QStringLiteral("The file cannot be read: ") + file.errorString());
        return;
    }
    if (file.size() > VCardReader::kMaxBytes) {
        result.error(QString::fromLatin1(kBadVCardCode), QStringLiteral("The contact file is larger than 1 MB"));
        return;
    }
    try {
        VCardContact contact = VCardReader::readFirst(file.read(VCardReader::kMaxBytes + 1));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        contacts_.insert(id, std::move(contact));
        result.success(id);
    } catch (const VCardError& error) {
        result.error(QString::fromLatin1(kBadVCardCode), error.message());
    }
}

}  // namespace korvanta::plugins

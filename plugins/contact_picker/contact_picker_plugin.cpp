// Plug-in on the channel "korvanta/contact_picker".
#include "plugins/contact_picker/contact_picker_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <optional>

namespace korvanta::plugins {

namespace {

// What reading a chosen file gave: the contact, or the reason for the user.
struct PickedFile {
    // On success the contact is set. On failure the contact is empty and `error` holds the text
    // for the user. A default-built PickedFile has neither.
    std::optional<VCardContact> contact;
    QString error;
};

// Reads and parses the file; runs on the thread pool.
PickedFile readContactFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, QStringLiteral("Не удалось открыть файл контакта")};
    }
    // The file is opened before its size is checked, so a missing file reports the open error. A
    // file over kMaxBytes is refused without reading.
    if (file.size() > VCardReader::kMaxBytes) {
        return {std::nullopt, QStringLiteral("Файл контакта больше 1 МБ")};
    }
    try {
        // One byte past the limit is read, so a file that grew after the size check still fails
        // readFirst's own size guard.
        return {VCardReader::readFirst(file.read(VCardReader::kMaxBytes + 1)), QString()};
    } catch (const VCardError& error) {
        return {std::nullopt, error.message()};
    }
}

}  // namespace

void ContactPickerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registerWithDialog<ContactPickerPlugin>(registrar);
}

ContactPickerPlugin::ContactPickerPlugin(runtime::BinaryMessenger* messenger, QWidget* parentView,
                                         std::unique_ptr<FileDialog> dialog, QObject* parent)
    : FileDialogPlugin(messenger, runtime::channels::kContactPicker, parentView, std::move(dialog), parent) {}

void ContactPickerPlugin::handleMethodCall(const runtime::MethodCall& call,
                                           const runtime::MethodResult& result) {
    // The user choosing the file is the consent, so this answers true without asking.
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
        // Ids exist only for contacts picked during this run. An unknown id answers null, not an
        // error.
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
    // picking_ covers both the open dialog and the background read, so a second openPicker during
    // either one is refused.
    if (picking_) {
        result.error(QString::fromLatin1(runtime::codes::kAlreadyActive),
                     QStringLiteral("Выбор контакта уже открыт"));
        return;
    }
    picking_ = true;
    OpenFileRequest request;
    // The second filter lets the user choose files with any extension.
    request.nameFilters = {QStringLiteral("vCard (*.vcf *.vcard)"), QStringLiteral("* (*)")};
    // If the plug-in is destroyed while the dialog is open, the callback still answers, with null.
    QPointer<ContactPickerPlugin> self(this);
    openFile(request, [self, result](std::optional<QString> path) {
        if (!self) {
            result.success(QVariant());
            return;
        }
        self->finishPick(path, result);
    });
}

// The file is read and parsed on the thread pool, so a large card never stalls the window; the
// picker stays busy (a second openPicker is refused) until the answer is given.
void ContactPickerPlugin::finishPick(const std::optional<QString>& path, const runtime::MethodResult& result) {
    // A cancel clears the busy flag and answers null at once, with no background work.
    if (!path) {
        picking_ = false;
        result.success(QVariant());
        return;
    }
    auto promise = std::make_shared<QPromise<PickedFile>>();
    // The watcher belongs to the plug-in, so `finished` runs on the plug-in's thread. That is
    // where picking_ and contacts_ are touched.
    auto* watcher = new QFutureWatcher<PickedFile>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, result] {
        picking_ = false;
        watcher->deleteLater();
        const QFuture<PickedFile> future = watcher->future();
        // With no result added, the default PickedFile has no contact and no error, so the generic
        // message is used.
        PickedFile picked = future.resultCount() > 0 ? future.result() : PickedFile{};
        if (!picked.contact) {
            result.error(QString::fromLatin1(runtime::codes::kBadVCard),
                         picked.error.isEmpty() ? QStringLiteral("Не удалось прочитать файл контакта") : picked.error);
            return;
        }
        // Each pick gets a fresh random id, so picking the same file twice stores two entries.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        contacts_.insert(id, std::move(*picked.contact));
        result.success(id);
    });
    watcher->setFuture(promise->future());
    // start() runs before the pool task is queued, so addResult and finish always follow it.
    promise->start();
    // The path is copied into the task. The task touches only the promise, never the plug-in.
    QThreadPool::globalInstance()->start([promise, file = *path] {
        promise->addResult(readContactFile(file));
        promise->finish();
    });
}

}  // namespace korvanta::plugins

// The host's own record of the user's contacts and microphone decisions.
#include "host/permission_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <utility>

namespace korvanta::host {

// The switch covers every enumerator. The empty string after it is reached only for a value
// outside the enum.
QString permissionKindName(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::Contacts:
        return QStringLiteral("contacts");
    case PermissionKind::Microphone:
        return QStringLiteral("microphone");
    }
    return {};
}

QString permissionStatusName(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::NotDetermined:
        return QStringLiteral("notDetermined");
    case PermissionStatus::Authorized:
        return QStringLiteral("authorized");
    case PermissionStatus::Denied:
        return QStringLiteral("denied");
    case PermissionStatus::Restricted:
        return QStringLiteral("restricted");
    }
    return {};
}

// The name is matched exactly against the four status names. For example, "denied" gives Denied,
// while "Denied" or an empty string gives nullopt.
std::optional<PermissionStatus> permissionStatusFromName(const QString& name) {
    for (PermissionStatus status : {PermissionStatus::NotDetermined, PermissionStatus::Authorized,
                                    PermissionStatus::Denied, PermissionStatus::Restricted}) {
        if (permissionStatusName(status) == name) {
            return status;
        }
    }
    return std::nullopt;
}

PermissionStore::PermissionStore(QString filePath) : filePath_(std::move(filePath)) {}

QString PermissionStore::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("permissions.json"));
}

// A missing file is an empty object, so every kind reads as not determined without a warning. Only
// files that exist but fail are nullopt.
std::optional<QJsonObject> PermissionStore::read() const {
    QFile file(filePath_);
    if (!file.exists()) {
        return QJsonObject();
    }
    // The size is checked before anything is read, so a file larger than 64 KiB is never loaded.
    if (file.size() > kMaxFileSize) {
        qWarning().noquote() << QStringLiteral(
            "Permission file %1 is too large; treating every permission as not determined")
                                    .arg(filePath_);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Permission file %1 cannot be read (%2); treating "
                                               "every permission as not determined")
                                    .arg(filePath_, file.errorString());
        return std::nullopt;
    }
    QJsonParseError error{};
    // The read stops one byte past the limit. A file that grew after the size check is therefore
    // never read in full.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileSize + 1), &error);
    // Valid JSON whose top level is not an object, such as an array, also counts as damaged.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << QStringLiteral(
            "Permission file %1 is damaged; treating every permission as not determined")
                                    .arg(filePath_);
        return std::nullopt;
    }
    return document.object();
}

// Each call reads the file again, so edits made by hand or through setStatus show up on the next
// call.
PermissionStatus PermissionStore::status(PermissionKind kind) const {
    const auto object = read();
    if (!object) {
        return PermissionStatus::NotDetermined;
    }
    const QJsonValue value = object->value(permissionKindName(kind));
    if (value.isUndefined()) {
        return PermissionStatus::NotDetermined;
    }
    // A value that is not a string, such as a number, converts to an empty string. That matches no
    // name, so it is logged as an unknown status.
    const auto status = permissionStatusFromName(value.toString());
    if (!status) {
        qWarning().noquote() << QStringLiteral("Permission file %1 holds an unknown status for "
                                               "%2; treating it as not determined")
                                    .arg(filePath_, permissionKindName(kind));
        return PermissionStatus::NotDetermined;
    }
    return *status;
}

// Writing is read-modify-write, so saving one kind keeps the other kind's entry when the file
// could be read.
bool PermissionStore::setStatus(PermissionKind kind, PermissionStatus status) {
    // A damaged file is replaced; its other entries are lost but were unreadable anyway.
    QJsonObject object = read().value_or(QJsonObject());
    object.insert(permissionKindName(kind), permissionStatusName(status));
    const QFileInfo info(filePath_);
    QSaveFile file(filePath_);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // mkpath creates the config folder on the first save. QSaveFile writes to a temporary file and
    // replaces the real one only on commit, so a failed step leaves the old file as it was.
    if (!QDir().mkpath(info.absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Permission file %1 could not be saved: %2")
                                    .arg(filePath_, file.errorString());
        return false;
    }
    return true;
}

}  // namespace korvanta::host

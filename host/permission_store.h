// The host's own record of the user's contacts and microphone decisions.
//
// Linux grants no per-application access to contacts or the microphone, so the host keeps the
// answers the user gave its prompt: one small JSON file per user in the application's config
// folder, {"contacts": "<status>", "microphone": "<status>"} with the statuses
// "notDetermined", "authorized", "denied" and "restricted" (the last one is for an
// administrator to set by hand; the host never asks for a restricted kind).
// The file is read on every question, so an edit takes effect at once. A missing entry is not
// determined; an unreadable or damaged file, or an unknown status, counts as not determined and
// is logged.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta::host {

enum class PermissionKind { Contacts, Microphone };
enum class PermissionStatus { NotDetermined, Authorized, Denied, Restricted };

QString permissionKindName(PermissionKind kind);
QString permissionStatusName(PermissionStatus status);
std::optional<PermissionStatus> permissionStatusFromName(const QString& name);

class PermissionStore {
public:
    static constexpr qint64 kMaxFileSize = 64 * 1024;

    explicit PermissionStore(QString filePath);
    // "permissions.json" in the application's config folder.
    static QString defaultFilePath();

    const QString& filePath() const { return filePath_; }
    PermissionStatus status(PermissionKind kind) const;
    // Saves atomically; false (and logged) when the file cannot be written.
    bool setStatus(PermissionKind kind, PermissionStatus status);

private:
    // The file's object, or std::nullopt (logged) when it cannot be read or decoded.
    std::optional<QJsonObject> read() const;

    QString filePath_;
};

}  // namespace korvanta::host

// StorageClient: uploads to the backend's file storage and the public address of an object.
//
//   co_await client.storage().from("avatars").upload(uid + "/avatar.png", bytes,
//                                                  {.upsert = true});
//   const QString url = client.storage().from("avatars").getPublicUrl(uid + "/avatar.png");
#pragma once

#include "platform/async/task.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

namespace korvanta::platform::supabase {

class SupabaseClient;

struct FileOptions {
    // Seconds, sent as "cache-control: max-age=<value>".
    QString cacheControl = QStringLiteral("3600");
    // Empty: the type registered for the path's extension, else application/octet-stream.
    QString contentType;
    // Replace an existing object at the path.
    bool upsert = false;
};

class StorageBucket {
public:
    StorageBucket(SupabaseClient* client, QString bucket);

    // POST /storage/v1/object/<bucket>/<path> with the bytes as the body. Answers the stored
    // object's key ("<bucket>/<path>"). Throws StorageException for an error reply and
    // FormatException for a path with empty, "." or ".." segments.
    Task<QString> upload(QString path, QByteArray data, FileOptions options = {}) const;

    // <project>/storage/v1/object/public/<bucket>/<path>, built without a request.
    QString getPublicUrl(const QString& path) const;

    const QString& bucket() const noexcept { return bucket_; }

private:
    static Task<QString> run(StorageBucket bucket, QString path, QByteArray data,
                             FileOptions options);

    QPointer<SupabaseClient> client_;
    QString bucket_;
};

class StorageClient {
public:
    explicit StorageClient(SupabaseClient* client) : client_(client) {}
    StorageBucket from(const QString& bucket) const { return StorageBucket(client_, bucket); }

private:
    SupabaseClient* client_;
};

// The path with each segment percent-encoded; FormatException for empty, "." or ".."
// segments, which could name another object than the caller meant.
QByteArray encodeObjectPath(const QString& path);

// The MIME type registered for the path's extension, or application/octet-stream.
QString contentTypeForPath(const QString& path);

} // namespace korvanta::platform::supabase

/*
 * Uploads bytes to the backend's file storage and builds public object addresses. Both operations
 * pass the bucket and the object path through encodeObjectPath, which rejects empty, "." and ".."
 * segments and encodes each segment separately. upload hands off to the static coroutine run,
 * which receives the bucket by value, so the request does not depend on the StorageBucket it came
 * from. run sends through the client's authorized path and turns a non-2xx reply into a
 * StorageException built by storageError.
 */
#include "platform/supabase/storage_client.h"

#include "platform/core/exception.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/postgrest_query.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

namespace korvanta::platform::supabase {

// Splitting on '/' turns a leading, trailing or doubled slash into an empty segment, which throws.
// So "a//b", "/a", "a/" and an empty path are all rejected.
QByteArray encodeObjectPath(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'));
    QByteArray encoded;
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            throw FormatException(QStringLiteral("Invalid storage path"));
        }
        // The '/' is added only between segments, so "u1/a.png" keeps exactly one separator.
        if (!encoded.isEmpty()) {
            encoded += '/';
        }
        encoded += HttpTransport::encodePathSegment(segment);
    }
    return encoded;
}

QString contentTypeForPath(const QString& path) {
    // MatchExtension looks only at the name, never at file contents. "photo.png" gives image/png;
    // an unknown extension yields the database's default type, which is replaced by octet-stream
    // below.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return QStringLiteral("application/octet-stream");
    }
    return type.name();
}

StorageBucket::StorageBucket(SupabaseClient* client, QString bucket)
    : client_(client), bucket_(std::move(bucket)) {}

QString StorageBucket::getPublicUrl(const QString& path) const {
    // client_ is a QPointer, which reads null once the SupabaseClient is destroyed. This then
    // throws StateError.
    if (!client_) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    // Example: bucket "avatars", path "u1/a.png" gives
    // <url>/storage/v1/object/public/avatars/u1/a.png. The base URL never ends in '/', because
    // checkedBackendUrl strips trailing slashes.
    return QString::fromUtf8(client_->url().toEncoded() + "/storage/v1/object/public/" +
                             encodeObjectPath(bucket_) + '/' + encodeObjectPath(path));
}

Task<QString> StorageBucket::upload(QString path, QByteArray data, FileOptions options) const {
    // *this is copied into run's parameters, so the coroutine keeps its own bucket name and client
    // pointer while it waits.
    return run(*this, std::move(path), std::move(data), std::move(options));
}

namespace {

StorageException storageError(const NetworkResult& result) {
    // For a JSON error body, the message field is preferred, else a snippet of the body. The error
    // field is preferred, else the reason phrase for the HTTP status. Any other body gives a
    // snippet or reason, with the bare status number as the code.
    if (const std::optional<QJsonObject> reply = jsonObjectBody(result.body)) {
        const QJsonObject& body = *reply;
        const QJsonValue message = body.value(QLatin1String("message"));
        const QJsonValue error = body.value(QLatin1String("error"));
        return StorageException(message.isString() ? message.toString() : bodySnippet(result.body),
                                errorCodeText(body.value(QLatin1String("statusCode")), result.status),
                                error.isString() ? error.toString() : reasonPhrase(result.status));
    }
    return StorageException(bodySnippetOrReason(result), QString::number(result.status),
                            reasonPhrase(result.status));
}

} // namespace

Task<QString> StorageBucket::run(StorageBucket bucket, QString path, QByteArray data,
                                 FileOptions options) {
    SupabaseClient* client = bucket.client_.data();
    // The copied QPointer may already be null if the client was destroyed before the upload
    // started.
    if (!client) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    HttpRequest request;
    request.method = "POST";
    request.path = "/storage/v1/object/" + encodeObjectPath(bucket.bucket_) + '/' +
                   encodeObjectPath(path);
    // An explicit contentType wins. Otherwise the type is chosen from the object path's extension,
    // not from the bytes.
    const QString contentType =
        options.contentType.isEmpty() ? contentTypeForPath(path) : options.contentType;
    request.headers.emplace_back(QByteArrayLiteral("Content-Type"), contentType.toUtf8());
    // cacheControl is sent verbatim after "max-age=" and is not checked to be a number.
    request.headers.emplace_back(QByteArrayLiteral("cache-control"),
                                 "max-age=" + options.cacheControl.toUtf8());
    request.headers.emplace_back(QByteArrayLiteral("x-upsert"),
                                 options.upsert ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
    request.body = std::move(data);
    const NetworkResult result = co_await client->sendAuthorized(request, QStringLiteral("storage"));
    // Any status outside 200..299, redirects included, is treated as an error.
    if (result.status < 200 || result.status >= 300) {
        throw storageError(result);
    }
    const QJsonValue reply = decodeJsonBody(result.body, QStringLiteral("storage"));
    // A reply that is not an object reads as an empty object, so its missing Key ends in the
    // FormatException below.
    const QJsonValue key = reply.toObject().value(QLatin1String("Key"));
    if (!key.isString()) {
        throw FormatException(QStringLiteral("The storage service sent no object key"));
    }
    co_return key.toString();
}

} // namespace korvanta::platform::supabase

// A request as the services see it (copied out of the HTTP server, so it can travel to worker
// threads) and the reply they build.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace korvanta::gateway {

struct HttpRequest {
    QByteArray method;  // upper case: GET, POST, ...
    QString path;       // percent-decoded
    // Query items in order, percent-decoded, '+' read as a space like the client libraries mean it.
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;
    // The client's network address (for per-client limits).
    QString peer;

    QByteArray header(const QByteArray& lowerName) const;
    bool hasQuery(const QString& key) const;
    QString queryValue(const QString& key) const;

    // Splits a raw query string the way the client libraries write it.
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& rawQuery);
};

// A reply body sent from a file as the client takes it, a piece at a time, never held whole in
// memory. The file stays open from the moment it is looked up: if it is replaced or removed
// meanwhile, the client still gets the bytes its reply's length and ETag describe.
class FileBody {
public:
    // The regular file at path, opened for reading; null when it cannot be (errno tells why).
    static std::shared_ptr<const FileBody> open(const QString& path);
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    ~FileBody();

    // The size when it was opened: what the reply promises.
    qint64 size() const { return size_; }
    // Reads up to length bytes at offset into to: how many (fewer when the file has shrunk
    // since), or -1 on a read error or once the file is closed.
    qint64 read(qint64 offset, char* to, qint64 length) const;
    // The file it opened, on its file system (device, inode): a file replaced under the same
    // path is another.
    std::pair<quint64, quint64> identity() const { return identity_; }
    // Closes the file now, from any thread: whatever its reply has not sent can no longer be,
    // and a file removed or replaced since it was opened no longer holds its disk for it. Then
    // runs what whenClosed() was given.
    void close() const;
    bool isClosed() const;
    // What the sender of the body runs (on the thread that closes the file) once close() has
    // closed it; at once when it has already.
    void whenClosed(std::function<void()> then) const;

private:
    FileBody(int descriptor, qint64 size, std::pair<quint64, quint64> identity)
        : descriptor_(descriptor), size_(size), identity_(identity) {}
    // The descriptor (-1 once closed) is read and closed under the lock.
    mutable std::mutex mutex_;
    mutable int descriptor_;
    const qint64 size_;
    const std::pair<quint64, quint64> identity_;
    mutable std::function<void()> onClosed_;
};

struct HttpReply {
    int status = 200;
    QByteArray contentType;  // empty: no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Set instead of body: the body is sent from this file.
    std::shared_ptr<const FileBody> file;
    bool closeConnection = false;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }

    static HttpReply json(int status, const QJsonObject& object);
    static HttpReply jsonBytes(int status, const QByteArray& json);
    static HttpReply empty(int status);
};

// Whether a reply of this status carries a body (and a Content-Length).
bool replyHasBody(int status);

// Serialises a reply as an HTTP/1.1 response (without the body for HEAD; a file's body is not
// included either, only its length).
QByteArray renderHttpReply(const HttpReply& reply, bool headRequest);

}  // namespace korvanta::gateway

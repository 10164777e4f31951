/*
 * Implements the shared request and reply types: header and query lookups, query parsing, reply
 * builders, HTTP/1.1 head serialisation, and FileBody, whose descriptor is guarded by a mutex so
 * read(), close() and whenClosed() may run on different threads. For a reply with a file,
 * renderHttpReply() writes only the head, with the size at open time as Content-Length, and the
 * caller streams the body through read().
 */
#include "backend/gateway/http_types.h"

#include "backend/gateway/http_status.h"

#include <QFile>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanta::gateway {

std::shared_ptr<const FileBody> FileBody::open(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat info {};
    const bool known = ::fstat(descriptor, &info) == 0;
    // fstat works on the descriptor, not the path, so size and identity describe the very file
    // that was opened.
    if (!known || !S_ISREG(info.st_mode)) {
        // Any non-regular file reports EISDIR; a failed fstat keeps its own errno, which is saved
        // because close() may overwrite it.
        const int error = known ? EISDIR : errno;
        ::close(descriptor);
        errno = error;
        return nullptr;
    }
    return std::shared_ptr<const FileBody>(
        new FileBody(descriptor, qint64(info.st_size), {quint64(info.st_dev), quint64(info.st_ino)}));
}

FileBody::~FileBody() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void FileBody::close() const {
    std::function<void()> then;
    {
        std::lock_guard lock(mutex_);
        if (descriptor_ < 0) return;
        ::close(std::exchange(descriptor_, -1));
        // The callback runs only after the lock is released, so it may call isClosed() or
        // whenClosed() without deadlocking; a second close() finds -1 and runs nothing.
        then = std::move(onClosed_);
        onClosed_ = nullptr;
    }
    if (then) then();
}

bool FileBody::isClosed() const {
    std::lock_guard lock(mutex_);
    return descriptor_ < 0;
}

void FileBody::whenClosed(std::function<void()> then) const {
    {
        std::lock_guard lock(mutex_);
        if (descriptor_ >= 0) {
            // The latest call replaces any earlier callback.
            onClosed_ = std::move(then);
            return;
        }
    }
    if (then) then();
}

qint64 FileBody::read(qint64 offset, char* to, qint64 length) const {
    // The lock spans every pread, so close() cannot release the descriptor in the middle of a
    // read.
    std::lock_guard lock(mutex_);
    if (descriptor_ < 0) return -1;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(descriptor_, to + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file: the file shrank since it was opened, so fewer than length bytes come back.
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Exact match: the name must already be lower case.
QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) return h.second;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString& key) const {
    for (const auto& q : query) {
        if (q.first == key) return true;
    }
    return false;
}

QString HttpRequest::queryValue(const QString& key) const {
    for (const auto& q : query) {
        if (q.first == key) return q.second;
    }
    return {};
}

QList<QPair<QString, QString>> HttpRequest::parseQuery(const QByteArray& rawQuery) {
    QList<QPair<QString, QString>> items;
    for (const QByteArray& part : rawQuery.split('&')) {
        if (part.isEmpty()) continue;
        QByteArray p = part;
        // Plus becomes a space before percent-decoding, so %2B stays a literal plus:
        // "a=1+2&b&&c=%2B" gives (a, "1 2"), (b, ""), (c, "+").
        p.replace('+', ' ');
        const qsizetype eq = p.indexOf('=');
        const QByteArray key = eq < 0 ? p : p.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : p.mid(eq + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

HttpReply HttpReply::json(int status, const QJsonObject& object) {
    return jsonBytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::jsonBytes(int status, const QByteArray& json) {
    HttpReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = json;
    return r;
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

namespace {

const char* reasonPhrase(int status) {
    const char* standard = standardReasonPhrase(status);
    if (standard != nullptr) return standard;
    // Statuses outside the table get a phrase by class: 302 gives "OK", 418 gives "Error".
    return status < 400 ? "OK" : "Error";
}

}  // namespace

bool replyHasBody(int status) { return status != 204 && status != 304; }

QByteArray renderHttpReply(const HttpReply& reply, bool headRequest) {
    QByteArray out;
    out.reserve(256 + reply.body.size());
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& h : reply.headers) {
        // Header values come from our own code, but never let a line break through.
        if (h.first.contains('\n') || h.first.contains('\r') || h.second.contains('\n') ||
            h.second.contains('\r')) {
            continue;
        }
        out += h.first + ": " + h.second + "\r\n";
    }
    const bool noBody = !replyHasBody(reply.status);
    // A HEAD reply still announces the length its body would have; 204 and 304 carry no length.
    if (!noBody) out += "Content-Length: " + QByteArray::number(reply.file ? reply.file->size() : reply.body.size()) + "\r\n";
    out += reply.closeConnection ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    // A file body is never inlined; only its head is rendered here.
    if (!headRequest && !noBody && !reply.file) out += reply.body;
    return out;
}

}  // namespace korvanta::gateway

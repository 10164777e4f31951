/*
 * Implements the fake manager and its replies. createRequest records each request's operation,
 * request and body, and makes a FakeReply owned by the manager. It then either queues the canned
 * `answer` for the next loop turn or hands the reply to requestCreated. A FakeReply serves its
 * body from its own buffer. respond, fail and abort each finish it once, emitting signals in the
 * order a real reply does, and later calls on a finished reply do nothing.
 */
#include "tests/support/fake_network.h"

#include <algorithm>
#include <cstring>

namespace korvanta::testing {

namespace {

// The error a real manager reports for an HTTP failure status.
QNetworkReply::NetworkError errorForStatus(int status) {
    // Statuses with no case of their own split by class: 429 gives UnknownContentError, 502 gives
    // UnknownServerError.
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

}  // namespace

FakeReply::FakeReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                     QObject* parent)
    : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Opened here so the client can read as soon as readyRead comes; reads are served by readData
    // from data_.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void FakeReply::markSent() {
    emit uploadProgress(1, 1);
    emit requestSent();
}

void FakeReply::respond(const QByteArray& body, int status) {
    // A reply that is already answered, failed or aborted ignores a second answer.
    if (isFinished()) return;
    data_ = body;
    offset_ = 0;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // The error is set before any signal, so a client that checks error() in metaDataChanged
    // already sees it.
    if (status >= 400) setError(errorForStatus(status), QStringLiteral("HTTP %1").arg(status));
    emit metaDataChanged();
    emit downloadProgress(body.size(), body.size());
    if (isFinished()) return;  // aborted while reporting progress
    emit readyRead();
    // errorOccurred comes after readyRead, so the client can read an error body first; finished
    // always comes last.
    if (error() != QNetworkReply::NoError) emit errorOccurred(error());
    setFinished(true);
    emit finished();
}

void FakeReply::fail(QNetworkReply::NetworkError code) {
    if (isFinished()) return;
    setError(code, code == QNetworkReply::HostNotFoundError ? QStringLiteral("host not found")
                                                            : QStringLiteral("failed"));
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}

void FakeReply::abort() {
    aborted_ = true;
    emit abortedByClient(url());
    // abortedByClient is emitted even for a finished reply, so FakeNetwork::aborted lists every
    // abort call. Only an unfinished reply becomes OperationCanceledError.
    if (isFinished()) return;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
    emit errorOccurred(QNetworkReply::OperationCanceledError);
    setFinished(true);
    emit finished();
}

qint64 FakeReply::bytesAvailable() const {
    // Unread bytes of the body plus whatever QIODevice itself still holds.
    return data_.size() - offset_ + QIODevice::bytesAvailable();
}

qint64 FakeReply::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, data_.size() - offset_);
    // When no body is left, this returns -1 (end of data) once finished, and otherwise 0, meaning
    // more may still come.
    if (count <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, data_.constData() + offset_, size_t(count));
    offset_ += count;
    return count;
}

QList<FakeReply*> FakeNetwork::pending() const {
    QList<FakeReply*> result;
    for (const auto& reply : replies) {
        if (reply && !reply->isFinished()) result.append(reply.data());
    }
    return result;
}

QNetworkReply* FakeNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                          QIODevice* outgoingData) {
    // The body is read now, while the client's outgoing device is still open.
    requests.append({operation, request, outgoingData ? outgoingData->readAll() : QByteArray()});
    auto* reply = new FakeReply(operation, request, this);
    replies.append(reply);
    connect(reply, &FakeReply::abortedByClient, this, [this](const QUrl& url) { aborted.append(url); });
    if (answer) {
        // The reply may be deleted before the queued call runs; the QPointer then reads null and
        // the answer is dropped.
        QPointer<FakeReply> guard(reply);
        // Copied here, so the reply gets the answer that was set when the request was made, not a
        // later change to it.
        const auto [body, status] = *answer;
        QMetaObject::invokeMethod(
            this,
            [guard, body = body, status = status] {
                if (guard) guard->respond(body, status);
            },
            Qt::QueuedConnection);
    } else {
        requestCreated(reply, request);
    }
    return reply;
}

void FakeNetwork::requestCreated(FakeReply*, const QNetworkRequest&) {}

}  // namespace korvanta::testing

// A network manager for the Overpass client's tests: every request is recorded with its body
// and becomes a FakeOverpassReply that the test answers, fails, or leaves hanging.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace korvanta::testing {

// Each of respond, fail and abort first checks isFinished, so only the first of them emits
// finished; a later call changes nothing, except that abort still records that it happened.
class FakeOverpassReply : public QNetworkReply {
    Q_OBJECT

public:
    FakeOverpassReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                      QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // The reply is opened read-only and unbuffered, so the client's reads go straight to
        // readData below.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // This is set even when abort arrives after the reply has finished, so tests can see that the
    // client aborted a reply that had already been answered.
    bool wasAborted() const { return aborted_; }

    // Tells the client that the request went out (stops the connect and send deadlines).
    void markSent() {
        emit uploadProgress(1, 1);
        emit requestSent();
    }

    // The order of signals is metadata, download progress, readyRead, the error if any, then
    // finished. A status of 400 or more keeps the body readable but also sets an error: for
    // example, respond(body, 429) gives InternalServerError with the text "HTTP 429".
    void respond(const QByteArray& body, int status = 200) {
        if (isFinished()) return;
        data_ = body;
        offset_ = 0;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        if (status >= 400) {
            setError(QNetworkReply::InternalServerError, QStringLiteral("HTTP %1").arg(status));
        }
        emit metaDataChanged();
        emit downloadProgress(body.size(), body.size());
        // An abort has already emitted finished by this point, so carrying on would report data
        // and finished a second time.
        if (isFinished()) return;  // aborted while reporting progress
        emit readyRead();
        if (error() != QNetworkReply::NoError) emit errorOccurred(error());
        setFinished(true);
        emit finished();
    }

    // The message is always "host not found", whatever code is passed in.
    void fail(QNetworkReply::NetworkError code = QNetworkReply::HostNotFoundError) {
        if (isFinished()) return;
        setError(code, QStringLiteral("host not found"));
        emit errorOccurred(code);
        setFinished(true);
        emit finished();
    }

    void abort() override {
        aborted_ = true;
        if (isFinished()) return;
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
        emit errorOccurred(QNetworkReply::OperationCanceledError);
        setFinished(true);
        emit finished();
    }

    qint64 bytesAvailable() const override {
        // Unread bytes of the body are added to the count the base device still holds.
        return data_.size() - offset_ + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    // Copies at most maxSize bytes from the read offset. With nothing left it returns 0 while the
    // reply is still open, since more data may come, and -1 once it has finished, which marks the
    // end of the data.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, data_.size() - offset_);
        if (count <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, data_.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }

private:
    QByteArray data_;
    qint64 offset_ = 0;
    bool aborted_ = false;
};

// The manager overrides createRequest, so no request reaches a real network. Tests read what was
// sent from requests and drive each reply by hand through replies.
class FakeOverpassNetwork : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

    struct Recorded {
        Operation operation;
        QNetworkRequest request;
        QByteArray body;
    };

    // Both lists grow in step, so requests[i] is the request that replies[i] answers.
    QList<Recorded> requests;
    // The pointers become null once a reply is deleted, so last() returns nullptr for a deleted
    // reply.
    QList<QPointer<FakeOverpassReply>> replies;
    // When set, every request is answered with this body and status on the next loop turn.
    std::optional<std::pair<QByteArray, int>> answer;

    FakeOverpassReply* last() const { return replies.isEmpty() ? nullptr : replies.last().data(); }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        // The upload body is read right away, so a test can inspect the posted query after the
        // call returns; a request without a body is recorded with an empty one.
        requests.append({operation, request, outgoingData ? outgoingData->readAll() : QByteArray()});
        auto* reply = new FakeOverpassReply(operation, request, this);
        replies.append(reply);
        if (answer) {
            QPointer<FakeOverpassReply> guard(reply);
            // The answer is copied when the request arrives, so changing answer later does not
            // alter replies that are already queued.
            const auto [body, status] = *answer;
            // The answer is queued rather than given at once, so the client can connect to the
            // reply before it finishes; the guard skips the answer if the reply has been deleted
            // in the meantime.
            QMetaObject::invokeMethod(
                this,
                [guard, body = body, status = status] {
                    if (guard) guard->respond(body, status);
                },
                Qt::QueuedConnection);
        }
        return reply;
    }
};

}  // namespace korvanta::testing

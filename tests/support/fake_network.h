// A network manager for client tests: every request is recorded with its body and becomes a
// FakeReply that the test answers, fails or leaves hanging. Subclasses decide how new requests
// are answered (requestCreated); `answer` covers the common case of one canned reply.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <utility>

namespace korvanta::testing {

class FakeReply : public QNetworkReply {
    Q_OBJECT

public:
    FakeReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
              QObject* parent);

    bool wasAborted() const { return aborted_; }

    // Tells the client that the request went out (stops the connect and send deadlines).
    void markSent();
    // Answers with this body and status; a status of 400 or more also sets the error a real
    // manager would report for it.
    void respond(const QByteArray& body, int status = 200);
    void fail(QNetworkReply::NetworkError code = QNetworkReply::HostNotFoundError);
    void abort() override;

    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

signals:
    void abortedByClient(const QUrl& url);

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    QByteArray data_;
    qint64 offset_ = 0;
    bool aborted_ = false;
};

class FakeNetwork : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

    struct Recorded {
        Operation operation;
        QNetworkRequest request;
        QByteArray body;
    };

    QList<Recorded> requests;
    QList<QPointer<FakeReply>> replies;
    // Addresses of the requests the client aborted, in order.
    QList<QUrl> aborted;
    // When set, every request is answered with this body and status on the next loop turn.
    std::optional<std::pair<QByteArray, int>> answer;

    FakeReply* last() const { return replies.isEmpty() ? nullptr : replies.last().data(); }
    // Replies not finished yet, in request order.
    QList<FakeReply*> pending() const;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
    // Called for every new request that `answer` does not cover; the default lets it hang.
    virtual void requestCreated(FakeReply* reply, const QNetworkRequest& request);
};

}  // namespace korvanta::testing

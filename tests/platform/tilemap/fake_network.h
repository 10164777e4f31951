// A network manager for tile tests: every request becomes a FakeReply that the test answers,
// fails or lets hang, and every request is recorded.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <cstring>

namespace korvanta::platform::tilemap::testing {

class FakeReply : public QNetworkReply {
    Q_OBJECT

public:
    FakeReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool wasAborted() const { return aborted_; }

    void respond(const QByteArray& data, int status = 200) {
        if (isFinished()) {
            return;
        }
        data_ = data;
        offset_ = 0;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentLengthHeader, data.size());
        if (status >= 400) {
            setError(QNetworkReply::ContentNotFoundError, QStringLiteral("HTTP %1").arg(status));
        }
        emit metaDataChanged();
        emit downloadProgress(data.size(), data.size());
        if (isFinished()) {
            return;  // aborted while reporting progress
        }
        emit readyRead();
        if (error() != QNetworkReply::NoError) {
            emit errorOccurred(error());
        }
        setFinished(true);
        emit finished();
    }

    void fail(QNetworkReply::NetworkError code = QNetworkReply::HostNotFoundError) {
        if (isFinished()) {
            return;
        }
        setError(code, QStringLiteral("failed"));
        emit errorOccurred(code);
        setFinished(true);
        emit finished();
    }

    void abort() override {
        aborted_ = true;
        emit abortedByClient(url());
        if (isFinished()) {
            return;
        }
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
        emit errorOccurred(QNetworkReply::OperationCanceledError);
        setFinished(true);
        emit finished();
    }

signals:
    void abortedByClient(const QUrl& url);

public:
    qint64 bytesAvailable() const override { return data_.size() - offset_ + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, data_.size() - offset_);
        if (count <= 0) {
            return isFinished() ? -1 : 0;
        }
        std::memcpy(data, data_.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }

private:
    QByteArray data_;
    qint64 offset_ = 0;
    bool aborted_ = false;
};

class FakeNetworkManager : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

    QList<QNetworkRequest> requests;
    QList<QPointer<FakeReply>> replies;
    // Addresses of the requests the client aborted, in order.
    QList<QUrl> aborted;
    // Answer every request at once with this many successes (true) or failures (false); empty: hang.
    enum class Mode { Hang, Succeed, Fail };
    Mode mode = Mode::Hang;
    QColor tileColor = Qt::red;
    // When set, decides each answer (in any mode but Hang): the tile's bytes, or empty for a failure.
    std::function<QByteArray(const QNetworkRequest&)> responder;

    // Replies not finished yet, in request order.
    QList<FakeReply*> pending() const {
        QList<FakeReply*> result;
        for (const auto& reply : replies) {
            if (reply && !reply->isFinished()) {
                result.append(reply.data());
            }
        }
        return result;
    }

    static QByteArray png(const QColor& color, int size = 256) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        Q_UNUSED(outgoingData);
        requests.append(request);
        auto* reply = new FakeReply(operation, request, this);
        replies.append(reply);
        connect(reply, &FakeReply::abortedByClient, this, [this](const QUrl& url) { aborted.append(url); });
        if (mode != Mode::Hang) {
            // Answered on the next turn of the loop, as a real manager would.
            QMetaObject::invokeMethod(
                reply,
                [reply, fail = mode == Mode::Fail, color = tileColor, responder = responder, request] {
                    const QByteArray bytes = responder ? responder(request) : (fail ? QByteArray() : png(color));
                    if (bytes.isEmpty()) {
                        reply->fail();
                    } else {
                        reply->respond(bytes);
                    }
                },
                Qt::QueuedConnection);
        }
        return reply;
    }
};

}  // namespace korvanta::platform::tilemap::testing

/*
 * Turns one QNetworkReply into an awaitable result. await_suspend feeds four sources into one
 * Resumer, and the first of them to fire ends the wait: the reply's finished and destroyed
 * signals, its download progress when a size limit is set, and a single-shot deadline timer.
 * await_resume then reads the flags they left and either aborts the transfer or copies the reply's
 * status, error, headers and body.
 */
#include "platform/async/network_reply.h"

#include <algorithm>

namespace korvanta::platform::async {

// Scans in header order, so the first of several same-named headers wins; a missing header and an
// empty value both give an empty array.
QByteArray NetworkResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The deadline counts from here: with 90 s and 10 s spent before co_await, the watch in
// await_suspend is armed for about 80 s. Zero or less becomes Forever and arms no watch.
NetworkReplyAwaiter::NetworkReplyAwaiter(QNetworkReply* reply, qint64 maxBodyBytes,
                                         std::chrono::milliseconds deadline)
    : reply_(reply), maxBodyBytes_(maxBodyBytes), deadline_(deadline),
      deadlineTimer_(deadline.count() > 0 ? QDeadlineTimer(deadline)
                                          : QDeadlineTimer(QDeadlineTimer::Forever)) {}

NetworkReplyAwaiter::~NetworkReplyAwaiter() {
    resumer_.disconnectAll();
    if (reply_) {
        if (!reply_->isFinished()) {
            reply_->abort();
        }
        // Later, not now: we may be inside one of the reply's own signals.
        reply_->deleteLater();
    }
}

bool NetworkReplyAwaiter::await_ready() const noexcept {
    return !reply_ || reply_->isFinished();
}

void NetworkReplyAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    resumer_.suspend(waiting);
    QNetworkReply* reply = reply_.data();
    resumer_.connect(reply, &QNetworkReply::finished, [this] { resumer_.finish(); });
    resumer_.connect(reply, &QObject::destroyed, [this] { resumer_.finish(); });
    if (maxBodyBytes_ >= 0) {
        // total is -1 while the size is unknown, so max falls back to the bytes received so far.
        resumer_.connect(reply, &QNetworkReply::downloadProgress,
                         [this](qint64 received, qint64 total) { checkSize(std::max(received, total)); });
    }
    if (!deadlineTimer_.isForever()) {
        deadlineWatch_.setSingleShot(true);
        resumer_.connect(&deadlineWatch_, &QTimer::timeout, [this] {
            timedOut_ = true;
            resumer_.finish();
        });
        deadlineWatch_.start(std::max<qint64>(0, deadlineTimer_.remainingTime()));
    }
}

void NetworkReplyAwaiter::checkSize(qint64 received) {
    // A Content-Length over the limit cuts the transfer at the first progress notice; a missing
    // header reads as 0.
    const qint64 announced = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
    if (received > maxBodyBytes_ || announced > maxBodyBytes_) {
        tooLarge_ = true;
        resumer_.finish();
    }
}

NetworkResult NetworkReplyAwaiter::abortWith(QNetworkReply::NetworkError error, QString text) {
    resumer_.disconnectAll();
    reply_->abort();
    NetworkResult result;
    result.error = error;
    result.errorText = std::move(text);
    return result;
}

NetworkResult NetworkReplyAwaiter::await_resume() {
    NetworkResult result;
    if (!reply_) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = QStringLiteral("The request was destroyed before it finished");
        return result;
    }
    deadlineWatch_.stop();
    if (tooLarge_) {
        return abortWith(QNetworkReply::OperationCanceledError,
                         QStringLiteral("The reply is larger than %1 bytes").arg(maxBodyBytes_));
    }
    // A reply that finished after the timeout fired but before this resume is read normally.
    if (timedOut_ && !reply_->isFinished()) {
        return abortWith(QNetworkReply::TimeoutError,
                         QStringLiteral("No complete reply within %1 s")
                             .arg(static_cast<double>(deadline_.count()) / 1000.0));
    }
    result.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply_->error();
    if (result.error != QNetworkReply::NoError) {
        result.errorText = reply_->errorString();
    }
    result.headers = reply_->rawHeaderPairs();
    result.body = reply_->readAll();
    return result;
}

} // namespace korvanta::platform::async

// Awaiting a network reply. The awaiter owns the reply from the moment it is created: it
// aborts a reply that has not finished and deletes it (deleteLater) when it is destroyed, so a
// cancelled task cancels its traffic. The outcome is a plain value; nothing throws through Qt.
// Every reply has an overall deadline, counted from the awaiter's creation: a server that keeps
// the transfer alive with a byte now and then (which restarts Qt's transfer timeout every time)
// still ends in TimeoutError once the deadline has passed.
#pragma once

#include "platform/async/resumer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

namespace korvanta::platform::async {

struct NetworkResult {
    // HTTP status code; 0 when no HTTP answer arrived (network failure, abort, too large).
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Qt's description of the error; empty on success.
    QString errorText;
    QList<QPair<QByteArray, QByteArray>> headers;

    // True when the transfer finished without a network or HTTP error.
    bool ok() const noexcept { return error == QNetworkReply::NoError; }
    // The first header with this name (compared case-insensitively), or an empty array.
    QByteArray header(const QByteArray& name) const;
};

class NetworkReplyAwaiter {
public:
    // The overall deadline of a reply whose owner names none.
    static constexpr std::chrono::milliseconds kDefaultDeadline{90'000};

    // maxBodyBytes < 0: no limit. A reply whose body grows, or is announced (Content-Length,
    // the transfer's known total), beyond the limit is aborted and
    // answers OperationCanceledError with an explaining text and an empty body.
    // A reply not finished within `deadline` (zero or less: none) is aborted and answers
    // TimeoutError with an explaining text and an empty body.
    explicit NetworkReplyAwaiter(QNetworkReply* reply, qint64 maxBodyBytes = -1,
                                 std::chrono::milliseconds deadline = kDefaultDeadline);
    NetworkReplyAwaiter(const NetworkReplyAwaiter&) = delete;
    NetworkReplyAwaiter& operator=(const NetworkReplyAwaiter&) = delete;
    ~NetworkReplyAwaiter();

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    NetworkResult await_resume();

private:
    void checkSize(qint64 received);
    // Aborts the transfer and answers the error with an empty body.
    NetworkResult abortWith(QNetworkReply::NetworkError error, QString text);

    detail::Resumer resumer_;
    QPointer<QNetworkReply> reply_;
    qint64 maxBodyBytes_;
    std::chrono::milliseconds deadline_;
    QDeadlineTimer deadlineTimer_;
    QTimer deadlineWatch_;
    bool tooLarge_ = false;
    bool timedOut_ = false;
};

// co_await awaitReply(manager.get(request)).
inline NetworkReplyAwaiter awaitReply(
    QNetworkReply* reply, qint64 maxBodyBytes = -1,
    std::chrono::milliseconds deadline = NetworkReplyAwaiter::kDefaultDeadline) {
    return NetworkReplyAwaiter(reply, maxBodyBytes, deadline);
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::awaitReply;
using platform::async::NetworkResult;
} // namespace korvanta

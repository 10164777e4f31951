// Awaiting a network reply. The awaiter owns the reply from the moment it is created: it
// aborts a reply that has not finished and deletes it (deleteLater) when it is destroyed, so a
// cancelled task cancels its traffic. The outcome is a plain value; nothing throws through Qt.
#pragma once

#include "platform/async/resumer.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>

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
    // maxBodyBytes < 0: no limit. A reply whose body grows, or is announced (Content-Length,
    // the transfer's known total), beyond the limit is aborted and
    // answers OperationCanceledError with an explaining text and an empty body.
    explicit NetworkReplyAwaiter(QNetworkReply* reply, qint64 maxBodyBytes = -1);
    NetworkReplyAwaiter(const NetworkReplyAwaiter&) = delete;
    NetworkReplyAwaiter& operator=(const NetworkReplyAwaiter&) = delete;
    ~NetworkReplyAwaiter();

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    NetworkResult await_resume();

private:
    void checkSize(qint64 received);

    detail::Resumer resumer_;
    QPointer<QNetworkReply> reply_;
    qint64 maxBodyBytes_;
    bool tooLarge_ = false;
};

// co_await awaitReply(manager.get(request)).
inline NetworkReplyAwaiter awaitReply(QNetworkReply* reply, qint64 maxBodyBytes = -1) {
    return NetworkReplyAwaiter(reply, maxBodyBytes);
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::awaitReply;
using platform::async::NetworkResult;
} // namespace korvanta

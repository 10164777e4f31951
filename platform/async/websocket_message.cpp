/*
 * Turns the next signal of a QWebSocket into the result of a co_await. await_ready answers at once
 * for a destroyed or unconnected socket. Otherwise await_suspend parks the coroutine in the
 * resumer and connects the socket's signals and an optional timer, and deliver records whichever
 * comes first and finishes the resumer.
 */
#include "platform/async/websocket_message.h"

namespace korvanta::platform::async {

WebSocketMessageAwaiter::WebSocketMessageAwaiter(QWebSocket* socket,
                                                 std::optional<std::chrono::milliseconds> timeout)
    : socket_(socket), timeout_(timeout) {}

bool WebSocketMessageAwaiter::await_ready() noexcept {
    // socket_ is a QPointer, so a socket destroyed before the await reads as null and reports Gone
    // without suspending.
    if (!socket_) {
        event_.kind = WebSocketEvent::Kind::Gone;
        return true;
    }
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        event_.kind = WebSocketEvent::Kind::Disconnected;
        return true;
    }
    return false;
}

void WebSocketMessageAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    resumer_.suspend(waiting);
    QWebSocket* socket = socket_.data();
    resumer_.connect(socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        deliver(WebSocketEvent::Kind::Text, text);
    });
    resumer_.connect(socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& data) {
        deliver(WebSocketEvent::Kind::Binary, {}, data);
    });
    resumer_.connect(socket, &QWebSocket::disconnected,
                     [this] { deliver(WebSocketEvent::Kind::Disconnected); });
    resumer_.connect(socket, &QObject::destroyed, [this] { deliver(WebSocketEvent::Kind::Gone); });
    // Without a timeout the wait ends only on a message, a disconnect or the socket's destruction.
    if (timeout_) {
        timer_.setSingleShot(true);
        resumer_.connect(&timer_, &QTimer::timeout,
                         [this] { deliver(WebSocketEvent::Kind::TimedOut); });
        timer_.start(*timeout_);
    }
}

void WebSocketMessageAwaiter::deliver(WebSocketEvent::Kind kind, QString text, QByteArray data) {
    // Only the first signal counts: a disconnect right after a message must not overwrite the
    // message.
    if (resumer_.finished()) {
        return;
    }
    event_.kind = kind;
    event_.text = std::move(text);
    event_.data = std::move(data);
    resumer_.finish();
}

} // namespace korvanta::platform::async

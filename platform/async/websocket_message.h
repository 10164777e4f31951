// Awaiting the next message of a WebSocket. Only messages that arrive while a coroutine waits
// are seen; a reader that must not miss any keeps its own queue fed by the socket's signals.
#pragma once

#include "platform/async/resumer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <optional>

namespace korvanta::platform::async {

struct WebSocketEvent {
    enum class Kind {
        Text,         // a text message: text
        Binary,       // a binary message: data
        Disconnected, // the socket closed (or was never connected)
        TimedOut,     // nothing arrived within the timeout
        Gone,         // the socket object was destroyed
    };
    Kind kind = Kind::Gone;
    QString text;
    QByteArray data;
};

class WebSocketMessageAwaiter {
public:
    WebSocketMessageAwaiter(QWebSocket* socket, std::optional<std::chrono::milliseconds> timeout);
    WebSocketMessageAwaiter(const WebSocketMessageAwaiter&) = delete;
    WebSocketMessageAwaiter& operator=(const WebSocketMessageAwaiter&) = delete;

    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    WebSocketEvent await_resume() { return std::move(event_); }

private:
    void deliver(WebSocketEvent::Kind kind, QString text = {}, QByteArray data = {});

    detail::Resumer resumer_;
    QTimer timer_;
    QPointer<QWebSocket> socket_;
    std::optional<std::chrono::milliseconds> timeout_;
    WebSocketEvent event_;
};

inline WebSocketMessageAwaiter nextMessage(QWebSocket* socket,
                                           std::optional<std::chrono::milliseconds> timeout = {}) {
    return WebSocketMessageAwaiter(socket, timeout);
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::nextMessage;
using platform::async::WebSocketEvent;
} // namespace korvanta

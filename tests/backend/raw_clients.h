// Raw clients of the running backend from a chosen loopback source address (127.x.y.z stands for
// "another client", so per-address limits hit only the test that uses it): a hand-written HTTP/1.1
// connection and a realtime WebSocket speaking frames by hand.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include "tests/backend/backend_client.h"
#include "tests/support/raw_http_reply.h"

namespace korvanta::testing {

// A loopback source address no other test uses: 127.<random>.<random>.<random>.
inline QHostAddress privateLoopback() {
    auto* rng = QRandomGenerator::global();
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(rng->bounded(2, 250)).arg(rng->bounded(2, 250)).arg(rng->bounded(2, 250)));
}

inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// "(uuid,uuid,...)": an in list of count fresh ids.
inline QString uuidList(int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) ids << newUuid();
    return QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

// One postgres_changes subscription of a join: inserts into chat_messages with the filter.
inline QJsonObject chatChange(const QString& filter) {
    return {{QStringLiteral("event"), QStringLiteral("INSERT")},
            {QStringLiteral("schema"), QStringLiteral("public")},
            {QStringLiteral("table"), QStringLiteral("chat_messages")},
            {QStringLiteral("filter"), filter}};
}

// A join's payload: the subscriptions, and the access token when one is given.
inline QJsonObject joinPayload(const QJsonArray& changes, const QByteArray& token = {}) {
    QJsonObject payload{{QStringLiteral("config"), QJsonObject{{QStringLiteral("postgres_changes"), changes}}}};
    if (!token.isEmpty()) payload.insert(QStringLiteral("access_token"), QString::fromUtf8(token));
    return payload;
}

// One HTTP/1.1 connection from a chosen source address, written and read by hand.
class RawConnection {
public:
    // receiveBuffer: the kernel's receive buffer for the connection (0: the kernel's own choice);
    // a small one leaves what the client does not read with the server.
    RawConnection(const BackendEnv& env, const QHostAddress& source, int receiveBuffer = 0) {
        const QUrl url(env.url);
        host_ = url.host().toUtf8() + ':' + QByteArray::number(url.port());
        socket_.bind(source);
        if (receiveBuffer > 0) {
            socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
            socket_.setReadBufferSize(receiveBuffer);
        }
        socket_.connectToHost(url.host(), quint16(url.port()));
        socket_.waitForConnected(5000);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }

    static QByteArray requestBytes(const QByteArray& method, const QByteArray& target, const QByteArray& host,
                                   const QByteArray& key, const QByteArray& token, const QByteArray& body,
                                   const QByteArray& contentType = "application/json") {
        QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\napikey: " + key +
                       "\r\nAuthorization: Bearer " + (token.isEmpty() ? key : token) + "\r\n";
        if (!body.isEmpty() || method == "POST") {
            r += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        return r + "\r\n" + body;
    }
    const QByteArray& host() const { return host_; }

    void write(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // Reads one reply (head and Content-Length body); status 0 when none came in time.
    HttpResult readReply(int timeoutMs) {
        korvanta::test::RawHttpReply raw = korvanta::test::readRawHttpReply(socket_, buffer_, timeoutMs);
        HttpResult r;
        r.status = raw.status;
        r.body = std::move(raw.body);
        r.headers = std::move(raw.headers);
        return r;
    }

private:
    QTcpSocket socket_;
    QByteArray host_;
    QByteArray buffer_;
};

// A realtime socket from a chosen source address: the handshake and masked text frames by hand.
class RawRealtime {
public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's). withHandshake: frames
    // sent in the same write as the upgrade request (so usually in the same packet), as a client
    // may send them.
    RawRealtime(const BackendEnv& env, const QHostAddress& source, int receiveBuffer = 0, const QByteArray& withHandshake = {})
        : conn_(env, source, receiveBuffer) {
        if (!conn_.connected()) return;
        conn_.write("GET /realtime/v1/websocket?apikey=" + env.anonKey + "&vsn=1.0.0 HTTP/1.1\r\nHost: " + conn_.host() +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    "Sec-WebSocket-Version: 13\r\n\r\n" + withHandshake);
    }
    // Waits for the handshake's answer: true when the socket was accepted.
    bool accepted(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end >= 0) {
                accepted_ = buffer_.startsWith("HTTP/1.1 101");
                buffer_.remove(0, end + 4);
                return accepted_;
            }
            if (conn_.socket().state() != QAbstractSocket::ConnectedState) return false;
            conn_.socket().waitForReadyRead(20);
            buffer_ += conn_.socket().readAll();
        }
        return false;
    }
    // True when the server has closed this socket (after the handshake).
    bool closedByServer(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (conn_.socket().state() != QAbstractSocket::ConnectedState) return true;
            conn_.socket().waitForReadyRead(20);
            conn_.socket().readAll();
        }
        return false;
    }
    void sendText(const QByteArray& text) { sendFrame(0x1, text, true); }
    // One final frame; a client must mask every frame it sends (a server must refuse one it
    // did not mask).
    void sendFrame(quint8 opcode, const QByteArray& payload, bool masked) { conn_.write(frame(opcode, payload, masked)); }
    static QByteArray frame(quint8 opcode, const QByteArray& payload, bool masked) {
        QByteArray frame;
        frame.append(char(0x80 | opcode));
        const char maskBit = masked ? char(0x80) : char(0);
        if (payload.size() < 126) {
            frame.append(char(maskBit | payload.size()));
        } else {
            frame.append(char(maskBit | 126));
            frame.append(char((payload.size() >> 8) & 0xff));
            frame.append(char(payload.size() & 0xff));
        }
        const quint8 mask[4] = {0x12, 0x34, 0x56, 0x78};
        if (!masked) return frame + payload;
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (qsizetype i = 0; i < payload.size(); ++i) frame.append(char(quint8(payload[i]) ^ mask[i % 4]));
        return frame;
    }
    void join(const QString& topic, const QString& ref, const QString& filter, const QByteArray& token = {}) {
        QJsonObject change{{QStringLiteral("event"), QStringLiteral("INSERT")},
                           {QStringLiteral("schema"), QStringLiteral("public")},
                           {QStringLiteral("table"), QStringLiteral("chat_messages")}};
        if (!filter.isNull()) change.insert(QStringLiteral("filter"), filter);
        QJsonObject payload{{QStringLiteral("config"), QJsonObject{{QStringLiteral("postgres_changes"), QJsonArray{change}}}}};
        if (!token.isEmpty()) payload.insert(QStringLiteral("access_token"), QString::fromUtf8(token));
        joinWith(topic, ref, payload);
    }
    void joinWith(const QString& topic, const QString& ref, const QJsonObject& payload) {
        const QJsonObject frame{{QStringLiteral("topic"), topic},
                                {QStringLiteral("event"), QStringLiteral("phx_join")},
                                {QStringLiteral("ref"), ref},
                                {QStringLiteral("join_ref"), ref},
                                {QStringLiteral("payload"), payload}};
        sendText(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    }
    // Text frames the server sent so far (unmasked, possibly with 16-bit or 64-bit lengths).
    QList<QJsonObject> drain() {
        buffer_ += conn_.socket().readAll();
        QList<QJsonObject> out;
        for (;;) {
            if (buffer_.size() < 2) break;
            quint64 length = quint8(buffer_[1]) & 0x7f;
            qsizetype head = 2;
            if (length == 126) {
                if (buffer_.size() < 4) break;
                length = (quint64(quint8(buffer_[2])) << 8) | quint8(buffer_[3]);
                head = 4;
            } else if (length == 127) {
                if (buffer_.size() < 10) break;
                length = 0;
                for (int i = 2; i < 10; ++i) length = (length << 8) | quint8(buffer_[i]);
                head = 10;
            }
            if (quint64(buffer_.size()) < head + length) break;
            const int opcode = quint8(buffer_[0]) & 0x0f;
            if (opcode == 1) out.append(QJsonDocument::fromJson(buffer_.mid(head, qsizetype(length))).object());
            if (opcode == 8 && length >= 2) closeCode_ = (quint8(buffer_[head]) << 8) | quint8(buffer_[head + 1]);
            buffer_.remove(0, head + qsizetype(length));
        }
        return out;
    }
    QTcpSocket& socket() { return conn_.socket(); }
    // The status code of the close frame the server sent; 0 before one came.
    int closeCode() const { return closeCode_; }

private:
    RawConnection conn_;
    QByteArray buffer_;
    bool accepted_ = false;
    int closeCode_ = 0;
};

}  // namespace korvanta::testing

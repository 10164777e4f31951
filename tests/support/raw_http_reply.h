// Reading HTTP/1.1 replies off a plain socket, for tests that speak the wire themselves
// (pipelining, malformed heads, connections held open). Replies are framed by Content-Length.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QTcpSocket>

namespace korvanta::test {

struct RawHttpReply {
    int status = 0; // 0: no whole reply came in time
    QByteArray head;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Takes one whole reply off the front of buffer, reading more from socket (blocking, on the
// calling thread) until it is there, the connection ends or timeoutMs pass. What was read last is
// looked at before giving up: a reply that came in with the last read is never left unparsed in
// buffer (with a short timeout the wait for it often outlasts the timeout).
inline RawHttpReply readRawHttpReply(QTcpSocket& socket, QByteArray& buffer, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (bool last = false;; last = deadline.hasExpired()) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            RawHttpReply r;
            r.head = buffer.left(end);
            const QList<QByteArray> lines = r.head.split('\n');
            qint64 length = 0;
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) {
                    const QByteArray name = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    r.headers.append({name, value});
                    if (name.toLower() == "content-length") length = value.toLongLong();
                }
            }
            if (buffer.size() >= end + 4 + length) {
                r.status = lines.value(0).split(' ').value(1).toInt();
                r.body = buffer.mid(end + 4, length);
                buffer.remove(0, end + 4 + length);
                return r;
            }
        }
        if (last || (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)) break;
        const qint64 left = deadline.remainingTime();  // -1: no deadline
        socket.waitForReadyRead(left < 0 ? 20 : int(qMin<qint64>(left, 20)));
        buffer += socket.readAll();
    }
    return {};
}

}  // namespace korvanta::test

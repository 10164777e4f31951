// The check of client WebSocket frames: the tracker over a table of byte streams fed whole and
// cut at every point, and the server closing a connection with 1002 at an unmasked frame however
// it arrives (behind the upgrade request, split into single bytes, after good frames).
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>


#include "backend/gateway/client_frame_guard.h"
#include "backend/gateway/http_server.h"
#include "tests/backend/gateway/off_main_thread.h"

using namespace korvanta::gateway;

namespace {

const QByteArray kRequest =
    "GET /ws HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// One frame as a client sends it: the payload masked when masked (or sent as it is).
QByteArray frame(quint8 firstByte, const QByteArray& payload, bool masked = true) {
    QByteArray f;
    f += char(firstByte);
    const char maskBit = masked ? char(0x80) : char(0);
    const quint64 n = quint64(payload.size());
    if (n < 126) {
        f += char(maskBit | char(n));
    } else if (n <= 0xffff) {
        f += char(maskBit | 126);
        f += char(n >> 8);
        f += char(n & 0xff);
    } else {
        f += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) f += char((n >> shift) & 0xff);
    }
    if (!masked) return f + payload;
    const QByteArray mask("\x11\x22\x33\x44", 4);
    f += mask;
    for (qsizetype i = 0; i < payload.size(); ++i) f += char(payload[i] ^ mask[i % 4]);
    return f;
}

constexpr quint8 kText = 0x81, kTextStart = 0x01, kContinue = 0x00, kContinueEnd = 0x80, kPing = 0x89,
                 kPong = 0x8a, kClose = 0x88, kBinary = 0x82;

struct StreamCase {
    const char* name;
    QByteArray good;  // frames the check lets through
    QByteArray bad;   // from the faulty frame on (empty: none)
    quint64 frames;   // frames read in full before the fault
    ClientFrameTracker::Verdict verdict;
    int headerBytesBeforeVerdict;  // bytes of the faulty frame's header read before the verdict
};

std::vector<StreamCase> streamCases() {
    using V = ClientFrameTracker::Verdict;
    const QByteArray big16(300, 'a');
    const QByteArray big64(70000, 'b');
    QByteArray malformed64("\x82\xff\x80\x00\x00\x00\x00\x00\x00\x01", 10);
    malformed64 += QByteArray("\x01\x02\x03\x04xyz", 7);
    return {
        {"masked text", frame(kText, "hello"), {}, 1, V::Fine, 0},
        {"empty masked frame", frame(kText, {}), {}, 1, V::Fine, 0},
        {"unmasked text", {}, frame(kText, "hello", false), 0, V::Unmasked, 2},
        {"16-bit length, masked", frame(kBinary, big16), {}, 1, V::Fine, 0},
        {"64-bit length, masked", frame(kBinary, big64), {}, 1, V::Fine, 0},
        {"16-bit length, unmasked after good frames", frame(kText, "a") + frame(kBinary, big16),
         frame(kBinary, big16, false), 2, V::Unmasked, 2},
        {"64-bit length, unmasked", frame(kText, "a"), frame(kBinary, big64, false), 1, V::Unmasked, 2},
        {"fragmented message with a ping between its pieces",
         frame(kTextStart, "he") + frame(kPing, "p") + frame(kContinue, "ll") + frame(kContinueEnd, "o"), {}, 4,
         V::Fine, 0},
        {"fragmented message, one piece unmasked", frame(kTextStart, "he") + frame(kContinue, "ll"),
         frame(kContinueEnd, "o", false), 2, V::Unmasked, 2},
        {"control frames", frame(kPing, "") + frame(kPong, "x") + frame(kClose, "\x03\xe8"), {}, 3, V::Fine, 0},
        {"unmasked ping", frame(kText, "hi"), frame(kPing, "", false), 1, V::Unmasked, 2},
        {"unmasked close", {}, frame(kClose, "\x03\xe8", false), 0, V::Unmasked, 2},
        {"64-bit length with its top bit set", frame(kText, "ok"), malformed64, 1, V::Malformed, 10},
        // A payload holding what looks like an unmasked header is payload, not a frame.
        {"payload resembling a header", frame(kBinary, QByteArray("\x81\x05hello", 7)), {}, 1, V::Fine, 0},
    };
}

// Feeds stream in pieces of at most step bytes; answers the bytes passed on.
qint64 feedInSteps(ClientFrameTracker& tracker, const QByteArray& stream, qint64 step) {
    qint64 passed = 0;
    for (qint64 at = 0; at < stream.size(); at += step) {
        const qint64 n = qMin(step, stream.size() - at);
        const qint64 p = tracker.feed(stream.constData() + at, n);
        EXPECT_LE(p, n);
        passed += p;
        if (p < n) break;
    }
    return passed;
}

TEST(ClientFrameTracker, FollowsFramesHoweverTheReadsCutThem) {
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray stream = kRequest + c.good + c.bad;
        const qint64 goodEnd = kRequest.size() + c.good.size();
        {
            // In one read: exactly the bytes before the faulty frame pass.
            ClientFrameTracker tracker;
            EXPECT_EQ(tracker.feed(stream.constData(), stream.size()), c.bad.isEmpty() ? stream.size() : goodEnd);
            EXPECT_EQ(tracker.verdict(), c.verdict);
            EXPECT_EQ(tracker.frames(), c.frames);
        }
        // Cut into pieces of every size from a byte to more than the request.
        for (qint64 step : {1, 2, 3, 5, 7, 13, 64, 1000, 4096}) {
            SCOPED_TRACE(step);
            ClientFrameTracker tracker;
            const qint64 passed = feedInSteps(tracker, stream, step);
            EXPECT_EQ(tracker.verdict(), c.verdict);
            EXPECT_EQ(tracker.frames(), c.frames);
            if (c.bad.isEmpty()) {
                EXPECT_EQ(passed, stream.size());
            } else {
                // The start of the faulty header may have passed in an earlier read, never more.
                EXPECT_GE(passed, goodEnd);
                EXPECT_LT(passed, goodEnd + c.headerBytesBeforeVerdict);
            }
            // Nothing passes after a fault.
            if (c.verdict != ClientFrameTracker::Verdict::Fine) {
                EXPECT_EQ(tracker.feed("\x81\x85", 2), 0);
            }
        }
    }
}

TEST(ClientFrameTracker, TheRequestEndsAtItsFirstEmptyLine) {
    // Line ends that almost close the request ("\r\n\r", "\r\r\n") keep it open; frames begin after
    // the first "\r\n\r\n", so an unmasked frame right there is seen.
    const QByteArray request = "GET / HTTP/1.1\r\nA: \r\r\nB: x\r\n\r";
    ClientFrameTracker tracker;
    EXPECT_EQ(tracker.feed(request.constData(), request.size()), request.size());
    const QByteArray rest = "\n" + frame(kText, "hi", false);
    EXPECT_EQ(tracker.feed(rest.constData(), rest.size()), 1);
    EXPECT_EQ(tracker.verdict(), ClientFrameTracker::Verdict::Unmasked);
}

// ---------------------------------------------------------------------------------------------
// Through the server

using korvanta::test::offMainThread;

struct WireOutcome {
    bool upgraded = false;
    QByteArray echoes;      // payloads of the server's text frames
    int closeCode = 0;      // of the server's close frame
    bool closed = false;    // the server ended the connection
};

// Reads the server's frames (unmasked, short) off in until the connection ends or time is up.
WireOutcome readServer(QTcpSocket& socket, QByteArray in, QDeadlineTimer deadline) {
    WireOutcome out;
    out.upgraded = true;
    while (!deadline.hasExpired()) {
        in += socket.readAll();
        while (in.size() >= 2 && in.size() >= 2 + (quint8(in[1]) & 0x7f)) {
            const int length = quint8(in[1]) & 0x7f;
            const QByteArray payload = in.mid(2, length);
            if ((quint8(in[0]) & 0x0f) == 0x1) out.echoes += payload;
            if ((quint8(in[0]) & 0x0f) == 0x8 && payload.size() >= 2) out.closeCode = (quint8(payload[0]) << 8) | quint8(payload[1]);
            in.remove(0, 2 + length);
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            out.closed = true;
            break;
        }
        socket.waitForReadyRead(20);
        in += socket.readAll();
    }
    return out;
}

TEST(ClientFrameSocket, AnUnmaskedFrameClosesTheConnectionWith1002) {
    struct Delivery {
        const char* name;
        bool withRequest;  // the frames in the same write as the upgrade request
        int pieceSize;     // frames written this many bytes at a time (0: at once)
        QByteArray heard;  // what the server's WebSocket receives: the frame before the faulty one
    };
    const Delivery deliveries[] = {
        {"after the answer, at once", false, 0, "one;"},
        {"behind the upgrade request", true, 0, "one;"},
        {"a byte at a time", false, 1, "one;"},
    };
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.name);
        HttpLimits limits;
        limits.threads = 1;
        QByteArray received;
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        HttpServer server(limits, [](HttpRequest, ReplyHandle reply) { reply.send(HttpReply::json(404, {})); },
                          [&](std::unique_ptr<QWebSocket> socket) {
                              QWebSocket* s = socket.get();
                              QObject::connect(s, &QWebSocket::textMessageReceived, s, [s, &received](const QString& text) {
                                  received += text.toUtf8() + ';';
                                  s->sendTextMessage(text + u'!');
                              });
                              sockets.push_back(std::move(socket));
                          });
        const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        const WireOutcome out = offMainThread([port, d] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000)) return WireOutcome{};
            // Each small write its own segment, so the server reads the pieces apart.
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const QByteArray frames = frame(kText, "one") + frame(kText, "two", false) + frame(kText, "three");
            socket.write(d.withRequest ? kRequest + frames : kRequest);
            QDeadlineTimer deadline(10000);
            QByteArray in;
            while (!in.contains("\r\n\r\n") && !deadline.hasExpired()) {
                socket.waitForReadyRead(20);
                in += socket.readAll();
            }
            if (!in.startsWith("HTTP/1.1 101")) return WireOutcome{};
            in.remove(0, in.indexOf("\r\n\r\n") + 4);
            if (!d.withRequest) {
                const int piece = d.pieceSize > 0 ? d.pieceSize : int(frames.size());
                for (qsizetype at = 0; at < frames.size() && socket.state() == QAbstractSocket::ConnectedState; at += piece) {
                    socket.write(frames.mid(at, piece));
                    socket.waitForBytesWritten(1000);
                }
            }
            return readServer(socket, in, deadline);
        });
        EXPECT_TRUE(out.upgraded);
        EXPECT_EQ(out.echoes, d.heard.isEmpty() ? QByteArray() : QByteArray("one!"));
        EXPECT_EQ(out.closeCode, 1002);
        EXPECT_TRUE(out.closed);
        EXPECT_EQ(received, d.heard);
    }
}

}  // namespace

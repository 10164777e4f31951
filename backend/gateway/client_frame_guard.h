// The check every frame a WebSocket client sends must pass before the WebSocket library reads it:
// a client masks every frame, and a server closes the connection with 1002 (protocol error) on
// one it did not mask. The library the realtime hub uses accepts unmasked frames and offers no
// way to refuse them, so the bytes are looked at on their way from the connection to it.
//
// ClientFrameTracker follows the byte stream of one connection (the HTTP upgrade request, then
// frame after frame), however the reads split it: it keeps only where it is in the current
// frame's header or payload, never the payload itself.
// ClientFrameSocket is the connection's socket on the WebSocket server's thread. It reads the
// descriptor itself (a stock socket reads into a buffer of its own that anyone may read from
// first): what it reads passes the tracker before anyone can read it; at an unmasked (or
// malformed) frame header it keeps that frame and everything after it back, sends a close frame
// with 1002 and closes.
#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <array>
#include <memory>

class QSocketNotifier;

namespace korvanta::gateway {

class ClientFrameTracker {
public:
    enum class Verdict { Fine, Unmasked, Malformed };

    // Follows size more bytes; answers how many of them may be passed on: all of them while
    // every frame is masked, else the bytes before the faulty frame's header.
    qint64 feed(const char* data, qint64 size);

    Verdict verdict() const { return verdict_; }
    // Still in the upgrade request (before its blank line), with no fault found.
    bool inRequest() const { return stage_ == Stage::Request && verdict_ == Verdict::Fine; }
    // Frames whose header was read in full (for tests and logs).
    quint64 frames() const { return frames_; }

private:
    enum class Stage { Request, Header, Payload };
    void headerDone();

    Stage stage_ = Stage::Request;
    Verdict verdict_ = Verdict::Fine;
    // Bytes of "\r\n\r\n" matched at the end of what was read of the request.
    int requestEndMatched_ = 0;
    std::array<quint8, 14> header_{};
    int headerHave_ = 0;
    int headerNeed_ = 2;
    quint64 payloadLeft_ = 0;
    quint64 frames_ = 0;
};

class ClientFrameSocket : public QTcpSocket {
    Q_OBJECT
public:
    // read: what was read from the connection before it came here (the upgrade request and
    // perhaps frames behind it); it passes the tracker like everything after it.
    explicit ClientFrameSocket(const QByteArray& read, QObject* parent = nullptr);
    ~ClientFrameSocket() override;

    // Takes over the connected descriptor (it is closed with this socket); false when it cannot.
    bool adopt(qintptr descriptor);

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    qintptr socketDescriptor() const override { return descriptor_; }
    // Closes once what was written is sent.
    void disconnectFromHost() override;
    void close() override;
    ClientFrameTracker::Verdict verdict() const { return tracker_.verdict(); }
    // Ends the connection as a server going away does: a close frame with code and reason (after
    // the answer to the upgrade request, when that is still to come), nothing more read of the
    // client's frames, and the connection closed once the client has had the frame, or after
    // graceMs whatever it has had.
    void closeWith(quint16 code, const QByteArray& reason, int graceMs);
    // Once closed, the socket deletes itself (later, from the event loop). For a socket handed to
    // a WebSocket, which cuts every connection to the socket's signals as it goes: whoever made
    // the socket cannot count on hearing that it closed.
    void setDeleteWhenClosed(bool on) { deleteWhenClosed_ = on; }
    // How long a close waits for the client to take what was written (a client that stops reading
    // must not hold the connection open); then the connection is closed all the same.
    static constexpr int kClosingGraceMs = 10000;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void onReadable();
    void onWritable();
    void take(const char* data, qint64 size);
    // Passes on the frames that came before the upgrade request was answered.
    void release();
    void refuse();
    // Closing, with nothing left to send.
    void closeWhenSent();
    // Closes the descriptor and reports the socket unconnected.
    void finish();

    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    ClientFrameTracker tracker_;
    // Bytes that passed the tracker and nobody has read yet.
    QByteArray checked_;
    qsizetype checkedFrom_ = 0;
    // Frames that passed the tracker before the upgrade request was answered, and whether they
    // were passed on (after that, frames go to checked_ at once).
    QByteArray held_;
    bool released_ = false;
    // Bytes written and not sent yet.
    QByteArray unsent_;
    bool refusing_ = false;
    // The close frame's code and reason when the server ends the connection (0: a faulty frame).
    quint16 closeCode_ = 0;
    QByteArray closeReason_;
    // How long a close waits for the client.
    int graceMs_ = kClosingGraceMs;
    // Whether the upgrade request was answered (the close frame may only follow the answer).
    bool answered_ = false;
    bool refuseWaiting_ = false;
    bool sendingShutDown_ = false;
    bool deleteWhenClosed_ = false;
    bool closingTimed_ = false;
};

}  // namespace korvanta::gateway

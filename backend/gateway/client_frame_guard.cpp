#include "backend/gateway/client_frame_guard.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvanta::gateway {

// ---------------------------------------------------------------------------------------------
// ClientFrameTracker

qint64 ClientFrameTracker::feed(const char* data, qint64 size) {
    if (verdict_ != Verdict::Fine) return 0;
    // Where the frame being read began in this read (0: in an earlier one).
    qint64 frameStart = 0;
    qint64 i = 0;
    while (i < size) {
        switch (stage_) {
            case Stage::Request: {
                static constexpr char kEnd[] = "\r\n\r\n";
                const char c = data[i++];
                if (c == kEnd[requestEndMatched_]) {
                    ++requestEndMatched_;
                } else {
                    requestEndMatched_ = c == '\r' ? 1 : 0;
                }
                if (requestEndMatched_ == 4) {
                    stage_ = Stage::Header;
                    headerHave_ = 0;
                }
                break;
            }
            case Stage::Header: {
                if (headerHave_ == 0) {
                    frameStart = i;
                    headerNeed_ = 2;
                }
                header_[size_t(headerHave_++)] = quint8(data[i++]);
                if (headerHave_ == 2) {
                    if ((header_[1] & 0x80) == 0) {
                        verdict_ = Verdict::Unmasked;
                        return frameStart;
                    }
                    const int length7 = header_[1] & 0x7f;
                    headerNeed_ = 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + 4;
                }
                if (headerHave_ == 10 && (header_[1] & 0x7f) == 127 && (header_[2] & 0x80) != 0) {
                    // The most significant bit of a 64-bit length must be 0.
                    verdict_ = Verdict::Malformed;
                    return frameStart;
                }
                if (headerHave_ == headerNeed_) {
                    headerDone();
                }
                break;
            }
            case Stage::Payload: {
                const quint64 skip = qMin<quint64>(payloadLeft_, quint64(size - i));
                i += qint64(skip);
                payloadLeft_ -= skip;
                if (payloadLeft_ == 0) {
                    stage_ = Stage::Header;
                    headerHave_ = 0;
                }
                break;
            }
        }
    }
    return size;
}

void ClientFrameTracker::headerDone() {
    const int length7 = header_[1] & 0x7f;
    quint64 length = quint64(length7);
    if (length7 == 126) {
        length = (quint64(header_[2]) << 8) | header_[3];
    } else if (length7 == 127) {
        length = 0;
        for (int k = 2; k < 10; ++k) length = (length << 8) | header_[size_t(k)];
    }
    ++frames_;
    headerHave_ = 0;
    payloadLeft_ = length;
    stage_ = length > 0 ? Stage::Payload : Stage::Header;
}

// ---------------------------------------------------------------------------------------------
// ClientFrameSocket

ClientFrameSocket::ClientFrameSocket(const QByteArray& read, QObject* parent) : QTcpSocket(parent) {
    take(read.constData(), read.size());
}

ClientFrameSocket::~ClientFrameSocket() {
    readable_.reset();
    writable_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
    // Nothing left for the base class to close.
    setSocketState(UnconnectedState);
}

bool ClientFrameSocket::adopt(qintptr descriptor) {
    const int fd = int(descriptor);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        return false;
    }
    const auto portOf = [](const sockaddr_storage& a) {
        return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port)
                                       : ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    };
    setPeerAddress(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
    setPeerPort(portOf(peer));
    setLocalAddress(QHostAddress(reinterpret_cast<const sockaddr*>(&local)));
    setLocalPort(portOf(local));
    descriptor_ = fd;
    readable_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &ClientFrameSocket::onReadable);
    writable_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write);
    writable_->setEnabled(false);
    connect(writable_.get(), &QSocketNotifier::activated, this, &ClientFrameSocket::onWritable);
    QIODevice::open(ReadWrite);
    setSocketState(ConnectedState);
    return true;
}

qint64 ClientFrameSocket::bytesAvailable() const {
    if (!isOpen()) return 0;
    return QIODevice::bytesAvailable() + (checked_.size() - checkedFrom_);
}

qint64 ClientFrameSocket::bytesToWrite() const { return unsent_.size(); }

bool ClientFrameSocket::canReadLine() const {
    return QIODevice::canReadLine() || checked_.indexOf('\n', checkedFrom_) >= 0;
}

qint64 ClientFrameSocket::readData(char* data, qint64 maxSize) {
    const qint64 n = qMin<qint64>(maxSize, checked_.size() - checkedFrom_);
    if (n > 0) std::memcpy(data, checked_.constData() + checkedFrom_, size_t(n));
    checkedFrom_ += n;
    if (checkedFrom_ == checked_.size()) {
        checked_.clear();
        checkedFrom_ = 0;
    } else if (checkedFrom_ > 64 * 1024 && checkedFrom_ * 2 > checked_.size()) {
        checked_.remove(0, checkedFrom_);
        checkedFrom_ = 0;
    }
    if (n == 0 && state() != ConnectedState) return -1;
    return n;
}

qint64 ClientFrameSocket::writeData(const char* data, qint64 size) {
    if (state() != ConnectedState) return -1;
    unsent_.append(data, size);
    // Sent when the descriptor takes it, on the event loop's next turn at the latest.
    writable_->setEnabled(true);
    if (!answered_) {
        // The first thing written is the answer to the upgrade request; the frames that came
        // with the request are read after it, and a refusal waiting for it comes after both.
        answered_ = true;
        QMetaObject::invokeMethod(this, &ClientFrameSocket::release, Qt::QueuedConnection);
        if (refuseWaiting_) {
            refuseWaiting_ = false;
            QMetaObject::invokeMethod(this, &ClientFrameSocket::refuse, Qt::QueuedConnection);
        }
    }
    return size;
}

void ClientFrameSocket::onReadable() {
    char chunk[16 * 1024];
    bool ended = false;
    bool grew = false;
    for (;;) {
        const ssize_t n = ::recv(descriptor_, chunk, sizeof chunk, 0);
        if (n > 0) {
            const qsizetype before = checked_.size() - checkedFrom_;
            take(chunk, n);
            grew = grew || checked_.size() - checkedFrom_ > before;
            if (n < ssize_t(sizeof chunk)) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
            setSocketError(errno == ECONNRESET ? RemoteHostClosedError : NetworkError);
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            setSocketError(RemoteHostClosedError);
        }
        ended = true;
        break;
    }
    // The readers have what came before the end first.
    QPointer<ClientFrameSocket> self(this);
    if (grew) emit readyRead();
    if (!self || !ended || descriptor_ < 0) return;
    emit errorOccurred(error());
    if (self && descriptor_ >= 0) finish();
}

void ClientFrameSocket::onWritable() {
    while (!unsent_.isEmpty()) {
        const ssize_t n = ::send(descriptor_, unsent_.constData(), size_t(unsent_.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) {
            // The peer is gone; what is left is never sent.
            unsent_.clear();
            setSocketError(RemoteHostClosedError);
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            QPointer<ClientFrameSocket> self(this);
            emit errorOccurred(error());
            if (self && descriptor_ >= 0) finish();
            return;
        }
        unsent_.remove(0, n);
        QPointer<ClientFrameSocket> self(this);
        emit bytesWritten(n);
        if (!self || descriptor_ < 0) return;
    }
    writable_->setEnabled(false);
    if (state() == ClosingState) closeWhenSent();
}

void ClientFrameSocket::disconnectFromHost() {
    if (descriptor_ < 0 || state() == UnconnectedState) return;
    if (state() != ClosingState) {
        // Nothing more is read, but after a refusal (see closeWhenSent()).
        if (!refusing_) readable_->setEnabled(false);
        setSocketState(ClosingState);
        QPointer<ClientFrameSocket> self(this);
        emit stateChanged(ClosingState);
        if (!self || descriptor_ < 0) return;
    }
    // What was written goes out first, for a while.
    if (unsent_.isEmpty()) {
        closeWhenSent();
    } else if (!closingTimed_) {
        closingTimed_ = true;
        QTimer::singleShot(graceMs_, this, [this] {
            if (descriptor_ >= 0) finish();
        });
    }
}

void ClientFrameSocket::closeWhenSent() {
    if (!refusing_) {
        finish();
        return;
    }
    if (sendingShutDown_) return;
    // After a refusal the client is to read the close frame: what it still sends is read and
    // dropped until it closes its side, or for two seconds (data arriving at a closed
    // descriptor would reset the connection, and the client lose the close frame unread).
    sendingShutDown_ = true;
    ::shutdown(descriptor_, SHUT_WR);
    QTimer::singleShot(qMin(2000, graceMs_), this, [this] {
        if (descriptor_ >= 0) finish();
    });
}

void ClientFrameSocket::close() {
    QIODevice::close();
    disconnectFromHost();
}

void ClientFrameSocket::finish() {
    const SocketState was = state();
    // The notifiers may be the ones whose signal runs now: disabled here, deleted with the socket.
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
    unsent_.clear();
    setSocketState(UnconnectedState);
    QPointer<ClientFrameSocket> self(this);
    emit stateChanged(UnconnectedState);
    if (self) emit readChannelFinished();
    if (self && (was == ConnectedState || was == ClosingState)) emit disconnected();
    if (self && deleteWhenClosed_) deleteLater();
}

void ClientFrameSocket::take(const char* data, qint64 size) {
    if (refusing_) return;
    // The upgrade request up to its end, byte by byte (it is short): what follows it are frames.
    qint64 i = 0;
    for (; i < size && tracker_.inRequest(); ++i) checked_.append(data + i, tracker_.feed(data + i, 1));
    // Frames that came before the request was answered wait for release() (see there).
    (released_ ? checked_ : held_).append(data + i, tracker_.feed(data + i, size - i));
    if (tracker_.verdict() == ClientFrameTracker::Verdict::Fine) return;
    refusing_ = true;
    // Not from inside a read: the readers have the frames before the faulty one first.
    QMetaObject::invokeMethod(this, &ClientFrameSocket::refuse, Qt::QueuedConnection);
}

void ClientFrameSocket::release() {
    // The WebSocket library reads the request, writes the answer, and only then sets up the
    // socket that reads frames and the handlers of its messages: a frame it read before would be
    // taken and its message lost. On the event loop's turn after the answer they are there.
    released_ = true;
    if (held_.isEmpty() || state() != ConnectedState) return;
    checked_ += held_;
    held_.clear();
    emit readyRead();
}

void ClientFrameSocket::closeWith(quint16 code, const QByteArray& reason, int graceMs) {
    if (refusing_ || state() != ConnectedState) return;
    refusing_ = true;
    graceMs_ = qMax(1, graceMs);
    closeCode_ = code;
    // A control frame's payload holds at most 125 bytes, the code's two among them.
    closeReason_ = reason.left(123);
    refuse();
}

void ClientFrameSocket::refuse() {
    if (state() != ConnectedState) return;
    if (!answered_) {
        // The close frame follows the answer to the upgrade request.
        refuseWaiting_ = true;
        return;
    }
    const QByteArray reason = closeCode_ != 0 ? closeReason_
                              : tracker_.verdict() == ClientFrameTracker::Verdict::Unmasked
                                  ? QByteArrayLiteral("client frames must be masked")
                                  : QByteArrayLiteral("malformed frame header");
    const quint16 code = closeCode_ != 0 ? closeCode_ : 1002;
    // A server's close frame: final, opcode 8, not masked; the code, then the reason.
    QByteArray frame;
    frame.append(char(0x88));
    frame.append(char(2 + reason.size()));
    frame.append(char(code >> 8));
    frame.append(char(code & 0xff));
    frame += reason;
    write(frame);
    disconnectFromHost();
}

}  // namespace korvanta::gateway

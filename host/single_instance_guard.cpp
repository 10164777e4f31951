// One running program per user and data folder: the lock, the socket and the one message.
#include "host/single_instance_guard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

namespace korvanta::host {

namespace {

// A message is one short line; a peer that sends more without a line end is not ours.
constexpr qint64 kMaxMessageBytes = 64;

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString folder, QString key, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), key_(std::move(key)) {
    // The socket file is the user's alone (the folder is too, when it is the runtime folder).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A quick peer may have written and gone before we got here.
            readMessage(socket);
        }
    });
}

SingleInstanceGuard::~SingleInstanceGuard() {
    // The socket goes before the lock, so a program that takes the lock next finds no socket
    // of ours.
    server_.close();
    lock_.reset();
}

QString SingleInstanceGuard::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstanceGuard::keyFor(const QString& dataFolder) {
    const QByteArray path = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    return QStringLiteral("korvanta-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

QString SingleInstanceGuard::socketPath() const {
    return QDir(folder_).filePath(key_ + QStringLiteral(".socket"));
}

QString SingleInstanceGuard::lockPath() const {
    return QDir(folder_).filePath(key_ + QStringLiteral(".lock"));
}

SingleInstanceGuard::Claim SingleInstanceGuard::claim(std::chrono::milliseconds wait) {
    if (lock_ && lock_->isLocked()) return Claim::First;
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        qWarning("Single instance: no runtime folder; running without the guard");
        return Claim::Unguarded;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // A lock is stale only when its holder is gone, never because it is old.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        if (!listen()) {
            qWarning() << "Single instance: cannot listen on" << socketPath() << server_.errorString();
        }
        return Claim::First;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        qWarning() << "Single instance: cannot use the lock" << lockPath() << "; running without the guard";
        lock_.reset();
        return Claim::Unguarded;
    }
    lock_.reset();
    return sendActivation(wait) ? Claim::AnotherRuns : Claim::AnotherBusy;
}

bool SingleInstanceGuard::listen() {
    // The lock is ours, so a socket file still there was left by a program that crashed.
    QLocalServer::removeServer(socketPath());
    return server_.listen(socketPath());
}

bool SingleInstanceGuard::sendActivation(std::chrono::milliseconds wait) const {
    // The holder listens right after it takes the lock; between the two a connection is
    // refused, so try again until the wait is over.
    const QDeadlineTimer deadline(wait);
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(250)) {
            socket.write(kActivateMessage);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
            if (sent) return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstanceGuard::readMessage(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        if (socket->readLine(kMaxMessageBytes + 1) == QByteArray(kActivateMessage)) {
            emit activationRequested();
        }
    }
    if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
}

}  // namespace korvanta::host

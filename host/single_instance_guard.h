// SingleInstanceGuard: one running program per user and data folder. The local stores lock
// their files, so a second copy could read none of them (no settings, no sign-in state); a
// second start instead asks the running one to bring its window to the front, and ends.
//
// The first start takes a lock file and listens on a local socket beside it, both in the
// user's runtime folder (only the user can reach it). A later start finds the lock taken,
// connects and sends one line, "activate"; the running program answers it with
// activationRequested(). A lock or socket left behind by a program that crashed is taken over:
// the lock file records the holder's process, and the socket is replaced once the lock is ours.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace korvanta::host {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the first: it keeps the lock and listens for later starts.
        First,
        // Another process runs and was asked to come to the front; this one should end.
        AnotherRuns,
        // Another process holds the lock but did not take the message within the wait.
        AnotherBusy,
        // The lock could not be used at all (no runtime folder, no rights): run unguarded.
        Unguarded,
    };

    // The lock and the socket are `folder`/`key`.lock and `folder`/`key`.socket.
    SingleInstanceGuard(QString folder, QString key, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // The user's runtime folder (XDG_RUNTIME_DIR, or Qt's private per-user one).
    static QString defaultFolder();
    // A name for the program's data folder: one guard per folder the stores live in.
    static QString keyFor(const QString& dataFolder);

    // Takes the place of the running program, or tells the running one to come forward.
    // `wait` bounds how long a later start tries to reach a program that holds the lock.
    Claim claim(std::chrono::milliseconds wait = std::chrono::seconds(5));

    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked this program to bring its window to the front.
    void activationRequested();

private:
    bool listen();
    bool sendActivation(std::chrono::milliseconds wait) const;
    void readMessage(class QLocalSocket* socket);

    QString folder_;
    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

// The line a later start sends.
inline constexpr char kActivateMessage[] = "activate\n";

}  // namespace korvanta::host

// The single-instance guard: a second start finds the first and asks it forward, in one
// process and across processes; what a crashed program leaves behind (its lock, its socket)
// is taken over; a message that is not ours is ignored; and guards over different data folders
// do not meet.
#include "host/single_instance_guard.h"

#include <QFile>
#include <QLockFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace korvanta::host {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstanceGuard::Claim;

constexpr auto kKey = "korvanta-test";

// single_instance_probe in a child process: one more start of the program.
class Probe {
public:
    // `waitMs`: how long it tries to reach a program that holds the lock.
    explicit Probe(const QString& folder, int waitMs = 10000) {
        process_.setProgram(QStringLiteral(SINGLE_INSTANCE_PROBE));
        process_.setArguments({folder, QString::fromLatin1(kKey), QString::number(waitMs)});
        process_.start();
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The next line it prints ("" when none comes).
    QByteArray nextLine() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return {};
        }
        return process_.readLine().trimmed();
    }
    // Ends it the way a crash does: nothing of its own clean-up runs.
    void crash() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    int finish() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
        return process_.exitCode();
    }

private:
    QProcess process_;
};

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceGuardTest, ASecondStartFindsTheFirstAndAsksItForward) {
    SingleInstanceGuard first(folder.path(), QString::fromLatin1(kKey));
    QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);
    ASSERT_EQ(first.claim(), Claim::First);
    {
        SingleInstanceGuard second(folder.path(), QString::fromLatin1(kKey));
        EXPECT_EQ(second.claim(), Claim::AnotherRuns);
    }
    ASSERT_TRUE(activations.wait(10000));
    EXPECT_EQ(activations.count(), 1);

    // Another data folder has its own guard.
    SingleInstanceGuard elsewhere(folder.path(), SingleInstanceGuard::keyFor(folder.filePath("other")));
    EXPECT_EQ(elsewhere.claim(), Claim::First);
    EXPECT_NE(SingleInstanceGuard::keyFor(folder.filePath("a")), SingleInstanceGuard::keyFor(folder.filePath("b")));
    EXPECT_EQ(SingleInstanceGuard::keyFor(folder.filePath("a")), SingleInstanceGuard::keyFor(folder.filePath("x/../a")));
}

TEST_F(SingleInstanceGuardTest, OnlyTheActivationLineCounts) {
    SingleInstanceGuard first(folder.path(), QString::fromLatin1(kKey));
    QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);
    ASSERT_EQ(first.claim(), Claim::First);
    for (const QByteArray& message : {QByteArray("hello\n"), QByteArray("activate now\n"), QByteArray(200, 'a')}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write(message);
        ASSERT_TRUE(socket.waitForBytesWritten(10000));
        QTest::qWait(50);
    }
    // One real start after the noise still gets through.
    SingleInstanceGuard second(folder.path(), QString::fromLatin1(kKey));
    EXPECT_EQ(second.claim(), Claim::AnotherRuns);
    ASSERT_TRUE(activations.wait(10000));
    EXPECT_EQ(activations.count(), 1);
}

TEST_F(SingleInstanceGuardTest, TheFirstProcessIsFoundAndAfterItEndsTheNextStartIsFirst) {
    Probe running(folder.path());
    ASSERT_EQ(running.nextLine(), QByteArray("first"));
    {
        SingleInstanceGuard second(folder.path(), QString::fromLatin1(kKey));
        EXPECT_EQ(second.claim(), Claim::AnotherRuns);
    }
    EXPECT_EQ(running.nextLine(), QByteArray("activated"));
    Probe third(folder.path());
    EXPECT_EQ(third.nextLine(), QByteArray("another"));
    EXPECT_EQ(running.nextLine(), QByteArray("activated"));
    EXPECT_EQ(running.finish(), 0);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("korvanta-test.socket"))));

    SingleInstanceGuard next(folder.path(), QString::fromLatin1(kKey));
    EXPECT_EQ(next.claim(), Claim::First);
}

TEST_F(SingleInstanceGuardTest, WhatACrashedProgramLeftIsTakenOver) {
    Probe crashed(folder.path());
    ASSERT_EQ(crashed.nextLine(), QByteArray("first"));
    crashed.crash();
    SingleInstanceGuard next(folder.path(), QString::fromLatin1(kKey));
    ASSERT_TRUE(QFile::exists(next.lockPath()));    // its lock
    ASSERT_TRUE(QFile::exists(next.socketPath()));  // and its socket stay behind
    QSignalSpy activations(&next, &SingleInstanceGuard::activationRequested);
    ASSERT_EQ(next.claim(200ms), Claim::First);
    Probe later(folder.path());
    EXPECT_EQ(later.nextLine(), QByteArray("another"));
    ASSERT_TRUE(activations.wait(10000));
}

TEST_F(SingleInstanceGuardTest, AHolderThatNeverListensIsReportedBusy) {
    // A lock taken by a live process that does not listen (one stuck in its start).
    QLockFile stuck(folder.filePath(QStringLiteral("korvanta-test.lock")));
    stuck.setStaleLockTime(0);
    ASSERT_TRUE(stuck.tryLock(0));
    Probe later(folder.path(), 300);
    EXPECT_EQ(later.nextLine(), QByteArray("busy"));
    EXPECT_EQ(later.finish(), 3);
}

}  // namespace
}  // namespace korvanta::host

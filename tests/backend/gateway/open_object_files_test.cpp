// The files of stored objects that downloads hold open: a download of a replaced or removed object
// still reads the bytes it was promised while its owner's such files fit the bound; past it the
// downloads of the longest-replaced files end and their disk is let go; counts go back to nothing
// when the downloads go, also with downloads and replacements on many threads at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "backend/gateway/open_object_files.h"
#include "tests/support/removed_files.h"

using namespace korvanta::gateway;

namespace {

constexpr qint64 kSize = 64 * 1024;

// The bytes of version v of an object.
QByteArray version(int v) { return QByteArray(kSize, char('a' + v)); }

// Writes the object the way uploads do: a new file renamed over the old name.
bool store(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// Everything a download would send, or what it could read before the file failed it.
QByteArray readAll(const FileBody& body) {
    QByteArray out(body.size(), Qt::Uninitialized);
    const qint64 n = body.read(0, out.data(), body.size());
    return n < 0 ? QByteArray() : out.left(n);
}

// Files of dir this process holds open that no longer have a name.
int removedFilesHeld(const QString& dir) { return korvanta::test::removedFilesHeld(dir).count; }

TEST(OpenObjectFiles, ReplacedFilesCountAgainstTheirOwnerAndThoseLongestReplacedEndPastTheBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("object"));
    const QString others = dir.filePath(QStringLiteral("others"));
    const QString owner = QStringLiteral("u1"), other = QStringLiteral("u2");
    OpenObjectFiles files(2 * kSize);
    ASSERT_TRUE(store(path, version(0)));
    ASSERT_TRUE(store(others, version(9)));

    // Three versions, each downloaded, then replaced by the next.
    std::vector<std::shared_ptr<const FileBody>> downloads;
    std::atomic<int> told{0};
    for (int v = 0; v < 3; ++v) {
        downloads.push_back(files.open(path, owner));
        ASSERT_TRUE(downloads.back());
        downloads.back()->whenClosed([&told] { ++told; });
        ASSERT_TRUE(store(path, version(v + 1)));
        files.detached(path);
    }
    std::shared_ptr<const FileBody> current = files.open(path, owner);  // the fourth version
    const std::shared_ptr<const FileBody> otherOwners = files.open(others, other);
    ASSERT_TRUE(store(others, version(8)));
    files.detached(others);
    // Three replaced versions of 64 KiB and a bound of two: the first one's download ended.
    EXPECT_EQ(files.heldOf(owner), 2 * kSize);
    EXPECT_EQ(files.heldOf(other), kSize) << "another owner's files counted apart";
    EXPECT_TRUE(downloads[0]->isClosed());
    EXPECT_EQ(told.load(), 1) << "its sender was not told";
    EXPECT_TRUE(readAll(*downloads[0]).isEmpty());
    EXPECT_EQ(removedFilesHeld(dir.path()), 3) << "the ended version still holds its disk";
    // The others still send what they promised.
    EXPECT_EQ(readAll(*downloads[1]), version(1));
    EXPECT_EQ(readAll(*downloads[2]), version(2));
    EXPECT_EQ(readAll(*otherOwners), version(9));

    // Several downloads of one version hold its disk once; removing the object counts it too.
    std::shared_ptr<const FileBody> again = files.open(path, owner);
    ASSERT_TRUE(QFile::remove(path));
    files.detached(path);
    EXPECT_EQ(files.heldOf(owner), 2 * kSize);
    EXPECT_TRUE(downloads[1]->isClosed());
    EXPECT_FALSE(downloads[2]->isClosed());
    EXPECT_EQ(readAll(*current), version(3));
    EXPECT_EQ(readAll(*again), version(3));

    // A version whose downloads all went no longer counts; nor does anything once all have gone.
    downloads[2].reset();
    EXPECT_EQ(files.heldOf(owner), kSize);
    downloads.clear();
    current.reset();
    again.reset();
    EXPECT_EQ(files.heldOf(owner), 0);
    EXPECT_EQ(files.openCount(), 1);
    EXPECT_EQ(removedFilesHeld(dir.path()), 1);
}

// Downloads opened and dropped on several threads while the object is replaced and removed on
// others: nothing stays counted, no removed file stays open, and every download reads either its
// version's exact bytes or nothing (ended).
TEST(OpenObjectFiles, DownloadsAndReplacementsOnManyThreadsLeaveNothingCounted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("object"));
    ASSERT_TRUE(store(path, version(0)));
    OpenObjectFiles files(3 * kSize);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, read{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            std::vector<std::shared_ptr<const FileBody>> held;
            while (!stop) {
                if (std::shared_ptr<const FileBody> body = files.open(path, QStringLiteral("u"))) held.push_back(body);
                if (held.size() > 6) {
                    const QByteArray got = readAll(*held.front());
                    const bool whole = got.size() == kSize && got == QByteArray(kSize, got.front());
                    if (!got.isEmpty() && !whole) ++wrong;
                    ++read;
                    held.erase(held.begin());
                }
            }
        });
    }
    for (int round = 1; round < 400; ++round) {
        if (round % 7 == 0) {
            QFile::remove(path);
            files.detached(path);
        }
        ASSERT_TRUE(store(path, version(round % 20)));
        files.detached(path);
        EXPECT_LE(files.heldOf(QStringLiteral("u")), 3 * kSize);
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_GT(read.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "a download read bytes of another version";
    EXPECT_EQ(files.heldOf(QStringLiteral("u")), 0);
    EXPECT_EQ(files.openCount(), 0);
    EXPECT_EQ(removedFilesHeld(dir.path()), 0);
}

}  // namespace

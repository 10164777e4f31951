// Helpers shared by the box tests: a temporary box folder, raw file access and frames
// built byte by byte (so tests can forge checksum-valid frames the encoder never writes).
#pragma once

#include "platform/boxes/box.h"
#include "platform/boxes/crc32.h"
#include "platform/log/log_capture.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace korvanta::platform::boxes::testing {

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray u32(quint32 v) {
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    QByteArray b(8, Qt::Uninitialized);
    qToLittleEndian(bits, b.data());
    return b;
}

// A frame around raw key-and-value bytes (body starts with the key type), with a correct
// length and checksum.
inline QByteArray rawFrame(const QByteArray& body) {
    QByteArray frame = u32(static_cast<quint32>(body.size() + 8)) + body;
    return frame + u32(crc32(frame.constData(), frame.size()));
}

// The key bytes of a text key: type 1, length, UTF-8.
inline QByteArray textKey(const QByteArray& utf8) {
    return QByteArray(1, '\x01') + QByteArray(1, static_cast<char>(utf8.size())) + utf8;
}

// The warnings a capture recorded.
inline int warnings(const log::LogCapture& capture) {
    int count = 0;
    for (const log::CapturedMessage& m : capture.messages()) {
        count += m.type == QtWarningMsg ? 1 : 0;
    }
    return count;
}

// The text writeMixedBox stores at write i: padding letters longer than its own words, so a
// large file needs few frames (every frame costs a test's checks more than its bytes do).
inline QString mixedValue(int i, int padding = 0) {
    return QStringLiteral("value %1 of a test entry").arg(i) + QString(padding, QLatin1Char('p'));
}

// Writes the box "test" in dir with count writes (text and integer keys, overwrites and deletes,
// few enough that no compaction runs; text values padded as mixedValue says) and closes it;
// answers the start of every frame, then the file's end, and leaves in dead how many entries the
// writes replaced or deleted.
inline std::vector<qint64> writeMixedBox(const QString& dir, int count, qsizetype* dead = nullptr, int padding = 0) {
    std::vector<qint64> starts;
    auto box = Box::open(dir, QStringLiteral("test"));
    for (int i = 0; i < count; ++i) {
        starts.push_back(box->fileSize());
        if (i % 1000 == 999) {
            box->remove(QStringLiteral("key%1").arg(i - 500));
        } else if (i % 7 == 0) {
            box->put(i, static_cast<qint64>(i));
        } else {
            box->put(QStringLiteral("key%1").arg(i % 10 == 5 ? i - 5 : i), mixedValue(i, padding));
        }
    }
    starts.push_back(box->fileSize());
    if (dead) {
        *dead = box->deadEntries();
    }
    return starts;
}

// A mixed box at least twice the size checked on several threads (Box::kParallelCheckMinimum),
// of few enough frames that a test opening it many times ends well within its limit on a busy
// machine.
constexpr int kLargeMixedWrites = 8000;
constexpr int kLargeMixedPadding = 320;

class BoxDirTest : public ::testing::Test {
protected:
    QString dir() const { return tmp_.path(); }
    QString dataPath(const QString& name) const { return Box::dataFilePath(dir(), name); }
    QString lockPath(const QString& name) const { return Box::lockFilePath(dir(), name); }
    QString compactionPath(const QString& name) const { return Box::compactionFilePath(dir(), name); }
    std::unique_ptr<Box> open(const QString& name = QStringLiteral("test")) { return Box::open(dir(), name); }

    QTemporaryDir tmp_;
};

} // namespace korvanta::platform::boxes::testing

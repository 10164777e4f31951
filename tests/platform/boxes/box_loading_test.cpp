// The fast ways of opening a box (trusting what a check mark vouches for, checking a large file
// on several threads) against the one-by-one load they must match: on sound files, and on files
// damaged or changed after the mark was written, each opening keeps the same entries, repairs the
// file to the same bytes and warns the same number of times.
#include "box_test_support.h"

#include "platform/boxes/box_check_mark.h"
#include "platform/boxes/box_index.h"
#include "platform/boxes/frame_codec.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;

// What an opening left behind.
struct Outcome {
    std::map<BoxKey, BoxValue> entries;
    qsizetype dead = 0;
    qint64 fileSize = 0;
    QByteArray file;
    int warnings = 0;
};

Outcome openAndRecord(const QString& dir, Box::Loading loading) {
    log::LogCapture capture;
    Outcome out;
    {
        auto box = Box::open(dir, QStringLiteral("test"), loading);
        for (const BoxKey& key : box->keys()) {
            out.entries.emplace(key, box->get(key));
        }
        out.dead = box->deadEntries();
        out.fileSize = box->fileSize();
    }
    out.file = readBytes(Box::dataFilePath(dir, QStringLiteral("test")));
    out.warnings = warnings(capture);
    return out;
}

void expectSame(const Outcome& fast, const Outcome& reference) {
    EXPECT_EQ(fast.entries.size(), reference.entries.size());
    EXPECT_TRUE(fast.entries == reference.entries);
    EXPECT_EQ(fast.dead, reference.dead);
    EXPECT_EQ(fast.fileSize, reference.fileSize);
    EXPECT_TRUE(fast.file == reference.file);
    EXPECT_EQ(fast.warnings, reference.warnings);
}

// The fast opening of the box in dir keeps the expected entries without a warning, and exactly
// what the one-by-one load of a copy of its files keeps (a copy, so that load neither takes the
// mark nor writes one where the fast opening would find it).
void expectFastAsReference(const QString& dir, const std::map<BoxKey, BoxValue>& expected) {
    QTemporaryDir reference;
    for (const char* extension : {Box::kDataExtension, Box::kCheckMarkExtension}) {
        const QString file = QStringLiteral("test") + QLatin1String(extension);
        ASSERT_TRUE(QFile::copy(QDir(dir).filePath(file), QDir(reference.path()).filePath(file)));
    }
    const Outcome fast = openAndRecord(dir, Box::Loading::Fast);
    EXPECT_EQ(fast.warnings, 0);
    EXPECT_TRUE(fast.entries == expected);
    expectSame(fast, openAndRecord(reference.path(), Box::Loading::OneByOne));
}

struct Case {
    const char* what;
    // Changes the data file's bytes and the mark's (either may be left alone).
    std::function<void(QByteArray& file, QByteArray& mark, const std::vector<qint64>& starts)> change;
};

// Where the mark file's parts lie: the mark proper (its checksum last), then the saved index.
// The fields of the saved index start kIndexFieldsFromEnd bytes before the mark's end.
qsizetype markEnd(const QByteArray& mark) {
    return 32 + 4 * static_cast<qsizetype>(qFromLittleEndian<quint32>(mark.constData() + 28)) + 24 + 4;
}
constexpr qsizetype kIndexFieldsFromEnd = 24 + 4;

// Sets the mark's own checksum again after a change to its bytes.
void resealMark(QByteArray& mark) {
    const qsizetype end = markEnd(mark);
    qToLittleEndian(crc32(mark.constData(), end - 4), mark.data() + end - 4);
}

// other: the mark file (with its saved index) of another box.
std::vector<Case> cases(const QByteArray& other) {
    // The frame at index n of the file.
    auto frameAt = [](const std::vector<qint64>& starts, std::size_t n) {
        return std::pair(starts[n], starts[n + 1] - starts[n]);
    };
    return {
        {"a sound file the mark vouches for", [](QByteArray&, QByteArray&, const std::vector<qint64>&) {}},
        {"no mark", [](QByteArray&, QByteArray& mark, const std::vector<qint64>&) { mark.clear(); }},
        {"a flipped bit in a frame the mark vouches for",
         [=](QByteArray& file, QByteArray&, const std::vector<qint64>& starts) {
             const auto [at, length] = frameAt(starts, starts.size() / 2);
             file[at + length / 2] = static_cast<char>(file[at + length / 2] ^ 0x10);
         }},
        // The frame still checks, so both keep it: the fast opening must not serve the frame
        // the mark was written over.
        {"a frame swapped for another good frame of the same length",
         [=](QByteArray& file, QByteArray&, const std::vector<qint64>& starts) {
             const auto [at, length] = frameAt(starts, 1);
             const QByteArray key("swapped");
             const QByteArray body = textKey(key) + QByteArray(1, '\x04') + u32(static_cast<quint32>(length - 15 - key.size())) +
                                     QByteArray(length - 15 - key.size(), 'z');
             ASSERT_EQ(rawFrame(body).size(), length);
             file.replace(at, length, rawFrame(body));
         }},
        {"an unknown value type under a good checksum",
         [=](QByteArray& file, QByteArray&, const std::vector<qint64>& starts) {
             const auto [at, length] = frameAt(starts, starts.size() / 3);
             file.replace(at, length, rawFrame(textKey("other") + QByteArray(1, '\x63') + QByteArray(length - 16, 'y')));
         }},
        {"the file cut inside the bytes the mark vouches for",
         [=](QByteArray& file, QByteArray&, const std::vector<qint64>& starts) {
             const auto [at, length] = frameAt(starts, starts.size() / 2);
             file.truncate(at + length / 2);
         }},
        {"frames written after the mark",
         [](QByteArray& file, QByteArray&, const std::vector<qint64>&) {
             const BoxValue v(QStringLiteral("later"));
             file += FrameCodec::encodeFrame(BoxKey(QStringLiteral("key1")), &v);
             file += FrameCodec::encodeFrame(BoxKey(QStringLiteral("key2")), nullptr);
         }},
        {"a damaged frame written after the mark, then a good one",
         [](QByteArray& file, QByteArray&, const std::vector<qint64>&) {
             const BoxValue v(QStringLiteral("later"));
             QByteArray bad = FrameCodec::encodeFrame(BoxKey(QStringLiteral("key3")), &v);
             bad[8] = static_cast<char>(bad[8] ^ 1);
             file += bad + FrameCodec::encodeFrame(BoxKey(QStringLiteral("key4")), &v);
         }},
        {"the file without its first frame (every offset moved)",
         [=](QByteArray& file, QByteArray&, const std::vector<qint64>& starts) { file.remove(0, starts[1]); }},
        {"a damaged mark",
         [=](QByteArray& file, QByteArray& mark, const std::vector<qint64>& starts) {
             mark[mark.size() / 2] = static_cast<char>(mark[mark.size() / 2] ^ 0x01);
             const auto [at, length] = frameAt(starts, 2);
             file[at + length - 6] = static_cast<char>(file[at + length - 6] ^ 0x01);
         }},
        {"a mark vouching for more than the file holds",
         [](QByteArray& file, QByteArray&, const std::vector<qint64>&) { file.chop(1); }},
        {"a flipped byte in the saved index",
         [](QByteArray&, QByteArray& mark, const std::vector<qint64>&) {
             // Inside the table, not merely in an empty slot: the checksum must catch it anyway.
             const qsizetype at = markEnd(mark) + (mark.size() - markEnd(mark)) / 3;
             mark[at] = static_cast<char>(mark[at] ^ 0x04);
         }},
        {"the saved index cut short", [](QByteArray&, QByteArray& mark, const std::vector<qint64>&) { mark.chop(16); }},
        {"the saved index without its last byte",
         [](QByteArray&, QByteArray& mark, const std::vector<qint64>&) { mark.chop(1); }},
        {"a saved index of another layout",
         [](QByteArray&, QByteArray& mark, const std::vector<qint64>&) {
             char* layout = mark.data() + markEnd(mark) - kIndexFieldsFromEnd;
             qToLittleEndian(qFromLittleEndian<quint32>(layout) + 1, layout);
             resealMark(mark);
         }},
        {"another box's mark and saved index",
         [=](QByteArray&, QByteArray& mark, const std::vector<qint64>&) { mark = other; }},
        {"another box's saved index behind this mark",
         [=](QByteArray&, QByteArray& mark, const std::vector<qint64>&) {
             // As long as this mark's own table, so it is read whole.
             const qsizetype length = mark.size() - markEnd(mark);
             QByteArray index = other.mid(markEnd(other)).left(length);
             index += QByteArray(length - index.size(), '\0');
             mark = mark.left(markEnd(mark)) + index;
         }},
        {"a saved index, then frames written after the mark and a changed byte in them",
         [](QByteArray& file, QByteArray&, const std::vector<qint64>&) {
             const BoxValue v(QStringLiteral("later"));
             QByteArray added = FrameCodec::encodeFrame(BoxKey(QStringLiteral("key5")), &v);
             added[added.size() / 2] = static_cast<char>(added[added.size() / 2] ^ 0x20);
             file += FrameCodec::encodeFrame(BoxKey(QStringLiteral("key7")), nullptr) + added;
         }},
    };
}

// Each case on a tiny file (its saved index read with the mark's first bytes), a small one (a few
// pieces of the mark) and one large enough to be checked on several threads when there is no
// mark (and to have its saved index read beside its data).
TEST(BoxLoadingTest, FastOpeningsKeepWhatLoadingOneByOneKeeps) {
    for (const auto& [writes, padding] : {std::pair(200, 0), std::pair(3000, 0), std::pair(kLargeMixedWrites, kLargeMixedPadding)}) {
        SCOPED_TRACE(writes);
        QTemporaryDir source;
        const std::vector<qint64> starts = writeMixedBox(source.path(), writes, nullptr, padding);
        const QByteArray file = readBytes(Box::dataFilePath(source.path(), QStringLiteral("test")));
        const QByteArray mark = readBytes(Box::checkMarkFilePath(source.path(), QStringLiteral("test")));
        ASSERT_EQ(file.size(), starts.back());
        ASSERT_FALSE(mark.isEmpty());
        // The mark carries the index, so the sound cases take it.
        ASSERT_GT(BoxCheckMark::read(Box::checkMarkFilePath(source.path(), QStringLiteral("test")))->indexSlots, 0U);
        // Another box of as many writes, with other keys and values.
        QTemporaryDir otherBox;
        {
            auto box = Box::open(otherBox.path(), QStringLiteral("test"));
            for (int i = 0; i < writes; ++i) {
                box->put(QStringLiteral("other%1").arg(i), QStringLiteral("another value %1").arg(i) + QString(padding, QLatin1Char('q')));
            }
        }
        const QByteArray other = readBytes(Box::checkMarkFilePath(otherBox.path(), QStringLiteral("test")));
        if (padding > 0) {
            ASSERT_GE(file.size(), 2 * Box::kParallelCheckMinimum);
        } else if (writes < 1000) {
            // The mark and its index within the first read of the mark file.
            ASSERT_LE(mark.size(), 16 * 1024);
        }
        for (const Case& c : cases(other)) {
            SCOPED_TRACE(c.what);
            QByteArray changedFile = file;
            QByteArray changedMark = mark;
            c.change(changedFile, changedMark, starts);
            QTemporaryDir fast;
            QTemporaryDir reference;
            for (const QString& dir : {fast.path(), reference.path()}) {
                writeBytes(Box::dataFilePath(dir, QStringLiteral("test")), changedFile);
                if (!changedMark.isEmpty()) {
                    writeBytes(Box::checkMarkFilePath(dir, QStringLiteral("test")), changedMark);
                }
            }
            const Outcome expected = openAndRecord(reference.path(), Box::Loading::OneByOne);
            expectSame(openAndRecord(fast.path(), Box::Loading::Fast), expected);
            // The mark the first opening left vouches for the file as it is now: a second
            // opening keeps the same again, without a warning.
            Outcome again = openAndRecord(fast.path(), Box::Loading::Fast);
            EXPECT_EQ(again.warnings, 0);
            again.warnings = expected.warnings;
            expectSame(again, expected);
        }
    }
}

// A box opened from its saved index, then written to (puts, deletes, enough overwrites for a
// compaction to move every frame), closed and opened again: each opening keeps what the
// one-by-one load of the same files keeps, and the index saved at each close is the new one.
TEST(BoxLoadingTest, WritesAfterOpeningFromTheSavedIndexAreKept) {
    QTemporaryDir dir;
    writeMixedBox(dir.path(), 3000);
    std::map<BoxKey, BoxValue> expected = openAndRecord(dir.path(), Box::Loading::OneByOne).entries;
    auto expectReference = [&](const char* when) {
        SCOPED_TRACE(when);
        expectFastAsReference(dir.path(), expected);
    };
    expectReference("closed once");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        qsizetype compactions = 0;
        {
            auto box = Box::open(dir.path(), QStringLiteral("test"));
            ASSERT_TRUE(box->value(QStringLiteral("key4")).has_value());
            box->put(QStringLiteral("new %1").arg(round), round);
            expected[BoxKey(QStringLiteral("new %1").arg(round))] = BoxValue(qint64{round});
            box->remove(QStringLiteral("key%1").arg(round + 1));
            expected.erase(BoxKey(QStringLiteral("key%1").arg(round + 1)));
            box->put(7 * round, QStringLiteral("replaced"));
            expected[BoxKey(7 * round)] = BoxValue(QStringLiteral("replaced"));
            if (round == 1) {
                // Enough dead entries for a compaction.
                for (int i = 0; i < 600; ++i) {
                    box->put(QStringLiteral("churn"), i);
                }
                expected[BoxKey(QStringLiteral("churn"))] = BoxValue(qint64{599});
                compactions = box->deadEntries() < 600 ? 1 : 0;
            }
            EXPECT_EQ(box->size(), static_cast<qsizetype>(expected.size()));
        }
        if (round == 1) {
            EXPECT_EQ(compactions, 1);
        }
        const auto mark = BoxCheckMark::read(Box::checkMarkFilePath(dir.path(), QStringLiteral("test")));
        ASSERT_TRUE(mark.has_value());
        EXPECT_GT(mark->indexSlots, 0U);
        EXPECT_EQ(mark->entries, static_cast<qint64>(expected.size()));
        expectReference("written to and closed again");
    }
}

// The opening really takes the saved index when everything about it holds: a table forged to
// name no keys, with every checksum set to match, opens as an empty box, which nothing but the
// saved table could make of these frames. (The checksums guard against damage, not forgery.)
// Whether the table comes with the mark's first bytes, is read after them, or is read on the
// shared pool beside the data of a large box.
TEST(BoxLoadingTest, ASavedIndexThatHoldsIsTaken) {
    for (const auto& [writes, padding] : {std::pair(200, 0), std::pair(3000, 0), std::pair(kLargeMixedWrites, kLargeMixedPadding)}) {
        SCOPED_TRACE(writes);
        QTemporaryDir dir;
        writeMixedBox(dir.path(), writes, nullptr, padding);
        if (padding > 0) {
            ASSERT_GE(QFileInfo(Box::dataFilePath(dir.path(), QStringLiteral("test"))).size(), Box::kParallelIndexMinimum);
        }
        const QString path = Box::checkMarkFilePath(dir.path(), QStringLiteral("test"));
        QByteArray mark = readBytes(path);
        const qsizetype end = markEnd(mark);
        const QByteArray empty(mark.size() - end, '\0');
        char* fields = mark.data() + end - kIndexFieldsFromEnd;
        qToLittleEndian(crc32c(empty.constData(), empty.size()), fields + 4 + 8 + 8);
        // No live keys: the entry count sits in the mark's header.
        qToLittleEndian(quint64{0}, mark.data() + 20);
        resealMark(mark);
        writeBytes(path, mark.left(end) + empty);
        EXPECT_EQ(Box::open(dir.path(), QStringLiteral("test"))->size(), 0);
    }
}

// An entry keeps its frame's offset whole (from the first byte of a box to the largest offset
// it can hold) and a tag of the key's hash that moving the frame keeps; its home slot is the
// key's hash & mask in a table of any size, from the tag in small tables and from the key in
// the frame in tables larger than the tag can place.
TEST(BoxLoadingTest, AnEntryFindsItsHomeSlotInTablesOfEverySize) {
    const BoxValue value(QStringLiteral("v"));
    QByteArray image;
    std::vector<std::pair<qint64, quint64>> frames; // offset, hash
    for (const QString& key : {QString(), QStringLiteral("k"), QStringLiteral("station.000042"),
                               QString(FrameCodec::kMaxTextKeyBytes, QLatin1Char('z'))}) {
        frames.emplace_back(image.size(), BoxIndex::textHash(key.toUtf8().constData(), key.toUtf8().size()));
        image += FrameCodec::encodeFrame(BoxKey(key), &value);
    }
    for (const int key : {0, 7, 1 << 30}) {
        frames.emplace_back(image.size(), BoxIndex::integerHash(static_cast<quint32>(key)));
        image += FrameCodec::encodeFrame(BoxKey(key), &value);
    }
    for (const auto& [offset, hash] : frames) {
        const BoxIndex::Entry e = BoxIndex::Entry::of(hash, offset);
        EXPECT_FALSE(e.empty());
        EXPECT_EQ(e.offset(), offset);
        EXPECT_EQ(e.length(image.constData()), qFromLittleEndian<quint32>(image.constData() + offset));
        for (const int bits : {4, 16, BoxIndex::kTagBits, BoxIndex::kTagBits + 1, 32, 40}) {
            const quint64 mask = (quint64{1} << bits) - 1;
            EXPECT_EQ(BoxIndex::homeOf(image.constData(), e, mask), hash & mask) << bits;
        }
    }
    for (const qint64 offset : {qint64{0}, qint64{1}, qint64{1} << 32, BoxIndex::kMaxOffset}) {
        BoxIndex::Entry e = BoxIndex::Entry::of(0xabcdef0123456789ULL, 5);
        e.moveTo(offset);
        EXPECT_EQ(e.offset(), offset);
        EXPECT_EQ(e.tag(), 0xabcdef0123456789ULL & BoxIndex::kTagMask);
    }
    EXPECT_TRUE(BoxIndex::Entry{}.empty());
}

// Text keys of every length a frame can hold (hashed in different ways below 4, below 8, up to
// 16 and beyond), keys that differ only in their first or last byte, replaced and deleted keys
// and integer keys among them: the marked opening's bulk indexing keeps what the one-by-one load
// keeps, and every key is found again.
TEST(BoxLoadingTest, KeysOfEveryLengthAreIndexedAlike) {
    QTemporaryDir dir;
    std::map<BoxKey, BoxValue> expected;
    {
        auto box = Box::open(dir.path(), QStringLiteral("test"));
        for (int length = 0; length <= FrameCodec::kMaxTextKeyBytes; ++length) {
            for (const char last : {'a', 'b'}) {
                QString key(length, QLatin1Char('k'));
                if (length > 0) {
                    key[length - 1] = QLatin1Char(last);
                } else if (last == 'b') {
                    continue;
                }
                box->put(key, qint64{length});
                expected[BoxKey(key)] = BoxValue(qint64{length});
                if (length > 0) {
                    QString first = key;
                    first[0] = QLatin1Char('x');
                    box->put(first, qint64{-length});
                    expected[BoxKey(first)] = BoxValue(qint64{-length});
                }
            }
            box->put(length, QStringLiteral("integer %1").arg(length));
            expected[BoxKey(length)] = BoxValue(QStringLiteral("integer %1").arg(length));
        }
        for (int length = 0; length <= FrameCodec::kMaxTextKeyBytes; length += 3) {
            const QString key(length, QLatin1Char('k'));
            if (length % 2 == 0) {
                box->remove(key);
                expected.erase(BoxKey(key));
            } else {
                box->put(key, QStringLiteral("replaced"));
                expected[BoxKey(key)] = BoxValue(QStringLiteral("replaced"));
            }
        }
    }
    expectFastAsReference(dir.path(), expected);
    auto box = Box::open(dir.path(), QStringLiteral("test"));
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(box->contains(key)) << key.describe().toStdString();
        ASSERT_EQ(box->get(key), value);
    }
    EXPECT_FALSE(box->contains(QString(150, QLatin1Char('z'))));
}

// Closing writes a mark for the file as it is, naming its live keys, with the index behind it; a
// mark that is cut short, damaged or of another layout is refused whole.
TEST(BoxLoadingTest, TheMarkDescribesTheFileAndRefusesDamage) {
    QTemporaryDir dir;
    writeMixedBox(dir.path(), 3000);
    qsizetype live;
    qsizetype dead;
    qint64 size;
    {
        auto box = Box::open(dir.path(), QStringLiteral("test"));
        box->put(QStringLiteral("one more"), 1);
        live = box->size();
        dead = box->deadEntries();
        size = box->fileSize();
    }
    const QString path = Box::checkMarkFilePath(dir.path(), QStringLiteral("test"));
    const std::optional<BoxCheckMark> mark = BoxCheckMark::read(path);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->covered, size);
    EXPECT_EQ(mark->entries, live);
    EXPECT_EQ(static_cast<qsizetype>(mark->pieces.size()), BoxCheckMark::pieceCount(size));
    std::vector<quint32> expected;
    const QByteArray file = readBytes(Box::dataFilePath(dir.path(), QStringLiteral("test")));
    BoxCheckMark::checksumPieces(file.constData(), file.size(), 0, expected);
    EXPECT_EQ(mark->pieces, expected);

    // The index as it was at close follows the mark, under the checksum the mark holds.
    EXPECT_EQ(mark->dead, dead);
    ASSERT_GT(mark->indexSlots, 0U);
    const QByteArray bytes = mark->encode();
    const QByteArray written = readBytes(path);
    EXPECT_EQ(written.left(bytes.size()), bytes);
    const QByteArray index = written.mid(bytes.size());
    EXPECT_EQ(index.size(), static_cast<qsizetype>(mark->indexSlots * sizeof(BoxIndex::Entry)));
    EXPECT_EQ(crc32c(index.constData(), index.size()), mark->indexChecksum);
    BoxIndex taken;
    EXPECT_TRUE(BoxCheckMark::read(path, &taken)->indexLoaded);
    EXPECT_EQ(taken.size(), live);
    EXPECT_FALSE(BoxCheckMark::decode(bytes.left(bytes.size() - 1)).has_value());
    EXPECT_FALSE(BoxCheckMark::decode(bytes + QByteArray(1, '\0')).has_value());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QByteArray damaged = bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x40);
        ASSERT_FALSE(BoxCheckMark::decode(damaged).has_value()) << i;
    }
}

} // namespace
} // namespace korvanta::platform::boxes

// The box engine against its files: reopening, tail repair, deletes, compaction thresholds,
// compaction-file settling, the lock file and write failures.
#include "box_test_support.h"

#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <sys/resource.h>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;

class BoxFileTest : public BoxDirTest {};

TEST_F(BoxFileTest, EntriesSurviveReopeningAndKeysAreOrdered) {
    {
        auto box = open(QStringLiteral("Settings")); // names are lower-cased
        box->put("eula_accepted", true);
        box->put("preferred_locale", "ru");
        box->put(10, QStringList{"a", "b"});
        box->put(2, BoxValue());
        box->put("B", 1.5);
        box->put("preferred_locale", "en");
        EXPECT_EQ(box->deadEntries(), 1);
    }
    EXPECT_FALSE(QFile::exists(lockPath("settings")));
    auto box = open(QStringLiteral("settings"));
    EXPECT_EQ(box->get("eula_accepted"), BoxValue(true));
    EXPECT_EQ(box->get("preferred_locale"), BoxValue("en"));
    EXPECT_EQ(box->get(10).as<QStringList>(), (QStringList{"a", "b"}));
    EXPECT_TRUE(box->contains(2));
    EXPECT_TRUE(box->get(2).isNull());
    EXPECT_EQ(box->get("missing", "dflt"), BoxValue("dflt"));
    EXPECT_EQ(box->deadEntries(), 1);
    EXPECT_EQ(box->keys(), (QList<BoxKey>{2, 10, "B", "eula_accepted", "preferred_locale"}));
    EXPECT_TRUE(QFile::exists(lockPath("settings")));
}

TEST_F(BoxFileTest, ATornTailIsCutToTheLastWholeFrame) {
    qint64 twoFrames = 0;
    {
        auto box = open();
        box->put("a", "first");
        box->put("b", "second");
        twoFrames = box->fileSize();
        box->put("c", "third");
    }
    QByteArray bytes = readBytes(dataPath("test"));
    for (qsizetype cut : {1, 4, 10}) {
        SCOPED_TRACE(cut);
        writeBytes(dataPath("test"), bytes.left(bytes.size() - cut));
        auto box = open();
        EXPECT_EQ(box->get("a"), BoxValue("first"));
        EXPECT_EQ(box->get("b"), BoxValue("second"));
        EXPECT_FALSE(box->contains("c"));
        EXPECT_EQ(QFileInfo(dataPath("test")).size(), twoFrames);
        // The repaired box takes new writes at its new end.
        box->put("d", 4);
        box.reset();
        EXPECT_EQ(open()->get("d"), BoxValue(4));
    }
}

// A damaged frame costs that frame alone: the file is rewritten with the others, with one
// warning, and opens cleanly from then on.
TEST_F(BoxFileTest, OneFlippedBitDropsThatEntryAlone) {
    qint64 firstEnd = 0;
    qint64 secondEnd = 0;
    {
        auto box = open();
        box->put("a", "one");
        firstEnd = box->fileSize();
        box->put("b", "two");
        secondEnd = box->fileSize();
        box->put("c", "three");
    }
    QByteArray bytes = readBytes(dataPath("test"));
    const QByteArray kept = bytes.left(firstEnd) + bytes.mid(secondEnd);
    bytes[secondEnd - 6] = static_cast<char>(bytes[secondEnd - 6] ^ 0x10); // inside b's value
    writeBytes(dataPath("test"), bytes);
    {
        log::LogCapture capture;
        auto box = open();
        EXPECT_EQ(box->get("a"), BoxValue("one"));
        EXPECT_FALSE(box->contains("b"));
        EXPECT_EQ(box->get("c"), BoxValue("three"));
        EXPECT_EQ(readBytes(dataPath("test")), kept);
        EXPECT_EQ(warnings(capture), 1);
        box->put("d", 4);
    }
    log::LogCapture capture;
    auto box = open();
    EXPECT_EQ(box->keys(), (QList<BoxKey>{"a", "c", "d"}));
    EXPECT_EQ(warnings(capture), 0);
}

// Damage found again by a scan: a flipped bit in a length field (which would point past good
// frames, or to nowhere), a frame overwritten with garbage, and garbage between two frames each
// cost only the bytes they spoil.
TEST_F(BoxFileTest, DamageInsideTheFileIsSkippedAndTheFramesAfterItKept) {
    // Frames of 32 bytes each, so a length with bit 6 flipped (96) lands on the third frame after.
    std::vector<QByteArray> frames;
    QList<BoxValue> values;
    for (int i = 0; i < 8; ++i) {
        values.append(BoxValue(QStringLiteral("v%1").arg(i).leftJustified(15, u'.')));
        frames.push_back(FrameCodec::encodeFrame(BoxKey(QStringLiteral("k%1").arg(i)), &values.back()));
    }
    const qsizetype size = 32;
    QByteArray file;
    for (const QByteArray& f : frames) {
        ASSERT_EQ(f.size(), size);
        file += f;
    }
    auto flipLengthBit = [&](QByteArray bytes, int frame, int bit) {
        bytes[frame * size + bit / 8] = static_cast<char>(bytes[frame * size + bit / 8] ^ (1 << (bit % 8)));
        return bytes;
    };
    // Which frames each damaged file loses.
    struct Case {
        const char* what;
        QByteArray bytes;
        QList<int> lost;
    };
    QByteArray garbageFrame = file;
    garbageFrame.replace(2 * size, size, QByteArray(size, '\x5A'));
    QByteArray garbageBetween = file;
    garbageBetween.insert(5 * size, QByteArray("\x09\x00\x00\x00garbage"));
    const Case cases[] = {
        {"length pointing at a later frame", flipLengthBit(file, 1, 6), {1}},
        {"length far past the end", flipLengthBit(file, 3, 30), {3}},
        {"length below the minimum", flipLengthBit(file, 4, 5), {4}},
        {"a frame overwritten", garbageFrame, {2}},
        {"garbage between two frames", garbageBetween, {}},
        {"two neighbours damaged", flipLengthBit(flipLengthBit(file, 5, 30), 6, 40), {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dataPath("test"), c.bytes);
        QByteArray kept;
        QList<BoxKey> keys;
        for (int i = 0; i < 8; ++i) {
            if (!c.lost.contains(i)) {
                kept += frames[i];
                keys.append(BoxKey(QStringLiteral("k%1").arg(i)));
            }
        }
        auto box = open();
        EXPECT_EQ(box->keys(), keys);
        for (const BoxKey& key : keys) {
            EXPECT_EQ(box->get(key), values[key.text().mid(1).toInt()]);
        }
        EXPECT_EQ(readBytes(dataPath("test")), kept);
    }
}

TEST_F(BoxFileTest, DamagedTailsAreCutOff) {
    const BoxValue v("value");
    const QByteArray good = FrameCodec::encodeFrame(BoxKey("a"), &v);
    const QByteArray tails[] = {
        u32(3) + "xyzxyz",          // length below 8
        u32(1000) + "abc",          // length past the end
        QByteArray("\x01\x02", 2),  // fewer than 4 bytes
    };
    for (const QByteArray& tail : tails) {
        writeBytes(dataPath("test"), good + tail);
        auto box = open();
        EXPECT_EQ(box->get("a"), v);
        EXPECT_EQ(QFileInfo(dataPath("test")).size(), good.size());
    }
}

TEST_F(BoxFileTest, DeletingAnAbsentKeyLeavesTheFileByteIdentical) {
    auto box = open();
    box->put("a", 1);
    box->put(5, "x");
    const QByteArray before = readBytes(dataPath("test"));
    box->remove("missing");
    box->remove(6);
    box->removeAll({"nope", 99});
    EXPECT_EQ(readBytes(dataPath("test")), before);
    EXPECT_EQ(box->deadEntries(), 0);

    box->remove("a");
    EXPECT_FALSE(box->contains("a"));
    EXPECT_EQ(box->deadEntries(), 1);
    EXPECT_GT(readBytes(dataPath("test")).size(), before.size());
    box.reset();
    auto again = open();
    EXPECT_FALSE(again->contains("a"));
    EXPECT_EQ(again->get(5), BoxValue("x"));
}

TEST_F(BoxFileTest, PutAllAndRemoveAllAreOneWriteAndSeeEachOther) {
    auto box = open();
    box->putAll({{"a", 1}, {"b", 2}, {"a", 3}});
    EXPECT_EQ(box->get("a"), BoxValue(3));
    EXPECT_EQ(box->deadEntries(), 1);
    box->removeAll({"a", "a", "b"}); // the second "a" is already gone
    EXPECT_EQ(box->size(), 0);
    EXPECT_EQ(box->deadEntries(), 3);
}

// Compaction runs when dead > 60 and dead / live > 0.15 (or dead > 60 with no live keys).
TEST_F(BoxFileTest, CompactionThresholds) {
    struct Case {
        int live;
        int dead;
        bool compacts;
    };
    const Case cases[] = {
        {300, 61, true}, {500, 61, false}, {1, 60, false}, {300, 60, false}, {0, 60, false}, {0, 61, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 live, %2 dead").arg(c.live).arg(c.dead).toStdString());
        const QString name = QStringLiteral("c%1").arg(n++);
        auto box = open(name);
        // Dead entries come from overwriting keys; with no live keys at the end, from
        // overwriting one key and then deleting it.
        const int keys = qMax(c.live, 1);
        QList<std::pair<BoxKey, BoxValue>> initial;
        for (int i = 0; i < keys; ++i) {
            initial.append({QStringLiteral("key%1").arg(i), i});
        }
        box->putAll(initial);
        bool compacted = false;
        const int overwrites = c.live == 0 ? c.dead - 1 : c.dead;
        for (int i = 0; i < overwrites; ++i) {
            const qint64 before = box->fileSize();
            box->put(QStringLiteral("key%1").arg(i % keys), -i);
            compacted = compacted || box->fileSize() < before;
        }
        if (c.live == 0) {
            const qint64 before = box->fileSize();
            box->remove("key0");
            compacted = compacted || box->fileSize() < before;
        }
        EXPECT_EQ(compacted, c.compacts);
        EXPECT_EQ(box->deadEntries(), c.compacts ? 0 : c.dead);
        if (c.compacts) {
            // Only the live frames remain, and they read back after reopening.
            QByteArray expected;
            for (const BoxKey& key : box->keys()) {
                const BoxValue v = box->get(key);
                FrameCodec::appendFrame(expected, key, &v);
            }
            EXPECT_EQ(box->fileSize(), expected.size());
            EXPECT_EQ(QFileInfo(dataPath(name)).size(), expected.size());
            EXPECT_FALSE(QFile::exists(compactionPath(name)));
            std::map<QString, BoxValue> before;
            for (const BoxKey& key : box->keys()) {
                before[key.text()] = box->get(key);
            }
            box.reset();
            auto reopened = open(name);
            EXPECT_EQ(reopened->size(), static_cast<qsizetype>(before.size()));
            for (const auto& [key, value] : before) {
                EXPECT_EQ(reopened->get(key), value);
            }
            EXPECT_EQ(reopened->deadEntries(), 0);
        }
    }
}

TEST_F(BoxFileTest, ACompactionOfAFileCutShortLeavesItAsItWas) {
    auto box = open();
    box->put("a", 1);
    box->put("b", QString(100, u'x'));
    QFile file(dataPath("test"));
    ASSERT_TRUE(file.resize(box->fileSize() - 10));
    const QByteArray cut = readBytes(dataPath("test"));
    EXPECT_THROW(box->compact(), Exception);
    EXPECT_EQ(readBytes(dataPath("test")), cut);
    EXPECT_FALSE(QFile::exists(compactionPath("test")));
    EXPECT_EQ(box->get("b"), BoxValue(QString(100, u'x')));
}

TEST_F(BoxFileTest, ALeftoverCompactionFileIsDeleted) {
    open()->put("a", 1);
    writeBytes(compactionPath("test"), "stale half-written compaction");
    auto box = open();
    EXPECT_FALSE(QFile::exists(compactionPath("test")));
    EXPECT_EQ(box->get("a"), BoxValue(1));
}

TEST_F(BoxFileTest, ALoneCompactionFileBecomesTheDataFile) {
    open()->put("a", "kept");
    ASSERT_TRUE(QFile::rename(dataPath("test"), compactionPath("test")));
    auto box = open();
    EXPECT_EQ(box->get("a"), BoxValue("kept"));
    EXPECT_TRUE(QFile::exists(dataPath("test")));
    EXPECT_FALSE(QFile::exists(compactionPath("test")));
}

TEST_F(BoxFileTest, AMissingFolderIsCreated) {
    const QString nested = dir() + QStringLiteral("/a/b");
    auto box = Box::open(nested, QStringLiteral("x"));
    box->put(1, 1);
    EXPECT_TRUE(QFile::exists(nested + QStringLiteral("/x") + QLatin1StringView(Box::kDataExtension)));
}

TEST_F(BoxFileTest, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* name : {"", "../x", "a/b", ".hidden", "a\\b", "nul\x01"}) {
        EXPECT_THROW(open(QString::fromLatin1(name)), Exception) << name;
    }
    EXPECT_NO_THROW(open(QStringLiteral("offline_regions")));
    EXPECT_NO_THROW(open(QStringLiteral("chat-prefs.v2")));
}

TEST_F(BoxFileTest, ASecondOpeningOfAnOpenBoxIsRefusedAndTheLockIsReleasedOnClose) {
    auto box = open();
    try {
        open();
        FAIL() << "opened twice";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("another process"))) << e.message().toStdString();
    }
    // The refused opening changed nothing and left the lock in place.
    EXPECT_TRUE(QFile::exists(lockPath("test")));
    box->put("still", "works");
    box->close();
    EXPECT_FALSE(QFile::exists(lockPath("test")));
    EXPECT_EQ(open()->get("still"), BoxValue("works"));
}

TEST_F(BoxFileTest, AClosedBoxReadsEmptyAndRefusesWrites) {
    auto box = open();
    box->put("a", 1);
    box->close();
    box->close();
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(box->contains("a"));
    EXPECT_THROW(box->put("a", 2), StateError);
    EXPECT_THROW(box->remove("a"), StateError);
}

TEST_F(BoxFileTest, ARefusedKeyChangesNothing) {
    auto box = open();
    box->put("a", 1);
    const QByteArray before = readBytes(dataPath("test"));
    EXPECT_THROW(box->putAll({{"b", 2}, {QString(300, u'k'), 3}}), Exception);
    EXPECT_FALSE(box->contains("b"));
    EXPECT_EQ(box->size(), 1);
    EXPECT_EQ(readBytes(dataPath("test")), before);
}

// A write the file system refuses (here: the file size limit) is undone in memory and on disk.
TEST_F(BoxFileTest, AFailedWriteIsUndone) {
    auto box = open();
    box->put("a", "small");
    const QByteArray before = readBytes(dataPath("test"));

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(before.size() + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool threw = false;
    try {
        box->put("a", QString(1000, u'x'));
    } catch (const Exception&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(threw);
    EXPECT_EQ(box->get("a"), BoxValue("small"));
    EXPECT_EQ(box->deadEntries(), 0);
    EXPECT_EQ(readBytes(dataPath("test")), before);
    box->put("b", 2);
    box.reset();
    auto again = open();
    EXPECT_EQ(again->get("a"), BoxValue("small"));
    EXPECT_EQ(again->get("b"), BoxValue(2));
}

// A file of a few megabytes is read and checked in pieces: frames crossing the pieces' edges,
// one frame larger than any piece, overwrites and deletes read back as written, and damage far
// into the file (a flipped bit, a wrong length) costs that frame alone, wherever the frame lies
// relative to the pieces; a torn tail cuts the file at the torn frame.
TEST_F(BoxFileTest, LargeFilesReadBackAndLoseOnlyTheDamagedFrame) {
    std::vector<qint64> starts; // of every frame, in file order
    std::vector<std::pair<QString, std::optional<BoxValue>>> writes; // what each frame says
    std::size_t bigFrame = 0;
    {
        auto box = open();
        auto write = [&](const QString& key, const BoxValue* value) {
            starts.push_back(box->fileSize());
            if (value) {
                box->put(key, *value);
                writes.emplace_back(key, *value);
            } else {
                box->remove(key);
                writes.emplace_back(key, std::nullopt);
            }
        };
        for (int i = 0; i < 6000; ++i) {
            const BoxValue v(QString(i % 700, QChar(u'a' + i % 26)) + QString::number(i));
            write(QStringLiteral("key%1").arg(i), &v);
            if (i % 250 == 0) {
                const BoxValue again(i);
                write(QStringLiteral("key%1").arg(i / 2), &again);
                write(QStringLiteral("key%1").arg(i / 3 + 1), nullptr);
            }
            if (i == 3000) {
                const BoxValue big(QByteArray(700 * 1024, 'b'));
                bigFrame = starts.size();
                write(QStringLiteral("big"), &big);
            }
        }
        EXPECT_GT(box->fileSize(), 2 * 1024 * 1024);
        EXPECT_GT(box->deadEntries(), 0);
    }
    // The live entries after the first n frames, but for the one lost.
    auto entriesBefore = [&](std::size_t n, std::size_t lost = SIZE_MAX) {
        std::map<QString, BoxValue> entries;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == lost) {
                continue;
            }
            if (writes[i].second) {
                entries[writes[i].first] = *writes[i].second;
            } else {
                entries.erase(writes[i].first);
            }
        }
        return entries;
    };
    const QByteArray file = readBytes(dataPath("test"));
    // size < 0: the file was rewritten with the live entries, so it is as long as their frames.
    auto check = [&](const std::map<QString, BoxValue>& entries, qint64 size) {
        auto box = open();
        EXPECT_EQ(box->size(), static_cast<qsizetype>(entries.size()));
        for (const auto& [key, value] : entries) {
            ASSERT_EQ(box->get(key), value) << key.toStdString();
        }
        if (size < 0) {
            EXPECT_EQ(box->deadEntries(), 0);
            qint64 live = 0;
            for (const auto& [key, value] : entries) {
                live += FrameCodec::encodeFrame(BoxKey(key), &value).size();
            }
            size = live;
        }
        EXPECT_EQ(QFileInfo(dataPath("test")).size(), size);
    };
    check(entriesBefore(writes.size()), file.size());

    struct Case {
        const char* what;
        std::size_t frame; // the damaged frame, by position
        int how;           // 0 flip a bit in it, 1 break its length, 2 cut the file inside it
    };
    const Case cases[] = {
        {"flipped bit near the middle", starts.size() / 2, 0},
        {"flipped bit in the last frame", starts.size() - 1, 0},
        {"length past the end far in", starts.size() * 3 / 4, 1},
        {"torn tail", starts.size() - 1, 2},
        {"flipped bit in the second frame", 1, 0},
        {"flipped bit in the frame larger than a piece", bigFrame, 0},
        {"torn inside the frame larger than a piece", bigFrame, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = file;
        const qint64 at = starts[c.frame];
        const qint64 end = c.frame + 1 < starts.size() ? starts[c.frame + 1] : file.size();
        if (c.how == 0) {
            damaged[(at + end) / 2] = static_cast<char>(damaged[(at + end) / 2] ^ 0x04);
        } else if (c.how == 1) {
            qToLittleEndian(static_cast<quint32>(file.size()), damaged.data() + at);
        } else {
            damaged.truncate((at + end) / 2);
        }
        writeBytes(dataPath("test"), damaged);
        if (c.how == 2 || c.frame + 1 == starts.size()) {
            // Nothing good after the damage: the file is cut there.
            check(entriesBefore(c.frame), at);
        } else {
            check(entriesBefore(writes.size(), c.frame), -1);
        }
    }
}

// A file of at least the size checked on several threads at once keeps exactly what reading its
// frames one by one keeps: every frame but the bad ones, wherever they lie (a flipped bit, a
// frame whose checksum holds but whose key or value type is unknown, a length past the end) and
// however many there are, with the file rewritten to the kept entries; bad frames at the very
// end only cut the file.
TEST_F(BoxFileTest, ALargeFileCheckedOnSeveralThreadsLosesOnlyItsBadFrames) {
    // Of every frame, then the end of the file; overwrites and deletes few enough that no
    // compaction runs.
    qsizetype deadAfterWriting = 0;
    const std::vector<qint64> starts = writeMixedBox(dir(), kLargeMixedWrites, &deadAfterWriting, kLargeMixedPadding);
    EXPECT_GT(deadAfterWriting, 0);
    const QByteArray file = readBytes(dataPath("test"));
    ASSERT_EQ(file.size(), starts.back());
    ASSERT_GE(file.size(), 2 * Box::kParallelCheckMinimum);
    const std::size_t frames = starts.size() - 1;

    // What the first n frames but the lost ones leave in the box, replayed one frame after another.
    auto replay = [&](std::size_t n, const std::set<std::size_t>& lost = {}) {
        std::map<BoxKey, qint64> live; // key -> offset of its frame
        qsizetype dead = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (lost.count(i)) {
                continue;
            }
            const int k = static_cast<int>(i);
            if (k % 1000 == 999) {
                dead += live.erase(BoxKey(QStringLiteral("key%1").arg(k - 500))) ? 1 : 0;
            } else {
                const BoxKey key =
                    k % 7 == 0 ? BoxKey(k) : BoxKey(QStringLiteral("key%1").arg(k % 10 == 5 ? k - 5 : k));
                dead += live.count(key) ? 1 : 0;
                live[key] = starts[i];
            }
        }
        return std::pair(live, dead);
    };
    // Opens the box and checks it holds what the first n frames but the lost ones leave; with
    // rewritten, the file holds exactly the live frames in file order and nothing is dead, else
    // it is the first n frames as they were.
    auto expectKept = [&](std::size_t n, const std::set<std::size_t>& lost, bool rewritten) {
        auto box = open();
        const auto [live, dead] = replay(n, lost);
        EXPECT_EQ(box->size(), static_cast<qsizetype>(live.size()));
        std::vector<qint64> liveStarts;
        for (const auto& [key, at] : live) {
            const int i = static_cast<int>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
            const BoxValue expected = i % 7 == 0 ? BoxValue(static_cast<qint64>(i))
                                                 : BoxValue(mixedValue(i, kLargeMixedPadding));
            ASSERT_EQ(box->get(key), expected) << i;
            liveStarts.push_back(at);
        }
        if (rewritten) {
            std::sort(liveStarts.begin(), liveStarts.end());
            QByteArray expected;
            for (const qint64 at : liveStarts) {
                const auto i = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
                expected += file.mid(at, starts[i + 1] - at);
            }
            EXPECT_EQ(box->deadEntries(), 0);
            EXPECT_EQ(box->fileSize(), expected.size());
            EXPECT_TRUE(readBytes(dataPath("test")) == expected);
        } else {
            EXPECT_EQ(box->deadEntries(), dead);
            EXPECT_EQ(box->fileSize(), starts[n]);
            EXPECT_EQ(QFileInfo(dataPath("test")).size(), starts[n]);
        }
    };
    expectKept(frames, {}, false);

    // Damage of each kind at a frame, keeping every later frame where it is.
    enum How { Flip, Undecodable, UnknownValueType, PastTheEnd };
    auto damage = [&](QByteArray& bytes, std::size_t frame, How how) {
        const qint64 at = starts[frame];
        const qint64 length = starts[frame + 1] - at;
        if (how == Flip) {
            bytes[at + length / 2] = static_cast<char>(bytes[at + length / 2] ^ 0x20);
        } else if (how == Undecodable) {
            // An unknown key type under a checksum that holds, the frame's length unchanged.
            const QByteArray forged = rawFrame(QByteArray(1, '\x07') + QByteArray(length - 9, 'x'));
            bytes.replace(at, length, forged);
        } else if (how == UnknownValueType) {
            // A good key and an unknown value type under a checksum that holds.
            const QByteArray forged = rawFrame(textKey("other") + QByteArray(1, '\x63') + QByteArray(length - 16, 'y'));
            bytes.replace(at, length, forged);
        } else {
            qToLittleEndian(static_cast<quint32>(bytes.size()), bytes.data() + at);
        }
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, How>> bad;
    };
    const std::size_t early = frames / 10;
    const std::size_t middle = frames / 2;
    const std::size_t late = frames - 3;
    // One frame in a hundred flipped, as a worn disk might leave it.
    std::vector<std::pair<std::size_t, How>> everyHundredth;
    for (std::size_t frame = 37; frame < frames; frame += 100) {
        everyHundredth.emplace_back(frame, Flip);
    }
    const std::vector<Case> cases = {
        {"one flipped bit in the middle", {{middle, Flip}}},
        {"flipped bits early, in the middle and late", {{late, Flip}, {early, Flip}, {middle, Flip}}},
        {"an undecodable frame after a flipped bit", {{middle, Flip}, {late, Undecodable}}},
        {"a flipped bit after an undecodable frame", {{early, Undecodable}, {late, Flip}}},
        {"two undecodable frames", {{late, Undecodable}, {middle, Undecodable}}},
        {"an unknown value type", {{middle, UnknownValueType}}},
        {"a length past the end after a flipped bit", {{late, PastTheEnd}, {middle, Flip}}},
        {"a flipped bit in the very first frame", {{0, Flip}, {middle, Undecodable}}},
        {"neighbouring frames flipped", {{middle, Flip}, {middle + 1, Flip}, {middle + 2, PastTheEnd}}},
        {"one frame in a hundred flipped", everyHundredth},
        {"a flipped bit in the last frame", {{frames - 1, Flip}}},
        {"the last two frames flipped", {{frames - 1, Flip}, {frames - 2, Flip}}},
    };
    // Each case twice: with checkers on the shared pool, and with the pool's one thread held
    // busy, so that no checker starts before the opening is over and the opening thread checks
    // every frame itself.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const bool busyPool : {false, true}) {
        SCOPED_TRACE(busyPool ? "pool busy" : "pool free");
        QSemaphore started;
        QSemaphore release;
        // Frees the pool however this round ends.
        struct Free {
            QThreadPool* pool;
            QSemaphore& release;
            int threads;
            bool busy;
            ~Free() {
                if (busy) {
                    release.release();
                    pool->waitForDone();
                    pool->setMaxThreadCount(threads);
                }
            }
        } free{pool, release, threads, busyPool};
        if (busyPool) {
            pool->setMaxThreadCount(1);
            pool->start([&] {
                started.release();
                release.acquire();
            });
            started.acquire();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QByteArray bytes = file;
            for (const auto& [frame, how] : c.bad) {
                damage(bytes, frame, how);
            }
            ASSERT_EQ(bytes.size(), file.size());
            writeBytes(dataPath("test"), bytes);
            std::set<std::size_t> lost;
            for (const auto& [frame, how] : c.bad) {
                lost.insert(frame);
            }
            // Bad frames that reach the end of the file only cut it.
            std::size_t end = frames;
            while (end > 0 && lost.count(end - 1)) {
                lost.erase(--end);
            }
            log::LogCapture capture;
            expectKept(end, lost, !lost.empty());
            EXPECT_EQ(warnings(capture), 1);
        }
    }
}

// The bytes a fixed sequence of writes leaves in the file, written down once: any change to the
// frame layout, the value encodings, the checksum or what compaction keeps shows up here. Boxes
// written by earlier builds must stay readable, and files written now must match them.
TEST_F(BoxFileTest, AFixedSequenceOfWritesLeavesTheSameBytes) {
    // Hex of the file after the first writes, and after compaction and three more writes (each
    // frame's checksum checked against zlib's crc32 when these were written down).
    static constexpr const char* kFirst =
        "1400000001016104040000007465787480e2ca791600000000070000000404000000d081d0b6f66d88861b0000000108"
        "d0bad0bbd18ed18701000000000000284048fe01c02e00000001046c6973740a0500000001000000000000f03f020000"
        "0000000004400301000401000000788e103b1e1e000000010574657874730902000000010000007001000000717158de"
        "772100000001036d61700b0100000004010000006b0100000000000008c0eeb7893d1600000001056279746573050200"
        "000000ff0ff5997f1800000001047768656e1200008056febc78420152cf4d0124000000010362696711152d31323334"
        "35363738393031323334353637383930bfc3170d230000000104696e74730602000000000000000000f03f0000000000"
        "0000c092ee0093160000000105626f6f6c7308020000000100cf88f91f0b0000000101613c8107bd";
    static constexpr const char* kLast =
        "1600000000070000000404000000d081d0b6f66d88861b0000000108d0bad0bbd18ed18701000000000000284048fe01"
        "c02e00000001046c6973740a0500000001000000000000f03f0200000000000004400301000401000000788e103b1e1e"
        "000000010574657874730902000000010000007001000000717158de772100000001036d61700b010000000401000000"
        "6b0100000000000008c0eeb7893d1600000001056279746573050200000000ff0ff5997f1800000001047768656e1200"
        "008056febc78420152cf4d0124000000010362696711152d3132333435363738393031323334353637383930bfc3170d"
        "230000000104696e74730602000000000000000000f03f00000000000000c092ee0093160000000105626f6f6c730802"
        "0000000100cf88f91f1400000001016e010000000000004e4078a9f5441400000001017a02000000000000e03fe54903"
        "a30d000000000700000040cb918a"
        "16000000000900000004040000006e696e65afd9ae43";
    auto box = open();
    box->put("a", "text");
    box->put(7, QStringLiteral("\u0401\u0436"));
    box->put(QStringLiteral("\u043a\u043b\u044e\u0447"), 12);
    box->put("list", BoxList{BoxValue(1), BoxValue(2.5), BoxValue(true), BoxValue(), BoxValue("x")});
    box->put("texts", QStringList{"p", "q"});
    box->put("map", BoxMap{{BoxValue("k"), BoxValue(-3)}});
    box->put("bytes", QByteArray("\x00\xff", 2));
    box->put("when", BoxDateTime{1700000000000, true});
    box->put("big", BoxBigInteger{QStringLiteral("-12345678901234567890")});
    box->putAll({{"ints", QList<qint64>{1, -2}}, {"bools", QList<bool>{true, false}}});
    box->remove("a");
    box->remove("absent"); // writes nothing
    EXPECT_EQ(readBytes(dataPath("test")).toHex(), QByteArray(kFirst));

    // 61 overwrites of one key: the last one makes 61 dead entries and compacts the file.
    for (int i = 0; i < 60; ++i) {
        box->put("n", i);
    }
    const QByteArray beforeCompaction = readBytes(dataPath("test"));
    EXPECT_EQ(beforeCompaction.size(), 1528);
    EXPECT_EQ(QCryptographicHash::hash(beforeCompaction, QCryptographicHash::Sha256).toHex(),
              QByteArray("d8237cd7d41b451f7799785cb4c9605fd7530675333d166e57b7d8ef1ff73d01"));
    box->put("n", 60);
    EXPECT_EQ(box->deadEntries(), 0);
    box->put("z", 0.5);
    box->remove(7);
    box->put(9, "nine");
    EXPECT_EQ(readBytes(dataPath("test")).toHex(), QByteArray(kLast));
    box.reset();
    // What a reopening reads back from those bytes.
    auto again = open();
    EXPECT_EQ(again->keys(), (QList<BoxKey>{9, "big", "bools", "bytes", "ints", "list", "map", "n", "texts", "when",
                                            "z", QStringLiteral("\u043a\u043b\u044e\u0447")}));
    EXPECT_EQ(again->get("n"), BoxValue(60));
    EXPECT_EQ(again->get("when"), BoxValue(BoxDateTime{1700000000000, true}));
}

} // namespace
} // namespace korvanta::platform::boxes

// Randomized damage: truncated, bit-flipped, overwritten and forged (checksum-valid but
// mangled) box files are fed to the opener. Each opening succeeds with readable, writable
// contents, and the file it repaired opens again with the same entries and no warning; nothing
// crashes, hangs or allocates beyond the file (ASan and UBSan watch). Fixed seed, bounded in
// time.
#include "box_test_support.h"

#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <random>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;

BoxValue randomValue(std::mt19937& rng, int depth) {
    std::uniform_int_distribution<int> kind(0, depth > 2 ? 7 : 10);
    std::uniform_int_distribution<int> small(0, 6);
    switch (kind(rng)) {
    case 0:
        return {};
    case 1:
        return BoxValue(static_cast<qint64>(rng() % 100000) - 50000);
    case 2:
        return BoxValue(static_cast<double>(rng()) / 7.0);
    case 3:
        return BoxValue(rng() % 2 == 0);
    case 4:
        return BoxValue(QStringLiteral("текст %1").arg(rng() % 1000));
    case 5:
        return BoxValue(QByteArray(small(rng), static_cast<char>(rng())));
    case 6: {
        QStringList list;
        for (int i = small(rng); i > 0; --i) {
            list.append(QString::number(rng()));
        }
        return BoxValue(list);
    }
    case 7:
        return BoxValue(QList<qint64>{1, 2, static_cast<qint64>(rng() % 99)});
    case 8: {
        BoxList list;
        for (int i = small(rng); i > 0; --i) {
            list.push_back(randomValue(rng, depth + 1));
        }
        return BoxValue(list);
    }
    case 9: {
        BoxMap map;
        for (int i = small(rng); i > 0; --i) {
            map.emplace_back(randomValue(rng, depth + 1), randomValue(rng, depth + 1));
        }
        return BoxValue(map);
    }
    default:
        return BoxValue(QList<double>{0.5, 1.5});
    }
}

// The value as a box gives it back, worked out without the codec: stored as given, with the one
// change the format documents: a mixed list whose elements are all texts (an empty one too) is
// a text list, at any depth.
BoxValue asStored(const BoxValue& value) {
    switch (value.kind()) {
    case BoxValue::Kind::List: {
        const BoxList list = *value.as<BoxList>();
        const bool allText = std::all_of(list.begin(), list.end(),
                                         [](const BoxValue& e) { return e.kind() == BoxValue::Kind::Text; });
        if (allText) {
            QStringList texts;
            for (const BoxValue& e : list) texts.append(*e.as<QString>());
            return BoxValue(texts);
        }
        BoxList stored;
        for (const BoxValue& e : list) stored.push_back(asStored(e));
        return BoxValue(stored);
    }
    case BoxValue::Kind::Map: {
        const BoxMap map = *value.as<BoxMap>();
        BoxMap stored;
        for (const auto& [k, v] : map) stored.emplace_back(asStored(k), asStored(v));
        return BoxValue(stored);
    }
    default:
        return value;
    }
}

TEST(BoxModelTest, ListRule) {
    EXPECT_EQ(asStored(BoxValue(BoxList{BoxValue("a"), BoxValue("b")})), BoxValue(QStringList{"a", "b"}));
    EXPECT_EQ(asStored(BoxValue(BoxList{})), BoxValue(QStringList{}));
    EXPECT_EQ(asStored(BoxValue(BoxList{BoxValue("a"), BoxValue(1)})), BoxValue(BoxList{BoxValue("a"), BoxValue(1)}));
    EXPECT_EQ(asStored(BoxValue(BoxMap{{BoxValue("k"), BoxValue(BoxList{BoxValue("x")})}})),
              BoxValue(BoxMap{{BoxValue("k"), BoxValue(QStringList{"x"})}}));
    EXPECT_EQ(asStored(BoxValue(QList<qint64>{1, 2})), BoxValue(QList<qint64>{1, 2}));
}

class BoxFuzzTest : public BoxDirTest {};

TEST_F(BoxFuzzTest, DamagedFilesNeverCrashTheOpener) {
    std::mt19937 rng(20240611);
    // A box with every kind of value, overwrites and deletes.
    std::vector<QByteArray> frames;
    {
        auto box = open(QStringLiteral("seed"));
        for (int i = 0; i < 40; ++i) {
            const BoxKey key = rng() % 3 == 0 ? BoxKey(rng() % 20) : BoxKey(QStringLiteral("k%1").arg(rng() % 25));
            if (rng() % 6 == 0) {
                box->remove(key);
                frames.push_back(FrameCodec::encodeFrame(key, nullptr));
            } else {
                const BoxValue v = randomValue(rng, 0);
                box->put(key, v);
                frames.push_back(FrameCodec::encodeFrame(key, &v));
            }
        }
    }
    const QByteArray base = readBytes(dataPath("seed"));
    ASSERT_FALSE(base.isEmpty());

    QElapsedTimer clock;
    clock.start();
    int opened = 0;
    int refused = 0;
    for (int iteration = 0; iteration < 400 && clock.elapsed() < 30000; ++iteration) {
        QByteArray bytes = base;
        const int mutation = static_cast<int>(rng() % 6);
        switch (mutation) {
        case 0: // truncated anywhere
            bytes.truncate(static_cast<qsizetype>(rng() % (bytes.size() + 1)));
            break;
        case 1: // a few flipped bits
            for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i) {
                const qsizetype at = static_cast<qsizetype>(rng() % bytes.size());
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
            }
            break;
        case 2: // random bytes overwritten
            for (int i = 1 + static_cast<int>(rng() % 16); i > 0; --i) {
                bytes[static_cast<qsizetype>(rng() % bytes.size())] = static_cast<char>(rng());
            }
            break;
        case 3: // garbage appended
            for (int i = static_cast<int>(rng() % 64); i > 0; --i) {
                bytes.append(static_cast<char>(rng()));
            }
            break;
        default: { // a frame mangled and re-sealed with a valid length and checksum
            QByteArray body = frames[rng() % frames.size()];
            body = body.mid(4, body.size() - 8);
            for (int i = 1 + static_cast<int>(rng() % 6); i > 0 && !body.isEmpty(); --i) {
                const qsizetype at = static_cast<qsizetype>(rng() % body.size());
                body[at] = rng() % 3 == 0 ? '\xFF' : static_cast<char>(rng());
            }
            if (rng() % 2 == 0 && body.size() > 4) {
                body.truncate(static_cast<qsizetype>(rng() % body.size()));
            }
            bytes = rng() % 2 == 0 ? rawFrame(body) + bytes : bytes + rawFrame(body);
            break;
        }
        }
        const bool asCompaction = rng() % 10 == 0;
        QFile::remove(dataPath("fuzz"));
        QFile::remove(compactionPath("fuzz"));
        writeBytes(asCompaction ? compactionPath("fuzz") : dataPath("fuzz"), bytes);

        std::unique_ptr<Box> box;
        try {
            box = open(QStringLiteral("fuzz"));
        } catch (const Exception&) {
            ++refused;
            continue;
        }
        ++opened;
        std::map<BoxKey, QString> seen;
        for (const BoxKey& key : box->keys()) {
            seen[key] = box->get(key).describe();
        }
        box->put("after", iteration);
        seen[BoxKey("after")] = BoxValue(iteration).describe();
        box.reset();
        log::LogCapture capture;
        box = open(QStringLiteral("fuzz"));
        EXPECT_EQ(warnings(capture), 0);
        std::map<BoxKey, QString> again;
        for (const BoxKey& key : box->keys()) {
            again[key] = box->get(key).describe();
        }
        EXPECT_EQ(again, seen);
    }
    // Damage costs entries, never the box.
    EXPECT_EQ(refused, 0);
    EXPECT_GT(opened, 0);
}

// Random puts and deletes over a small key space (so compactions happen often) always agree
// with a plain map, in memory and after reopening.
TEST_F(BoxFuzzTest, RandomOperationsMatchAModel) {
    std::mt19937 rng(7);
    std::map<BoxKey, BoxValue> model;
    auto box = open(QStringLiteral("model"));
    int compactions = 0;
    for (int step = 0; step < 3000; ++step) {
        const BoxKey key = rng() % 4 == 0 ? BoxKey(rng() % 40) : BoxKey(QStringLiteral("key-%1").arg(rng() % 120));
        const qsizetype deadBefore = box->deadEntries();
        if (rng() % 3 == 0) {
            box->remove(key);
            model.erase(key);
        } else {
            const BoxValue value = randomValue(rng, 0);
            box->put(key, value);
            model[key] = asStored(value);
        }
        compactions += box->deadEntries() < deadBefore ? 1 : 0;
        if (step % 500 == 499) {
            box.reset();
            box = open(QStringLiteral("model"));
        }
        if (step % 100 == 0 || step == 2999) {
            ASSERT_EQ(box->size(), static_cast<qsizetype>(model.size()));
            QList<BoxKey> keys;
            for (const auto& [k, v] : model) {
                keys.append(k);
                ASSERT_EQ(box->get(k), v) << k.describe().toStdString();
            }
            ASSERT_EQ(box->keys(), keys);
        }
    }
    EXPECT_GT(compactions, 5);
}

} // namespace
} // namespace korvanta::platform::boxes

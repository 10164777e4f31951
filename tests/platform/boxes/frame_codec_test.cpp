// The box file's byte layout: checksum, frames and typed values, and the decoder's refusal of
// checksum-valid frames it cannot decode (without allocating what a bad count claims).
#include "box_test_support.h"

#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;

// count bytes of a fixed pseudo-random sequence.
QByteArray pseudoRandomBytes(int count, quint32 seed) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245U + 12345U;
        bytes.append(static_cast<char>(seed >> 24));
    }
    return bytes;
}

TEST(Crc32, MatchesZlibCheckValueAndRunsAcrossSplits) {
    const QByteArray check("123456789");
    EXPECT_EQ(crc32(check.constData(), check.size()), 0xCBF43926U);
    EXPECT_EQ(crc32(nullptr, 0), 0U);
    QByteArray longer;
    for (int i = 0; i < 1000; ++i) {
        longer.append(static_cast<char>(i * 7));
    }
    const quint32 whole = crc32(longer.constData(), longer.size());
    for (qsizetype split : {0, 1, 7, 8, 9, 500, 999}) {
        const quint32 first = crc32(longer.constData(), split);
        EXPECT_EQ(crc32(longer.constData() + split, longer.size() - split, first), whole) << split;
    }
}

// The folding path and the table path must agree at every length and alignment, and with a
// running checksum carried in from before (lengths around the 16- and 64-byte steps).
TEST(Crc32, AcceleratedAndTableFormsAgree) {
    const QByteArray bytes = pseudoRandomBytes(4200, 12345U);
    for (qsizetype start : {0, 1, 3, 8, 15}) {
        for (qsizetype size = 0; size <= 300; ++size) {
            for (quint32 previous : {0U, 0xCBF43926U}) {
                ASSERT_EQ(crc32(bytes.constData() + start, size, previous),
                          crc32Table(bytes.constData() + start, size, previous))
                    << start << " " << size;
            }
        }
    }
    EXPECT_EQ(crc32(bytes.constData(), 4200), crc32Table(bytes.constData(), 4200));
    EXPECT_EQ(crc32(bytes.constData() + 5, 4095, 77U), crc32Table(bytes.constData() + 5, 4095, 77U));
    const QByteArray zeros(1000, '\0');
    EXPECT_EQ(crc32(zeros.constData(), zeros.size()), crc32Table(zeros.constData(), zeros.size()));
}

// CRC-32C: the standard check value, the instruction, four-at-once and table forms agreeing at
// every length and alignment, and a running checksum across splits.
TEST(Crc32c, MatchesTheCheckValueAndEveryFormAgrees) {
    const QByteArray check("123456789");
    EXPECT_EQ(crc32c(check.constData(), check.size()), 0xE3069283U);
    EXPECT_EQ(crc32cTable(check.constData(), check.size()), 0xE3069283U);
    const QByteArray bytes = pseudoRandomBytes(4 * 1100, 777U);
    for (qsizetype start : {0, 1, 5}) {
        for (qsizetype size = 0; size <= 1000; size += (size < 40 ? 1 : 37)) {
            const char* p = bytes.constData() + start;
            const quint32 whole = crc32c(p, size);
            ASSERT_EQ(whole, crc32cTable(p, size)) << start << " " << size;
            const qsizetype split = size / 3;
            ASSERT_EQ(crc32c(p + split, size - split, crc32c(p, split)), whole) << start << " " << size;
            const char* const four[4] = {p, p + 1100, p + 2200, p + 3300};
            quint32 sums[4];
            crc32cOfFour(four, size, sums);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(sums[k], crc32cTable(four[k], size)) << start << " " << size << " " << k;
            }
        }
    }
}

// Long inputs are checked in four stretches joined afterwards: every length around the stretch
// bounds, at odd alignments and continuing a running checksum, agrees with the table form.
TEST(Crc32c, LongInputsInFourStretchesAgreeWithTheTable) {
    const QByteArray bytes = pseudoRandomBytes(70000, 4242U);
    for (qsizetype start : {0, 3}) {
        for (qsizetype size : {2047, 2048, 2049, 2055, 2056, 2080, 4103, 10000, 65535, 65536, 65536 + 13, 69000}) {
            const char* p = bytes.constData() + start;
            const quint32 whole = crc32cTable(p, size);
            ASSERT_EQ(crc32c(p, size), whole) << start << " " << size;
            for (qsizetype split : {qsizetype(1), size / 2, qMax<qsizetype>(1, size - 2048)}) {
                ASSERT_EQ(crc32c(p + split, size - split, crc32c(p, split)), whole) << start << " " << size << " " << split;
            }
        }
    }
    const QByteArray zeros(5000, '\0');
    EXPECT_EQ(crc32c(zeros.constData(), zeros.size()), crc32cTable(zeros.constData(), zeros.size()));
}

// Every form the processor offers, for both polynomials, against the table: lengths around each
// form's steps and thresholds (16-byte blocks, 64-byte lanes, the wide form's 256-byte steps
// and its 512-byte start, the four stretches from 2,048), odd alignments, a running checksum
// carried in, and a split anywhere giving the same as the whole.
TEST(CrcForms, EveryAvailableFormAgreesWithTheTable) {
    const QByteArray bytes = pseudoRandomBytes(70000, 99U);
    const qsizetype sizes[] = {0,   1,   15,  16,   17,   63,   64,   65,   255,  256,  257,   319,   320,
                               447, 511, 512, 513,  527,  528,  767,  768,  1023, 1024, 1279,  2047,  2048,
                               2049, 4103, 8192, 10000, 65535, 65536, 65549, 69000};
    int formsTried = 0;
    for (const CrcForm form : {CrcForm::Instruction, CrcForm::Folding, CrcForm::WideFolding}) {
        if (!crcFormAvailable(form)) {
            continue;
        }
        ++formsTried;
        for (qsizetype start : {0, 3, 17}) {
            for (const qsizetype size : sizes) {
                const char* p = bytes.constData() + start;
                for (quint32 previous : {0U, 0xE3069283U}) {
                    ASSERT_EQ(crc32cWith(form, p, size, previous), crc32cTable(p, size, previous))
                        << int(form) << " " << start << " " << size;
                    ASSERT_EQ(crc32With(form, p, size, previous), crc32Table(p, size, previous))
                        << int(form) << " " << start << " " << size;
                }
                const quint32 whole = crc32cTable(p, size);
                for (qsizetype split : {size / 3, size - qMin<qsizetype>(size, 700)}) {
                    ASSERT_EQ(crc32cWith(form, p + split, size - split, crc32cWith(form, p, split)), whole)
                        << int(form) << " " << start << " " << size << " " << split;
                }
            }
        }
    }
    // The fastest form is the one in use; four 64 KiB pieces at once agree as well.
    const char* const four[4] = {bytes.constData(), bytes.constData() + 1, bytes.constData() + 2,
                                 bytes.constData() + 3};
    quint32 sums[4];
    crc32cOfFour(four, 65536, sums);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(sums[k], crc32cTable(four[k], 65536)) << k;
    }
    const QByteArray zeros(5000, '\0');
    EXPECT_EQ(crc32(zeros.constData(), zeros.size()), crc32Table(zeros.constData(), zeros.size()));
    std::printf("CRC forms offered here and checked: %d of 3\n", formsTried);
}

// Keys and texts are written as QString::toUtf8() gives them, whether all ASCII or not
// (including a lone surrogate), through Box::put as through encodeFrame.
TEST(FrameCodec, TextKeysAndValuesAreTheirUtf8Bytes) {
    QList<QString> texts = {QString(), QStringLiteral("station.000123"), QStringLiteral("АЗС Лукойл №7"),
                            QStringLiteral("ascii then ё"), QString(QChar(0xD800)) + QStringLiteral("x"),
                            QString(200, QLatin1Char('k')), QString(40, QChar(0x7F))};
    // One character just past ASCII at the first, a middle and the last place of texts around
    // the eight-character steps of the conversion.
    for (int n : {1, 7, 8, 9, 15, 16, 17, 39}) {
        for (int at : {0, n / 2, n - 1}) {
            for (char16_t c : {u'\u0080', u'\u00FF', u'\u0100'}) {
                QString text(n, QLatin1Char('a'));
                text[at] = QChar(c);
                texts.append(text);
            }
        }
    }
    QTemporaryDir dir;
    auto box = Box::open(dir.path(), QStringLiteral("utf8"));
    QByteArray expectedFile;
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        const QByteArray expected =
            rawFrame(textKey(utf8) + QByteArray(1, '\x04') + u32(static_cast<quint32>(utf8.size())) + utf8);
        const BoxValue value(text);
        EXPECT_EQ(FrameCodec::encodeFrame(BoxKey(text), &value).toHex(), expected.toHex()) << text.toStdString();
        box->put(BoxKey(text), value);
        expectedFile += expected;
    }
    EXPECT_EQ(readBytes(Box::dataFilePath(dir.path(), QStringLiteral("utf8"))).toHex(), expectedFile.toHex());
    EXPECT_THROW(box->put(BoxKey(QString(256, QLatin1Char('k'))), BoxValue(1)), Exception);
    EXPECT_THROW(box->put(BoxKey(QString(128, QChar(0x0436))), BoxValue(1)), Exception);
}

TEST(FrameCodec, WritesTheDocumentedLayout) {
    // Text key "ab" = true.
    const BoxValue yes(true);
    const QByteArray frame = FrameCodec::encodeFrame(BoxKey("ab"), &yes);
    QByteArray body = QByteArray::fromHex("0102616203") + QByteArray(1, '\x01');
    QByteArray expected = u32(static_cast<quint32>(body.size() + 8)) + body;
    expected += u32(crc32(expected.constData(), expected.size()));
    EXPECT_EQ(frame.toHex(), expected.toHex());

    // Integer key 7, delete frame: length 9, key type 0, u32 key, checksum.
    const QByteArray del = FrameCodec::encodeFrame(BoxKey(7), nullptr);
    QByteArray delExpected = u32(13) + QByteArray(1, '\x00') + u32(7);
    delExpected += u32(crc32(delExpected.constData(), delExpected.size()));
    EXPECT_EQ(del.toHex(), delExpected.toHex());

    // Integers are doubles; texts a u32 count and UTF-8; a list of texts built as a mixed
    // list is written as a text list.
    struct Case {
        BoxValue value;
        QByteArray bytes;
    };
    const Case cases[] = {
        {BoxValue(), QByteArray(1, '\x00')},
        {BoxValue(5), QByteArray(1, '\x01') + f64(5.0)},
        {BoxValue(2.5), QByteArray(1, '\x02') + f64(2.5)},
        {BoxValue(false), QByteArray::fromHex("0300")},
        {BoxValue(QStringLiteral("Ё")), QByteArray(1, '\x04') + u32(2) + QByteArray("\xD0\x81")},
        {BoxValue(QByteArray("xy")), QByteArray(1, '\x05') + u32(2) + QByteArray("xy")},
        {BoxValue(QStringList{QStringLiteral("a")}), QByteArray(1, '\x09') + u32(1) + u32(1) + "a"},
        {BoxValue(BoxList{BoxValue("a"), BoxValue("b")}),
         QByteArray(1, '\x09') + u32(2) + u32(1) + "a" + u32(1) + "b"},
        {BoxValue(BoxList{BoxValue("a"), BoxValue()}),
         QByteArray(1, '\x0A') + u32(2) + QByteArray(1, '\x04') + u32(1) + "a" + QByteArray(1, '\x00')},
    };
    for (const Case& c : cases) {
        const QByteArray f = FrameCodec::encodeFrame(BoxKey(1), &c.value);
        EXPECT_EQ(f.mid(9, f.size() - 13).toHex(), c.bytes.toHex()) << c.value.describe().toStdString();
    }
}

TEST(FrameCodec, ValuesSurviveARoundTrip) {
    const BoxValue values[] = {
        BoxValue(),
        BoxValue(true),
        BoxValue(-42),
        BoxValue(qint64(1) << 52),
        BoxValue(3.25),
        BoxValue(QStringLiteral("Привет, мир 🌍")),
        BoxValue(QString()),
        BoxValue(QByteArray("\x00\x01\xFF", 3)),
        BoxValue(QList<qint64>{1, -2, 3}),
        BoxValue(QList<double>{0.5, -1e300}),
        BoxValue(QList<bool>{true, false}),
        BoxValue(QStringList{QStringLiteral("x"), QString()}),
        BoxValue(BoxList{BoxValue(1), BoxValue("s"), BoxValue(), BoxValue(BoxList{BoxValue(false)})}),
        BoxValue(BoxMap{{BoxValue("k"), BoxValue(1)}, {BoxValue(2), BoxValue(QStringList{"v"})}}),
        BoxValue(BoxDateTime{1700000000123, true}),
        BoxValue(BoxBigInteger{QStringLiteral("-123456789012345678901234567890")}),
    };
    for (const BoxValue& value : values) {
        const QByteArray frame = FrameCodec::encodeFrame(BoxKey("k"), &value);
        FrameCodec::Frame parsed;
        ASSERT_EQ(FrameCodec::scanFrame(frame.constData(), frame.size(), 0, parsed), FrameCodec::Scan::Frame);
        EXPECT_EQ(FrameCodec::decodeValue(frame.constData(), parsed), value) << value.describe().toStdString();
    }
}

TEST(FrameCodec, ReadsTheTypesItNeverWrites) {
    // Integers stored as fractional doubles are truncated toward zero.
    EXPECT_EQ(FrameCodec::decodeValueBytes(QByteArray(QByteArray(1, '\x01') + f64(-5.9)).constData(), 9),
              BoxValue(-5));
    const QByteArray local = QByteArray(1, '\x10') + f64(1000.0);
    EXPECT_EQ(FrameCodec::decodeValueBytes(local.constData(), local.size()), BoxValue(BoxDateTime{1000, false}));
    const QByteArray zoned = QByteArray(1, '\x12') + f64(2000.0) + QByteArray(1, '\x01');
    EXPECT_EQ(FrameCodec::decodeValueBytes(zoned.constData(), zoned.size()), BoxValue(BoxDateTime{2000, true}));
    const QByteArray big = QByteArray::fromHex("1103") + "123";
    EXPECT_EQ(FrameCodec::decodeValueBytes(big.constData(), big.size()), BoxValue(BoxBigInteger{"123"}));
    // Any non-zero byte is true.
    const QByteArray flag = QByteArray::fromHex("0307");
    EXPECT_EQ(FrameCodec::decodeValueBytes(flag.constData(), flag.size()), BoxValue(true));
}

TEST(FrameCodec, TextKeysAreLimitedTo255Utf8Bytes) {
    const BoxValue v(1);
    EXPECT_NO_THROW(FrameCodec::encodeFrame(BoxKey(QString(255, u'a')), &v));
    EXPECT_THROW(FrameCodec::encodeFrame(BoxKey(QString(256, u'a')), &v), Exception);
    // 128 Cyrillic letters are 256 bytes in UTF-8.
    try {
        FrameCodec::encodeFrame(BoxKey(QString(128, u'ж')), &v);
        FAIL() << "a 256-byte key was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("256 bytes"))) << e.message().toStdString();
    }
}

TEST(FrameCodec, IntegerKeysOutsideU32AreRefused) {
    EXPECT_THROW(BoxKey(-1), Exception);
    EXPECT_THROW(BoxKey(qint64(1) << 32), Exception);
    EXPECT_EQ(BoxKey(4294967295LL).integer(), 4294967295U);
}

TEST(FrameCodec, NestingIsBounded) {
    BoxValue deep("leaf");
    for (int i = 0; i < FrameCodec::kMaxNesting + 2; ++i) {
        deep = BoxValue(BoxList{deep, BoxValue()});
    }
    EXPECT_THROW(FrameCodec::encodeFrame(BoxKey(1), &deep), Exception);
}

TEST(FrameCodec, StrictUtf8) {
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii text", true},
        {"\xD0\x96", true},
        {"\xF0\x9F\x8C\x8D", true},
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xD0", false},             // cut short
        {"abcdefgh\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameCodec::isValidUtf8(c.bytes.constData(), c.bytes.size()), c.valid) << c.bytes.toHex().constData();
    }
}

// A frame that passes its checksum but cannot be decoded is dropped with one warning, the rest of
// the box opens, the file is rewritten without it, and a bogus count is never allocated.
class UndecodableFrameTest : public BoxDirTest {};

TEST_F(UndecodableFrameTest, IsDroppedAndTheRestOpens) {
    const QByteArray key = textKey("k");
    struct Case {
        const char* what;
        QByteArray body;
    };
    const Case cases[] = {
        {"unknown key type", QByteArray(1, '\x02') + u32(1) + QByteArray(1, '\x00')},
        {"key runs past the frame", QByteArray(1, '\x01') + QByteArray(1, '\x10') + "ab"},
        {"key is not UTF-8", textKey("\xFF\xFE")},
        {"reference list type 12", key + QByteArray(1, '\x0C') + u32(0)},
        {"unknown type 200", key + QByteArray(1, '\xC8')},
        {"text longer than the frame", key + QByteArray(1, '\x04') + u32(100) + "abc"},
        {"text count 4 GiB", key + QByteArray(1, '\x04') + u32(0xFFFFFFFF) + "abc"},
        {"text list count 4 G", key + QByteArray(1, '\x09') + u32(0xFFFFFFFF)},
        {"mixed list count 4 G", key + QByteArray(1, '\x0A') + u32(0xFFFFFFFF) + QByteArray(16, '\0')},
        {"map count 4 G", key + QByteArray(1, '\x0B') + u32(0xFFFFFFFF) + QByteArray(16, '\0')},
        {"integer list count 4 G", key + QByteArray(1, '\x06') + u32(0x20000000) + f64(1)},
        {"double list short", key + QByteArray(1, '\x07') + u32(2) + f64(1)},
        {"byte list count 4 G", key + QByteArray(1, '\x05') + u32(0xFFFFFFFF)},
        {"bool list short", key + QByteArray(1, '\x08') + u32(3) + "\x01"},
        {"text not UTF-8", key + QByteArray(1, '\x04') + u32(2) + "\xC3\x28"},
        {"integer is NaN", key + QByteArray(1, '\x01') + f64(std::numeric_limits<double>::quiet_NaN())},
        {"double cut short", key + QByteArray(1, '\x02') + "\x01\x02"},
        {"big integer not decimal", key + QByteArray::fromHex("1102") + "1x"},
        {"nesting too deep", key + QByteArray(200, '\x0A').replace("\x0A", QByteArray(1, '\x0A') + u32(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoxValue one(1);
        const BoxValue two("two");
        const QByteArray before = FrameCodec::encodeFrame(BoxKey("a"), &one);
        const QByteArray after = FrameCodec::encodeFrame(BoxKey("b"), &two);
        writeBytes(dataPath("bad"), before + rawFrame(c.body) + after);
        log::LogCapture capture;
        {
            auto box = open(QStringLiteral("bad"));
            EXPECT_EQ(box->keys(), (QList<BoxKey>{"a", "b"}));
            EXPECT_EQ(box->get("a"), one);
            EXPECT_EQ(box->get("b"), two);
        }
        EXPECT_EQ(warnings(capture), 1);
        EXPECT_EQ(readBytes(dataPath("bad")), before + after);
        EXPECT_FALSE(QFile::exists(lockPath("bad")));
    }
}

} // namespace
} // namespace korvanta::platform::boxes

// The channel encoding: exact bytes, round trips of every kind of value, and rejection of
// malformed input without crashing.
#include "runtime/standard_codec.h"

#include <QDate>
#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace korvanta::runtime {
namespace {

// Builds a byte array from integer literals so that expected encodings can be written as plain
// numbers. Each value is narrowed with char(v), so 0xff becomes the byte 255.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Same type and value all the way down (QVariant's own == converts numbers and hides NaN).
void expectSame(const QVariant& expected, const QVariant& actual, const QString& where = {}) {
    // Types are compared first, so an int 1 and a qint64 1 count as different. ASSERT_EQ inside
    // this void helper returns only from the helper, so the caller's loop over cases keeps
    // running.
    ASSERT_EQ(expected.metaType().id(), actual.metaType().id())
        << where.toStdString() << " expected " << expected.metaType().name() << " got "
        << actual.metaType().name();
    switch (expected.metaType().id()) {
    case QMetaType::Double: {
        const double e = expected.toDouble();
        const double a = actual.toDouble();
        // NaN never equals itself, so for NaN only its NaN-ness is checked. Every other double is
        // compared bit for bit with memcmp, which tells -0.0 from 0.0 although == treats them as
        // equal.
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(a)) << where.toStdString();
        } else {
            EXPECT_EQ(0, std::memcmp(&e, &a, sizeof e)) << where.toStdString() << e << " vs " << a;
        }
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        ASSERT_EQ(e.size(), a.size()) << where.toStdString();
        // The recursive call extends the path so that a failure names the element. For example,
        // the null price in the nested map is reported as ".station.prices[2]".
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSame(e[i], a[i], where + QStringLiteral("[%1]").arg(i));
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // QVariantMap::keys() is sorted, so equal key lists mean equal key sets. The lookup
        // a.value(it.key()) below then always finds its key.
        ASSERT_EQ(e.keys(), a.keys()) << where.toStdString();
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSame(it.value(), a.value(it.key()), where + QLatin1Char('.') + it.key());
        return;
    }
    default:
        // The remaining types (bool, qint64, QString, QByteArray and invalid) use QVariant's ==.
        // That is exact once the metatypes are known to match.
        EXPECT_EQ(expected, actual) << where.toStdString();
    }
}

// Wraps a qint64 7 in depth single-item lists. Depth 0 gives the bare integer and depth 2 gives
// [[7]], so nestedLists(kMaxDepth) has exactly kMaxDepth list levels above the scalar.
QVariant nestedLists(int depth) {
    QVariant v = QVariant::fromValue(qint64(7));
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

struct RoundTrip {
    const char* name;
    QVariant input;
    // An invalid expected value (the {} in the table) means the decoded value must equal the
    // input. A valid one states the normalised form that decoding yields.
    QVariant expected;  // invalid: same as input
};

std::vector<RoundTrip> roundTrips() {
    // 70000 copies of a two-byte UTF-8 character make 140000 encoded bytes, which is past 65535
    // and needs the four-byte size form.
    const QString big(70000, QChar(u'ж'));
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // All but the first three items exceed the int32 range: i = 3 already gives 3000000021. The
    // integers therefore use all eight bytes of their encoding.
    QVariantList manyItems;
    for (int i = 0; i < 1000; ++i)
        manyItems.append(QVariant::fromValue(qint64(i) * 1'000'000'007LL));
    // Covers a null inside a list, an empty nested map, a non-ASCII key, an empty-string key and
    // binary bytes that contain zero and 0xff.
    QVariantMap nested{
        {QStringLiteral("station"),
         QVariantMap{{QStringLiteral("id"), QVariant::fromValue(qint64(42))},
                     {QStringLiteral("prices"), QVariantList{92.5, 95.25, QVariant()}},
                     {QStringLiteral("open"), true},
                     {QStringLiteral("tags"), QVariantMap{}}}},
        {QStringLiteral("Цена"), QStringLiteral("АИ-95 ⛽")},
        {QString(), QVariantList{}},
        {QStringLiteral("raw"), QByteArray("\x00\x01\xff", 3)},
    };
    // Each row gives a trace name, an input and an optional expected value. Narrower integers
    // widen to qint64, float becomes double, a null QString becomes an empty one, a QStringList
    // becomes a plain list and a QVariantHash becomes a key-sorted QVariantMap. The 253/254 and
    // 65535/65536 lengths sit on both sides of the size-form boundaries.
    return {
        {"null", QVariant(), {}},
        {"true", true, {}},
        {"false", false, {}},
        {"zero", QVariant::fromValue(qint64(0)), {}},
        {"minus one", QVariant::fromValue(qint64(-1)), {}},
        {"int64 min", QVariant::fromValue(std::numeric_limits<qint64>::min()), {}},
        {"int64 max", QVariant::fromValue(std::numeric_limits<qint64>::max()), {}},
        {"int", 123456, QVariant::fromValue(qint64(123456))},
        {"uint", 4000000000u, QVariant::fromValue(qint64(4000000000LL))},
        {"short", QVariant::fromValue(short(-5)), QVariant::fromValue(qint64(-5))},
        {"uint64 in range", QVariant::fromValue(quint64(1) << 62),
         QVariant::fromValue(qint64(1) << 62)},
        {"double", 1.5, {}},
        {"negative zero", -0.0, {}},
        {"denormal", std::numeric_limits<double>::denorm_min(), {}},
        {"double max", std::numeric_limits<double>::max(), {}},
        {"infinity", std::numeric_limits<double>::infinity(), {}},
        {"minus infinity", -std::numeric_limits<double>::infinity(), {}},
        {"nan", std::numeric_limits<double>::quiet_NaN(), {}},
        {"float", 0.25f, 0.25},
        {"empty string", QString(""), {}},
        {"null string", QString(), QString("")},
        {"ascii", QStringLiteral("hello"), {}},
        {"cyrillic", QStringLiteral("Привет, водитель!"), {}},
        {"emoji and CJK", QStringLiteral("🚗 燃料 ✓"), {}},
        {"leading byte order mark", QStringLiteral("\uFEFFtext"), {}},
        {"embedded nul", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), {}},
        {"string 253 bytes", QString(253, QLatin1Char('x')), {}},
        {"string 254 bytes", QString(254, QLatin1Char('x')), {}},
        {"string 65535 bytes", QString(65535, QLatin1Char('x')), {}},
        {"string 65536 bytes", QString(65536, QLatin1Char('x')), {}},
        {"large string", big, {}},
        {"empty bytes", QByteArray(), QByteArray()},
        {"all byte values", allBytes, {}},
        {"large bytes", QByteArray(300000, '\x5a'), {}},
        {"empty list", QVariantList{}, {}},
        {"mixed list", QVariantList{QVariant(), true, QVariant::fromValue(qint64(3)), 2.5,
                                    QStringLiteral("s"), QByteArray("b")},
         {}},
        {"long list", manyItems, {}},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("б")},
         QVariantList{QStringLiteral("a"), QStringLiteral("б")}},
        {"empty map", QVariantMap{}, {}},
        {"nested map", nested, {}},
        {"hash", QVariantHash{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}},
         QVariantMap{{QStringLiteral("a"), QVariant::fromValue(qint64(2))},
                     {QStringLiteral("b"), QVariant::fromValue(qint64(1))}}},
        {"deepest allowed nesting", nestedLists(StandardCodec::kMaxDepth), {}},
    };
}

// Every row passes through four paths: the bare value, method-call arguments, a success envelope's
// value and an error envelope's details. So every container format must carry every supported
// value unchanged and normalise it the same way.
TEST(StandardCodecTest, RoundTripsEveryKindOfValue) {
    for (const RoundTrip& c : roundTrips()) {
        SCOPED_TRACE(c.name);
        const QByteArray encoded = StandardCodec::encode(c.input);
        const QVariant expected = c.expected.isValid() ? c.expected : c.input;
        expectSame(expected, StandardCodec::decode(encoded));
        // Also as method arguments and inside both envelopes.
        const MethodCall call = StandardCodec::decodeMethodCall(
            StandardCodec::encodeMethodCall({QStringLiteral("m"), c.input}));
        EXPECT_EQ(QStringLiteral("m"), call.method);
        expectSame(expected, call.arguments);
        const MethodResponse ok =
            StandardCodec::decodeEnvelope(StandardCodec::encodeSuccessEnvelope(c.input));
        EXPECT_TRUE(ok.isSuccess());
        expectSame(expected, ok.value);
        const MethodResponse err = StandardCodec::decodeEnvelope(
            StandardCodec::encodeErrorEnvelope(QStringLiteral("c"), QStringLiteral("m"), c.input));
        EXPECT_EQ(MethodResponse::Kind::Error, err.kind);
        expectSame(expected, err.details);
    }
}

// Pins the wire format byte for byte. Each value is a tag byte followed by its payload, and the
// tag pairs are read straight from the cases below: 0 null, 1 true, 2 false, 3 int64, 4 double, 5
// string, 6 bytes, 7 list, 8 map.
TEST(StandardCodecTest, WritesTheDocumentedBytes) {
    EXPECT_EQ(bytes({0}), StandardCodec::encode(QVariant()));
    EXPECT_EQ(bytes({1}), StandardCodec::encode(true));
    EXPECT_EQ(bytes({2}), StandardCodec::encode(false));
    // 0x0102 takes eight little-endian bytes, with 0x02 first. -1 in two's complement is eight
    // 0xff bytes.
    EXPECT_EQ(bytes({3, 0x02, 0x01, 0, 0, 0, 0, 0, 0}), StandardCodec::encode(0x0102));
    EXPECT_EQ(bytes({3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), StandardCodec::encode(-1));
    // 1.0 is the IEEE 754 double 0x3FF0000000000000. Written low byte first, 0xf0 0x3f end the
    // payload.
    EXPECT_EQ(bytes({4, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}), StandardCodec::encode(1.0));
    // The size counts UTF-8 bytes, not QChars: Ж is one QChar but the two bytes d0 96.
    EXPECT_EQ(bytes({5, 2, 0xd0, 0x96}), StandardCodec::encode(QStringLiteral("Ж")));
    EXPECT_EQ(bytes({6, 3, 'a', 0, 'b'}), StandardCodec::encode(QByteArray("a\0b", 3)));
    EXPECT_EQ(bytes({7, 2, 0, 1}), StandardCodec::encode(QVariantList{QVariant(), true}));
    // Map entries come out in key order, so a is written before b. Each key is a complete tagged
    // string (5, 1, 'a') and is followed by its tagged value.
    EXPECT_EQ(bytes({8, 2, 5, 1, 'a', 1, 5, 1, 'b', 2}),
              StandardCodec::encode(QVariantMap{{QStringLiteral("b"), false},
                                                {QStringLiteral("a"), true}}));

    // Size forms: one byte up to 253, then 254 + uint16, then 255 + uint32.
    EXPECT_EQ(bytes({6, 253}), StandardCodec::encode(QByteArray(253, 'x')).left(2));
    // The 254 marker is followed by a little-endian uint16, so 254 becomes 254, 0. 65536 does not
    // fit in 16 bits, so it takes the 255 marker and four size bytes 0, 0, 1, 0.
    EXPECT_EQ(bytes({6, 254, 254, 0}), StandardCodec::encode(QByteArray(254, 'x')).left(4));
    EXPECT_EQ(bytes({6, 254, 0xff, 0xff}), StandardCodec::encode(QByteArray(65535, 'x')).left(4));
    EXPECT_EQ(bytes({6, 255, 0, 0, 1, 0}), StandardCodec::encode(QByteArray(65536, 'x')).left(6));

    // A method call is the name as a tagged string followed directly by the arguments as one
    // tagged value, with no outer container.
    EXPECT_EQ(bytes({5, 3, 'g', 'e', 't', 7, 0}),
              StandardCodec::encodeMethodCall({QStringLiteral("get"), QVariantList{}}));
    // An envelope starts with a kind byte: 0 for success, 1 for error. An error carries code,
    // message and details in that order.
    EXPECT_EQ(bytes({0, 1}), StandardCodec::encodeSuccessEnvelope(true));
    // A null QString message is written as tag 0 (null). Encoded as a plain value, a null QString
    // comes back as an empty string instead.
    EXPECT_EQ(bytes({1, 5, 1, 'c', 0, 0}),
              StandardCodec::encodeErrorEnvelope(QStringLiteral("c"), QString(), {}));
    EXPECT_EQ(bytes({1, 5, 1, 'c', 5, 1, 'm', 1}),
              StandardCodec::encodeErrorEnvelope(QStringLiteral("c"), QStringLiteral("m"), true));
}

TEST(StandardCodecTest, ReadsEnvelopes) {
    // An empty buffer is read as NotImplemented rather than rejected with CodecError.
    EXPECT_EQ(MethodResponse::Kind::NotImplemented,
              StandardCodec::decodeEnvelope(QByteArray()).kind);

    // A null message and null details decode to an empty message and an invalid QVariant.
    const MethodResponse err = StandardCodec::decodeEnvelope(bytes({1, 5, 1, 'c', 0, 0}));
    EXPECT_EQ(MethodResponse::Kind::Error, err.kind);
    EXPECT_EQ(QStringLiteral("c"), err.code);
    EXPECT_TRUE(err.message.isEmpty());
    EXPECT_FALSE(err.details.isValid());

    const MethodResponse full = StandardCodec::decodeEnvelope(StandardCodec::encodeErrorEnvelope(
        QStringLiteral("denied"), QStringLiteral("Нет доступа"),
        QVariantMap{{QStringLiteral("retry"), false}}));
    EXPECT_EQ(QStringLiteral("denied"), full.code);
    EXPECT_EQ(QStringLiteral("Нет доступа"), full.message);
    EXPECT_EQ(false, full.details.toMap().value(QStringLiteral("retry")).toBool());
}

// Values the format cannot hold must make every encoder throw CodecError. This includes a bad
// value nested inside a list or map, a uint64 above the int64 maximum and an unpaired surrogate,
// which has no UTF-8 form. It also includes one list level past kMaxDepth.
TEST(StandardCodecTest, RejectsValuesItCannotCarry) {
    const std::vector<std::pair<const char*, QVariant>> cases = {
        {"date", QDate(2024, 1, 1)},
        {"point", QPoint(1, 2)},
        {"uint64 beyond int64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"lone surrogate", QString(QChar(0xD800))},
        {"nested unsupported", QVariantList{1, QVariantMap{{QStringLiteral("d"), QDate()}}}},
        {"too deep", nestedLists(StandardCodec::kMaxDepth + 1)},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(StandardCodec::encode(value), CodecError);
        EXPECT_THROW(StandardCodec::encodeSuccessEnvelope(value), CodecError);
        EXPECT_THROW(StandardCodec::encodeMethodCall({QStringLiteral("m"), value}), CodecError);
    }
    // The method name is validated as well, so a lone low surrogate in it must also throw.
    EXPECT_THROW(StandardCodec::encodeMethodCall({QString(QChar(0xDC00)), {}}), CodecError);
}

// Concatenates unit the given number of times, then tail. For example, repeated({7,1}, 2, {0})
// gives 7 1 7 1 0: a one-item list holding a one-item list holding null.
QByteArray repeated(const QByteArray& unit, int times, const QByteArray& tail) {
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out + tail;
}

// Each input must end in CodecError, never in a crash or a giant allocation. Sizes claim more data
// than remains (up to 4 GiB), keys are missing, non-string, null or duplicated, and bytes follow a
// complete value. The UTF-8 is invalid, overlong, surrogate or beyond U+10FFFF, and the nesting
// goes past kMaxDepth, down to 200000 levels.
TEST(StandardCodecTest, RejectsMalformedValues) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"unknown tag", bytes({9})},
        {"tag 255", bytes({255})},
        {"truncated int64", bytes({3, 1, 2, 3})},
        {"truncated double", bytes({4, 0, 0, 0, 0, 0, 0, 0xf0})},
        {"missing string size", bytes({5})},
        {"string longer than message", bytes({5, 5, 'a', 'b'})},
        {"truncated uint16 size", bytes({5, 254, 1})},
        {"truncated uint32 size", bytes({6, 255, 1, 0})},
        {"4 GiB string claimed", bytes({5, 255, 0xff, 0xff, 0xff, 0xff, 'a'})},
        {"4 GiB bytes claimed", bytes({6, 255, 0xff, 0xff, 0xff, 0xff})},
        {"65535 bytes claimed", bytes({6, 254, 0xff, 0xff, 1, 2, 3})},
        {"huge list claimed", bytes({7, 255, 0xff, 0xff, 0xff, 0x7f, 0})},
        {"list shorter than its count", bytes({7, 3, 0, 0})},
        {"huge map claimed", bytes({8, 255, 0xff, 0xff, 0xff, 0xff, 5, 0, 0})},
        {"map missing value", bytes({8, 1, 5, 1, 'k'})},
        {"map with int key", bytes({8, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"map with null key", bytes({8, 1, 0, 0, 0})},
        {"map with duplicate key", bytes({8, 2, 5, 1, 'k', 0, 5, 1, 'k', 1})},
        {"trailing byte", bytes({0, 0})},
        {"trailing after list", bytes({7, 1, 1, 2})},
        {"invalid UTF-8", bytes({5, 2, 0xc3, 0x28})},
        {"truncated UTF-8 sequence", bytes({5, 1, 0xc3})},
        {"overlong UTF-8", bytes({5, 2, 0xc0, 0xaf})},
        {"UTF-8 encoded surrogate", bytes({5, 3, 0xed, 0xa0, 0x80})},
        {"UTF-8 beyond U+10FFFF", bytes({5, 4, 0xf4, 0x90, 0x80, 0x80})},
        {"invalid UTF-8 map key", bytes({8, 1, 5, 1, 0xff, 0})},
        {"one level too deep", repeated(bytes({7, 1}), StandardCodec::kMaxDepth + 1, bytes({0}))},
        {"absurdly deep", repeated(bytes({7, 1}), 200000, bytes({0}))},
        {"absurdly deep maps", repeated(bytes({8, 1, 5, 0}), 200000, bytes({0}))},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(StandardCodec::decode(input), CodecError);
        // Prefixing the success kind byte 0 makes each bad value the payload of an envelope. The
        // envelope reader must reject it the same way.
        EXPECT_THROW(StandardCodec::decodeEnvelope(bytes({0}) + input), CodecError);
    }
    // Exactly at the limit is fine.
    EXPECT_NO_THROW(
        StandardCodec::decode(repeated(bytes({7, 1}), StandardCodec::kMaxDepth, bytes({0}))));
}

// A method call needs a string name followed by exactly one value. A success envelope needs
// exactly one value. An error envelope needs a string code, a string or null message and a details
// value. In every case nothing may follow.
TEST(StandardCodecTest, RejectsMalformedCallsAndEnvelopes) {
    const std::vector<std::pair<const char*, QByteArray>> calls = {
        {"empty", QByteArray()},
        {"name is not a string", bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"name is null", bytes({0, 0})},
        {"no arguments", bytes({5, 1, 'm'})},
        {"trailing bytes", bytes({5, 1, 'm', 0, 0})},
        {"name truncated", bytes({5, 4, 'm'})},
        {"invalid UTF-8 name", bytes({5, 1, 0x80, 0})},
    };
    for (const auto& [name, input] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(StandardCodec::decodeMethodCall(input), CodecError);
    }
    const std::vector<std::pair<const char*, QByteArray>> envelopes = {
        {"unknown kind", bytes({2, 0})},
        {"success without value", bytes({0})},
        {"success with trailing bytes", bytes({0, 0, 0})},
        {"error without code", bytes({1})},
        {"error code not a string", bytes({1, 0, 0, 0})},
        {"error message an int", bytes({1, 5, 1, 'c', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"error without details", bytes({1, 5, 1, 'c', 0})},
        {"error with trailing bytes", bytes({1, 5, 1, 'c', 0, 0, 0})},
    };
    for (const auto& [name, input] : envelopes) {
        SCOPED_TRACE(name);
        EXPECT_THROW(StandardCodec::decodeEnvelope(input), CodecError);
    }
}

// Random damage to valid messages: every outcome is a value or a CodecError, never a crash, a
// sanitizer report or another exception.
TEST(StandardCodecTest, SurvivesRandomlyDamagedMessages) {
    // Seeds are the round-trip encodings under 4096 bytes, which leaves out the large strings,
    // large bytes and long list. One method call and one error envelope are added, so each reader
    // also starts from valid input of its own kind.
    std::vector<QByteArray> seeds;
    for (const RoundTrip& c : roundTrips()) {
        const QByteArray encoded = StandardCodec::encode(c.input);
        if (encoded.size() < 4096)
            seeds.push_back(encoded);
    }
    seeds.push_back(StandardCodec::encodeMethodCall({QStringLiteral("listen"), QVariantList{1, 2}}));
    seeds.push_back(StandardCodec::encodeErrorEnvelope(QStringLiteral("e"), QStringLiteral("m"),
                                                       QVariantMap{{QStringLiteral("k"), 1}}));

    // The fixed seed makes every run apply the same mutations, so a failure can be reproduced.
    std::mt19937 rng(20240607);
    int decoded = 0;
    int rejected = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray message = seeds[rng() % seeds.size()];
        // Each message gets one to four edits: overwrite a byte, truncate at a position, insert a
        // random byte, or flip one bit. Once a message is empty, only an insertion still changes
        // it.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int kind = int(rng() % 4);
            const qsizetype at = message.isEmpty() ? 0 : qsizetype(rng() % message.size());
            if (kind == 0 && !message.isEmpty())
                message[at] = char(rng());
            else if (kind == 1)
                message.truncate(at);
            else if (kind == 2)
                message.insert(at, char(rng()));
            else if (!message.isEmpty())
                message[at] = char(message[at] ^ (1 << (rng() % 8)));
        }
        // Every mutated message goes to all three readers, so each reader also sees input meant
        // for another.
        for (int reader = 0; reader < 3; ++reader) {
            // Only CodecError is caught. Any other exception escapes and fails the test.
            try {
                if (reader == 0)
                    StandardCodec::decode(message);
                else if (reader == 1)
                    StandardCodec::decodeMethodCall(message);
                else
                    StandardCodec::decodeEnvelope(message);
                ++decoded;
            } catch (const CodecError&) {
                ++rejected;
            }
        }
    }
    // Both outcomes occur, so the damage actually exercised the reader.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace korvanta::runtime

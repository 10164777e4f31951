// Encoding and checked decoding of box frames and typed values.
#include "platform/boxes/frame_codec.h"

#include "platform/boxes/crc32.h"
#include "platform/core/exception.h"

#include <QRegularExpression>
#include <QtEndian>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <limits>

namespace korvanta::platform::boxes {
namespace {

// Held as qint64 so that comparisons with qsizetype sizes and with computed frame lengths are made
// without wrapping to 32 bits.
constexpr qint64 kMaxU32 = std::numeric_limits<quint32>::max();

// ---- writing ------------------------------------------------------------------------

void putU8(QByteArray& out, quint8 v) {
    out.append(static_cast<char>(v));
}

// Writes the four bytes least significant first, whatever the host byte order, as the layout in
// the header requires.
void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The double's bit pattern is copied out with memcpy rather than a pointer cast, then written
// little-endian like every other number.
void putF64(QByteArray& out, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

// Every u32 count and byte length goes through here. A size of 4294967296 or more, or a negative
// one, throws instead of being cut to its low 32 bits.
quint32 checkedCount(qsizetype n, const char* what) {
    if (n < 0 || n > kMaxU32) {
        throw Exception(QStringLiteral("A box cannot store %1 of %2 elements or bytes")
                            .arg(QLatin1StringView(what))
                            .arg(n));
    }
    return static_cast<quint32>(n);
}

// Writes the n characters at in as bytes at out and answers whether they were all ASCII, so
// that the bytes are their UTF-8 form. One pass, no allocation: most keys and texts are ASCII.
bool asciiInto(char* out, const QChar* in, qsizetype n) noexcept {
    // i is shared by the vector loop and the scalar loop below, so the scalar loop finishes
    // whatever the vector steps left.
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight characters per step: packed to bytes with saturation, which is exact for ASCII;
    // any character from 0x80 up shows in the collected bits.
    __m128i seen8 = _mm_setzero_si128();
    // For n = 11 this step writes characters 0 to 7. The step below rewrites 3 to 10, and writing
    // the same bytes twice is harmless. For n below 8 no vector step runs and the scalar loop does
    // all of it.
    for (; i + 8 <= n; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        seen8 = _mm_or_si128(seen8, chars);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(chars, chars));
    }
    if (i < n && n >= 8) {
        // The last few characters as one more step, overlapping the one before.
        i = n - 8;
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        seen8 = _mm_or_si128(seen8, chars);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(chars, chars));
        i = n;
    }
    // A character of 0x80 or more has a bit set outside the low seven bits of its unit.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(seen8, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                          _mm_setzero_si128())) != 0xFFFF) {
        // The bytes already stored in out are not undone here; every caller discards or overwrites
        // them when the answer is false.
        return false;
    }
#endif
    char16_t seen = 0;
    for (; i < n; ++i) {
        const char16_t c = in[i].unicode();
        seen |= c;
        out[i] = static_cast<char>(c);
    }
    // The OR of all code units is below 0x80 exactly when every unit is.
    return seen < 0x80;
}

// Writes a u32 byte count and the UTF-8 bytes. It first assumes one byte per character and
// converts in place. For "héllo" (5 characters) the ASCII check fails, the 9 reserved bytes are
// cut off again, and toUtf8 gives 6 bytes with a count of 6.
void putText(QByteArray& out, const QString& text) {
    const qsizetype n = text.size();
    const qsizetype at = out.size();
    // More characters than a u32 can count skips the in-place attempt; toUtf8 is then at least as
    // long, so checkedCount throws.
    if (n <= kMaxU32) {
        out.resize(at + 4 + n);
        if (asciiInto(out.data() + at + 4, text.constData(), n)) {
            qToLittleEndian(static_cast<quint32>(n), out.data() + at);
            return;
        }
        out.truncate(at);
    }
    const QByteArray utf8 = text.toUtf8();
    putU32(out, checkedCount(utf8.size(), "a text"));
    out.append(utf8);
}

// Declared ahead because the list lambdas below must call it before FrameCodecWriter is defined.
void putValue(QByteArray& out, const BoxValue& value, int depth);

// Writes the type byte and the element count, then hands each element to put in list order; the
// reader expects exactly this order.
template <typename List, typename Put>
void putList(QByteArray& out, quint8 type, const List& list, Put put) {
    putU8(out, type);
    putU32(out, checkedCount(static_cast<qsizetype>(list.size()), "a list"));
    for (const auto& element : list) {
        put(element);
    }
}

} // namespace

// Declared as a friend of BoxValue so it can read the variant without copies.
class FrameCodecWriter {
public:
    // Appends one typed value; depth counts the lists and maps that enclose it, starting at 0 for
    // a frame's value.
    static void put(QByteArray& out, const BoxValue& value, int depth);
    // The text of a text value, else null.
    static const QString* text(const BoxValue& value) noexcept { return std::get_if<QString>(&value.data_); }
};

namespace {
void putValue(QByteArray& out, const BoxValue& value, int depth) {
    FrameCodecWriter::put(out, value, depth);
}
} // namespace

void FrameCodecWriter::put(QByteArray& out, const BoxValue& value, int depth) {
    // A value nested 65 lists or maps deep throws. appendFrame then removes the partial frame from
    // out.
    if (depth > FrameCodec::kMaxNesting) {
        throw Exception(QStringLiteral("A box value may nest lists and maps at most %1 deep")
                            .arg(FrameCodec::kMaxNesting));
    }
    using T = FrameCodec::Type;
    switch (value.kind()) {
    case BoxValue::Kind::Null:
        putU8(out, T::NullType);
        break;
    case BoxValue::Kind::Integer:
        putU8(out, T::IntegerType);
        // As IntegerType defines, the integer is stored as a double. Magnitudes above 2^53 are
        // rounded to a nearby double, and the reader truncates it back.
        putF64(out, static_cast<double>(*value.as<qint64>()));
        break;
    case BoxValue::Kind::Double:
        putU8(out, T::DoubleType);
        putF64(out, *value.as<double>());
        break;
    case BoxValue::Kind::Bool:
        putU8(out, T::BoolType);
        putU8(out, *value.as<bool>() ? 1 : 0);
        break;
    case BoxValue::Kind::Text:
        putU8(out, T::TextType);
        // Reads the string straight from the variant, as a friend, with no copy.
        putText(out, std::get<QString>(value.data_));
        break;
    case BoxValue::Kind::Bytes: {
        const QByteArray& bytes = std::get<QByteArray>(value.data_);
        putU8(out, T::BytesType);
        // The byte count comes first, then the bytes unchanged.
        putU32(out, checkedCount(bytes.size(), "a byte list"));
        out.append(bytes);
        break;
    }
    case BoxValue::Kind::IntegerList:
        putList(out, T::IntegerListType, std::get<QList<qint64>>(value.data_),
                [&](qint64 v) { putF64(out, static_cast<double>(v)); });
        break;
    case BoxValue::Kind::DoubleList:
        putList(out, T::DoubleListType, std::get<QList<double>>(value.data_),
                [&](double v) { putF64(out, v); });
        break;
    case BoxValue::Kind::BoolList:
        putList(out, T::BoolListType, std::get<QList<bool>>(value.data_),
                [&](bool v) { putU8(out, v ? 1 : 0); });
        break;
    case BoxValue::Kind::TextList:
        putList(out, T::TextListType, std::get<QStringList>(value.data_),
                [&](const QString& v) { putText(out, v); });
        break;
    case BoxValue::Kind::List: {
        const BoxList& list = std::get<BoxList>(value.data_);
        // An empty list also counts as all text. It is written as a text list of count 0 and reads
        // back as an empty QStringList.
        bool allText = true;
        for (const BoxValue& element : list) {
            allText = allText && element.kind() == BoxValue::Kind::Text;
        }
        // A list of texts is written as a text list, whatever type the caller built it as.
        if (allText) {
            // std::get cannot fail here, since every element was just found to be Text.
            putList(out, T::TextListType, list,
                    [&](const BoxValue& v) { putText(out, std::get<QString>(v.data_)); });
        } else {
            // Mixed lists write each element with its own type byte, one level deeper.
            putList(out, T::ListType, list,
                    [&](const BoxValue& v) { putValue(out, v, depth + 1); });
        }
        break;
    }
    case BoxValue::Kind::Map: {
        const BoxMap& map = std::get<BoxMap>(value.data_);
        // Keys are full typed values, and each key is written before its value, both one level
        // deeper than the map.
        putU8(out, T::MapType);
        putU32(out, checkedCount(static_cast<qsizetype>(map.size()), "a map"));
        for (const auto& [k, v] : map) {
            putValue(out, k, depth + 1);
            putValue(out, v, depth + 1);
        }
        break;
    }
    case BoxValue::Kind::DateTime: {
        const BoxDateTime& time = std::get<BoxDateTime>(value.data_);
        // Date-times are always written in the zoned form. DateTimeType is only ever read, and
        // then it has no zone byte.
        putU8(out, T::DateTimeZonedType);
        putF64(out, static_cast<double>(time.msecsSinceEpoch));
        putU8(out, time.isUtc ? 1 : 0);
        break;
    }
    case BoxValue::Kind::BigInteger: {
        // The text must be an optional minus and then digits. For "-123" the payload is the length
        // byte 4 and then the four characters. An empty text, "+1" or 256 characters all throw.
        const QByteArray digits = std::get<BoxBigInteger>(value.data_).decimal.toLatin1();
        static const QRegularExpression kDecimal(QStringLiteral("^-?[0-9]+$"));
        if (digits.size() > 255 || !kDecimal.match(QLatin1StringView(digits)).hasMatch()) {
            throw Exception(QStringLiteral("A big integer is stored as at most 255 decimal digits"));
        }
        putU8(out, T::BigIntegerType);
        putU8(out, static_cast<quint8>(digits.size()));
        out.append(digits);
        break;
    }
    }
}

// Throws when the UTF-8 form exceeds 255 bytes, because the frame stores the key length in one
// byte.
QByteArray FrameCodec::textKeyBytes(const QString& key) {
    QByteArray utf8 = key.toUtf8();
    if (utf8.size() > kMaxTextKeyBytes) {
        throw Exception(QStringLiteral("Box key is too long: %1 bytes in UTF-8, at most %2 are allowed")
                            .arg(utf8.size())
                            .arg(kMaxTextKeyBytes));
    }
    return utf8;
}

// When the key has at most 255 UTF-16 units and all are ASCII, the bytes go straight into the
// inline buffer. Otherwise it falls back to the throwing overload; a key with more than 255 units
// always has more than 255 UTF-8 bytes, so it throws there.
void FrameCodec::textKeyBytes(const QString& key, KeyBytes& out) {
    const qsizetype n = key.size();
    if (n <= kMaxTextKeyBytes) {
        // At most 255 bytes, which is within KeyBytes' 256 inline bytes, so no heap allocation.
        out.resize(n);
        if (asciiInto(out.data(), key.constData(), n)) {
            return;
        }
    }
    const QByteArray utf8 = textKeyBytes(key);
    out.resize(utf8.size());
    std::memcpy(out.data(), utf8.constData(), static_cast<size_t>(utf8.size()));
}

void FrameCodec::appendFrame(QByteArray& out, const BoxKey& key, const BoxValue* value) {
    // An integer key needs no key bytes, so an empty view is passed.
    appendFrame(out, key, key.isText() ? textKeyBytes(key.text()) : QByteArray(), value);
}

namespace {

// The commonest frame, an ASCII text value under a key whose bytes are at hand, written in one
// piece: the bytes are exactly those the general path writes. False (out as it was) for
// anything else.
bool appendAsciiTextFrame(QByteArray& out, const BoxKey& key, QByteArrayView utf8, const BoxValue* value) {
    // Only text values qualify; a null value (a delete frame) or any other kind goes to the
    // general path.
    const QString* text = value ? FrameCodecWriter::text(*value) : nullptr;
    // An oversized text key is left to the general path, which throws the usual error.
    if (!text || (key.isText() && utf8.size() > FrameCodec::kMaxTextKeyBytes)) {
        return false;
    }
    const qsizetype n = text->size();
    // The key part counts its type byte: text is 1 type + 1 length + bytes, integer is 1 type + 4.
    // With key "ab" and text "hello": keySize 4, length 4+4+1+4+5+4 = 22.
    const qsizetype keySize = key.isText() ? 2 + utf8.size() : 5;
    const qsizetype length = 4 + keySize + 1 + 4 + n + 4;
    // A frame too long for the u32 length field is left to the general path, which throws.
    if (length > kMaxU32) {
        return false;
    }
    const qsizetype start = out.size();
    // The full size is reserved first so that the characters can be converted straight into place.
    // On a non-ASCII character the truncate below restores out.
    out.resize(start + length);
    char* frame = out.data() + start;
    char* valueAt = frame + 4 + keySize;
    if (!asciiInto(valueAt + 5, text->constData(), n)) {
        out.truncate(start);
        return false;
    }
    // The length field counts the whole frame, including itself and the trailing CRC.
    qToLittleEndian(static_cast<quint32>(length), frame);
    if (key.isText()) {
        frame[4] = 1;
        frame[5] = static_cast<char>(static_cast<quint8>(utf8.size()));
        if (!utf8.isEmpty()) {
            std::memcpy(frame + 6, utf8.data(), static_cast<size_t>(utf8.size()));
        }
    } else {
        frame[4] = 0;
        qToLittleEndian(key.integer(), frame + 5);
    }
    valueAt[0] = static_cast<char>(FrameCodec::TextType);
    qToLittleEndian(static_cast<quint32>(n), valueAt + 1);
    // The checksum covers every byte before it, including the length field, just as checksumHolds
    // recomputes it.
    qToLittleEndian(crc32(frame, length - 4), frame + length - 4);
    return true;
}

} // namespace

// Tries the single-piece ASCII text path first. Otherwise it builds the frame field by field and
// patches the length at the end, because the size of the value is known only once it has been
// written.
void FrameCodec::appendFrame(QByteArray& out, const BoxKey& key, QByteArrayView utf8, const BoxValue* value) {
    if (appendAsciiTextFrame(out, key, utf8, value)) {
        return;
    }
    const qsizetype start = out.size();
    try {
        // Placeholder for the length; the real value is known only after the value is written.
        putU32(out, 0); // patched below
        if (key.isText()) {
            if (utf8.size() > kMaxTextKeyBytes) {
                throw Exception(QStringLiteral("Box key is too long: %1 bytes in UTF-8, at most %2 are allowed")
                                    .arg(utf8.size())
                                    .arg(kMaxTextKeyBytes));
            }
            putU8(out, 1);
            putU8(out, static_cast<quint8>(utf8.size()));
            // Copies the caller's ready bytes; the key is not encoded again here.
            out.append(utf8.data(), utf8.size());
        } else {
            putU8(out, 0);
            putU32(out, key.integer());
        }
        // No value bytes make this a delete frame.
        if (value) {
            putValue(out, *value, 0);
        }
        // Adds the 4 CRC bytes that are not yet appended, so the length covers the whole frame.
        const qsizetype length = out.size() - start + 4;
        if (length > kMaxU32) {
            throw Exception(QStringLiteral("A box entry cannot be larger than 4 GiB"));
        }
        qToLittleEndian(static_cast<quint32>(length), out.data() + start);
        // The CRC covers the length field through the value, and is appended only after the length
        // has been patched.
        putU32(out, crc32(out.constData() + start, out.size() - start));
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

namespace {

// Touches the first and last byte of the UTF-16 data, 2 * size bytes long. It needs a non-empty
// text, which both callers check.
void prefetchChars(const QString& text) noexcept {
    const char* begin = reinterpret_cast<const char*>(text.constData());
    __builtin_prefetch(begin);
    __builtin_prefetch(begin + 2 * text.size() - 1);
}

} // namespace

// It only issues cache hints and changes no state, so calling it is never required for
// correctness.
void FrameCodec::prefetchText(const BoxKey& key, const BoxValue* value) noexcept {
    if (key.isText() && !key.text().isEmpty()) {
        prefetchChars(key.text());
    }
    if (const QString* text = value ? FrameCodecWriter::text(*value) : nullptr; text && !text->isEmpty()) {
        prefetchChars(*text);
    }
}

QByteArray FrameCodec::encodeFrame(const BoxKey& key, const BoxValue* value) {
    QByteArray out;
    appendFrame(out, key, value);
    return out;
}

// ---- reading ------------------------------------------------------------------------


bool FrameCodec::isValidUtf8(const char* data, qsizetype size) noexcept {
    // Most texts are pure ASCII, so the whole range is tested with word loads first; the
    // byte-by-byte check below runs only when that fails.
    auto p = reinterpret_cast<const unsigned char*>(data);
    if (detail::isAscii(p, size)) {
        return true;
    }
    const unsigned char* end = p + size;
    while (p < end) {
        // ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            quint64 chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        if (p >= end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow and the allowed range of the
        // first one. C0, C1 and F5 to FF never lead. E0 needs A0 or more and F0 needs 90 or more,
        // to refuse overlong forms. ED allows up to 9F, so ED A0 80 (U+D800) fails, and F4 allows
        // up to 8F to stay within U+10FFFF.
        int extra;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c == 0xE0) {
            extra = 2;
            lo = 0xA0;
        } else if (c >= 0xE1 && c <= 0xEC) {
            extra = 2;
        } else if (c == 0xED) {
            extra = 2;
            hi = 0x9F; // no surrogates
        } else if (c >= 0xEE && c <= 0xEF) {
            extra = 2;
        } else if (c == 0xF0) {
            extra = 3;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            extra = 3;
        } else if (c == 0xF4) {
            extra = 3;
            hi = 0x8F;
        } else {
            return false;
        }
        // end - p includes the lead byte, so all extra continuation bytes are present only when
        // more than extra bytes remain.
        if (end - p <= extra) {
            return false;
        }
        if (p[1] < lo || p[1] > hi) {
            return false;
        }
        // Bytes after the second may be any continuation byte, 80 to BF.
        for (int i = 2; i <= extra; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += extra + 1;
    }
    return true;
}

namespace {

// Reads typed values from a bounded range. Every count is checked against the bytes that
// remain before anything is reserved, so a corrupt count fails instead of allocating.
class Reader {
public:
    // Both ends are fixed at construction, and every read advances p_ without ever passing end_.
    Reader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    qsizetype remaining() const { return end_ - p_; }

    [[noreturn]] static void fail(const QString& reason) { throw FormatException(reason); }

    // n is a count taken from the data, at most 2^32 - 1, or a small constant, so comparing it in
    // 64 bits cannot overflow.
    void need(qint64 n, const char* what) const {
        if (n > remaining()) {
            fail(QStringLiteral("%1 runs past the end of its frame").arg(QLatin1StringView(what)));
        }
    }
    quint8 u8(const char* what) {
        need(1, what);
        return *p_++;
    }
    quint32 u32(const char* what) {
        need(4, what);
        const quint32 v = qFromLittleEndian<quint32>(p_);
        p_ += 4;
        return v;
    }
    double f64(const char* what) {
        need(8, what);
        const quint64 bits = qFromLittleEndian<quint64>(p_);
        p_ += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // The double of an integer, truncated; NaN and infinities cannot be integers.
    qint64 integer(const char* what) {
        const double d = f64(what);
        if (!std::isfinite(d)) {
            fail(QStringLiteral("%1 is not a finite number").arg(QLatin1StringView(what)));
        }
        if (d >= 9223372036854775807.0) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9223372036854775808.0) {
            return std::numeric_limits<qint64>::min();
        }
        return static_cast<qint64>(d);
    }
    // Returns a pointer into the frame's own bytes; nothing is copied.
    const unsigned char* take(qint64 n, const char* what) {
        need(n, what);
        const unsigned char* at = p_;
        p_ += n;
        return at;
    }
    // A u32 element count whose elements take at least perElement bytes each.
    quint32 count(qint64 perElement, const char* what) {
        const quint32 n = u32(what);
        if (static_cast<qint64>(n) * perElement > remaining()) {
            fail(QStringLiteral("%1 claims %2 elements, more than its frame holds")
                     .arg(QLatin1StringView(what))
                     .arg(n));
        }
        return n;
    }
    // With build false, the bytes are only checked for valid UTF-8 and no string is made.
    QString text(const char* what, bool build) {
        const quint32 n = u32(what);
        const unsigned char* bytes = take(n, what);
        if (!FrameCodec::isValidUtf8(reinterpret_cast<const char*>(bytes), n)) {
            fail(QStringLiteral("%1 is not valid UTF-8").arg(QLatin1StringView(what)));
        }
        return build ? QString::fromUtf8(reinterpret_cast<const char*>(bytes), n) : QString();
    }

    template <bool Build>
    BoxValue value(int depth);

    // A list of `n` elements, each read by `element`; the list is put together only when Build.
    template <bool Build, typename List, typename Element>
    BoxValue readList(quint32 n, Element element) {
        List list;
        if constexpr (Build) {
            list.reserve(n);
        }
        for (quint32 i = 0; i < n; ++i) {
            auto v = element();
            if constexpr (Build) {
                list.push_back(std::move(v));
            }
        }
        // When not building, the result is always a Null value; only the position and the checks
        // matter.
        return Build ? BoxValue(std::move(list)) : BoxValue();
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

template <bool Build>
BoxValue Reader::value(int depth) {
    // The same limit as the writer, so any frame this code writes can be read back, and deeper
    // nesting cannot exhaust the stack.
    if (depth > FrameCodec::kMaxNesting) {
        fail(QStringLiteral("lists and maps nest deeper than %1").arg(FrameCodec::kMaxNesting));
    }
    using T = FrameCodec::Type;
    const quint8 type = u8("a value type");
    switch (type) {
    case T::NullType:
        return {};
    case T::IntegerType: {
        const qint64 v = integer("an integer");
        return Build ? BoxValue(v) : BoxValue();
    }
    case T::DoubleType: {
        const double v = f64("a floating-point value");
        return Build ? BoxValue(v) : BoxValue();
    }
    case T::BoolType: {
        const bool v = u8("a boolean") != 0;
        return Build ? BoxValue(v) : BoxValue();
    }
    case T::TextType: {
        QString v = text("a text", Build);
        return Build ? BoxValue(std::move(v)) : BoxValue();
    }
    case T::BytesType: {
        // Each byte is one element, so the count check and take() test the same bound.
        const quint32 n = count(1, "a byte list");
        const unsigned char* bytes = take(n, "a byte list");
        return Build ? BoxValue(QByteArray(reinterpret_cast<const char*>(bytes), n)) : BoxValue();
    }
    case T::IntegerListType:
        return readList<Build, QList<qint64>>(count(8, "an integer list"),
                                              [this] { return integer("an integer list element"); });
    case T::DoubleListType:
        return readList<Build, QList<double>>(count(8, "a floating-point list"),
                                              [this] { return f64("a floating-point list element"); });
    case T::BoolListType: {
        const quint32 n = count(1, "a boolean list");
        const unsigned char* bytes = take(n, "a boolean list");
        QList<bool> list;
        // When only checking, the flag bytes are skipped without being looked at; any byte value
        // is a valid boolean.
        if constexpr (Build) {
            list.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                list.append(bytes[i] != 0);
            }
        }
        return Build ? BoxValue(std::move(list)) : BoxValue();
    }
    case T::TextListType:
        return readList<Build, QStringList>(count(4, "a text list"),
                                            [this] { return text("a text list element", Build); });
    case T::ListType:
        // Each element takes at least its type byte, hence count(1).
        return readList<Build, BoxList>(count(1, "a list"), [this, depth] { return value<Build>(depth + 1); });
    case T::MapType:
        // An entry takes at least two type bytes, hence count(2).
        return readList<Build, BoxMap>(count(2, "a map"), [this, depth] {
            // The key is read before its value.
            BoxValue k = value<Build>(depth + 1);
            BoxValue v = value<Build>(depth + 1);
            return std::pair(std::move(k), std::move(v));
        });
    case T::DateTimeType:
    case T::DateTimeZonedType: {
        const qint64 ms = integer("a date-time");
        // The zone byte is read only for the zoned type, and only the value 1 means UTC; 2 reads
        // as local time. DateTimeType frames have no such byte and are local.
        const bool utc = type == T::DateTimeZonedType && u8("a date-time zone flag") == 1;
        return Build ? BoxValue(BoxDateTime{ms, utc}) : BoxValue();
    }
    case T::BigIntegerType: {
        const quint8 n = u8("a big integer");
        const unsigned char* digits = take(n, "a big integer");
        // An empty payload fails. "-12" passes, while "-" alone (n > 1 is required for the sign)
        // and "1-2" (a minus only at index 0) fail.
        bool ok = n > 0;
        for (quint8 i = 0; i < n && ok; ++i) {
            ok = (digits[i] >= '0' && digits[i] <= '9') || (i == 0 && digits[i] == '-' && n > 1);
        }
        if (!ok) {
            fail(QStringLiteral("a big integer is not decimal text"));
        }
        return Build ? BoxValue(BoxBigInteger{QString::fromLatin1(reinterpret_cast<const char*>(digits), n)})
                     : BoxValue();
    }
    default:
        // fail never returns, so no value is needed after the switch.
        fail(QStringLiteral("unknown value type %1").arg(type));
    }
}

} // namespace

namespace {

// The length of the frame at data[offset] when it is whole, else 0.
quint32 wholeFrameLength(const char* data, qsizetype size, qsizetype offset) noexcept {
    // For size 100 and offset 90, left is 10, so a stated length of 12 gives 0.
    const qsizetype left = size - offset;
    if (left < 4) {
        return 0;
    }
    const quint32 length = qFromLittleEndian<quint32>(data + offset);
    // 8 is the length field plus the CRC. A shorter length, or one that runs past the data, marks
    // the frame as damaged rather than failing.
    return length < FrameCodec::kMinFrameLength || length > left ? 0 : length;
}

} // namespace


FrameCodec::Scan FrameCodec::scanFrame(const char* data, qsizetype size, qsizetype offset, Frame& frame) {
    const quint32 length = wholeFrameLength(data, size, offset);
    // Damaged bytes are reported without throwing. Only a frame whose checksum holds but whose
    // contents cannot be read throws, from checkFrame.
    if (!length || !checksumHolds(data + offset, length)) {
        return Scan::Damaged;
    }
    checkFrame(data + offset, length, frame);
    return Scan::Frame;
}

// Fills frame or throws FormatException. It walks the key and then the whole value with the
// Reader, which allocates nothing.
void FrameCodec::checkFrameInGeneral(const char* frameData, quint32 length, Frame& frame) {
    const auto* start = reinterpret_cast<const unsigned char*>(frameData);
    // Resets every field, so nothing from an earlier frame is left behind.
    frame = Frame{};
    frame.length = length;
    // The range excludes the length field and the trailing CRC.
    Reader r(start + 4, start + length - 4);
    const quint8 keyType = r.u8("the key type");
    if (keyType == 0) {
        frame.integerKey = r.u32("an integer key");
    } else if (keyType == 1) {
        frame.textKey = true;
        frame.keyLength = r.u8("a text key");
        // The key bytes follow the 4-byte length, the key type and the key length byte.
        frame.keyOffset = 4 + 2;
        const unsigned char* key = r.take(frame.keyLength, "a text key");
        if (!isValidUtf8(reinterpret_cast<const char*>(key), frame.keyLength)) {
            Reader::fail(QStringLiteral("a text key is not valid UTF-8"));
        }
    } else {
        Reader::fail(QStringLiteral("unknown key type %1").arg(keyType));
    }
    // Converts the reader's position into an offset from the frame start. For key "ab" and length
    // 22 there are 10 bytes left, so 22 - 4 - 10 = 8 = 4 + 1 + 1 + 2.
    frame.valueOffset = length - 4 - r.remaining();
    // A frame that ends right after its key is a delete frame.
    frame.hasValue = r.remaining() > 0;
    if (frame.hasValue) {
        // Reading the type byte and then the text without building anything performs the same
        // checks as value<false> for a text.
        if (start[frame.valueOffset] == TextType) {
            // The commonest value, checked the same way without building an empty value.
            r.u8("a value type");
            r.text("a text", false);
        } else {
            r.value<false>(0);
        }
    }
}

// Expects a Frame from scanFrame. For a delete frame the range is empty, so reading the type byte
// throws FormatException.
BoxValue FrameCodec::decodeValue(const char* frameData, const Frame& frame) {
    const auto* start = reinterpret_cast<const unsigned char*>(frameData);
    Reader r(start + frame.valueOffset, start + frame.length - 4);
    return r.value<true>(0);
}

// Reads a single value from the start of data and never reads beyond data + size.
BoxValue FrameCodec::decodeValueBytes(const char* data, qsizetype size) {
    const auto* start = reinterpret_cast<const unsigned char*>(data);
    Reader r(start, start + size);
    return r.value<true>(0);
}

} // namespace korvanta::platform::boxes

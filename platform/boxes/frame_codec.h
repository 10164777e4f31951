// FrameCodec: the byte layout of box files. A file is a sequence of frames with no header:
//   length (u32, the whole frame) | key type (u8: 0 integer, 1 text) | key | value? | CRC-32
// an integer key is a u32, a text key one length byte and its UTF-8 bytes; a frame without
// value bytes deletes its key. All numbers are little-endian. The value is one type byte and
// its payload (see the Type enum).
#pragma once

#include "platform/boxes/box_value.h"
#include "platform/boxes/crc32.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <QtEndian>

#include <cstring>

namespace korvanta::platform::boxes {

class FrameCodec {
public:
    // The type bytes of values.
    enum Type : quint8 {
        NullType = 0,
        IntegerType = 1,   // 8-byte double holding the integer
        DoubleType = 2,    // 8-byte double
        BoolType = 3,      // 1 byte, non-zero is true
        TextType = 4,      // u32 byte count, UTF-8 bytes
        BytesType = 5,     // u32 count, bytes
        IntegerListType = 6, // u32 count, one double per element
        DoubleListType = 7,  // u32 count, one double per element
        BoolListType = 8,    // u32 count, one byte per element
        TextListType = 9,    // u32 count, per element u32 byte count and UTF-8 bytes
        ListType = 10,       // u32 count, one typed value per element
        MapType = 11,        // u32 entry count, per entry a typed key and a typed value
        DateTimeType = 16,   // milliseconds since the epoch as a double, local time
        BigIntegerType = 17, // u8 n, n bytes of decimal text
        DateTimeZonedType = 18, // milliseconds as a double, then 1 byte: 1 when UTC
    };

    static constexpr qsizetype kMinFrameLength = 8;
    static constexpr int kMaxTextKeyBytes = 255;
    // Lists and maps nest at most this deep, so a hostile file cannot exhaust the stack.
    static constexpr int kMaxNesting = 64;

    // Appends one frame; value == nullptr gives a delete frame. Throws korvanta::Exception
    // for a text key over 255 UTF-8 bytes, a frame over 4 GiB or nesting beyond kMaxNesting;
    // out is left as it was then.
    static void appendFrame(QByteArray& out, const BoxKey& key, const BoxValue* value);
    // The same with a text key's UTF-8 bytes already at hand (from textKeyBytes).
    static void appendFrame(QByteArray& out, const BoxKey& key, QByteArrayView textKeyUtf8,
                            const BoxValue* value);
    static QByteArray encodeFrame(const BoxKey& key, const BoxValue* value);
    // Starts fetching the characters of a text key and of a text value into the cache, so the
    // two fetches overlap instead of waiting one after the other when the frame is built.
    static void prefetchText(const BoxKey& key, const BoxValue* value) noexcept;
    // The UTF-8 form of a text key, refused with a clear error when over 255 bytes.
    static QByteArray textKeyBytes(const QString& key);
    // The same into a buffer that holds any valid key without allocating.
    using KeyBytes = QVarLengthArray<char, 256>;
    static void textKeyBytes(const QString& key, KeyBytes& out);

    // What scanFrame found at an offset.
    struct Frame {
        quint32 length = 0;
        bool textKey = false;
        quint32 integerKey = 0;
        qsizetype keyOffset = 0; // of the text key's bytes, from the frame start
        quint8 keyLength = 0;
        qsizetype valueOffset = 0; // from the frame start
        bool hasValue = false;
    };
    enum class Scan { Frame, Damaged };

    // Reads and checks the frame starting at data[offset] (size bytes in all). Damaged: fewer
    // than 4 bytes, a length below 8 or past the end, or a checksum mismatch. A frame whose
    // checksum holds but that cannot be decoded throws korvanta::FormatException. Every count
    // and length is checked against the bytes left before it is used; nothing is allocated.
    static Scan scanFrame(const char* data, qsizetype size, qsizetype offset, Frame& frame);

    // The last two steps of scanFrame, for loading many frames in batches: whether the
    // checksum of a whole frame (length bytes, at least kMinFrameLength) holds; and the decode
    // check of a frame whose checksum holds, which fills frame or throws
    // korvanta::FormatException.
    static bool checksumHolds(const char* frameData, quint32 length) noexcept;
    static void checkFrame(const char* frameData, quint32 length, Frame& frame);

    // Decodes the value of a frame that scanFrame accepted.
    static BoxValue decodeValue(const char* frameData, const Frame& frame);

    // Decodes one typed value filling exactly size bytes (tests and tools).
    static BoxValue decodeValueBytes(const char* data, qsizetype size);

    // Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
    static bool isValidUtf8(const char* data, qsizetype size) noexcept;

private:
    static void checkFrameInGeneral(const char* frameData, quint32 length, Frame& frame);
};

namespace detail {

// Whether the n bytes at p are all ASCII (and so valid UTF-8): a few word loads, the last one
// overlapping the one before, and no byte loop for any n of 4 or more.
inline bool isAscii(const unsigned char* p, qsizetype n) noexcept {
    if (n >= 8) {
        const unsigned char* last = p + n - 8;
        quint64 seen = 0;
        for (; p < last; p += 8) {
            quint64 v;
            std::memcpy(&v, p, 8);
            seen |= v;
        }
        quint64 v;
        std::memcpy(&v, last, 8);
        return ((seen | v) & 0x8080808080808080ULL) == 0;
    }
    if (n >= 4) {
        quint32 a;
        quint32 b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return ((a | b) & 0x80808080U) == 0;
    }
    unsigned char seen = 0;
    for (qsizetype i = 0; i < n; ++i) {
        seen |= p[i];
    }
    return seen < 0x80;
}

} // namespace detail

inline bool FrameCodec::checksumHolds(const char* frameData, quint32 length) noexcept {
    return crc32(frameData, length - 4) == qFromLittleEndian<quint32>(frameData + length - 4);
}

// Inline for the commonest frame, a text key and a text value that fills the rest, both ASCII:
// checked in a few loads, it passes the general checks exactly when it passes these. Anything
// else takes the general path.
inline void FrameCodec::checkFrame(const char* frameData, quint32 length, Frame& frame) {
    const auto* body = reinterpret_cast<const unsigned char*>(frameData) + 4;
    const qsizetype bodySize = static_cast<qsizetype>(length) - 8;
    if (bodySize >= 2 && body[0] == 1) {
        const qsizetype valueAt = 2 + body[1];
        if (valueAt + 5 <= bodySize && body[valueAt] == TextType &&
            qFromLittleEndian<quint32>(body + valueAt + 1) == static_cast<quint64>(bodySize - valueAt - 5) &&
            detail::isAscii(body + 2, body[1]) && detail::isAscii(body + valueAt + 5, bodySize - valueAt - 5)) {
            frame.length = length;
            frame.textKey = true;
            frame.integerKey = 0;
            frame.keyOffset = 4 + 2;
            frame.keyLength = body[1];
            frame.valueOffset = 4 + valueAt;
            frame.hasValue = true;
            return;
        }
    }
    checkFrameInGeneral(frameData, length, frame);
}

} // namespace korvanta::platform::boxes

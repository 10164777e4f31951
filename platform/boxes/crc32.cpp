// Slicing-by-8 table CRC: eight table look-ups per 8 input bytes keeps the checksum of a
// whole box file well below the cost of reading it.
#include "platform/boxes/crc32.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace korvanta::platform::boxes {
namespace {

using Tables = std::array<std::array<quint32, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) ? (0xEDB88320U ^ (c >> 1)) : (c >> 1);
        }
        t[0][i] = c;
    }
    for (quint32 i = 0; i < 256; ++i) {
        for (int s = 1; s < 8; ++s) {
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFU];
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();

} // namespace

quint32 crc32(const char* data, qsizetype size, quint32 previous) noexcept {
    auto p = reinterpret_cast<const unsigned char*>(data);
    quint32 c = ~previous;
    while (size >= 8) {
        quint32 lo;
        quint32 hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            lo = qFromLittleEndian(lo);
            hi = qFromLittleEndian(hi);
        }
        lo ^= c;
        c = kTables[7][lo & 0xFFU] ^ kTables[6][(lo >> 8) & 0xFFU] ^ kTables[5][(lo >> 16) & 0xFFU] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFFU] ^ kTables[2][(hi >> 8) & 0xFFU] ^
            kTables[1][(hi >> 16) & 0xFFU] ^ kTables[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) {
        c = kTables[0][(c ^ *p++) & 0xFFU] ^ (c >> 8);
    }
    return ~c;
}

} // namespace korvanta::platform::boxes

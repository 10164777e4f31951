// CRC-32 in two forms giving the same result: folding with the carry-less multiply
// (PCLMULQDQ) 16 bytes per step where the processor has it, and a slicing-by-8 table
// (eight look-ups per 8 input bytes) everywhere else and for the last few bytes. CRC-32C by
// the SSE4.2 CRC instruction, or by a table.
#include "platform/boxes/crc32.h"

#include <QtEndian>

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVANTA_CRC32_CLMUL 1
#include <immintrin.h>
#endif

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

constexpr std::array<quint32, 256> makeCastagnoliTable() {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) ? (0x82F63B78U ^ (c >> 1)) : (c >> 1);
        }
        t[i] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> kCastagnoli = makeCastagnoliTable();

// Polynomial arithmetic modulo the Castagnoli polynomial, in the reflected bit order the
// checksum uses (x^0 is the top bit): what joins the checksums of two adjacent stretches into
// the checksum of both, crc(A B) = x^(8 |B|) * crc(A) + crc(B), so that one long input can be
// checked in four stretches side by side.
constexpr quint32 castagnoliMultiply(quint32 a, quint32 b) noexcept {
    quint32 m = 1U << 31;
    quint32 product = 0;
    for (;;) {
        if (a & m) {
            product ^= b;
            if ((a & (m - 1)) == 0) {
                break;
            }
        }
        m >>= 1;
        b = (b & 1U) ? (b >> 1) ^ 0x82F63B78U : b >> 1;
    }
    return product;
}

// x^(8 * 2^k) for k = 0..63.
constexpr std::array<quint32, 64> makeCastagnoliPowers() {
    std::array<quint32, 64> t{};
    t[0] = 1U << (31 - 8); // x^8
    for (std::size_t k = 1; k < t.size(); ++k) {
        t[k] = castagnoliMultiply(t[k - 1], t[k - 1]);
    }
    return t;
}

constexpr std::array<quint32, 64> kCastagnoliPowers = makeCastagnoliPowers();

// x^(8 n): the factor that moves a checksum past n more bytes.
[[maybe_unused]] quint32 castagnoliShiftOf(quint64 n) noexcept {
    quint32 p = 1U << 31; // x^0
    for (std::size_t k = 0; n != 0; n >>= 1, ++k) {
        if (n & 1U) {
            p = castagnoliMultiply(kCastagnoliPowers[k], p);
        }
    }
    return p;
}

quint32 castagnoliTableUpdate(quint32 c, const unsigned char* p, qsizetype size) noexcept {
    while (size-- > 0) {
        c = kCastagnoli[(c ^ *p++) & 0xFFU] ^ (c >> 8);
    }
    return c;
}

// Runs the table over the bytes; c is the running register (not inverted).
quint32 tableUpdate(quint32 c, const unsigned char* p, qsizetype size) noexcept {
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
    return c;
}

#ifdef KORVANTA_CRC32_CLMUL
// Folding constants of the reflected polynomial: x^(32*k) mod P, bit-reflected and shifted
// as the folding method for reflected CRCs needs them (512-, 384-, 256-, 128- and 64-bit
// distances: x^(d+32) and x^(d-32) for a distance d),
// then P and its Barrett quotient for the final reduction.
alignas(16) constexpr quint64 kFold512[2] = {0x0154442bd4ULL, 0x01c6e41596ULL};
alignas(16) constexpr quint64 kFold384[2] = {0x003db1ecdcULL, 0x0174359406ULL};
alignas(16) constexpr quint64 kFold256[2] = {0x00f1da05aaULL, 0x015a546366ULL};
alignas(16) constexpr quint64 kFold128[2] = {0x01751997d0ULL, 0x00ccaa009eULL};
alignas(16) constexpr quint64 kFold64[2] = {0x0163cd6124ULL, 0x0000000000ULL};
alignas(16) constexpr quint64 kBarrett[2] = {0x01db710641ULL, 0x01f7011641ULL};

// Folds whole 16-byte blocks (size >= 16, a multiple of 16) into the register c.
__attribute__((target("pclmul,sse4.1"))) quint32 clmulUpdate(quint32 c, const unsigned char* p,
                                                             qsizetype size) noexcept {
    auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    p += 16;
    size -= 16;
    __m128i k;
    if (size >= 48) {
        // Four lanes 64 bytes apart, folded forward together, then into one.
        __m128i x2 = load(p);
        __m128i x3 = load(p + 16);
        __m128i x4 = load(p + 32);
        p += 48;
        size -= 48;
        k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold512));
        while (size >= 64) {
            const __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00);
            const __m128i l2 = _mm_clmulepi64_si128(x2, k, 0x00);
            const __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00);
            const __m128i l4 = _mm_clmulepi64_si128(x4, k, 0x00);
            x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), l1), load(p));
            x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), l2), load(p + 16));
            x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), l3), load(p + 32));
            x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), l4), load(p + 48));
            p += 64;
            size -= 64;
        }
        // The four lanes into one, each moved forward by its own distance at once rather than
        // one after another: a short input (a typical frame) waits for one multiply, not three.
        const __m128i k48 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold384));
        const __m128i k32 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold256));
        k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
        const __m128i f1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k48, 0x00), _mm_clmulepi64_si128(x1, k48, 0x11));
        const __m128i f2 = _mm_xor_si128(_mm_clmulepi64_si128(x2, k32, 0x00), _mm_clmulepi64_si128(x2, k32, 0x11));
        const __m128i f3 = _mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x00), _mm_clmulepi64_si128(x3, k, 0x11));
        x1 = _mm_xor_si128(_mm_xor_si128(f1, f2), _mm_xor_si128(f3, x4));
    } else {
        k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
    }
    while (size >= 16) {
        const __m128i lo = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), load(p)), lo);
        p += 16;
        size -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    x2 = _mm_and_si128(x1, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x10);
    x2 = _mm_and_si128(x2, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<quint32>(_mm_extract_epi32(x1, 1));
}

bool detectClmul() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

const bool kHasClmul = detectClmul();

// c is the running register (not inverted).
__attribute__((target("sse4.2"))) quint32 castagnoliUpdate(quint32 c, const unsigned char* p, qsizetype size) noexcept {
    quint64 c64 = c;
    for (; size >= 8; p += 8, size -= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        c64 = _mm_crc32_u64(c64, v);
    }
    c = static_cast<quint32>(c64);
    for (; size > 0; ++p, --size) {
        c = _mm_crc32_u8(c, *p);
    }
    return c;
}

__attribute__((target("sse4.2"))) void castagnoliOfFour(const unsigned char* const p[4], qsizetype size,
                                                        quint32 out[4]) noexcept {
    quint64 a = 0xFFFFFFFFU;
    quint64 b = 0xFFFFFFFFU;
    quint64 c = 0xFFFFFFFFU;
    quint64 d = 0xFFFFFFFFU;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 va;
        quint64 vb;
        quint64 vc;
        quint64 vd;
        std::memcpy(&va, p[0] + i, 8);
        std::memcpy(&vb, p[1] + i, 8);
        std::memcpy(&vc, p[2] + i, 8);
        std::memcpy(&vd, p[3] + i, 8);
        a = _mm_crc32_u64(a, va);
        b = _mm_crc32_u64(b, vb);
        c = _mm_crc32_u64(c, vc);
        d = _mm_crc32_u64(d, vd);
    }
    const quint64 regs[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
        out[k] = ~castagnoliUpdate(static_cast<quint32>(regs[k]), p[k] + i, size - i);
    }
}

bool detectCrcInstruction() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2");
}

const bool kHasCrcInstruction = detectCrcInstruction();
#endif

} // namespace

quint32 crc32Table(const char* data, qsizetype size, quint32 previous) noexcept {
    return ~tableUpdate(~previous, reinterpret_cast<const unsigned char*>(data), size);
}

bool crc32IsAccelerated() noexcept {
#ifdef KORVANTA_CRC32_CLMUL
    return kHasClmul;
#else
    return false;
#endif
}

quint32 crc32(const char* data, qsizetype size, quint32 previous) noexcept {
    auto p = reinterpret_cast<const unsigned char*>(data);
    quint32 c = ~previous;
#ifdef KORVANTA_CRC32_CLMUL
    if (size >= 16 && kHasClmul) {
        const qsizetype blocks = size & ~qsizetype(15);
        c = clmulUpdate(c, p, blocks);
        p += blocks;
        size -= blocks;
    }
#endif
    return size == 0 ? ~c : ~tableUpdate(c, p, size);
}

quint32 crc32cTable(const char* data, qsizetype size, quint32 previous) noexcept {
    return ~castagnoliTableUpdate(~previous, reinterpret_cast<const unsigned char*>(data), size);
}

quint32 crc32c(const char* data, qsizetype size, quint32 previous) noexcept {
#ifdef KORVANTA_CRC32_CLMUL
    if (kHasCrcInstruction) {
        auto p = reinterpret_cast<const unsigned char*>(data);
        // A long input in four stretches side by side (the instruction's latency, not its
        // throughput, bounds one stretch), joined afterwards; the few bytes left over follow on.
        constexpr qsizetype kFourFrom = 2048;
        if (size >= kFourFrom) {
            const qsizetype lane = (size / 4) & ~qsizetype(7);
            const unsigned char* const lanes[4] = {p, p + lane, p + 2 * lane, p + 3 * lane};
            quint32 sums[4];
            castagnoliOfFour(lanes, lane, sums);
            const quint32 shift = castagnoliShiftOf(static_cast<quint64>(lane));
            quint32 c = previous;
            for (const quint32 sum : sums) {
                c = castagnoliMultiply(shift, c) ^ sum;
            }
            p += 4 * lane;
            size -= 4 * lane;
            previous = c;
        }
        return ~castagnoliUpdate(~previous, p, size);
    }
#endif
    return crc32cTable(data, size, previous);
}

void crc32cOfFour(const char* const blocks[4], qsizetype size, quint32 out[4]) noexcept {
#ifdef KORVANTA_CRC32_CLMUL
    if (kHasCrcInstruction) {
        const unsigned char* const p[4] = {
            reinterpret_cast<const unsigned char*>(blocks[0]), reinterpret_cast<const unsigned char*>(blocks[1]),
            reinterpret_cast<const unsigned char*>(blocks[2]), reinterpret_cast<const unsigned char*>(blocks[3])};
        castagnoliOfFour(p, size, out);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) {
        out[k] = crc32cTable(blocks[k], size);
    }
}

} // namespace korvanta::platform::boxes

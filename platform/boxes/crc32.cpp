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
// Folding constants of a reflected CRC-32 polynomial, worked out from the polynomial itself:
// moving a 128-bit block forward by d bits multiplies its two halves by x^(d+32) and x^(d-32)
// mod P, bit-reflected and shifted as the folding method for reflected CRCs needs them; then P
// and its Barrett quotient for the final reduction.
struct FoldConstants {
    alignas(16) quint64 fold2048[2];
    alignas(16) quint64 fold1536[2];
    alignas(16) quint64 fold1024[2];
    alignas(16) quint64 fold512[2];
    alignas(16) quint64 fold384[2];
    alignas(16) quint64 fold256[2];
    alignas(16) quint64 fold128[2];
    alignas(16) quint64 fold64[2];
    alignas(16) quint64 barrett[2];
};

// x^n mod P, P given without its x^32 term, in the plain (unreflected) bit order.
constexpr quint32 powerModulo(int n, quint32 poly) noexcept {
    quint64 r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (quint64(1) << 32)) {
            r ^= (quint64(1) << 32) | poly;
        }
    }
    return static_cast<quint32>(r);
}

constexpr quint64 reflected(quint64 v, int bits) noexcept {
    quint64 out = 0;
    for (int i = 0; i < bits; ++i) {
        out |= ((v >> i) & 1U) << (bits - 1 - i);
    }
    return out;
}

constexpr quint64 foldFactor(int n, quint32 poly) noexcept {
    return reflected(powerModulo(n, poly), 32) << 1;
}

constexpr FoldConstants makeFoldConstants(quint32 poly) noexcept {
    FoldConstants k{};
    auto pair = [poly](quint64 (&out)[2], int distance) {
        out[0] = foldFactor(distance + 32, poly);
        out[1] = foldFactor(distance - 32, poly);
    };
    pair(k.fold2048, 2048);
    pair(k.fold1536, 1536);
    pair(k.fold1024, 1024);
    pair(k.fold512, 512);
    pair(k.fold384, 384);
    pair(k.fold256, 256);
    pair(k.fold128, 128);
    k.fold64[0] = foldFactor(64, poly);
    // floor(x^64 / P) by long division, then reflected like P.
    const quint64 full = (quint64(1) << 32) | poly;
    quint64 quotient = 0;
    unsigned __int128 rest = static_cast<unsigned __int128>(1) << 64;
    for (int i = 64; i >= 32; --i) {
        if ((rest >> i) & 1U) {
            quotient |= quint64(1) << (i - 32);
            rest ^= static_cast<unsigned __int128>(full) << (i - 32);
        }
    }
    k.barrett[0] = reflected(full, 33);
    k.barrett[1] = reflected(quotient, 33);
    return k;
}

constexpr FoldConstants kZlibFolding = makeFoldConstants(0x04C11DB7U);
constexpr FoldConstants kCastagnoliFolding = makeFoldConstants(0x1EDC6F41U);
// The published constants of zlib's polynomial, as a check on the working above.
static_assert(kZlibFolding.fold512[0] == 0x0154442bd4ULL && kZlibFolding.fold512[1] == 0x01c6e41596ULL);
static_assert(kZlibFolding.fold128[0] == 0x01751997d0ULL && kZlibFolding.fold128[1] == 0x00ccaa009eULL);
static_assert(kZlibFolding.fold64[0] == 0x0163cd6124ULL);
static_assert(kZlibFolding.barrett[0] == 0x01db710641ULL && kZlibFolding.barrett[1] == 0x01f7011641ULL);
static_assert(kCastagnoliFolding.fold512[0] == 0x00740eef02ULL && kCastagnoliFolding.fold512[1] == 0x009e4addf8ULL);

__attribute__((target("pclmul,sse4.1"))) inline __m128i load128(const quint64 (&k)[2]) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(k));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i loadBytes(const unsigned char* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x moved forward by the distance k stands for.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k) noexcept {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Four consecutive 16-byte lanes into one, each moved forward by its own distance at once
// rather than one after another: a short input (a typical frame) waits for one multiply, not
// three.
__attribute__((target("pclmul,sse4.1"))) inline __m128i joinLanes(const FoldConstants& f, __m128i x1, __m128i x2,
                                                                  __m128i x3, __m128i x4) noexcept {
    return _mm_xor_si128(_mm_xor_si128(fold(x1, load128(f.fold384)), fold(x2, load128(f.fold256))),
                         _mm_xor_si128(fold(x3, load128(f.fold128)), x4));
}

// Folds the remaining whole 16-byte blocks into x1, then reduces it to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) quint32 clmulFinish(const FoldConstants& f, __m128i x1,
                                                             const unsigned char* p, qsizetype size) noexcept {
    __m128i k = load128(f.fold128);
    while (size >= 16) {
        x1 = _mm_xor_si128(fold(x1, k), loadBytes(p));
        p += 16;
        size -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f.fold64));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2);
    k = load128(f.barrett);
    x2 = _mm_and_si128(x1, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x10);
    x2 = _mm_and_si128(x2, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<quint32>(_mm_extract_epi32(x1, 1));
}

// Folds whole 16-byte blocks (size >= 16, a multiple of 16) into the register c.
__attribute__((target("pclmul,sse4.1"))) quint32 clmulUpdate(const FoldConstants& f, quint32 c,
                                                             const unsigned char* p, qsizetype size) noexcept {
    __m128i x1 = _mm_xor_si128(loadBytes(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    p += 16;
    size -= 16;
    if (size >= 48) {
        // Four lanes 64 bytes apart, folded forward together, then into one.
        __m128i x2 = loadBytes(p);
        __m128i x3 = loadBytes(p + 16);
        __m128i x4 = loadBytes(p + 32);
        p += 48;
        size -= 48;
        const __m128i k = load128(f.fold512);
        while (size >= 64) {
            x1 = _mm_xor_si128(fold(x1, k), loadBytes(p));
            x2 = _mm_xor_si128(fold(x2, k), loadBytes(p + 16));
            x3 = _mm_xor_si128(fold(x3, k), loadBytes(p + 32));
            x4 = _mm_xor_si128(fold(x4, k), loadBytes(p + 48));
            p += 64;
            size -= 64;
        }
        x1 = joinLanes(f, x1, x2, x3, x4);
    }
    return clmulFinish(f, x1, p, size);
}

#define KORVANTA_CRC_WIDE __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

KORVANTA_CRC_WIDE inline __m512i loadWide(const unsigned char* at) noexcept {
    return _mm512_loadu_si512(at);
}

// The factor for one distance in each of the four lanes.
KORVANTA_CRC_WIDE inline __m512i wideFactor(const quint64 (&k)[2]) noexcept {
    return _mm512_broadcast_i32x4(load128(k));
}

KORVANTA_CRC_WIDE inline __m512i foldWide(__m512i x, __m512i k) noexcept {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

// The same with 512-bit registers, four 64-byte blocks per step (size >= 256, a multiple of
// 16): the carry-less multiply of four 128-bit lanes at once, for long inputs.
KORVANTA_CRC_WIDE quint32 wideClmulUpdate(const FoldConstants& f, quint32 c, const unsigned char* p,
                                          qsizetype size) noexcept {
    __m512i z1 = _mm512_xor_si512(loadWide(p), _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m512i z2 = loadWide(p + 64);
    __m512i z3 = loadWide(p + 128);
    __m512i z4 = loadWide(p + 192);
    p += 256;
    size -= 256;
    __m512i k = wideFactor(f.fold2048);
    while (size >= 256) {
        z1 = _mm512_xor_si512(foldWide(z1, k), loadWide(p));
        z2 = _mm512_xor_si512(foldWide(z2, k), loadWide(p + 64));
        z3 = _mm512_xor_si512(foldWide(z3, k), loadWide(p + 128));
        z4 = _mm512_xor_si512(foldWide(z4, k), loadWide(p + 192));
        p += 256;
        size -= 256;
    }
    z1 = _mm512_xor_si512(_mm512_xor_si512(foldWide(z1, wideFactor(f.fold1536)), foldWide(z2, wideFactor(f.fold1024))),
                          _mm512_xor_si512(foldWide(z3, wideFactor(f.fold512)), z4));
    k = wideFactor(f.fold512);
    while (size >= 64) {
        z1 = _mm512_xor_si512(foldWide(z1, k), loadWide(p));
        p += 64;
        size -= 64;
    }
    // The register's four lanes into one, as in the narrow form.
    const __m128i x = joinLanes(f, _mm512_extracti32x4_epi32(z1, 0), _mm512_extracti32x4_epi32(z1, 1),
                                _mm512_extracti32x4_epi32(z1, 2), _mm512_extracti32x4_epi32(z1, 3));
    return clmulFinish(f, x, p, size);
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

bool detectWideClmul() noexcept {
    __builtin_cpu_init();
    return kHasClmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("vpclmulqdq");
}

const bool kHasWideClmul = detectWideClmul();
#endif

// Below this the wide form's set-up and final reduction cost more than it saves.
constexpr qsizetype kWideFrom = 512;

CrcForm bestZlibForm() noexcept {
    return crcFormAvailable(CrcForm::WideFolding) ? CrcForm::WideFolding
           : crcFormAvailable(CrcForm::Folding)   ? CrcForm::Folding
                                                  : CrcForm::Table;
}

CrcForm bestCastagnoliForm() noexcept {
    // The wide form leaves the last few bytes to the instruction.
    if (crcFormAvailable(CrcForm::Instruction)) {
        return crcFormAvailable(CrcForm::WideFolding) ? CrcForm::WideFolding : CrcForm::Instruction;
    }
    return CrcForm::Table;
}

const CrcForm kZlibForm = bestZlibForm();
const CrcForm kCastagnoliForm = bestCastagnoliForm();

} // namespace

bool crcFormAvailable(CrcForm form) noexcept {
    switch (form) {
    case CrcForm::Table:
        return true;
#ifdef KORVANTA_CRC32_CLMUL
    case CrcForm::Instruction:
        return kHasCrcInstruction;
    case CrcForm::Folding:
        return kHasClmul;
    case CrcForm::WideFolding:
        return kHasWideClmul;
#else
    default:
        return false;
#endif
    }
    return false;
}

quint32 crc32Table(const char* data, qsizetype size, quint32 previous) noexcept {
    return ~tableUpdate(~previous, reinterpret_cast<const unsigned char*>(data), size);
}

bool crc32IsAccelerated() noexcept {
    return kZlibForm != CrcForm::Table;
}

quint32 crc32With(CrcForm form, const char* data, qsizetype size, quint32 previous) noexcept {
    auto p = reinterpret_cast<const unsigned char*>(data);
    quint32 c = ~previous;
#ifdef KORVANTA_CRC32_CLMUL
    if (size >= 16 && (form == CrcForm::Folding || form == CrcForm::WideFolding) && crcFormAvailable(form)) {
        const qsizetype blocks = size & ~qsizetype(15);
        c = form == CrcForm::WideFolding && size >= kWideFrom ? wideClmulUpdate(kZlibFolding, c, p, blocks)
                                                              : clmulUpdate(kZlibFolding, c, p, blocks);
        p += blocks;
        size -= blocks;
    }
#else
    Q_UNUSED(form);
#endif
    return size == 0 ? ~c : ~tableUpdate(c, p, size);
}

quint32 crc32(const char* data, qsizetype size, quint32 previous) noexcept {
    return crc32With(kZlibForm, data, size, previous);
}

quint32 crc32cTable(const char* data, qsizetype size, quint32 previous) noexcept {
    return ~castagnoliTableUpdate(~previous, reinterpret_cast<const unsigned char*>(data), size);
}

quint32 crc32cWith(CrcForm form, const char* data, qsizetype size, quint32 previous) noexcept {
#ifdef KORVANTA_CRC32_CLMUL
    if (form == CrcForm::Table || !crcFormAvailable(form) || !kHasCrcInstruction) {
        return crc32cTable(data, size, previous);
    }
    auto p = reinterpret_cast<const unsigned char*>(data);
    if (form == CrcForm::Folding || (form == CrcForm::WideFolding && size >= kWideFrom)) {
        if (size >= 16) {
            const qsizetype blocks = size & ~qsizetype(15);
            previous = ~(form == CrcForm::WideFolding ? wideClmulUpdate(kCastagnoliFolding, ~previous, p, blocks)
                                                      : clmulUpdate(kCastagnoliFolding, ~previous, p, blocks));
            p += blocks;
            size -= blocks;
        }
        return ~castagnoliUpdate(~previous, p, size);
    }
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
#else
    Q_UNUSED(form);
    return crc32cTable(data, size, previous);
#endif
}

quint32 crc32c(const char* data, qsizetype size, quint32 previous) noexcept {
    return crc32cWith(kCastagnoliForm, data, size, previous);
}

void crc32cOfFour(const char* const blocks[4], qsizetype size, quint32 out[4]) noexcept {
#ifdef KORVANTA_CRC32_CLMUL
    if (kCastagnoliForm == CrcForm::Instruction || (kCastagnoliForm == CrcForm::WideFolding && size < kWideFrom)) {
        const unsigned char* const p[4] = {
            reinterpret_cast<const unsigned char*>(blocks[0]), reinterpret_cast<const unsigned char*>(blocks[1]),
            reinterpret_cast<const unsigned char*>(blocks[2]), reinterpret_cast<const unsigned char*>(blocks[3])};
        castagnoliOfFour(p, size, out);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) {
        out[k] = crc32cWith(kCastagnoliForm, blocks[k], size);
    }
}

} // namespace korvanta::platform::boxes

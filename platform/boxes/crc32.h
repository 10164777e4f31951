// CRC-32 with zlib's parameters (reflected polynomial 0xEDB88320, initial value all ones,
// final inversion): the checksum that closes every frame of a box file.
#pragma once

#include <QtGlobal>

namespace korvanta::platform::boxes {

// The ways this code can work a checksum out; the fastest the processor offers is chosen once,
// at run time. The forms give the same results: tests hold each against the table.
enum class CrcForm {
    Table,       // table look-ups, everywhere
    Instruction, // CRC-32C only: the SSE4.2 CRC instruction (zlib's polynomial has none)
    Folding,     // the carry-less multiply, 16 bytes a step
    WideFolding, // the same on 512-bit registers (AVX-512 VPCLMULQDQ), for long inputs
};

// Whether this processor offers the form.
bool crcFormAvailable(CrcForm form) noexcept;

// The checksum of size bytes at data. Pass the result of an earlier call as previous to
// continue a running checksum over split input (as zlib's crc32() does); 0 starts afresh.
// Uses the processor's carry-less multiply where it has one (chosen once, at run time).
quint32 crc32(const char* data, qsizetype size, quint32 previous = 0) noexcept;

// The same checksum by table look-ups alone (the fallback; tests compare the two).
quint32 crc32Table(const char* data, qsizetype size, quint32 previous = 0) noexcept;

// Whether crc32() uses the carry-less multiply on this processor.
bool crc32IsAccelerated() noexcept;
// crc32() by the given form, when the processor offers it (the table otherwise); for tests.
quint32 crc32With(CrcForm form, const char* data, qsizetype size, quint32 previous = 0) noexcept;

// CRC-32C (the Castagnoli polynomial, reflected 0x82F63B78; initial value all ones, final
// inversion), with the processor's CRC instruction where it has one and the wide carry-less
// multiply for long inputs where it has that too. A different polynomial
// from the frames' on purpose: a CRC-32 over whole frames that each end in their own CRC-32
// depends on nothing but the frames' lengths, so it could not tell one good frame from another.
quint32 crc32c(const char* data, qsizetype size, quint32 previous = 0) noexcept;
// The CRC-32C of four blocks of size bytes each: side by side on the CRC instruction (about
// four times as fast as one after another), or one after another by the wide carry-less
// multiply where the processor has it, which is faster still.
void crc32cOfFour(const char* const blocks[4], qsizetype size, quint32 out[4]) noexcept;
// crc32c() by the given form, when the processor offers it (the table otherwise); for tests.
quint32 crc32cWith(CrcForm form, const char* data, qsizetype size, quint32 previous = 0) noexcept;
// The same checksum by table look-ups alone (the fallback; tests compare the forms).
quint32 crc32cTable(const char* data, qsizetype size, quint32 previous = 0) noexcept;

} // namespace korvanta::platform::boxes

// CRC-32 with zlib's parameters (reflected polynomial 0xEDB88320, initial value all ones,
// final inversion): the checksum that closes every frame of a box file.
#pragma once

#include <QtGlobal>

namespace korvanta::platform::boxes {

// The checksum of size bytes at data. Pass the result of an earlier call as previous to
// continue a running checksum over split input (as zlib's crc32() does); 0 starts afresh.
// Uses the processor's carry-less multiply where it has one (chosen once, at run time).
quint32 crc32(const char* data, qsizetype size, quint32 previous = 0) noexcept;

// The same checksum by table look-ups alone (the fallback; tests compare the two).
quint32 crc32Table(const char* data, qsizetype size, quint32 previous = 0) noexcept;

// Whether crc32() uses the carry-less multiply on this processor.
bool crc32IsAccelerated() noexcept;

// CRC-32C (the Castagnoli polynomial, reflected 0x82F63B78; initial value all ones, final
// inversion), with the processor's CRC instruction where it has one. A different polynomial
// from the frames' on purpose: a CRC-32 over whole frames that each end in their own CRC-32
// depends on nothing but the frames' lengths, so it could not tell one good frame from another.
quint32 crc32c(const char* data, qsizetype size, quint32 previous = 0) noexcept;
// The CRC-32C of four blocks of size bytes each, at once: the four run side by side, about
// four times as fast as one after another.
void crc32cOfFour(const char* const blocks[4], qsizetype size, quint32 out[4]) noexcept;
// The same checksum by table look-ups alone (the fallback; tests compare the forms).
quint32 crc32cTable(const char* data, qsizetype size, quint32 previous = 0) noexcept;

} // namespace korvanta::platform::boxes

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

} // namespace korvanta::platform::boxes

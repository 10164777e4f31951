// CRC-32 with zlib's parameters (reflected polynomial 0xEDB88320, initial value all ones,
// final inversion): the checksum that closes every frame of a box file.
#pragma once

#include <QtGlobal>

namespace korvanta::platform::boxes {

// The checksum of size bytes at data. Pass the result of an earlier call as previous to
// continue a running checksum over split input (as zlib's crc32() does); 0 starts afresh.
quint32 crc32(const char* data, qsizetype size, quint32 previous = 0) noexcept;

} // namespace korvanta::platform::boxes

#pragma once
// CRC-32 of zip entries (the zlib/IEEE checksum: reflected polynomial
// 0xEDB88320, register inverted before and after), fast enough that the
// check costs a small part of an inflate. On x86-64 processors with
// carry-less multiplication the data is folded 64 bytes at a time;
// elsewhere zlib's crc32 does the work.

#include <cstddef>
#include <cstdint>

namespace Zip {

// Continues the checksum crc (0 to start) over size bytes at data; the
// same result as zlib's crc32_z(crc, data, size).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace Zip

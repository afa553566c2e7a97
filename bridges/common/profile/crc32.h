// CRC-32 of IEEE 802.3 / zlib: reflected polynomial 0xEDB88320, initial value
// and final XOR all ones, computed byte by byte through a 256-entry table.
// Shared by the profile files of both drivers and the client driver's hash
// tables, so both sides agree on every checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ztprofile {

// CRC-32 of `length` bytes at `data` (data may be null when length is 0).
uint32_t osCrc32(uint32_t length, const void* data);

// Continues a running CRC: pass 0 as `crc` for the first chunk; the result of
// one call is the `crc` of the next. crc32Update(0, n, p) == osCrc32(n, p).
uint32_t crc32Update(uint32_t crc, size_t length, const void* data);

}  // namespace ztprofile

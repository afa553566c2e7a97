/*
 * Builds the 256-entry table at compile time and folds the data into the checksum one byte at a
 * time.
 */
#include "crc32.h"

#include <array>

namespace ztprofile {
namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t crc32Update(uint32_t crc, size_t length, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Undoes the previous call's final inversion, so chunks chain; a first `crc` of 0 becomes the
  // all-ones start value.
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
  return ~c;
}

uint32_t osCrc32(uint32_t length, const void* data) { return crc32Update(0, length, data); }

}  // namespace ztprofile

// Four-character allocation tags of the OS layer (as the bytes appear in
// memory, little-endian).
#pragma once

#include <cstdint>

namespace zticd {

constexpr uint32_t kOsTagPool = 0x20745A44;        // "DZt ": pool pages, containers
constexpr uint32_t kOsTagFile = 0x36745A44;        // "DZt6": file buffers
constexpr uint32_t kOsTagRingBlock = 0x53434850;   // "PHCS": range-ring block headers

}  // namespace zticd

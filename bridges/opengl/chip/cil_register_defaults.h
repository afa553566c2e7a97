// The chip's register defaults and the 64 KB constant block that every
// device uploads once: the register-default blocks of the default-state
// buffer (where each goes, from which table, how many bytes, with which
// update flags) and the constant data of the first 64 KB buffer.
//
// PLACEHOLDER DATA: the register values and the constant block are chip data
// that this driver does not have yet. The tables below have the right
// offsets and sizes, but every source word is 0 (kCilPlaceholderRegisterWords
// and kCilPlaceholderConstantBlock) except the blit programs the 3D-engine
// blit runs from this buffer: its vertex program at 256 and the plain copy
// at 512 (and 1280 on class 14); the list of further blocks between the
// fixed ones is empty until the chip data supplies it.
#pragma once

#include <cstdint>

namespace zticd {

// The default-state buffer (allocation kind 81) and the four constant
// buffers behind it.
constexpr uint32_t kCilDefaultStateBufferSize = 20480;
constexpr uint32_t kCilConstantBufferSize = 0x10000;
constexpr uint32_t kCilConstantBufferCount = 4;
constexpr uint32_t kCilDeviceBufferKind = 81;
// Dwords reserved in the command buffer while the defaults are loaded.
constexpr uint32_t kCilRegisterDefaultsReserve = 4000;
// Update flags of the resource updates that write the blocks.
constexpr uint32_t kCilRegisterUpdateFlags = 0x10D;
constexpr uint32_t kCilRegisterUpdateFlagsLast = 0x10A;

struct CilRegisterDefaultBlock {
  uint32_t offset;  // bytes into the default-state buffer
  const uint32_t* source;
  uint32_t size;  // bytes
  uint32_t updateFlags;
};

// The register-default blocks of a chip class, in the order they are
// written; sets *count. Class 14 has one block more and larger blocks than
// classes 13 and 16.
const CilRegisterDefaultBlock* cilRegisterDefaultBlocks(uint32_t chipClass, uint32_t* count);

// Placeholder sources (all 0), large enough for the largest block.
constexpr uint32_t kCilPlaceholderRegisterBytes = 416;
extern const uint32_t kCilPlaceholderRegisterWords[kCilPlaceholderRegisterBytes / 4];
extern const uint32_t kCilPlaceholderConstantBlock[kCilConstantBufferSize / 4];

}  // namespace zticd

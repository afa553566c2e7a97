// The default hardware state image: a ready-made command sequence that draws
// one textured triangle with the complete 3D-engine state. The device keeps
// one (built at post-open, then fixed for its chip family) and each hardware
// context copies one more into GPU memory; the 3D-engine blit copies it into
// the command buffer and patches what the blit changes.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"

namespace zticd {

struct CilAllocRecord;

static_assert(kCilDefaultStateImageDwords == 371, "the image is 1,484 bytes");

// Where the blit patches the image.
constexpr uint32_t kCilImageVertexWrite = 10;     // memory write of the three vertices (22 dwords)
constexpr uint32_t kCilImageVertexAddress = 11;
constexpr uint32_t kCilImageVertexData = 12;
constexpr uint32_t kCilImageColourProgram = 36;   // 36-45: the colour-fill program write
constexpr uint32_t kCilImageClass14Write = 56;    // class 14: memory write of 4 dwords
constexpr uint32_t kCilImageColourTarget0 = 224;  // group 22 index 31 (colour target 0 base)
constexpr uint32_t kCilImageTargetFormats = 326;  // group 22 index 105, eight format words
constexpr uint32_t kCilImageDraw = 342;           // 0x0900000D, start, count, instances
constexpr uint32_t kCilImageFamilyDword = 301;    // value of group 18 index 32
constexpr uint32_t kCilImageClosingMode = 363;    // value of the closing engine mode
// Update flags of a context's upload of its image (those of the register
// blocks of the default-state buffer).
constexpr uint32_t kCilImageUpdateFlags = 0x10D;

// Zeroes the image and writes the packets of the chip class (14 or any other).
void cilBuildDefaultStateImage(uint32_t* image, uint32_t chipClass);
// The device's fixes after building: bit 2 of dword 301 cleared on families
// 0x90000 and 0x90001, bit 0 of dword 363 (closing mode 60) on those and
// 0x40000.
void cilApplyImageFamilyFixes(uint32_t* image, uint32_t chipFamily);
// A hardware context's copy: builds the image for the class and uploads it
// to the start of the context's image allocation through the resource
// update, in room of its own. The update's status.
HRESULT cilWriteDefaultStateImage(CilDevice* device, uint32_t chipClass, CilAllocRecord* allocation);

}  // namespace zticd

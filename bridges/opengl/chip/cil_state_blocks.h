// Ready-made hardware state blocks of the chip rendering layer: the
// initial state image a context writes when it is made current, the
// context register block the stage linkage fills in, the depth-stencil
// control block of one depth-stencil key, and the block that points a
// shader stage's eight constant-buffer address registers at its constant
// memory. Every builder writes into space the caller reserved.
#pragma once

#include <cstdint>

#include "cil/cil_device.h"

namespace zticd {

struct CilAllocRecord;

constexpr uint32_t kCilInitialStateDwords = 225;
constexpr uint32_t kCilContextRegisterBlockBytes = 1020;
constexpr uint32_t kCilContextRegisterHeadBytes = 80;    // the back end's part (the linkage key first)
constexpr uint32_t kCilContextRegisterDwords = 235;      // the packets behind it
// The two fields of the linkage key in the head that the layout sets: the
// key's flag word and its per-texture-unit mask.
constexpr uint32_t kCilLinkageKeyFlagsOffset = 12;
constexpr uint32_t kCilLinkageKeyUnitMaskOffset = 20;

// The profile switches and the adapter's feature word the blocks read.
// Profile words are numbered 1 to 4 as the profile's switch words.
uint64_t cilProfileSwitchWord(const CilDevice* device, uint32_t n);

// The depth-stencil key the back end builds from the GL depth, stencil,
// culling, alpha-test and pixel-shader state: K0 (reasons the early depth
// result may not be final), K1 (faces culled, surfaces bound, ...), KD (the
// depth and stencil test summary, in two halves).
struct HwDepthStencilKey {
  uint8_t k0;
  uint8_t k1;
  uint16_t kdLow;
  uint16_t kdHigh;
  uint8_t spare[2];
};
static_assert(sizeof(HwDepthStencilKey) == 8);
inline uint32_t cilDepthStencilKeyWord(const HwDepthStencilKey& key) { return key.kdLow | uint32_t{key.kdHigh} << 16; }

// One cached block: the 34 dwords the draw path emits, the flags word the
// back end reads (bit 0 the second depth level, bit 1 late depth, bit 2
// early depth, bit 3 early depth with back faces) and the key.
constexpr uint32_t kCilDepthStencilEmittedDwords = 34;
struct CilDepthStencilBlock {
  uint32_t words[kCilDepthStencilEmittedDwords];
  uint32_t flags;
  HwDepthStencilKey key;
};
static_assert(sizeof(CilDepthStencilBlock) == 37 * 4);

// Writes the pending synchronisation and then exactly 225 dwords.
void cilWriteInitialState(CilDevice* device, uint32_t** cursor);
// Lays out the 1,020-byte block the caller zeroed.
void cilInitContextRegisterBlock(CilDevice* device, uint8_t* block);
// Builds the 34 dwords and the flags word of the key already stored in the
// record.
void cilBuildDepthStencilBlock(CilDevice* device, CilDepthStencilBlock* block);

// A shader stage's constant memory: 2,048 bytes of eight 256-byte buffers,
// and on chip families 0x90000 and 0x90001 the auxiliary block with the
// byte offsets of its four areas.
struct CilStageConstantMemory {
  uint32_t kind;  // 0xfffe vertex, 0xfffd geometry, 0xffff pixel
  CilAllocRecord* constantBlock;
  CilAllocRecord* auxBlock;
  const uint32_t* auxOffsets;
};
// 12 dwords, or 30 on chip families 0x90000 and 0x90001; true when
// written, false (nothing written) for an unknown kind or a stage without
// its constant block.
bool cilWriteStageConstantAddresses(CilDevice* device, const CilStageConstantMemory* stage, uint32_t** cursor);

}  // namespace zticd

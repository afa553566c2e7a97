// Register-default blocks and the constant block (placeholder data; see the
// header).
#include "chip/cil_register_defaults.h"

#include "cil/cil_device.h"

namespace zticd {

const uint32_t kCilPlaceholderRegisterWords[kCilPlaceholderRegisterBytes / 4] = {};
const uint32_t kCilPlaceholderConstantBlock[kCilConstantBufferSize / 4] = {};

namespace {

constexpr const uint32_t* kSrc = kCilPlaceholderRegisterWords;

// Class 14's plain-copy pixel program of the 3D-engine blit (blit-buffer
// offsets 0x200 and 0x500): sample texture 0 with sampler 0 at the
// coordinates of input 0 into output 0, then end. The rest of its block is
// 0. Class 14's blit has no input fetch (17:18 bits 12-16 are 0), so the
// program finds the interpolated coordinates in r0-r1 and samples itself.
// Written by hand: what the compiler makes of the shortest token program
// that samples (a model-4 sample at coordinates interpolated without
// perspective: three coordinate moves, two waits, the sample and the end,
// 14 dwords; 24 from ps_2_0) does not fit the block's 24 bytes.
constexpr uint32_t kClass14CopyProgram[12] = {0x00000200, 0x603F8000, 0, 0x003E0048};
// Compiled from their token programs by ztshadergen: the blit's vertex
// program (offset 0x100, the program of 10:82), which only ends, so the
// blit's vertices reach the rasteriser as they are written, in the
// target's pixels; and the plain copy of the other classes (offset 0x200),
// whose blit fetches the source's texel into r0-r3 before the program
// runs, so it is the end word alone.
#include "chip/blit_programs.inc"

// Fixed blocks first, then the further blocks of the chip data (none yet),
// then the four closing blocks; the last two use the other update flags.
constexpr CilRegisterDefaultBlock kClass14Blocks[] = {
    {512, kClass14CopyProgram, 24, kCilRegisterUpdateFlags}, {1280, kClass14CopyProgram, 48, kCilRegisterUpdateFlags},
    {12800, kSrc, 56, kCilRegisterUpdateFlags},  {12544, kSrc, 88, kCilRegisterUpdateFlags},
    {768, kSrc, 280, kCilRegisterUpdateFlags},   {13056, kSrc, 48, kCilRegisterUpdateFlags},
    {13312, kSrc, 240, kCilRegisterUpdateFlags}, {2048, kSrc, 416, kCilRegisterUpdateFlags},
    {10752, kSrc, 384, kCilRegisterUpdateFlags}, {256, kBlitVertexProgram, 16, kCilRegisterUpdateFlagsLast},
    {4608, kSrc, 160, kCilRegisterUpdateFlagsLast},
};

constexpr CilRegisterDefaultBlock kOtherBlocks[] = {
    {512, kBlitPlainCopyProgram, 16, kCilRegisterUpdateFlags}, {12800, kSrc, 48, kCilRegisterUpdateFlags},
    {12544, kSrc, 80, kCilRegisterUpdateFlags},  {768, kSrc, 272, kCilRegisterUpdateFlags},
    {13056, kSrc, 32, kCilRegisterUpdateFlags},  {13312, kSrc, 232, kCilRegisterUpdateFlags},
    {2048, kSrc, 416, kCilRegisterUpdateFlags},  {10752, kSrc, 384, kCilRegisterUpdateFlags},
    {256, kBlitVertexProgram, 16, kCilRegisterUpdateFlagsLast}, {4608, kSrc, 160, kCilRegisterUpdateFlagsLast},
};

constexpr bool blocksFit(const CilRegisterDefaultBlock* blocks, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (blocks[i].size > kCilPlaceholderRegisterBytes) return false;
    if (blocks[i].offset + blocks[i].size > kCilDefaultStateBufferSize) return false;
  }
  return true;
}
static_assert(blocksFit(kClass14Blocks, sizeof(kClass14Blocks) / sizeof(kClass14Blocks[0])));
static_assert(blocksFit(kOtherBlocks, sizeof(kOtherBlocks) / sizeof(kOtherBlocks[0])));

}  // namespace

const CilRegisterDefaultBlock* cilRegisterDefaultBlocks(uint32_t chipClass, uint32_t* count) {
  if (chipClass == kCilChipClass14) {
    *count = sizeof(kClass14Blocks) / sizeof(kClass14Blocks[0]);
    return kClass14Blocks;
  }
  *count = sizeof(kOtherBlocks) / sizeof(kOtherBlocks[0]);
  return kOtherBlocks;
}

}  // namespace zticd

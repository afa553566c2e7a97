#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_private_data.h"
#include "cil/cil_device.h"
#include "cil/cil_resource_layout.h"
#include "cil/profile_lookup.h"
#include "cil_settings_values.h"

using namespace zticd;

namespace {

// One subresource of a case, or one slice of it (z).
struct SubCheck {
  uint32_t index, z;
  uint32_t rowPitch, pitchInElements, alignedHeight, sliceSize, sizeInUnits, flags;
  uint32_t byteOffset, x, y, log2Width, log2Height;
};

struct Case {
  const char* name;
  uint32_t format, dimension, width, height, depth, levels, arraySize;
  uint32_t usage, creation, layout;
  // Expected:
  uint32_t status;
  uint32_t layoutBits;  // of 0x4 | 0x8 | 0x4000
  uint32_t bitsPerElement;
  uint32_t totalSize;
  uint32_t classCode;
  std::vector<SubCheck> subs;
};

// Carves the records the way creation does: one subresource per level and
// array slice (per level for a volume), one slice record per slice.
struct Carved {
  CilResource r{};
  std::vector<CilSubresource> subs;
  std::vector<std::vector<CilSliceRecord>> slices;
  std::vector<CilAllocationRecord> allocs;  // one per subresource for usages 0x200, 0x1000, 0x4000
  CilAllocationRecord& alloc;

  explicit Carved(const Case& c) : allocs(c.usage & 0x5200 ? subresourcesOf(c) : 1), alloc(allocs[0]) {
    r.format = c.format;
    r.dimension = c.dimension;
    r.width = c.width;
    r.height = c.height;
    r.depth = c.depth;
    r.mipLevels = c.levels;
    r.arraySize = c.arraySize;
    r.usage = c.usage;
    r.creation = c.creation;
    r.layout = c.layout;
    r.sampleCount = 1;
    r.subresourceCount = c.dimension == kCilDimBuffer ? 1
                         : c.dimension == kCilDimVolume ? c.levels
                                                        : c.levels * c.arraySize;
    subs.resize(r.subresourceCount);
    slices.resize(r.subresourceCount);
    for (uint32_t i = 0; i < r.subresourceCount; ++i) {
      slices[i].resize(c.depth > 0 ? c.depth : 1);
      subs[i].slices = slices[i].data();
    }
    r.subresources = subs.data();
    r.allocations = allocs.data();
  }
  static uint32_t subresourcesOf(const Case& c) {
    return c.dimension == kCilDimBuffer ? 1 : c.dimension == kCilDimVolume ? c.levels : c.levels * c.arraySize;
  }
};

constexpr uint32_t kTex = 0x8;
constexpr uint32_t kBadArg = 0x80070057;
constexpr uint32_t kTooLarge = 0x80070216;

const Case kCases[] = {
    // 32-bit full chain: 16, 4 and 1 whole tiles, then the packed tail in the next tile.
    {"tiled256FullChain", 30, 3, 256, 256, 1, 9, 1, kTex, 0, 0, 0, 0x8 | 0x4000, 32, 360448, 35,
     {{0, 0, 1024, 256, 256, 262144, 16, 0, 0, 0, 0, 0, 0},
      {1, 0, 512, 128, 128, 65536, 4, 0, 262144, 0, 0, 0, 0},
      {2, 0, 256, 64, 64, 16384, 1, 0, 327680, 0, 0, 0, 0},
      {3, 0, 256, 32, 32, 16384, 1, 0x1, 344064, 0, 0, 5, 5},
      {4, 0, 256, 16, 16, 16384, 1, 0x1, 344064, 0, 32, 4, 4},
      {5, 0, 256, 8, 8, 16384, 1, 0x1, 344064, 0, 48, 3, 3},
      {7, 0, 256, 2, 2, 16384, 1, 0x1, 344064, 0, 60, 1, 1},
      {8, 0, 256, 1, 1, 16384, 1, 0x1, 344064, 0, 62, 0, 0}}},
    // 1x1 single level: the only slice keeps its tiled pitch.
    {"tiled1x1", 30, 3, 1, 1, 1, 1, 1, kTex, 0, 0, 0, 0x8 | 0x4000, 32, 16384, 35,
     {{0, 0, 256, 64, 64, 16384, 1, 0, 0, 0, 0, 0, 0}}},
    // Square packing: a 64x16 single level is packed as 64x64.
    {"tiledSquarePacked", 30, 3, 64, 16, 1, 1, 1, kTex, 0, 0, 0, 0x8, 32, 16384, 35,
     {{0, 0, 256, 64, 64, 16384, 1, 0, 0, 0, 0, 6, 6}}},
    // Non-power-of-two: two whole tiles side by side, odd-size flag.
    {"tiledNpot", 30, 3, 100, 60, 1, 1, 1, kTex, 0, 0, 0, 0x8, 32, 32768, 35,
     {{0, 0, 512, 128, 64, 32768, 2, 0x80, 0, 0, 0, 0, 0}}},
    // 96-bit stored with 128 bits per element in tiles.
    {"tiled96Bit", 6, 3, 64, 64, 1, 1, 1, kTex, 0, 0, 0, 0x8, 128, 65536, 35,
     {{0, 0, 1024, 64, 64, 65536, 4, 0, 0, 0, 0, 0, 0}}},
    // Array of two: each level's slices in turn, level 1 exactly one tile.
    {"tiledArray", 30, 3, 128, 128, 1, 2, 2, kTex, 0, 0, 0, 0x8, 32, 163840, 35,
     {{0, 0, 512, 128, 128, 65536, 4, 0, 0, 0, 0, 0, 0},
      {1, 0, 256, 64, 64, 16384, 1, 0, 131072, 0, 0, 0, 0},
      {2, 0, 512, 128, 128, 65536, 4, 0, 65536, 0, 0, 0, 0},
      {3, 0, 256, 64, 64, 16384, 1, 0, 147456, 0, 0, 0, 0}}},
    // Cube: six 16x16 faces side by side in one packed tile.
    {"tiledCube", 30, 5, 16, 16, 1, 1, 6, kTex, 0, 0, 0, 0x8, 32, 16384, 35,
     {{0, 0, 256, 16, 16, 16384, 1, 0x1, 0, 0, 0, 4, 4},
      {1, 0, 256, 16, 16, 16384, 1, 0x1, 0, 16, 0, 4, 4},
      {3, 0, 256, 16, 16, 16384, 1, 0x1, 0, 48, 0, 4, 4},
      {4, 0, 256, 16, 16, 16384, 1, 0x1, 0, 0, 16, 4, 4},
      {5, 0, 256, 16, 16, 16384, 1, 0x1, 0, 16, 16, 4, 4}}},
    // Small volume: levels padded to the minimum level size, depth slices side by side.
    {"tiledVolume", 30, 4, 4, 4, 2, 2, 1, kTex, 0, 0, 0, 0x8 | 0x4000, 32, 16384, 35,
     {{0, 0, 256, 8, 4, 16384, 1, 0x1, 0, 0, 0, 3, 2},
      {0, 1, 256, 8, 4, 16384, 1, 0x1, 0, 8, 0, 3, 2},
      {1, 0, 256, 8, 4, 16384, 1, 0x1, 0, 0, 4, 3, 2}}},
    // Array of eight 16x16 slices: four to a row of the tail, the next level below both rows.
    {"tiledArrayTail", 30, 3, 16, 16, 1, 2, 8, kTex, 0, 0, 0, 0x8, 32, 16384, 35,
     {{0, 0, 256, 16, 16, 16384, 1, 0x1, 0, 0, 0, 4, 4},
      {14, 0, 256, 16, 16, 16384, 1, 0x1, 0, 48, 16, 4, 4},
      {15, 0, 256, 8, 8, 16384, 1, 0x1, 0, 56, 32, 3, 3}}},
    // Square-packed block chain: the last level sits beside the one before it, in blocks.
    {"tiledBlockChain", 1, 3, 64, 64, 1, 7, 1, kTex, 0, 0, 0, 0x8 | 0x4000, 64, 16384, 35,
     {{0, 0, 512, 64, 32, 16384, 1, 0x1, 0, 0, 0, 4, 4},
      {5, 0, 512, 64, 32, 16384, 1, 0x1, 0, 0, 31, 0, 0},
      {6, 0, 512, 64, 32, 16384, 1, 0x1, 0, 1, 31, 0, 0}}},
    // Volume of 14 levels: the last lies outside the chain a volume may have, the layout is still done.
    {"volumeBeyondChain", 0, 4, 8192, 1, 1, 14, 1, kTex, 0, 0, kBadArg, 0x8 | 0x4000, 8, 2080768, 35,
     {{0, 0, 8192, 8192, 128, 1048576, 64, 0, 0, 0, 0, 0, 0},
      {6, 0, 128, 128, 8, 16384, 1, 0x1, 2064384, 0, 0, 7, 3},
      {13, 0, 128, 16, 8, 16384, 1, 0x1, 2064384, 0, 56, 4, 3}}},
    // More levels than the chain has: the extra levels are 1x1 and reported, down to level 39.
    {"tiledLevelsBeyondChain", 30, 3, 4, 4, 1, 4, 1, kTex, 0, 0, kBadArg, 0x8 | 0x4000, 32, 16384, 35,
     {{0, 0, 256, 4, 4, 16384, 1, 0x1, 0, 0, 0, 2, 2},
      {3, 0, 256, 1, 1, 16384, 1, 0x1, 0, 0, 7, 0, 0}}},
    {"tiledFortyLevels", 30, 3, 1, 1, 1, 40, 1, kTex, 0, 0, kBadArg, 0x8 | 0x4000, 32, 16384, 35,
     {{39, 0, 256, 1, 1, 16384, 1, 0x1, 0, 0, 39, 0, 0}}},
    // Block-compressed in tiles: laid out in texels, then counted in 4x4 blocks.
    {"tiledBlock", 1, 3, 16, 16, 1, 1, 1, kTex, 0, 0, 0, 0x8, 64, 16384, 35,
     {{0, 0, 512, 64, 32, 16384, 1, 0, 0, 0, 0, 2, 2}}},
    // Pitch-aligned 128-bit: 16,384-byte rows at level 0, 8,192 at level 1; height 3 padded to 4.
    {"pitch128Bit", 2, 3, 1024, 3, 1, 2, 1, kTex, 0, 0x4, 0, 0x4, 128, 73728, 35,
     {{0, 0, 16384, 1024, 4, 65536, 1024, 0x80, 0, 0, 0, 0, 0},
      {1, 0, 8192, 512, 1, 8192, 128, 0x1, 65536, 0, 0, 0, 0}}},
    // Height 5 padded to 8.
    {"pitchHeight5", 30, 3, 64, 5, 1, 1, 1, kTex, 0, 0x4, 0, 0x4, 32, 2048, 35,
     {{0, 0, 256, 64, 8, 2048, 32, 0x80, 0, 0, 0, 0, 0}}},
    // Non-power-of-two with a chain: level 0 pitched as 128 wide, level 1 half of it.
    {"pitchNpotChain", 30, 3, 100, 8, 1, 2, 1, kTex, 0, 0x4, 0, 0x4, 32, 5120, 35,
     {{0, 0, 512, 128, 8, 4096, 64, 0x81, 0, 0, 0, 0, 0},
      {1, 0, 256, 64, 4, 1024, 16, 0x81, 4096, 0, 0, 0, 0}}},
    // Block format kept pitch-aligned: rows of blocks, each level aligned to its row pitch in the page.
    {"pitchBlock", 1, 3, 20, 12, 1, 2, 1, kTex, 0x8, 0x4, 0, 0x4, 64, 384, 35,
     {{0, 0, 64, 8, 4, 256, 4, 0x81, 0, 0, 0, 0, 0},
      {1, 0, 64, 8, 2, 128, 2, 0x81, 256, 0, 4, 0, 0}}},
    // Level 1 starts at the next multiple of its own row pitch inside the page.
    {"pitchBlockRealign", 1, 3, 160, 200, 1, 2, 1, kTex, 0x8, 0x4, 0, 0x4, 64, 21120, 35,
     {{0, 0, 320, 40, 50, 16000, 250, 0x1, 0, 0, 0, 0, 0},
      {1, 0, 192, 24, 26, 4992, 78, 0x81, 16128, 0, 84, 0, 0}}},
    // A buffer of kind 0x20 stays linear.
    {"linearBuffer", 0, 1, 1000, 1, 1, 1, 1, 0x20, 0, 0, 0, 0, 8, 1000, 14,
     {{0, 0, 1000, 1000, 1, 1000, 0, 0, 0, 0, 0, 0, 0}}},
    // Largest that fits: a 1 GB slice.
    {"largest", 30, 3, 16384, 16384, 1, 1, 1, kTex, 0, 0, 0, 0x8, 32, 1073741824, 35,
     {{0, 0, 65536, 16384, 16384, 1073741824, 65536, 0, 0, 0, 0, 0, 0}}},
    // Block summary: one element per 8x8 block, levels mip major (each level's array slices in turn).
    {"blockSummaryArray", 27, 3, 64, 64, 1, 2, 2, kTex, 0, 0x800, 0, 0x8, 32, 65536, 54,
     {{0, 0, 256, 64, 64, 16384, 1, 0, 0, 0, 0, 0, 0},
      {1, 0, 256, 64, 64, 16384, 1, 0, 16384, 0, 0, 0, 0},
      {2, 0, 256, 64, 64, 16384, 1, 0, 32768, 0, 0, 0, 0},
      {3, 0, 256, 64, 64, 16384, 1, 0, 49152, 0, 0, 0, 0}}},
    // Tiled video surface: 8-bit luma tiles plus half-size chroma in 16-bit tiles, 1920x1088 -> 135 + 72 tiles.
    {"videoTiled1080", 48, 3, 1920, 1080, 1, 1, 1, 0x200 | kTex, 0, 0, 0, 0x8, 8, 3391488, 35,
     {{0, 0, 1920, 1920, 1152, 2211840, 0, 0, 0, 0, 0, 0, 0}}},
    // Usage 0x400: width x height x array size bytes.
    {"sizeWxHxA", 132, 3, 64, 16, 1, 1, 2, 0x400 | kTex, 0x4, 0, 0, 0x4, 8, 2048, 35,
     {{0, 0, 64, 64, 16, 1024, 16, 0x1, 0, 0, 0, 0, 0},
      {1, 0, 64, 64, 16, 1024, 16, 0x1, 1024, 0, 0, 0, 0}}},
    // Pitch-aligned video: 4:2:0 is 3/2 of the 16-row-aligned luma plane; code 114 in 128x128 tiles.
    {"pitchVideo420", 48, 3, 64, 60, 1, 1, 1, kTex, 0x4, 0, 0, 0x4, 8, 6144, 35,
     {{0, 0, 64, 64, 64, 4096, 64, 0x80, 0, 0, 0, 0, 0}}},
    {"pitchVideo114", 114, 3, 300, 200, 1, 1, 1, kTex, 0, 0, 0, 0x4, 8, 163840, 35,
     {{0, 0, 320, 320, 200, 64000, 1000, 0x80, 0, 0, 0, 0, 0}}},
    {"pitchVideo100", 100, 3, 32, 32, 1, 1, 1, kTex, 0x4, 0, 0, 0x4, 32, 4096, 35,
     {{0, 0, 128, 32, 32, 4096, 64, 0, 0, 0, 0, 0, 0}}},
    // Non-power-of-two block format in tiles: one packed area, counted in blocks.
    {"tiledBlockNpot", 1, 3, 60, 36, 1, 1, 1, kTex, 0, 0, 0, 0x8, 64, 16384, 35,
     {{0, 0, 512, 64, 32, 16384, 1, 0x80, 0, 0, 0, 4, 4}}},
    // Cube with two levels: six whole-tile faces, then the 32x32 faces two to a row of the tail.
    {"tiledCubeChain", 30, 5, 64, 64, 1, 2, 6, kTex, 0, 0, 0, 0x8, 32, 131072, 35,
     {{0, 0, 256, 64, 64, 16384, 1, 0, 0, 0, 0, 0, 0},
      {10, 0, 256, 64, 64, 16384, 1, 0, 81920, 0, 0, 0, 0},
      {1, 0, 256, 32, 32, 16384, 1, 0x1, 98304, 0, 0, 5, 5},
      {3, 0, 256, 32, 32, 16384, 1, 0x1, 98304, 32, 0, 5, 5},
      {5, 0, 256, 32, 32, 16384, 1, 0x1, 98304, 0, 32, 5, 5},
      {11, 0, 256, 32, 32, 16384, 1, 0x1, 114688, 32, 0, 5, 5}}},
    // Non-power-of-two pitch-aligned array down to 1x1: rows of the power-of-two width, levels in turn.
    {"pitchNpotArrayTail", 30, 3, 5, 3, 1, 3, 2, kTex, 0x4, 0, 0, 0x4, 32, 768, 35,
     {{0, 0, 64, 16, 4, 256, 4, 0x81, 0, 0, 0, 0, 0},
      {3, 0, 64, 16, 4, 256, 4, 0x81, 256, 0, 0, 0, 0},
      {1, 0, 64, 16, 1, 64, 1, 0x1, 512, 0, 0, 0, 0},
      {4, 0, 64, 16, 1, 64, 1, 0x1, 576, 0, 0, 0, 0},
      {2, 0, 64, 16, 1, 64, 1, 0x1, 640, 0, 0, 0, 0},
      {5, 0, 64, 16, 1, 64, 1, 0x1, 704, 0, 0, 0, 0}}},
    // Usage 0x4000: every face repeats the first at offset 0 of its own allocation (index in bits 9-20).
    {"cubeCopiesOfFirst", 30, 5, 32, 32, 1, 1, 6, 0x4000 | kTex, 0, 0, 0, 0x8, 32, 16384, 35,
     {{0, 0, 256, 32, 32, 16384, 1, 0x1, 0, 0, 0, 5, 5},
      {3, 0, 256, 32, 32, 16384, 1, 0x601, 0, 0, 0, 5, 5},
      {5, 0, 256, 32, 32, 16384, 1, 0xA01, 0, 0, 0, 5, 5}}},
    // Refused: a 64 GB slice, a 16 GB buffer row, five 1 GB slices past 4 GB.
    {"sliceTooLarge", 2, 3, 65536, 65536, 1, 1, 1, kTex, 0, 0, kTooLarge, 0x8, 128, 0, 35, {}},
    {"bufferTooLarge", 2, 1, 0x40000000, 1, 1, 1, 1, 0x20, 0, 0, kTooLarge, 0, 128, 0, 14, {}},
    {"arrayPast4G", 2, 3, 8192, 8192, 1, 1, 5, kTex, 0, 0, kTooLarge, 0x8, 128, 0, 35, {}},
};

const Case& caseNamed(const char* name) {
  for (const Case& c : kCases) {
    if (std::string(c.name) == name) return c;
  }
  return kCases[0];
}

}  // namespace

TEST(CilResourceLayout, TableOfResources) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Carved k(c);
    const uint32_t status = cilComputeResourceLayout(&k.r, nullptr, nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(k.r.layout & 0x400C, c.layoutBits);
    EXPECT_EQ(k.r.bitsPerElement, c.bitsPerElement);
    EXPECT_EQ(k.alloc.classCode, c.classCode);
    if (c.status != kTooLarge) {
      EXPECT_EQ(k.alloc.size, c.totalSize);
      EXPECT_EQ(k.r.allocationRecordCount, 1u);
    } else {
      EXPECT_EQ(k.alloc.size, 0u);  // nothing published
    }
    for (const SubCheck& s : c.subs) {
      SCOPED_TRACE(testing::Message() << "subresource " << s.index << " slice " << s.z);
      const CilSubresource& sub = k.subs[s.index];
      EXPECT_EQ(sub.rowPitch, s.rowPitch);
      EXPECT_EQ(sub.pitchInElements, s.pitchInElements);
      EXPECT_EQ(sub.alignedHeight, s.alignedHeight);
      EXPECT_EQ(sub.sliceSize, s.sliceSize);
      EXPECT_EQ(sub.sizeInUnits, s.sizeInUnits);
      EXPECT_EQ(sub.flags, s.flags);
      const CilSliceRecord& rec = sub.slices[s.z];
      EXPECT_EQ(rec.byteOffset, s.byteOffset);
      EXPECT_EQ(rec.x, s.x);
      EXPECT_EQ(rec.y, s.y);
      EXPECT_EQ(rec.log2Width, s.log2Width);
      EXPECT_EQ(rec.log2Height, s.log2Height);
    }
  }
}

TEST(CilResourceLayout, GeometryOfLevelsAndBlocks) {
  // Level sizes halve down to 1x1; block formats count in 4x4 blocks once laid out.
  Carved chain(caseNamed("tiled256FullChain"));
  ASSERT_EQ(cilComputeResourceLayout(&chain.r, nullptr, nullptr), 0u);
  const uint32_t sides[] = {256, 128, 64, 32, 16, 8, 4, 2, 1};
  for (uint32_t l = 0; l < 9; ++l) {
    EXPECT_EQ(chain.subs[l].width, sides[l]);
    EXPECT_EQ(chain.subs[l].height, sides[l]);
    EXPECT_EQ(chain.subs[l].mipLevel, l);
  }
  Carved block(caseNamed("tiledBlock"));  // 16x16 texels
  ASSERT_EQ(cilComputeResourceLayout(&block.r, nullptr, nullptr), 0u);
  EXPECT_EQ(block.subs[0].width, 4u);
  EXPECT_EQ(block.subs[0].height, 4u);
  EXPECT_EQ(block.r.state & 0x8000, 0x8000u);
  Carved vol(caseNamed("tiledVolume"));  // 4x4x2
  ASSERT_EQ(cilComputeResourceLayout(&vol.r, nullptr, nullptr), 0u);
  EXPECT_EQ(vol.subs[0].sliceCount, 2u);
  EXPECT_EQ(vol.subs[1].sliceCount, 1u);
  EXPECT_EQ(vol.subs[0].slices[1].sliceIndex, 1u);
}

TEST(CilResourceLayout, RefusesResourcesWithoutElements) {
  struct Bad {
    uint32_t format, width, height, levels;
  };
  const Bad bad[] = {{30, 0, 16, 1}, {30, 16, 0, 1}, {30, 16, 16, 0}, {200, 16, 16, 1}};
  for (const Bad& b : bad) {
    Case c = caseNamed("tiled1x1");
    c.format = b.format;
    c.width = b.width;
    c.height = b.height;
    c.levels = b.levels;
    Carved k(c);
    EXPECT_EQ(cilComputeResourceLayout(&k.r, nullptr, nullptr), kBadArg);
    EXPECT_EQ(k.alloc.size, 0u);
  }
}

TEST(CilResourceLayout, LayoutChoice) {
  struct Choice {
    uint32_t format, dimension, usage, creation, layout, expected;
  };
  const Choice choices[] = {
      {0, 1, 0x20, 0, 0, 0},          // kind 0x20 buffer: linear
      {0, 1, 0x40, 0, 0, 0},          // kind 0x40 buffer: linear
      {30, 2, kTex, 0, 0, 0x4},       // one-dimensional: pitch-aligned
      {30, 3, kTex, 0x4, 0, 0x4},     // creation 0x4: pitch-aligned
      {114, 3, kTex, 0, 0, 0x4},      // format 114: pitch-aligned
      {30, 3, kTex, 0, 0, 0x8},       // two-dimensional: tiled
      {148, 2, kTex, 0, 0, 0x8},      // format 148: tiled
      {30, 3, 0x2, 0, 0x4, 0x8},      // depth forces tiles
      {1, 3, kTex, 0, 0x4, 0x8},      // block format asked pitch-aligned: tiled
      {30, 3, kTex, 0, 0x20, 0},      // user memory: neither
      {30, 3, kTex, 0, 0x1000000, 0}, // staging copy asked for no layout: neither
  };
  for (const Choice& ch : choices) {
    SCOPED_TRACE(testing::Message() << "format " << ch.format << " usage " << ch.usage << " layout " << ch.layout);
    CilResource r{};
    r.format = ch.format;
    r.dimension = ch.dimension;
    r.usage = ch.usage;
    r.creation = ch.creation;
    r.layout = ch.layout;
    r.mipLevels = 1;
    cilDeriveResourceFlags(&r);
    EXPECT_EQ(r.layout & 0xC, ch.expected);
  }
}

TEST(CilResourceLayout, AllocationClassByFirstUsageThatApplies) {
  struct Cls {
    uint32_t usage, layout, current, expected;
  };
  const Cls table[] = {
      {0x1 | 0x2 | 0x8, 0, 0, 48}, {0x1, 0x1000, 0, 49}, {0x2 | 0x4, 0, 0, 50}, {0x2, 0x1000, 0, 51},
      {0x4, 0, 0, 52},             {0x4, 0x1000, 0, 53}, {0x8, 0x800, 0, 54},    {0x8 | 0x40, 0, 0, 35},
      {0x40 | 0x20, 0, 0, 16},     {0x20, 0, 0, 14},     {0x10, 0, 0, 30},       {0x80, 0, 77, 77},
  };
  for (const Cls& c : table) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << " layout " << c.layout);
    CilResource r{};
    CilAllocationRecord a{};
    a.classCode = c.current;
    r.format = 30;
    r.dimension = 3;
    r.usage = c.usage;
    r.layout = c.layout;
    r.mipLevels = 1;
    r.allocations = &a;
    cilDeriveResourceFlags(&r);
    EXPECT_EQ(a.classCode, c.expected);
  }
}

TEST(CilResourceLayout, FormatClassFlags) {
  struct Cls {
    uint32_t format, usage, expected;
  };
  const uint32_t mask = 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x10000 | 0x20000 | 0x40000 | 0x4000000 | 0x10000000 |
                        (0xFu << 19);
  const Cls table[] = {
      {1, kTex, 0x40},           {68, kTex, 0x80},          {48, kTex, 0x100},     {6, kTex, 0x200},
      {29, kTex, 0x400 | 0x4000000},                        {71, kTex, 0x40 | 0x400},
      {13, kTex, 0x10000},       {24, kTex, 0x20000 | 0x4000000},                  {39, kTex, 0x10000 | 0x10000000},
      {20, kTex, 0},             {20, 0x2, 0x40000},        {30, kTex, 0},
  };
  for (const Cls& c : table) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    CilResource r{};
    r.format = c.format;
    r.dimension = 3;
    r.usage = c.usage;
    r.mipLevels = 1;
    cilDeriveResourceFlags(&r);
    EXPECT_EQ(r.layout & mask & ~(0xFu << 19), c.expected);
  }
  // A 64-bit depth format laid out 64 bits wide counts 32 bits per element.
  CilResource depth{};
  depth.format = 20;
  depth.dimension = 3;
  depth.usage = 0x2;
  depth.mipLevels = 1;
  cilDeriveResourceFlags(&depth);
  EXPECT_EQ(depth.bitsPerElement, 32u);
}

namespace {

// A device with the chip and profile records the layout reads.
struct LayoutDevice {
  CilDevice device{};
  CilChipClassRecord chip{};
  CilChipCaps caps{};
  ProfileRecord profile{};
  explicit LayoutDevice(uint32_t chipClass) {
    chip.chipClass = chipClass;
    device.chipClass = &chip;
    device.caps = &caps;
    device.gpuCount = 1;
  }
  ~LayoutDevice() { clearSettingValues(); }
  // The settings as device creation reads them, with `values` under the
  // adapter key.
  void readSettings(std::initializer_list<SettingValue> values) { readSettingsFromKey(&device, values); }
};

// The 256x256 32-bit chain of the table with a companion group holding an
// auto-clear table.
struct WithTable {
  Case c;
  Carved k;
  CilColourGroup colour{};
  CilDepthGroup depth{};
  CilAllocationRecord table{};
  std::vector<CilTableEntry> entries;
  WithTable(uint32_t usage, uint32_t format, uint32_t creation) : c(withUsage(usage, format, creation)), k(c) {
    entries.resize(k.r.subresourceCount);
    table.entries = entries.data();
    if (usage & 0x2) {
      depth.autoClear = &table;
      depth.autoClearWanted = 1;
      k.r.depthGroup = &depth;
    } else {
      colour.autoClear = &table;
      colour.autoClearWanted = 1;
      k.r.colourGroup = &colour;
    }
  }
  uint32_t coverage() const { return k.r.depthGroup ? depth.autoClearCoverage : colour.autoClearCoverage; }
  uint32_t doubled() const { return colour.doubledTable; }
  void wanted(uint32_t w) {
    depth.autoClearWanted = w;
    colour.autoClearWanted = w;
  }
  static Case withUsage(uint32_t usage, uint32_t format, uint32_t creation) {
    Case c = caseNamed("tiled256FullChain");
    c.usage = usage;
    c.format = format;
    c.creation = creation;
    return c;
  }
};

}  // namespace

TEST(CilResourceLayout, AutoClearTableAndCoverage) {
  struct Row {
    uint32_t usage, caps;
    uint32_t k0, k1, k2;  // entry sizes of levels 0-2
    uint32_t tableSize, doubled;
  };
  // Depth: slice size >> 8; colour: >> 9, twice the table on chips with any of 0x3030300.
  const Row rows[] = {
      {0x2, 0, 1024, 256, 64, 1344, 0},
      {0x1, 0, 512, 128, 32, 672, 0},
      {0x1, 0x100, 512, 128, 32, 1344, 1},
      {0x1, 0x2000000, 512, 128, 32, 1344, 1},
      {0x1, 0x80, 512, 128, 32, 672, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "usage " << row.usage << " caps " << row.caps);
    LayoutDevice d(kCilChipClass16);
    d.caps.flags = row.caps;
    WithTable t(row.usage, 30, 0);
    ASSERT_EQ(cilComputeResourceLayout(&t.k.r, &d.device, nullptr), 0u);
    // Whole-tile levels 0-2 carry the companion bit; the tail starts at 344,064.
    for (uint32_t l = 0; l < 3; ++l) EXPECT_EQ(t.k.subs[l].flags & 0x3, 0x2u);
    EXPECT_EQ(t.k.subs[3].flags & 0x3, 0x1u);
    EXPECT_EQ(t.coverage(), 344064u);
    ASSERT_EQ(cilLayoutAutoClearTable(&t.k.r, &t.table, &d.device, nullptr), 0u);
    EXPECT_EQ(t.entries[0].offset, 0u);
    EXPECT_EQ(t.entries[0].size, row.k0);
    EXPECT_EQ(t.entries[1].offset, row.k0);
    EXPECT_EQ(t.entries[1].size, row.k1);
    EXPECT_EQ(t.entries[2].offset, row.k0 + row.k1);
    EXPECT_EQ(t.entries[2].size, row.k2);
    EXPECT_EQ(t.entries[3].size, 0u);  // packed levels have no entry
    EXPECT_EQ(t.table.size, row.tableSize);
    EXPECT_EQ(t.table.classCode, 57u);
    EXPECT_EQ(t.doubled(), row.doubled);
  }
  // A surface whose first level shares a tile covers nothing, yet its table
  // holds its entry (one packed 16x16 level: 16,384 >> 9); with no entry at
  // all (array slices sharing a tile) the table keeps one 32-byte unit.
  struct Small {
    uint32_t arraySize, entry, tableSize;
  };
  for (const Small& small : {Small{1, 32, 32}, Small{2, 0, 32}}) {
    SCOPED_TRACE(small.arraySize);
    WithTable t(0x1, 30, 0);
    t.c.width = t.c.height = 16;
    t.c.levels = 1;
    t.c.arraySize = small.arraySize;
    Carved k(t.c);
    k.r.colourGroup = &t.colour;
    std::vector<CilTableEntry> entries(k.r.subresourceCount);
    t.table.entries = entries.data();
    ASSERT_EQ(cilComputeResourceLayout(&k.r, nullptr, nullptr), 0u);
    EXPECT_EQ(t.colour.autoClearCoverage, 0u);
    ASSERT_EQ(cilLayoutAutoClearTable(&k.r, &t.table, nullptr, nullptr), 0);
    EXPECT_EQ(entries[0].size, small.entry);
    EXPECT_EQ(t.table.size, small.tableSize);
  }
  // Without a table the forced auto-clear state is dropped.
  Carved plain(caseNamed("tiled256FullChain"));
  plain.r.state = 0x40000;
  ASSERT_EQ(cilComputeResourceLayout(&plain.r, nullptr, nullptr), 0u);
  EXPECT_EQ(plain.r.state & 0x40000, 0u);
  EXPECT_EQ(plain.subs[0].flags & 0x2, 0u);
}

TEST(CilResourceLayout, DepthCompression) {
  struct Row {
    uint32_t zCompression, creation, format, profile, wanted;
    bool compressed;
  };
  const Row rows[] = {
      {1, 0, 30, 0, 1, true},     // whole-tile levels compressed
      {0, 0, 30, 0, 1, false},    // switched off
      {1, 0x8, 30, 0, 1, false},  // creation flag 0x8
      {1, 0, 55, 23, 1, false},   // format 55 under profile 23
      {1, 0, 55, 22, 1, true},    // format 55 elsewhere
      {1, 0, 30, 0, 0, false},    // table not wanted
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "zcomp " << row.zCompression << " creation " << row.creation << " format "
                                    << row.format << " profile " << row.profile);
    LayoutDevice d(kCilChipClass16);
    d.profile.ruleId = row.profile;
    d.device.profile = &d.profile;
    d.readSettings({{"ZTGDW_ZCompression", row.zCompression}});
    WithTable t(0x2, row.format, row.creation);
    t.wanted(row.wanted);
    ASSERT_EQ(cilComputeResourceLayout(&t.k.r, &d.device, nullptr), 0u);
    EXPECT_EQ((t.k.subs[0].flags & 0x100) != 0, row.compressed);
    EXPECT_EQ((t.k.alloc.flags & 0x20) != 0, row.compressed);
    // Subresources that share a tile are never compressed.
    const CilSubresource& last = t.k.subs[t.k.r.subresourceCount - 1];
    EXPECT_EQ(last.flags & 0x1, 0x1u);
    EXPECT_EQ(last.flags & 0x100, 0u);
  }
}

TEST(CilResourceLayout, Class14TextureBufferRounding) {
  struct Row {
    uint32_t chipClass, usage, size, expected;
  };
  const Row rows[] = {
      {14, 0x8, 200000, 262144},   // above 128 KB, 12,500 not a power of two: 256 KB multiple
      {14, 0x8, 300000, 524288},
      {14, 0x8, 131072, 131072},   // not above 128 KB
      {14, 0x8, 196608, 262144},
      {14, 0x8, 524289, 524289},   // 524,289 / 16 = 32,768
      {16, 0x8, 200000, 200000},   // other chips
      {14, 0x20, 200000, 200000},  // not a texture buffer
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "class " << row.chipClass << " size " << row.size);
    LayoutDevice d(row.chipClass);
    Case c = caseNamed("linearBuffer");
    c.format = 132;
    c.width = row.size;
    c.usage = row.usage;
    Carved k(c);
    ASSERT_EQ(cilComputeResourceLayout(&k.r, &d.device, nullptr), 0u);
    EXPECT_EQ(k.alloc.size, row.expected);
    EXPECT_EQ(k.subs[0].sliceSize, row.size);
  }
}

TEST(CilResourceLayout, AntiAliasingTable) {
  struct Entry {
    uint32_t index, offset, size;
  };
  struct Row {
    const char* name;
    uint32_t format, width, height, levels, arraySize, usage;
    uint32_t status, total, flagsOfFirst;
    std::vector<Entry> entries;
  };
  const Row rows[] = {
      // 32 bits: slice x 8 / 32 x 4 / 128.
      {"colour32", 30, 256, 256, 1, 1, 0x1, 0, 2048, 0x2C, {{0, 0, 2048}}},
      // 16 bits: slice x 4 / 512.
      {"colour16", 50, 256, 256, 1, 1, 0x1, 0, 1024, 0x2C, {{0, 0, 1024}}},
      // Array of two with two levels: each level's slices in turn.
      {"array", 30, 128, 128, 2, 2, 0x1, 0, 1280, 0x2C, {{0, 0, 512}, {2, 512, 512}, {1, 1024, 128}, {3, 1152, 128}}},
      // Fewer than 9 bits per element.
      {"eightBit", 132, 256, 256, 1, 1, 0x1, 0x80004005, 0, 0x40, {}},
      // 256 MB slice: 2,097,152 above 0x1ffff8.
      {"tooLarge", 30, 8192, 8192, 1, 1, 0x1, 0x80004005, 0, 0x40, {}},
      // A first level that shares a tile.
      {"packedFirst", 30, 16, 16, 1, 2, 0x1, 0x80004005, 0, 0x41, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Case c = caseNamed("tiled1x1");
    c.format = row.format;
    c.width = row.width;
    c.height = row.height;
    c.levels = row.levels;
    c.arraySize = row.arraySize;
    c.usage = row.usage;
    c.layout = 0x1000;  // sample storage
    Carved k(c);
    k.r.sampleCount = 4;
    ASSERT_EQ(cilComputeResourceLayout(&k.r, nullptr, nullptr), 0u);
    std::vector<CilTableEntry> entries(k.r.subresourceCount);
    CilAllocationRecord table{};
    table.entries = entries.data();
    EXPECT_EQ(cilBuildMsaaTable(&k.r, nullptr, &table, nullptr), row.status);
    EXPECT_EQ(table.size, row.total);
    EXPECT_EQ(table.classCode, row.status ? 0u : 55u);
    EXPECT_EQ(k.subs[0].flags & 0x6D, row.flagsOfFirst);
    for (const Entry& e : row.entries) {
      EXPECT_EQ(entries[e.index].offset, e.offset);
      EXPECT_EQ(entries[e.index].size, e.size);
    }
    if (row.status) {
      for (uint32_t i = 0; i < k.r.subresourceCount; ++i) EXPECT_EQ(k.subs[i].flags & 0x40, 0x40u);
    }
  }
  // Usage 0x4000: every subresource but the first loses auto-clear in any case.
  Case cube = caseNamed("cubeCopiesOfFirst");
  cube.layout = 0x1000;
  cube.usage |= 0x1;
  cube.width = cube.height = 128;
  Carved k(cube);
  k.r.sampleCount = 4;
  ASSERT_EQ(cilComputeResourceLayout(&k.r, nullptr, nullptr), 0u);
  CilAllocationRecord table{};
  EXPECT_EQ(cilBuildMsaaTable(&k.r, nullptr, &table, nullptr), 0u);
  EXPECT_EQ(k.subs[0].flags & 0x40, 0u);
  for (uint32_t i = 1; i < 6; ++i) EXPECT_EQ(k.subs[i].flags & 0x40, 0x40u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(k.allocs[i].allocationIndex, i);
}

TEST(CilResourceLayout, SamplePatternAndPrivateData) {
  // Four samples: pattern word 1; any other count: 7.
  for (uint32_t samples : {1u, 4u}) {
    Carved k(caseNamed("tiled1x1"));
    CilColourGroup colour{};
    CilDepthGroup depth{};
    k.r.colourGroup = &colour;
    k.r.depthGroup = &depth;
    k.r.sampleCount = samples;
    cilDeriveResourceFlags(&k.r);
    EXPECT_EQ(colour.samplePattern, samples == 4 ? 1u : 7u);
    EXPECT_EQ(depth.samplePattern, samples == 4 ? 1u : 7u);
  }
  // The layout writes the allocation's private data from what it computed.
  LayoutDevice d(kCilChipClass16);
  Carved k(caseNamed("tiled256FullChain"));
  k.r.placement = 2;
  AllocationPrivateData slot;
  std::memset(&slot, 0xCC, sizeof(slot));
  ASSERT_EQ(cilComputeResourceLayout(&k.r, &d.device, &slot), 0u);
  EXPECT_EQ(slot.size, 360448u);
  EXPECT_EQ(slot.format, 30u);
  EXPECT_EQ(slot.width, 256u);
  EXPECT_EQ(slot.height, 256u);
  EXPECT_EQ(slot.bitsPerElement, 32u);
  EXPECT_EQ(slot.pitch, 1024u);  // the first level's row pitch
  EXPECT_EQ(slot.kind, 4u);              // texture
  EXPECT_EQ(slot.descriptor[1], 0u);
  EXPECT_EQ(k.alloc.resource, &k.r);
  // An auto-clear table's private data carries class code 57.
  WithTable t(0x2, 30, 0);
  ASSERT_EQ(cilComputeResourceLayout(&t.k.r, &d.device, nullptr), 0u);
  AllocationPrivateData tableSlot{};
  ASSERT_EQ(cilLayoutAutoClearTable(&t.k.r, &t.table, &d.device, &tableSlot), 0u);
  EXPECT_EQ(tableSlot.size, 1344u);
  EXPECT_EQ(tableSlot.kind, 24u);  // the usage class of kind 57
}

// The packed tail's flag comes from the last level's height alone, held
// against the minimum level width and height of its bits per element; 4:2:2
// formats, stencil and sample storage take 0x2000, everything else 0x4000.
TEST(CilResourceLayout, SmallTailFlagByLastLevelHeight) {
  struct Row {
    const char* what;
    uint32_t format, usage, layout, width, height, levels;
    uint32_t flags;  // of 0x2000 | 0x4000
  };
  const Row rows[] = {
      {"4:2:2 texture", 68, kTex, 0, 16, 4, 1, 0x2000},
      {"stencil", 49, 0x4, 0, 16, 4, 1, 0x2000},
      {"sample storage", 30, 0x1, 0x1000, 16, 2, 1, 0x2000},
      {"colour texture", 30, kTex, 0, 16, 2, 1, 0x4000},
      {"16-bit texture, height 7 below 8", 49, kTex, 0, 64, 7, 1, 0x4000},
      {"16-bit texture, height 8", 49, kTex, 0, 64, 8, 1, 0},
      // 32 bits: minimum 8 wide, 4 high. A height of 6 is below the width.
      {"32-bit, narrow but tall", 30, kTex, 0, 4, 64, 1, 0},
      {"32-bit, wide but 6 high", 30, kTex, 0, 64, 6, 1, 0x4000},
      {"32-bit, 8 high", 30, kTex, 0, 2, 8, 1, 0},
      {"stencil, 8 high", 49, 0x4, 0, 2, 8, 1, 0},
      {"full chain ends at 1x1", 30, kTex, 0, 256, 256, 9, 0x4000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Case c = caseNamed("tiled1x1");
    c.format = row.format;
    c.usage = row.usage;
    c.layout = row.layout;
    c.width = row.width;
    c.height = row.height;
    c.levels = row.levels;
    Carved k(c);
    cilComputeResourceLayout(&k.r, nullptr, nullptr);
    EXPECT_EQ(k.r.layout & 0x8, 0x8u);
    EXPECT_EQ(k.r.layout & 0x6000, row.flags);
  }
}

// A 16-bit tiled surface with state flag 0x2000 uses tiles 64 elements wide
// and 128 rows high; without it, 128 wide and 64 high.
TEST(CilResourceLayout, SixteenBitSurfacesWithStateFlag2000UseTallTiles) {
  struct Row {
    uint32_t state;
    uint32_t rowPitch, pitchInElements, alignedHeight, sliceSize;
  };
  const Row rows[] = {
      {0x2000, 128, 64, 128, 16384},
      {0, 256, 128, 128, 32768},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    Case c = caseNamed("tiled1x1");
    c.format = 49;  // 16 bits per element
    c.width = 40;
    c.height = 70;
    Carved k(c);
    k.r.state = row.state;
    cilComputeResourceLayout(&k.r, nullptr, nullptr);
    EXPECT_EQ(k.r.bitsPerElement, 16u);
    const CilSubresource& s = k.subs[0];
    EXPECT_EQ(s.rowPitch, row.rowPitch);
    EXPECT_EQ(s.pitchInElements, row.pitchInElements);
    EXPECT_EQ(s.alignedHeight, row.alignedHeight);
    EXPECT_EQ(s.sliceSize, row.sliceSize);
  }
  // Two tiles across: 200 packed row bytes need two 128-byte tile rows.
  Case c = caseNamed("tiled1x1");
  c.format = 49;
  c.width = 100;
  c.height = 130;
  Carved k(c);
  k.r.state = 0x2000;
  cilComputeResourceLayout(&k.r, nullptr, nullptr);
  EXPECT_EQ(k.subs[0].pitchInTiles, 2u);
  EXPECT_EQ(k.subs[0].pitchInElements, 128u);
  EXPECT_EQ(k.subs[0].alignedHeight, 256u);
  EXPECT_EQ(k.subs[0].rowPitch, 256u);
}

// A 96-bit format counts 96 bits per element in its packed rows, though it
// is stored with 128 in tiles.
TEST(CilResourceLayout, NinetySixBitRowsPackNinetySixBits) {
  struct Row {
    uint32_t width, packedRowBytes, pitchInTiles;
  };
  for (const Row& row : {Row{64, 768, 2}, Row{128, 1536, 3}}) {
    SCOPED_TRACE(row.width);
    Case c = caseNamed("tiled96Bit");
    c.width = row.width;
    Carved k(c);
    cilComputeResourceLayout(&k.r, nullptr, nullptr);
    EXPECT_EQ(k.r.bitsPerElement, 128u);
    EXPECT_EQ(k.subs[0].packedRowBytes, row.packedRowBytes);
    EXPECT_EQ(k.subs[0].pitchInTiles, row.pitchInTiles);
  }
}

// On an adapter with more than one GPU, creation flag 0x200 keeps the
// resource's placement in its private data over the default-pool setting.
TEST(CilResourceLayout, MultiGpuCreationBitKeepsThePlacement) {
  struct Row {
    const char* what;
    uint32_t gpus, creation;
    uint32_t segments;  // read segment set of the private data
  };
  const Row rows[] = {
      {"two GPUs, bit 9", 2, 0x200, 2},
      {"two GPUs, no bit 9", 2, 0, 1},
      {"two GPUs, other bits", 2, 0x1FF, 1},
      {"one GPU, bit 9", 1, 0x200, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LayoutDevice d(kCilChipClass16);
    d.device.gpuCount = row.gpus;
    d.readSettings({{"ZTGDW_DefaultPoolSettings", 1}});  // segment 1 unless the placement is kept
    Carved k(caseNamed("tiled256FullChain"));
    k.r.creation = row.creation;
    k.r.placement = 4;
    AllocationPrivateData slot{};
    ASSERT_EQ(cilComputeResourceLayout(&k.r, &d.device, &slot), 0u);
    EXPECT_EQ(slot.readSegmentSet, row.segments);
    EXPECT_EQ(slot.writeSegmentSet, row.segments);
  }
}


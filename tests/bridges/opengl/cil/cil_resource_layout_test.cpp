#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cil/cil_resource_layout.h"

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

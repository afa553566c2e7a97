// The packed-pixel surface layout's rotation tables and display-buffer
// sizes, with the tables' own values.
#include <gtest/gtest.h>

#include "adapter/packed_pixel_layout.h"

namespace {

// The answer depends on whether the direction is even or odd, not on its exact value, so
// directions 0 and 2 share a row, as do 1 and 3. An even direction in landscape, or an odd one in
// portrait, gives rotation - 1; the other pairings give rotation modulo 4, so rotation 4 wraps to
// 0.
TEST(PackedPixelLayout, ScanDirectionsTurnWithTheRotation) {
  struct Row {
    // byRotation is indexed by rotation - 1, since rotations count from 1.
    uint32_t landscape, direction, byRotation[4];
  } rows[] = {
      {1, 0, {0, 1, 2, 3}}, {1, 2, {0, 1, 2, 3}}, {1, 1, {1, 2, 3, 0}}, {1, 3, {1, 2, 3, 0}},
      {0, 0, {1, 2, 3, 0}}, {0, 2, {1, 2, 3, 0}}, {0, 1, {0, 1, 2, 3}}, {0, 3, {0, 1, 2, 3}},
  };
  for (const Row& r : rows)
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(ZtgmRotateScanDirection(k + 1, r.direction, r.landscape), r.byRotation[k])
          << r.landscape << " " << r.direction << " r" << k + 1;
  EXPECT_EQ(ZtgmRotateScanDirection(0, 1, 1), 1u);  // other rotations: as rotation 1
  // Both calls use a row whose rotation 1 entry is 1, so answering 0 for an unknown rotation would
  // fail.
  EXPECT_EQ(ZtgmRotateScanDirection(7, 0, 0), 1u);
}

TEST(PackedPixelLayout, ChannelFirstIsNegatedForTheTablesRotations) {
  // The rotations (bit r) that negate, by answer, direction and composition.
  struct Row {
    uint32_t landscape, direction, composition, negating;
  } rows[] = {
      {1, 0, 2, 1 << 2 | 1 << 3}, {1, 1, 4, 1 << 2 | 1 << 3}, {1, 0, 1, 1 << 3 | 1 << 4}, {1, 1, 3, 1 << 3 | 1 << 4},
      {1, 2, 2, 1 << 1 | 1 << 4}, {1, 3, 4, 1 << 1 | 1 << 4}, {1, 2, 1, 1 << 1 | 1 << 2}, {1, 3, 5, 1 << 1 | 1 << 2},
      {0, 0, 2, 1 << 1 | 1 << 2}, {0, 3, 4, 1 << 1 | 1 << 2}, {0, 0, 1, 1 << 2 | 1 << 3}, {0, 3, 3, 1 << 2 | 1 << 3},
      {0, 1, 2, 1 << 3 | 1 << 4}, {0, 2, 4, 1 << 3 | 1 << 4}, {0, 1, 1, 1 << 1 | 1 << 4}, {0, 2, 3, 1 << 1 | 1 << 4},
  };
  for (const Row& r : rows)
    for (uint32_t rotation = 1; rotation <= 4; ++rotation) {
      // For 1 << 2 | 1 << 3, which is 12, rotation 2 gives 12 >> 2 = 3 with its low bit set, so it
      // negates; rotation 1 gives 6 and does not. Bit 0 stays unused.
      const bool negated = (r.negating >> rotation) & 1;
      EXPECT_EQ(ZtgmRotateChannelFirst(rotation, r.direction, r.composition, r.landscape, 0), negated ? 1u : 0u)
          << r.landscape << r.direction << r.composition << " r" << rotation;
      // The negation is logical, not bitwise: 7 becomes 0, while a word that is not negated comes
      // back as 7 rather than being reduced to 1.
      EXPECT_EQ(ZtgmRotateChannelFirst(rotation, r.direction, r.composition, r.landscape, 7), negated ? 0u : 7u);
    }
  // Tiled: each half is negated; high codes 11, 12, 15-20 shift the rotations.
  struct Tiled {
    // 0x000B0000 at rotation 3 has halves 11 and 0, which become 0 and 1, hence 0x00000001.
    // Rotations 2 and 4 tell the two landscape code groups apart: code 11 negates at 4 but not at
    // 2, code 13 the reverse.
    uint32_t landscape, value, rotation, result;
  } tiled[] = {
      {1, 0x000B0000, 3, 0x00000001}, {1, 0x000B0000, 4, 0x00000001}, {1, 0x000B0000, 2, 0x000B0000},
      {1, 0x00140001, 3, 0x00000000}, {1, 0x000D0000, 2, 0x00000001}, {1, 0x000D0000, 4, 0x000D0000},
      {0, 0x000F0000, 2, 0x00000001}, {0, 0x000F0000, 1, 0x000F0000}, {0, 0x00000005, 1, 0x00010000},
      {0, 0x00000005, 3, 0x00000005}, {1, 0x00150000, 3, 0x00000001}, {1, 0x000A0000, 4, 0x000A0000},
  };
  for (const Tiled& t : tiled)
    EXPECT_EQ(ZtgmRotateChannelFirstTiled(t.rotation, t.value, t.landscape), t.result)
        << std::hex << t.value << " r" << t.rotation << " l" << t.landscape;
}

TEST(PackedPixelLayout, PartOrdersTakeTheirPairByRotation) {
  struct Pair {
    // Codes 9 and 25 lie just outside the range 10 to 24 and both take the default pair 11, 12.
    uint32_t high, pairHigh, pairLow;
  } pairs[] = {{10, 12, 11}, {11, 10, 9},  {12, 9, 10},  {13, 15, 16}, {14, 16, 11}, {15, 14, 13},
               {16, 13, 14}, {17, 21, 22}, {18, 22, 21}, {19, 23, 24}, {20, 24, 23}, {21, 18, 17},
               {22, 17, 18}, {23, 20, 19}, {24, 19, 20}, {9, 11, 12},  {25, 11, 12}};
  for (const Pair& p : pairs) {
    // The low half is a fixed 5 that occurs in no pair, so a result shows whether it came from the
    // table or from the input's own halves. Code 10 gives value 0x000A0005, pair 0x000C000B and
    // swapped 0x0005000A.
    const uint32_t value = p.high << 16 | 5;
    const uint32_t pair = p.pairHigh << 16 | p.pairLow, swappedPair = p.pairLow << 16 | p.pairHigh;
    const uint32_t swapped = 5u << 16 | p.high;
    SCOPED_TRACE(p.high);
    EXPECT_EQ(ZtgmRotatePartOrder(2, value, 1), pair);
    EXPECT_EQ(ZtgmRotatePartOrder(4, value, 1), swappedPair);
    EXPECT_EQ(ZtgmRotatePartOrder(3, value, 1), swapped);
    EXPECT_EQ(ZtgmRotatePartOrder(1, value, 1), value);
    // Portrait runs one rotation ahead of landscape: its rotation 1 gives what landscape gives at
    // 2, and its rotation 4 leaves the value alone.
    EXPECT_EQ(ZtgmRotatePartOrder(1, value, 0), pair);
    EXPECT_EQ(ZtgmRotatePartOrder(3, value, 0), swappedPair);
    EXPECT_EQ(ZtgmRotatePartOrder(4, value, 0), value);
    EXPECT_EQ(ZtgmRotatePartOrder(2, value, 0), swapped);
  }
}

TEST(PackedPixelLayout, BufferSizesFollowTheComposition) {
  struct Row {
    uint32_t composition, direction, width, height;
    bool sized;
    // The direction's parity picks the axis that is divided: composition 3 halves the width for
    // direction 0 but the height for direction 3. Composition 6 halves both axes whatever the
    // direction.
    uint32_t bufferWidth, bufferHeight, tiled;
  } rows[] = {
      {1, 0, 2048, 1536, true, 2048, 1536, 0}, {1, 1, 2048, 1536, true, 1536, 2048, 0},
      {3, 0, 2048, 1536, true, 1024, 1536, 0}, {3, 3, 2048, 1536, true, 2048, 768, 0},
      {2, 2, 2048, 1536, true, 2048, 768, 0},  {4, 1, 2048, 1536, true, 1024, 1536, 0},
      {6, 0, 2048, 1536, true, 1024, 768, 1},  {6, 1, 2048, 1536, true, 1024, 768, 1},
      {7, 0, 2048, 1536, true, 512, 1536, 1},  {7, 3, 2048, 1536, true, 2048, 384, 1},
      {8, 2, 2048, 1536, true, 2048, 384, 0},  {8, 1, 2048, 1536, true, 512, 1536, 0},
      {5, 0, 2048, 1536, false, 0, 0, 0},      {9, 0, 2048, 1536, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.composition * 10 + r.direction);
    PackedPixelBuffer b{};
    ASSERT_EQ(ZtgmPackedGreyBufferSize(r.composition, r.direction, r.width, r.height, &b), r.sized);
    // The zero sizes in refused rows are only fillers and are not compared.
    if (!r.sized) continue;
    EXPECT_EQ(b.width, r.bufferWidth);
    EXPECT_EQ(b.height, r.bufferHeight);
    EXPECT_EQ(b.tiled, r.tiled);
  }
  // The two-part sideways monitor at 2048 x 1536: 1024 pixels of 32 bits a row.
  EXPECT_EQ(ZtgmPackedPixelPitchBytes(32, 1024), 4096u);
  EXPECT_EQ(ZtgmPackedPixelPitchBytes(32, 1000), 4096u);  // rounded up to 128 bytes
  // 64 pixels of 2 bytes fill exactly 128, so an exact multiple must not grow by another unit.
  EXPECT_EQ(ZtgmPackedPixelPitchBytes(16, 64), 128u);
  // 33 pixels of 4 bytes need 132, just past one unit, so the pitch becomes two.
  EXPECT_EQ(ZtgmPackedPixelPitchBytes(32, 33), 256u);
}

}  // namespace

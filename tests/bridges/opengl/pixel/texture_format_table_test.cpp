// The texture-format table: every record's layout words and fetch pointers,
// the internal formats that select each record with the substitute flag
// clear and set, and the level fetch choice.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "pixel/texture_formats.h"

namespace zticd {
namespace {

// Short names for the words expected in the component type slots, which keep the tables below
// readable. In the single-channel member table, ui and si mark the integer formats, while un and
// fl mark the others.
constexpr uint32_t un = 0x8C17, ui = 0x1405, si = 0x1404, fl = 0x1406;

// Layout words of ids 33-111, with the plain 2D fetch the record carries.
struct RecordRow {
  // For the block layouts bitsPerTexel counts a whole 4x4 block, 64 or 128 bits, and not one
  // texel; storage computations have to count blocks for them. elementBytes is the size of one
  // stored element, so a two-byte luminance-alpha texel (id 34) has 16 bits and elements of 1
  // byte.
  uint32_t id, baseFormat, pixelType, bitsPerTexel, elementBytes, needsDecode;
  // Null where the record carries no texel fetch; the test then expects the other three fetch
  // pointers to be null too.
  TexelFetchFn fetch2D;
};
// Some records share all their layout words and differ in the fetch alone: 55-58 and 82-85 pair up
// as plain and sRGB blocks, and 69 and 81 as plain and sRGB RGBA8. For these the fetch column is
// what catches a swapped record. Rows 52 and 53 are equal in every column but the id. Id 88 has
// elements of 1 byte although its texel is a packed 32-bit word, unlike 86 and 89 with 4.
const RecordRow kRecords[] = {
    {33, GL_LUMINANCE_ALPHA, 0x1FFFF, 8, 1, 0, pxTexelL4A4_2D},
    {34, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, 1, 0, pxTexelL8A8_2D},
    {35, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_BYTE, 16, 1, 0, nullptr},
    {36, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_BYTE, 16, 1, 0, nullptr},
    {37, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 32, 2, 0, pxTexelL16A16_2D},
    {38, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_SHORT, 32, 2, 0, nullptr},
    {39, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_SHORT, 32, 2, 0, nullptr},
    {40, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT, 32, 2, 0, nullptr},
    {41, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_INT, 64, 4, 0, nullptr},
    {42, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_INT, 64, 4, 0, nullptr},
    {43, GL_LUMINANCE_ALPHA, GL_FLOAT, 64, 4, 0, nullptr},
    {44, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, 16, 2, 0, pxTexelRGB565_2D},
    {45, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 16, 2, 0, pxTexelARGB4444_2D},
    {46, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 16, 2, 0, pxTexelARGB1555_2D},
    {47, GL_BGRA, GL_UNSIGNED_BYTE, 32, 1, 0, pxTexelBGRA8_2D},
    {48, GL_RGBA, GL_UNSIGNED_SHORT, 64, 2, 0, nullptr},
    {49, GL_BGR, GL_UNSIGNED_BYTE, 32, 1, 0, pxTexelBGRX8_2D},
    {50, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 32, 4, 0, pxTexelA2RGB10_2D},
    {51, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 16, 2, 0, nullptr},
    {52, GL_DEPTH_COMPONENT, 0x2FFFF, 32, 4, 0, nullptr},
    {53, GL_DEPTH_COMPONENT, 0x2FFFF, 32, 4, 0, nullptr},
    {54, GL_DEPTH_COMPONENT, GL_FLOAT, 32, 4, 0, nullptr},
    {55, GL_RGB, 0x1FFFFF, 64, 1, 1, pxTexelDXT1_2D},
    {56, GL_RGBA, 0x2FFFFF, 64, 1, 1, pxTexelDXT1A_2D},
    {57, GL_RGBA, 0x3FFFFF, 128, 1, 1, pxTexelDXT3_2D},
    {58, GL_RGBA, 0x4FFFFF, 128, 1, 1, pxTexelDXT5_2D},
    {59, GL_DEPTH_COMPONENT, 0x4FFFF, 32, 4, 0, nullptr},
    {60, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 32, 4, 0, nullptr},
    {61, GL_LUMINANCE, 0x5FFFFF, 64, 1, 1, pxTexelLATC1_2D},
    {62, GL_LUMINANCE, 0x6FFFFF, 64, 1, 1, pxTexelLATC1S_2D},
    {63, GL_LUMINANCE_ALPHA, 0x7FFFFF, 128, 1, 1, pxTexelLATC2_2D},
    {64, GL_LUMINANCE_ALPHA, 0x8FFFFF, 128, 1, 1, pxTexelLATC2S_2D},
    {65, GL_RED, 0x9FFFFF, 64, 1, 1, pxTexelRGTC1_2D},
    {66, GL_RED, 0xAFFFFF, 64, 1, 1, pxTexelRGTC1S_2D},
    {67, GL_RG, 0xBFFFFF, 128, 1, 1, pxTexelRGTC2_2D},
    {68, GL_RG, 0xCFFFFF, 128, 1, 1, pxTexelRGTC2S_2D},
    {69, GL_RGBA, GL_UNSIGNED_BYTE, 32, 1, 0, pxTexelRGBA8_2D},
    {70, GL_RGBA, GL_BYTE, 32, 1, 0, pxTexelRGBA8S_2D},
    {71, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 128, 4, 0, nullptr},
    {72, GL_RGBA_INTEGER, GL_INT, 128, 4, 0, nullptr},
    {73, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 64, 2, 0, nullptr},
    {74, GL_RGBA_INTEGER, GL_SHORT, 64, 2, 0, nullptr},
    {75, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 32, 1, 0, nullptr},
    {76, GL_RGBA_INTEGER, GL_BYTE, 32, 1, 0, nullptr},
    {77, GL_RGB_INTEGER, GL_UNSIGNED_INT, 96, 4, 0, nullptr},
    {78, GL_RGB_INTEGER, GL_INT, 96, 4, 0, nullptr},
    {79, GL_RGBA, GL_HALF_FLOAT, 64, 2, 0, nullptr},
    {80, GL_RGBA, GL_FLOAT, 128, 4, 0, nullptr},
    {81, GL_RGBA, GL_UNSIGNED_BYTE, 32, 1, 0, pxTexelSRGBA8_2D},
    {82, GL_RGB, 0x1FFFFF, 64, 1, 1, pxTexelSrgbDXT1_2D},
    {83, GL_RGBA, 0x2FFFFF, 64, 1, 1, pxTexelSrgbDXT1A_2D},
    {84, GL_RGBA, 0x3FFFFF, 128, 1, 1, pxTexelSrgbDXT3_2D},
    {85, GL_RGBA, 0x4FFFFF, 128, 1, 1, pxTexelSrgbDXT5_2D},
    {86, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 32, 4, 1, pxTexelRGB9E5_2D},
    {87, GL_RGB, GL_FLOAT, 96, 4, 0, nullptr},
    {88, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 32, 1, 0, nullptr},
    {89, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 32, 4, 0, nullptr},
    {90, GL_STENCIL_INDEX, GL_UNSIGNED_INT, 8, 1, 0, nullptr},
    {91, GL_RED, GL_UNSIGNED_BYTE, 8, 1, 0, nullptr},
    {92, GL_RED, GL_UNSIGNED_SHORT, 16, 2, 0, nullptr},
    {93, GL_RED, GL_HALF_FLOAT, 16, 2, 0, nullptr},
    {94, GL_RED, GL_FLOAT, 32, 4, 0, nullptr},
    {95, GL_RED_INTEGER, GL_BYTE, 8, 1, 0, nullptr},
    {96, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 8, 1, 0, nullptr},
    {97, GL_RED_INTEGER, GL_SHORT, 16, 2, 0, nullptr},
    {98, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 16, 2, 0, nullptr},
    {99, GL_RED_INTEGER, GL_INT, 32, 4, 0, nullptr},
    {100, GL_RED_INTEGER, GL_UNSIGNED_INT, 32, 4, 0, nullptr},
    {101, GL_RG, GL_UNSIGNED_BYTE, 16, 1, 0, nullptr},
    {102, GL_RG, GL_UNSIGNED_SHORT, 32, 2, 0, nullptr},
    {103, GL_RG, GL_HALF_FLOAT, 32, 2, 0, nullptr},
    {104, GL_RG, GL_FLOAT, 64, 4, 0, nullptr},
    {105, GL_RG_INTEGER, GL_BYTE, 16, 1, 0, nullptr},
    {106, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 16, 1, 0, nullptr},
    {107, GL_RG_INTEGER, GL_SHORT, 32, 2, 0, nullptr},
    {108, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 32, 2, 0, nullptr},
    {109, GL_RG_INTEGER, GL_INT, 64, 4, 0, nullptr},
    {110, GL_RG_INTEGER, GL_UNSIGNED_INT, 64, 4, 0, nullptr},
    {111, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 64, 4, 0, nullptr},
};

// The block layouts lie in three separate id ranges, 16 ids in all. The gap at 59 and 60 holds
// depth layouts, so the first two ranges can't be merged. Id 86 is left out although it needs
// decoding, because it stores single texels and has the full set of fetches.
bool isBlockId(uint32_t id) { return (id >= 55 && id <= 58) || (id >= 61 && id <= 68) || (id >= 82 && id <= 85); }

TEST(TextureFormatTable, RecordsOf33To111HoldTheirLayoutWordsAndFetches) {
  // 111 - 33 + 1 = 79, so a dropped or extra row stops the build. The assertion sees the count
  // alone; which record a row checks depends on the id written in it.
  static_assert(std::size(kRecords) == 79, "ids 33-111");
  for (const RecordRow& r : kRecords) {
    // The record is looked up by the id of the row, and the id stored in it is then compared, so a
    // record placed at the wrong index fails even when its layout words happen to match.
    const TextureFormatInfo& f = textureFormatTable[r.id];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(f.id, r.id);
    EXPECT_EQ(f.baseFormat, r.baseFormat);
    EXPECT_EQ(f.pixelType, r.pixelType);
    EXPECT_EQ(f.bitsPerTexel, r.bitsPerTexel);
    EXPECT_EQ(f.elementBytes, r.elementBytes);
    EXPECT_EQ(f.needsDecode, r.needsDecode);
    EXPECT_EQ(f.fetch2D, r.fetch2D);
    // The fetch pointers come in three patterns: block layouts with a 2D fetch and a do-nothing
    // bordered entry, plain layouts with all four fetches, and layouts with none. A record with a
    // partly filled set matches none of them and fails.
    if (isBlockId(r.id)) {
      // Compressed levels have no border and no 3D fetch.
      EXPECT_EQ(f.fetch2DBorder, &nopArgBytes24);
      EXPECT_EQ(f.fetch3D, nullptr);
      EXPECT_EQ(f.fetch3DBorder, nullptr);
      // A texel of a block has no bits of its own that a mask could select, so the masks stay zero
      // even though channelBits reports sizes for these records.
      for (uint32_t m : f.channelMask) EXPECT_EQ(m, 0u);
    } else if (r.fetch2D) {
      EXPECT_NE(f.fetch2DBorder, nullptr);
      EXPECT_NE(f.fetch3D, nullptr);
      EXPECT_NE(f.fetch3DBorder, nullptr);
    } else {
      EXPECT_EQ(f.fetch2DBorder, nullptr);
      EXPECT_EQ(f.fetch3D, nullptr);
      EXPECT_EQ(f.fetch3DBorder, nullptr);
    }
  }
}

// Ids 0-32: three families of eleven members in the alpha, luminance and
// intensity slots.
TEST(TextureFormatTable, SingleChannelFamiliesFillTheirOwnSlot) {
  // The integer flag chooses between the two base formats of a family. mask and bits are kept
  // apart because they disagree for one member: the 24-bit value in a 32-bit word has size 32 and
  // mask 0xFFFFFF.
  struct Member {
    uint32_t type, pixelType, bits, mask, bitsPerTexel, bytes;
    bool integer;
  };
  // The position in this array is the offset from the first id of a family, so the order must
  // match the table in all three families. Member 3, for example, is the 16-bit normalized one:
  // ids 3, 14 and 25.
  const Member members[11] = {
      {un, GL_UNSIGNED_BYTE, 8, 0xFF, 8, 1, false},        {ui, GL_UNSIGNED_BYTE, 8, 0xFF, 8, 1, true},
      {si, GL_BYTE, 8, 0xFF, 8, 1, true},                  {un, GL_UNSIGNED_SHORT, 16, 0xFFFF, 16, 2, false},
      {ui, GL_UNSIGNED_SHORT, 16, 0xFFFF, 16, 2, true},    {si, GL_SHORT, 16, 0xFFFF, 16, 2, true},
      {fl, GL_HALF_FLOAT, 16, 0xFFFF, 16, 2, false},       {un, 0x2FFFF, 32, 0xFFFFFF, 32, 4, false},
      {ui, GL_UNSIGNED_INT, 32, 0xFFFFFFFF, 32, 4, true},  {si, GL_INT, 32, 0xFFFFFFFF, 32, 4, true},
      {fl, GL_FLOAT, 32, 0xFFFFFFFF, 32, 4, false},
  };
  // slot is the index of the one channel the family fills, and it applies to the size, mask and
  // type arrays alike. The two fetches belong to the 8-bit and 16-bit normalized members.
  struct Family {
    uint32_t first;
    int slot;
    uint32_t plain, integer;
    TexelFetchFn fetch8, fetch16;
  };
  const Family families[3] = {
      {0, 3, GL_ALPHA, GL_ALPHA_INTEGER, pxTexelA8_2D, pxTexelA16_2D},
      {11, 6, GL_LUMINANCE, GL_LUMINANCE_INTEGER_EXT, pxTexelL8_2D, pxTexelL16_2D},
      {22, 7, GL_INTENSITY, 0xBFFFF, pxTexelI8_2D, pxTexelI16_2D},
  };
  for (const Family& fam : families) {
    for (uint32_t k = 0; k < 11; ++k) {
      const TextureFormatInfo& f = textureFormatTable[fam.first + k];
      const Member& m = members[k];
      SCOPED_TRACE(fam.first + k);
      EXPECT_EQ(f.id, fam.first + k);
      EXPECT_EQ(f.baseFormat, m.integer ? fam.integer : fam.plain);
      EXPECT_EQ(f.pixelType, m.pixelType);
      EXPECT_EQ(f.bitsPerTexel, m.bitsPerTexel);
      EXPECT_EQ(f.elementBytes, m.bytes);
      EXPECT_EQ(f.needsDecode, 0u);
      // All nine slots are compared, the empty ones with 0. A luminance record that also reported
      // alpha bits would fail at slot 3.
      for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(f.channelBits[s], s == fam.slot ? m.bits : 0u) << "slot " << s;
        EXPECT_EQ(f.channelMask[s], s == fam.slot ? m.mask : 0u) << "slot " << s;
      }
      // componentType has eight entries, one fewer than the size and mask arrays: the shared
      // exponent in slot 8 has no type. Running this loop to nine would read past the array.
      for (int s = 0; s < 8; ++s) EXPECT_EQ(f.componentType[s], s == fam.slot ? m.type : 0u) << "slot " << s;
      // Only the members at offsets 0 and 3 can be fetched as bytes. The integer, float and 24-bit
      // members expect null.
      const TexelFetchFn fetch = k == 0 ? fam.fetch8 : k == 3 ? fam.fetch16 : nullptr;
      EXPECT_EQ(f.fetch2D, fetch);
      EXPECT_EQ(f.fetch3DBorder == nullptr, fetch == nullptr);
    }
  }
}

// Channel words of records whose sizes the level queries report.
TEST(TextureFormatTable, ChannelWordsOfSelectedRecords) {
  // The arrays are in slot order: red, green, blue, alpha, depth, stencil, luminance, intensity,
  // shared exponent. Entries left out of a row are zero, so an empty pair of braces means that all
  // slots are expected to be 0, as for the masks of the block records.
  struct Channels {
    uint32_t id;
    uint32_t bits[9];
    uint32_t mask[9];
    uint32_t type[8];
  };
  // Records with equal sizes can differ in their masks. Ids 50 and 89 are both 10, 10, 10, 2, but
  // red is the high field in 50 (0x3FF00000) and the low one in 89 (0x3FF). Ids 53 and 60 both
  // hold 24 and 8 bits, with depth in the low bits of 53 and the high bits of 60. Packed layouts
  // place their masks within the whole word, while layouts with separate elements repeat the mask
  // of one element: both channels of 101 have 0xFF.
  const Channels rows[] = {
      {33, {0, 0, 0, 4, 0, 0, 4, 0, 0}, {0, 0, 0, 0xF0, 0, 0, 0xF, 0, 0}, {0, 0, 0, un, 0, 0, un, 0}},
      {44, {5, 6, 5, 0, 0, 0, 0, 0, 0}, {0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0, 0}, {un, un, un, 0, 0, 0, 0, 0}},
      {46, {5, 5, 5, 1, 0, 0, 0, 0, 0}, {0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0, 0, 0}, {un, un, un, un, 0, 0, 0, 0}},
      {50, {10, 10, 10, 2, 0, 0, 0, 0, 0},
       {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0, 0, 0},
       {un, un, un, un, 0, 0, 0, 0}},
      {53, {0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0xFFFFFF, 0xFF000000, 0, 0, 0}, {0, 0, 0, 0, un, un, 0, 0}},
      {55, {5, 5, 5, 0, 0, 0, 0, 0, 0}, {}, {un, un, un, 0, 0, 0, 0, 0}},
      {57, {4, 4, 4, 8, 0, 0, 0, 0, 0}, {}, {un, un, un, un, 0, 0, 0, 0}},
      {60, {0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0xFFFFFF00, 0xFF, 0, 0, 0}, {0, 0, 0, 0, un, un, 0, 0}},
      {64, {0, 0, 0, 4, 0, 0, 4, 0, 0}, {}, {}},
      {69, {8, 8, 8, 8, 0, 0, 0, 0, 0},
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0, 0, 0},
       {un, un, un, un, 0, 0, 0, 0}},
      {77, {32, 32, 32, 0, 0, 0, 0, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0}, {ui, ui, ui, 0, 0, 0, 0, 0}},
      {80, {32, 32, 32, 32, 0, 0, 0, 0, 0},
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0},
       {fl, fl, fl, fl, 0, 0, 0, 0}},
      {86, {9, 9, 9, 0, 0, 0, 0, 0, 5}, {0x1FF, 0x3FE00, 0x7FC0000, 0, 0, 0, 0, 0, 0}, {fl, fl, fl, 0, 0, 0, 0, 0}},
      {88, {11, 11, 10, 0, 0, 0, 0, 0, 0}, {0x7FF, 0x3FF800, 0xFFC00000, 0, 0, 0, 0, 0, 0}, {fl, fl, fl, 0, 0, 0, 0, 0}},
      {89, {10, 10, 10, 2, 0, 0, 0, 0, 0},
       {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0, 0, 0},
       {un, un, un, un, 0, 0, 0, 0}},
      {90, {0, 0, 0, 0, 0, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0xFF, 0, 0, 0}, {0, 0, 0, 0, 0, ui, 0, 0}},
      {101, {8, 8, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0}, {un, un, 0, 0, 0, 0, 0, 0}},
      {111, {0, 0, 0, 0, 32, 8, 0, 0, 0}, {0, 0, 0, 0, 0xFFFFFFFF, 0xFF, 0, 0, 0}, {0, 0, 0, 0, fl, ui, 0, 0}},
  };
  for (const Channels& r : rows) {
    const TextureFormatInfo& f = textureFormatTable[r.id];
    SCOPED_TRACE(r.id);
    for (int s = 0; s < 9; ++s) {
      EXPECT_EQ(f.channelBits[s], r.bits[s]) << "slot " << s;
      EXPECT_EQ(f.channelMask[s], r.mask[s]) << "slot " << s;
    }
    for (int s = 0; s < 8; ++s) EXPECT_EQ(f.componentType[s], r.type[s]) << "slot " << s;
  }
}

// Outside the block layouts a channel's mask holds exactly its bit count,
// except the 24-bit values kept in 32-bit words of ids 7, 18 and 29 (32
// bits, mask 0xFFFFFF) and the shared exponent (mask 0).
TEST(TextureFormatTable, MasksHoldTheirBitCounts) {
  for (int32_t id = 0; id < kTextureFormatCount; ++id) {
    // The block records report sizes with zero masks, for example 5 bits for red in id 55, so the
    // rule can't hold for them.
    if (isBlockId(id)) continue;
    const TextureFormatInfo& f = textureFormatTable[id];
    for (int s = 0; s < 9; ++s) {
      // Green of id 44 shows the rule: mask 0x7E0 has six bits set and the size is 6. Empty slots
      // pass as 0 against 0.
      uint32_t bits = static_cast<uint32_t>(__builtin_popcount(f.channelMask[s]));
      // The exception is tied to the three ids as well as to the mask. Depth in id 53 has the same
      // mask 0xFFFFFF but reports 24 bits, and must keep being compared with its true count.
      if ((id == 7 || id == 18 || id == 29) && f.channelMask[s] == 0xFFFFFF) bits = 32;
      if (id == 86 && s == kTexSharedExponent) bits = 5;
      EXPECT_EQ(bits, f.channelBits[s]) << "id " << id << " slot " << s;
    }
  }
}

TEST(TextureFormatTable, EmptyRecordIsAllZeroAndNotRecordZero) {
  // Both records carry id 0, so the id can't tell an empty level from a GL_ALPHA8 one. Their
  // addresses can, which is why the two must be separate objects.
  EXPECT_NE(&emptyTextureFormat, &textureFormatTable[0]);
  EXPECT_EQ(emptyTextureFormat.id, textureFormatTable[0].id);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&emptyTextureFormat);
  // Comparing raw bytes covers the pointers and any padding, and also a member added later,
  // without naming the fields one by one.
  for (size_t i = 0; i < sizeof(TextureFormatInfo); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(textureFormatTable[0].channelBits[kTexAlpha], 8u);  // a level of GL_ALPHA8 reports 8
}

// Every internal format the table names, with its id for the flag clear and
// set; the record it selects names the same id.
TEST(TextureFormatTable, InternalFormatsSelectTheirRecords) {
  // id is expected with the substitute flag clear, substituteId with it set. Equal values mean
  // that the flag has no effect on that format.
  struct Choice {
    uint32_t internalFormat;
    int32_t id, substituteId;
  };
  // With the flag set, the block formats move to uncompressed records: 0x83F0 goes from 55 to the
  // 565 layout 44, and 0x83F1 from 56 to 46, which has the alpha bit that 44 lacks. The sRGB
  // formats fall back to plain RGBA8, 69. GL_ALPHA16F_ARB shares the 32-bit float record 10 with
  // GL_ALPHA32F_ARB while the flag is clear, and the two part only when it is set, into 79 and 80.
  const Choice choices[] = {
      {GL_ALPHA, 0, 0}, {GL_ALPHA4, 0, 0}, {GL_ALPHA8, 0, 0}, {GL_ALPHA12, 3, 3}, {GL_ALPHA16, 3, 3},
      {GL_ALPHA32F_ARB, 10, 80}, {GL_ALPHA16F_ARB, 10, 79}, {1, 11, 69}, {GL_LUMINANCE, 11, 69},
      {GL_LUMINANCE4, 11, 69}, {GL_LUMINANCE8, 11, 69}, {GL_LUMINANCE12, 14, 69}, {GL_LUMINANCE16, 14, 69},
      {GL_LUMINANCE32F_ARB, 21, 80}, {GL_LUMINANCE16F_ARB, 21, 79}, {GL_INTENSITY, 22, 69},
      {GL_INTENSITY4, 22, 69}, {GL_INTENSITY8, 22, 69}, {GL_INTENSITY12, 25, 48}, {GL_INTENSITY16, 25, 48},
      {GL_INTENSITY32F_ARB, 32, 80}, {GL_INTENSITY16F_ARB, 32, 79}, {GL_LUMINANCE4_ALPHA4, 33, 69},
      {2, 34, 69}, {GL_LUMINANCE_ALPHA, 34, 69}, {GL_LUMINANCE6_ALPHA2, 34, 69}, {GL_LUMINANCE8_ALPHA8, 34, 69},
      {GL_LUMINANCE12_ALPHA4, 37, 69}, {GL_LUMINANCE12_ALPHA12, 37, 69}, {GL_LUMINANCE16_ALPHA16, 37, 69},
      {GL_R3_G3_B2, 44, 44}, {GL_RGB4, 44, 44}, {GL_RGB5, 44, 44}, {GL_RGB565, 44, 44}, {GL_RGBA2, 45, 45},
      {GL_RGBA4, 45, 45}, {GL_RGB5_A1, 46, 46}, {0xAFFFF, 47, 47}, {GL_RGBA12, 48, 48}, {GL_RGBA16, 48, 48},
      {GL_DEPTH_COMPONENT16, 51, 51}, {GL_DEPTH_COMPONENT, 52, 52}, {GL_DEPTH_COMPONENT24, 52, 52},
      {GL_DEPTH_COMPONENT32, 54, 54}, {GL_DEPTH_COMPONENT32F, 54, 54}, {0x83A0, 55, 44}, {0x83A1, 55, 44},
      {0x83F0, 55, 44}, {0x83F1, 56, 46}, {0x83A6, 57, 46}, {0x83F2, 57, 46}, {0x83A2, 58, 69},
      {0x83A5, 58, 69}, {0x83F3, 58, 69}, {GL_DEPTH_STENCIL, 60, 60}, {GL_DEPTH24_STENCIL8, 60, 60},
      {0x83A3, 61, 69}, {0x8C70, 61, 69}, {0x8C71, 62, 70}, {0x83A4, 63, 69}, {0x8C72, 63, 69},
      {0x8C73, 64, 70}, {0x8DBB, 65, 69}, {0x8DBC, 66, 70}, {0x8DBD, 67, 69}, {0x8DBE, 68, 70},
      {GL_RGBA32UI, 71, 71}, {GL_ALPHA32UI_EXT, 71, 71}, {GL_INTENSITY32UI_EXT, 71, 71},
      {GL_LUMINANCE32UI_EXT, 71, 71}, {GL_LUMINANCE_ALPHA32UI_EXT, 71, 71}, {GL_RGBA32I, 72, 72},
      {GL_ALPHA32I_EXT, 72, 72}, {GL_INTENSITY32I_EXT, 72, 72}, {GL_LUMINANCE32I_EXT, 72, 72},
      {GL_LUMINANCE_ALPHA32I_EXT, 72, 72}, {GL_RGBA16UI, 73, 73}, {GL_RGB16UI, 73, 73},
      {GL_ALPHA16UI_EXT, 73, 73}, {GL_INTENSITY16UI_EXT, 73, 73}, {GL_LUMINANCE16UI_EXT, 73, 73},
      {GL_LUMINANCE_ALPHA16UI_EXT, 73, 73}, {GL_RGBA16I, 74, 74}, {GL_RGB16I, 74, 74},
      {GL_ALPHA16I_EXT, 74, 74}, {GL_INTENSITY16I_EXT, 74, 74}, {GL_LUMINANCE16I_EXT, 74, 74},
      {GL_LUMINANCE_ALPHA16I_EXT, 74, 74}, {GL_RGBA8UI, 75, 75}, {GL_RGB8UI, 75, 75}, {GL_ALPHA8UI_EXT, 75, 75},
      {GL_INTENSITY8UI_EXT, 75, 75}, {GL_LUMINANCE8UI_EXT, 75, 75}, {GL_LUMINANCE_ALPHA8UI_EXT, 75, 75},
      {GL_RGBA8I, 76, 76}, {GL_RGB8I, 76, 76}, {GL_ALPHA8I_EXT, 76, 76}, {GL_INTENSITY8I_EXT, 76, 76},
      {GL_LUMINANCE8I_EXT, 76, 76}, {GL_LUMINANCE_ALPHA8I_EXT, 76, 76}, {GL_RGB32UI, 77, 77},
      {GL_RGB32I, 78, 78}, {GL_RGBA16F, 79, 79}, {GL_RGB16F, 79, 79}, {GL_LUMINANCE_ALPHA16F_ARB, 79, 79},
      {GL_RGBA32F, 80, 80}, {GL_LUMINANCE_ALPHA32F_ARB, 80, 80}, {GL_SRGB, 81, 69}, {GL_SRGB8, 81, 69},
      {GL_SRGB_ALPHA, 81, 69}, {GL_SRGB8_ALPHA8, 81, 69}, {GL_SLUMINANCE_ALPHA, 81, 69},
      {GL_SLUMINANCE8_ALPHA8, 81, 69}, {GL_SLUMINANCE, 81, 69}, {GL_SLUMINANCE8, 81, 69}, {0x8C4C, 82, 44},
      {0x8C4D, 83, 46}, {0x8C4E, 84, 46}, {0x8C4F, 85, 69}, {GL_RGB9_E5, 86, 69}, {GL_RGB32F, 87, 87},
      {GL_R11F_G11F_B10F, 88, 88}, {GL_RGB10_A2, 89, 89}, {GL_STENCIL_INDEX, 90, 90},
      {GL_STENCIL_INDEX1, 90, 90}, {GL_STENCIL_INDEX4, 90, 90}, {GL_STENCIL_INDEX8, 90, 90},
      {GL_STENCIL_INDEX16, 90, 90}, {GL_R8, 91, 91}, {GL_R16, 92, 92}, {GL_R16F, 93, 93}, {GL_R32F, 94, 94},
      {GL_R8I, 95, 95}, {GL_R8UI, 96, 96}, {GL_R16I, 97, 97}, {GL_R16UI, 98, 98}, {GL_R32I, 99, 99},
      {GL_R32UI, 100, 100}, {GL_RG8, 101, 101}, {GL_RG16, 102, 102}, {GL_RG16F, 103, 103},
      {GL_RG32F, 104, 104}, {GL_RG8I, 105, 105}, {GL_RG8UI, 106, 106}, {GL_RG16I, 107, 107},
      {GL_RG16UI, 108, 108}, {GL_RG32I, 109, 109}, {GL_RG32UI, 110, 110}, {GL_DEPTH32F_STENCIL8, 111, 111},
      // Formats the table does not name store as RGBA8 either way.
      {3, 69, 69}, {4, 69, 69}, {GL_RGB, 69, 69}, {GL_RGBA, 69, 69}, {GL_RGB8, 69, 69}, {GL_RGB10, 69, 69},
      {GL_RGB12, 69, 69}, {GL_RGB16, 69, 69}, {GL_RGBA8, 69, 69}, {0, 69, 69},
  };
  // 149 is the number of rows above, without the last ten, which the table doesn't name and which
  // check the fallback to 69. A format added to the table needs a row here and a new count.
  EXPECT_EQ(textureFormatChoiceCount, 149);
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.internalFormat);
    const int32_t clear = pxTextureFormatId(c.internalFormat, false);
    const int32_t substitute = pxTextureFormatId(c.internalFormat, true);
    EXPECT_EQ(clear, c.id);
    EXPECT_EQ(substitute, c.substituteId);
    // Ties the chosen index to the record found there, so an id shifted against the table is
    // noticed. It is done for the choice with the flag clear.
    EXPECT_EQ(textureFormatTable[clear].id, static_cast<uint32_t>(clear));
  }
}

TEST(TextureFormatTable, QueriesOfRemappedFormatsReportTheWiderLayout) {
  // GL_RGB16 is stored as RGBA8: sizes 8.
  const TextureFormatInfo& rgb16 = textureFormatTable[pxTextureFormatId(GL_RGB16, false)];
  // The loop includes alpha: the query reports 8 bits for it although GL_RGB16 names no alpha
  // channel, because the sizes describe the stored layout and not the requested one.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(rgb16.channelBits[s], 8u);
  // GL_LUMINANCE_ALPHA32F_ARB reports red, green, blue and alpha of 32.
  const TextureFormatInfo& la32 = textureFormatTable[pxTextureFormatId(GL_LUMINANCE_ALPHA32F_ARB, false)];
  for (int s = 0; s < 4; ++s) EXPECT_EQ(la32.channelBits[s], 32u);
  // The luminance slot stays 0, since the value is held in the RGBA channels. Code that asks for
  // the luminance size of this format must expect that.
  EXPECT_EQ(la32.channelBits[kTexLuminance], 0u);
  // GL_RGB32UI: blue 32, alpha 0, 96 bits, elements of 4 bytes.
  const TextureFormatInfo& rgb32ui = textureFormatTable[pxTextureFormatId(GL_RGB32UI, false)];
  EXPECT_EQ(rgb32ui.channelBits[kTexBlue], 32u);
  EXPECT_EQ(rgb32ui.channelBits[kTexAlpha], 0u);
  // Three channels of 32 bits with no padding, 12 bytes a texel, so texels of this layout don't
  // start at multiples of 16 bytes.
  EXPECT_EQ(rgb32ui.bitsPerTexel, 96u);
  EXPECT_EQ(rgb32ui.elementBytes, 4u);
  // Storage of a 5x3 GL_LUMINANCE8_ALPHA8 level: 5 x 3 x 2 bytes.
  const TextureFormatInfo& la8 = textureFormatTable[pxTextureFormatId(GL_LUMINANCE8_ALPHA8, false)];
  // The bit count is rounded up to whole bytes: (16 + 7) / 8 = 2 bytes a texel, times 15 texels.
  EXPECT_EQ(5u * 3u * ((la8.bitsPerTexel + 7) / 8), 30u);
  // An 8x8 DXT1 RGB level: 2 x 2 blocks of 8 bytes.
  const TextureFormatInfo& dxt1 = textureFormatTable[pxTextureFormatId(0x83F0, false)];
  // Each dimension is first rounded up to whole blocks, (8 + 3) / 4 = 2, and 64 bits then count
  // for one block: 2 x 2 x 64 / 8 = 32. Multiplying the 64 texels by bitsPerTexel instead would
  // give 512 bytes.
  EXPECT_EQ(((8u + 3) / 4) * ((8u + 3) / 4) * dxt1.bitsPerTexel / 8, 32u);
  // The shared-exponent layout is the one uncompressed record to decode.
  for (int32_t id = 0; id < kTextureFormatCount; ++id)
    EXPECT_EQ(textureFormatTable[id].needsDecode, isBlockId(id) || id == 86 ? 1u : 0u) << id;
}

TEST(TextureFormatTable, LevelFetchFollowsTargetKindAndBorder) {
  // Id 11 has four distinct fetches, so each result shows which of them was chosen.
  const TextureFormatInfo* l8 = &textureFormatTable[11];
  struct Row {
    int32_t kind, border;
    TexelFetchFn want;
  };
  // A 3D target selects the 3D pair; the other kinds listed, including the cube map and the bare
  // values 4 and 6, read through the 2D pair. The border then picks the plain or the bordered
  // member of that pair.
  const Row rows[] = {
      {kTexture1D, 0, pxTexelL8_2D}, {kTexture2D, 0, pxTexelL8_2D},  {kTexture2D, 1, pxTexelL8_2DB},
      {kTexture3D, 0, pxTexelL8_3D}, {kTexture3D, 1, pxTexelL8_3DB}, {kTextureCubeMap, 1, pxTexelL8_2DB},
      {4, 0, pxTexelL8_2D},              {6, 1, pxTexelL8_2DB},
  };
  for (const Row& r : rows) EXPECT_EQ(pxChooseTexelFetch(l8, r.kind, r.border), r.want) << r.kind << "/" << r.border;
  // The signed RGBA layout borrows the bordered pair of RGBA8.
  const TextureFormatInfo* s = &textureFormatTable[70];
  // Only the bordered pair is shared: without a border the layout keeps its own fetch, as the 3D
  // check below shows. The plain 2D fetches of both layouts deliver the four stored bytes
  // unchanged.
  EXPECT_EQ(pxChooseTexelFetch(s, kTexture2D, 1), &pxTexelRGBA8_2DB);
  EXPECT_EQ(pxChooseTexelFetch(s, kTexture3D, 1), &pxTexelRGBA8_3DB);
  EXPECT_EQ(pxChooseTexelFetch(s, kTexture3D, 0), &pxTexelRGBA8S_3D);
  // A block layout has no 3D fetch.
  EXPECT_EQ(pxChooseTexelFetch(&textureFormatTable[58], kTexture3D, 0), nullptr);
  // The empty record yields null and not a do-nothing function, so the caller has to test the
  // result before calling it. The same goes for a block layout on a 3D target.
  EXPECT_EQ(pxChooseTexelFetch(&emptyTextureFormat, kTexture2D, 0), nullptr);
}

}  // namespace
}  // namespace zticd

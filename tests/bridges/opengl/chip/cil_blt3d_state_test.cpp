// The textured-rectangle state of a 3D-engine blit draw: for each blit
// case, the copied default state image with exactly the dwords the case
// patches (index -> value).
#include "chip/cil_blt3d_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "chip/cil_state_image.h"

namespace zticd {
namespace {

using Patches = std::map<uint32_t, uint32_t>;

// Checks which dwords of a default state image a blit description changes, without a device or a
// chip. Surface supplies a self-contained resource, and the fixture's copy() turns two of them
// into a plain blit that a test then alters. run() rebuilds the untouched image, patches a
// duplicate and returns the differences, while both images stay in the fixture for expectDwords.
// The images hold the latest run, so a check must follow its own run before the next one replaces
// them. The last tests call the format classifiers and the descriptor builder directly.
struct Surface {
  // The resource points at this object's own record, subresource and slices, so a copied Surface
  // would still refer to the old one. The pitch assumes four bytes per texel, so 64 texels give
  // 256 bytes.
  Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t address) {
    record.addressWord = address;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.subresources = &sub;
    r.subresourceCount = 1;
    r.dimension = kCilDimTex2D;
    r.format = format;
    r.mipLevels = 1;
    r.arraySize = 1;
    r.width = width;
    r.height = height;
    sub.width = width;
    sub.height = height;
    sub.rowPitch = width * 4;
    sub.sliceCount = 1;
    sub.slices = slices;
  }
  CilAllocRecord record = {};
  CilSliceRecord slices[2] = {};
  CilSubresource sub = {};
  CilResource r = {};
};

class CilBlt3dState : public ::testing::Test {
 protected:
  // The image of the class after the blit's state, and the dwords that differ
  // from the untouched image.
  Patches run(uint32_t chipClass, const CilBltDesc& d) {
    // Both images are rebuilt on each call, so patches from an earlier run or another chip class
    // cannot leak into this one.
    cilBuildDefaultStateImage(base, chipClass);
    std::memcpy(image, base, sizeof(image));
    // This is EXPECT because GoogleTest's fatal assertions need a function that returns void.
    EXPECT_EQ(cilBlt3dTexturedRect(image, chipClass, &d), 0);
    Patches changed;
    // A dword that is patched with the value it already had does not show up in the map.
    for (uint32_t i = 0; i < kCilDefaultStateImageDwords; ++i)
      if (image[i] != base[i]) changed[i] = image[i];
    return changed;
  }
  // Boxes are left, top, right, bottom with exclusive far edges and a depth of one slice. The
  // description points at the fixture's surfaces, so later changes to src or dst also reach a
  // description made earlier.
  CilBltDesc copy(int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t tl, int32_t tt, int32_t tr, int32_t tb) {
    CilBltDesc d = {};
    d.source = &src.r;
    d.target = &dst.r;
    d.sourceBox = {sl, st, sr, sb, 0, 1};
    d.targetBox = {tl, tt, tr, tb, 0, 1};
    d.sourceViewFormat = 3;
    d.targetViewFormat = 3;
    return d;
  }
  // Different sizes and addresses tell the two surfaces apart in the image. In a descriptor the
  // address is shifted right by 14, so 0x01000000 appears as 0x400 and 0x02000000 as 0x800.
  Surface src{64, 64, 3, 0x01000000};
  Surface dst{128, 128, 3, 0x02000000};
  uint32_t base[kCilDefaultStateImageDwords];
  uint32_t image[kCilDefaultStateImageDwords];
};

// Gives the bit pattern of a float as the image stores it, so 1.0f becomes 0x3F800000. Going
// through memcpy avoids breaking the aliasing rules.
uint32_t fb(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// Dwords that are not listed go unchecked, so a row can name just the ones its case is about.
void expectDwords(const uint32_t* image, const Patches& expected) {
  for (const auto& [index, value] : expected) EXPECT_EQ(image[index], value) << "dword " << index;
}

// The three vertices start at dwords 12, 19 and 26. With a 20 x 40 box the legs are doubled: x
// reaches 10 + 2 * 20 = 50 and y reaches 20 + 2 * 40 = 100, while the coordinates reach 40 / 64 =
// 0.625 and 80 / 64 = 1.25. Scissor dwords pack the last pixel above the first, so 10 to 29 is
// 0x001D000A. The target pitch of 512 bytes is stored as 512 >> 6 = 8.
TEST_F(CilBlt3dState, PlainCopyPatchesExactlyTheseDwords) {
  // Source (0, 0)-(20, 40) of a 64 x 64 format-3 texture at 0x01000000 into
  // (10, 20)-(30, 60) of a 128 x 128 target at 0x02000000, both untiled.
  const Patches common = {
      {12, 0x41200000}, {13, 0x41A00000}, {15, 0x3F800000}, {19, 0x42480000}, {20, 0x41A00000},
      {22, 0x3F800000}, {23, 0x3F200000}, {26, 0x41200000}, {27, 0x42C80000}, {29, 0x3F800000},
      {31, 0x3FA00000}, {164, 0x007F0000}, {166, 0x007F0000}, {178, 0x001D000A}, {180, 0x003B0014},
      {182, 0x007F007F}, {225, 0x02000000}, {230, 8}, {240, 0x20000000}, {288, 0x01000000},
      {327, 0x00003C07}, {367, 0x01000000},
  };
  struct Row {
    uint32_t chipClass;
    Patches own;
  };
  // The four descriptor words are the same in these rows and just their place differs: 292 to 295,
  // or 58 to 61 on class 14. The first combines the format shifted left by 20 with the address,
  // and the last is the pitch 256 >> 6 = 4.
  const Row rows[] = {
      // (Dword 252 stays zero: no register header at 251 on these classes.)
      {16, {{292, 0x90300400}, {293, 0x00400040}, {294, 0x00004001}, {295, 4}}},
      {13, {{292, 0x90300400}, {293, 0x00400040}, {294, 0x00004001}, {295, 4}}},
      // Class 14 loads the descriptor through the memory write at dword 56.
      {14, {{58, 0x90300400}, {59, 0x00400040}, {60, 0x00004001}, {61, 4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chipClass);
    Patches expected = common;
    expected.insert(row.own.begin(), row.own.end());
    // Comparing whole maps fails on an extra patched dword as well as on a missing or wrong one.
    EXPECT_EQ(run(row.chipClass, copy(0, 0, 20, 40, 10, 20, 30, 60)), expected);
  }
}

TEST_F(CilBlt3dState, RotationsTurnTheTriangleAndSwapTheTargetLimits) {
  // The target must not be square here, because swapped limits of a 128 x 128 target would look
  // the same as unswapped ones.
  dst.sub.height = 64;  // 128 x 64
  struct Row {
    uint64_t flags;
    float x0, y0, x1, y1, x2, y2;
    uint32_t limits;  // dword 182
  };
  // The rotation code R is the flags shifted right by 8, plus one if bit 7 is set. The code picks
  // the starting corner and the direction of the legs: R = 2 starts at the lower left (10, 60),
  // runs up by 2 * 40 to y = -20 and then right by 2 * 20 to x = 50. The quarter turns, 2 and 4,
  // swap the limits, while the half turn, 3, keeps them.
  const Row rows[] = {
      {0x000, 10, 20, 50, 20, 10, 100, 0x003F007F},
      {0x080, 10, 20, 50, 20, 10, 100, 0x003F007F},  // R = 1: unrotated
      {0x200, 10, 60, 10, -20, 50, 60, 0x007F003F},
      {0x180, 10, 60, 10, -20, 50, 60, 0x007F003F},  // bit 7 adds one: R = 2
      {0x300, 30, 60, -10, 60, 30, -20, 0x003F007F},
      {0x400, 30, 20, 30, 100, -10, 20, 0x007F003F},
      {0x440, 30, 20, 30, 100, -10, 20, 0x003F007F},  // flag bit 6: no swap
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    CilBltDesc d = copy(0, 0, 20, 40, 10, 20, 30, 60);
    d.flags = row.flags;
    run(16, d);
    expectDwords(image, {{12, fb(row.x0)}, {13, fb(row.y0)}, {19, fb(row.x1)}, {20, fb(row.y1)},
                         {26, fb(row.x2)}, {27, fb(row.y2)}, {182, row.limits}});
  }
}

TEST_F(CilBlt3dState, FilterFollowsTheStretch) {
  struct Row {
    CilBltRect source, target;
    uint64_t flags;
    uint32_t filterMode;
    uint32_t d270, d268;
  };
  // The two dwords are decided separately. Linear filtering adds 0x50 to dword 270, whereas dword
  // 268 loses 0x00140000 when the target grows in one direction and shrinks in neither. That is
  // why the fill and filter mode 1 rows stay at point sampling but still lose those bits. The
  // mirrored row shows that sizes are compared without their sign.
  const Row rows[] = {
      {{0, 0, 16, 16}, {0, 0, 16, 16}, 0, 0, 0x00049000, 0x08140600},            // equal: point
      {{0, 0, 16, 16}, {0, 0, 32, 32}, 0, 0, 0x00049050, 0x08000600},            // larger: linear, no bits 18-21
      {{0, 0, 16, 16}, {0, 0, 32, 32}, 0, 1, 0x00049000, 0x08000600},            // filter mode 1: point
      {{0, 0, 32, 32}, {0, 0, 16, 16}, 0, 0, 0x00049050, 0x08140600},            // smaller
      {{0, 0, 16, 32}, {0, 0, 32, 16}, 0, 0, 0x00049050, 0x08140600},            // wider but lower
      {{0, 0, 16, 16}, {0, 0, 16, 32}, 0, 0, 0x00049050, 0x08000600},            // taller, as wide
      {{0, 0, 16, 16}, {0, 0, 32, 32}, kCilBltColourFill, 0, 0x00049000, 0x08000600},  // fill: point
      {{16, 16, 0, 0}, {0, 0, 16, 16}, 0, 0, 0x00049000, 0x08140600},            // mirrored, same size
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target.right * 100 + row.filterMode);
    CilBltDesc d = copy(row.source.left, row.source.top, row.source.right, row.source.bottom, row.target.left,
                        row.target.top, row.target.right, row.target.bottom);
    d.flags = row.flags;
    d.filterMode = row.filterMode;
    run(16, d);
    expectDwords(image, {{270, row.d270}, {268, row.d268}});
  }
}

TEST_F(CilBlt3dState, CoordinateRotationCodesTurnTheSourceCoordinates) {
  // Source (8, 16)-(24, 48) of 64 x 64; the code in bytes 2-3 of the fill
  // colour under flag bit 21.
  struct Row {
    uint32_t code;
    float s0, t0, s1, t1, s2, t2;
  };
  // The box spans s from 8 / 64 = 0.125 to 0.375 and t from 16 / 64 = 0.25 to 0.75, so the doubled
  // legs are 0.5 and 1.0 long. Code 1 starts at the lower left: t runs from 0.75 to -0.25 at the
  // second vertex, and s runs from 0.125 to 0.625 at the third.
  const Row rows[] = {
      {0, 0.125f, 0.25f, 0.625f, 0.25f, 0.125f, 1.25f},
      {1, 0.125f, 0.75f, 0.125f, -0.25f, 0.625f, 0.75f},
      {2, 0.375f, 0.75f, -0.125f, 0.75f, 0.375f, -0.25f},
      {3, 0.375f, 0.25f, 0.375f, 1.25f, -0.125f, 0.25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    CilBltDesc d = copy(8, 16, 24, 48, 0, 0, 16, 32);
    d.flags = kCilBltLookupFill;
    // The low half stays zero, which is lookup mode 0, and fillColor2 stays zero, so no lookup
    // data comes along with the rotation.
    d.fillColor = row.code << 16;
    run(16, d);
    expectDwords(image, {{16, fb(row.s0)}, {17, fb(row.t0)}, {23, fb(row.s1)}, {24, fb(row.t1)},
                         {30, fb(row.s2)}, {31, fb(row.t2)}});
  }
}

TEST_F(CilBlt3dState, VolumeSlicesAndCubeFacesGiveTheThirdCoordinate) {
  src.r.depth = 4;
  src.r.dimension = kCilDimVolume;
  CilBltDesc d = copy(8, 16, 24, 48, 0, 0, 16, 32);
  // The third coordinate is slice / depth, 1 / 4 = 0.25. With the centre flag it is (1 + 0.5) / 4
  // = 0.375. A flat slice needs the same value at all three vertices.
  d.sourceSlice = 1;
  run(16, d);
  expectDwords(image, {{18, fb(0.25f)}, {25, fb(0.25f)}, {32, fb(0.25f)}});
  d.flags = kCilBltVolumeCentre;
  run(16, d);
  expectDwords(image, {{18, fb(0.375f)}, {25, fb(0.375f)}, {32, fb(0.375f)}});

  // Cube faces: face = the slice record's number % 6; u, v at P0 = (8, 16).
  src.r.dimension = kCilDimCube;
  src.r.layout = 0x4000;
  struct Row {
    uint32_t sliceNumber;
    float s, t, r;
  };
  // The cube is centred on zero with half-size 0.5, so P0 gives u = 8 / 64 - 0.5 = -0.375 and v =
  // 16 / 64 - 0.5 = -0.25. The face picks the axis that gets the slightly enlarged 0.5000001 and
  // the signs of the other two. Number 6 is face 0 and expects (0.5000001, -v, -u); number 11 is
  // face 5 and expects (-u, -v, -0.5000001).
  const Row rows[] = {
      {6, 0.5000001f, 0.25f, 0.375f},   {1, -0.5000001f, 0.25f, -0.375f}, {8, -0.375f, 0.5000001f, -0.25f},
      {3, -0.375f, -0.5000001f, 0.25f}, {4, -0.375f, 0.25f, 0.5000001f},  {11, 0.375f, 0.25f, -0.5000001f},
  };
  // The description is reused from the volume part, so its centre flag has to go.
  d.flags = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sliceNumber);
    // The face comes from this record. sourceSlice is still 1 from the volume part and does not
    // choose it.
    src.slices[0].sliceIndex = row.sliceNumber;
    run(16, d);
    expectDwords(image, {{16, fb(row.s)}, {17, fb(row.t)}, {18, fb(row.r)}});
  }
}

TEST_F(CilBlt3dState, ColourFillsWriteTheirProgramConstants) {
  const uint32_t one = 0x3F800000;
  struct Row {
    const char* name;
    uint64_t flags;
    uint32_t format;
    uint32_t colour, colour2;
    Patches expected;
  };
  // Channels become floats in the constants. 5-6-5 red 0xF800 fills its five bits and gives 1.0,
  // and byte 0x80 gives 128 / 255. For the RGBA bytes of 0x80FF4000, dwords 38 to 41 take 0xFF,
  // 0x40, 0x00 and 0x80 in that order. With two colours the first is expected unscaled, as 255.0,
  // 64.0, 0 and 128.0, while the second is divided by 255, so its low byte 0xFF gives 1.0 at dword
  // 50. For format 3 without the byte flag the colour has no effect.
  const Row rows[] = {
      {"5-6-5 red", kCilBltColourFill, 82, 0xF800, 0,
       {{36, 0x41440007}, {38, one}, {39, 0x3F04C0}, {40, 0}, {41, 0x3F0540}, {42, 0}, {43, 0x3F05C0}, {44, 3},
        {45, 0x3E0078}, {46, 0x41440003}, {48, one}, {49, 0x3F0540}, {50, one}, {51, 0x3F0440}, {52, 0x41440001},
        {54, 0x3BC00000}, {55, 0x3F04C0}, {132, 0x56003418}, {134, 0xFFFFF000}}},
      {"5-6-5 green", kCilBltColourFill, 82, 0x07E0, 0, {{38, 0}, {40, one}, {42, 0}}},
      {"5-6-5 blue", kCilBltColourFill, 82, 0x001F, 0, {{38, 0}, {40, 0}, {42, one}}},
      {"format 80", kCilBltColourFill, 80, 0x00FF8000, 0,
       {{38, one}, {40, fb(128 / 255.0f)}, {42, 0}, {48, one}, {50, one}, {54, 0x3AC00000}}},
      {"format 61", kCilBltColourFill, 61, 0x33, 0,
       {{38, fb(51 / 255.0f)}, {40, 0}, {42, 0}, {48, 0}, {50, 0}, {54, 0x3A000000}}},
      {"other formats keep the table", kCilBltColourFill, 3, 0xFFFFFFFF, 0,
       {{38, 0}, {39, 0x3F04C0}, {40, 0}, {42, 0}, {48, one}, {50, one}, {54, 0x3B400000}}},
      {"RGBA bytes", kCilBltColourFill | kCilBltFillRgba8, 3, 0x80FF4000, 0,
       {{36, 0x41440003}, {38, one}, {39, fb(64 / 255.0f)}, {40, 0}, {41, fb(128 / 255.0f)}, {127, 0x04104100},
        {143, 0x56003408}, {145, 0xFFFFFF00}, {146, 0x240034D0}}},
      {"one colour", kCilBltColourFillSimple, 3, 0x80FF4000, 0,
       {{36, 0x41440003}, {38, one}, {39, fb(64 / 255.0f)}, {40, 0}, {41, fb(128 / 255.0f)}, {127, 0x04120100},
        {143, 0x56003408}, {145, 0xFFFFFF00}, {146, 0x240034D0}, {158, 0x24003510}, {159, 0},
        {160, 0x24013480}, {161, 0x00FF00FF}, {162, 255}}},
      {"two colours", kCilBltColourFillSimple | kCilBltTwoColours, 3, 0x80FF4000, 0x000000FF,
       {{36, 0x41440003}, {46, 0x41440003}, {38, 0x437F0000}, {39, 0x42800000}, {40, 0}, {41, 0x43000000},
        {48, 0}, {49, 0}, {50, one}, {51, 0}, {127, 0x04120300}, {143, 0x56003408}, {148, 0x56003408},
        {153, 0x56003408}, {145, 0xFFFFFF00}, {150, 0xFFFFFF00}, {151, 0x240034D4}, {155, 0xFFFFFF80},
        {156, 0x240034D8}, {146, 0x240034D0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
    d.flags = row.flags;
    d.targetViewFormat = row.format;
    d.fillColor = row.colour;
    d.fillColor2 = row.colour2;
    run(16, d);
    expectDwords(image, row.expected);
  }
  // Class 14 also points dword 140 at two registers.
  CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
  d.flags = kCilBltColourFillSimple;
  run(14, d);
  EXPECT_EQ(image[140], 0x240134B0u);
}

TEST_F(CilBlt3dState, LookupFillModesAndTheirBoundedData) {
  uint32_t data[32];
  // The value carries its own index, so a wrong offset in the copy shows up directly in the dword.
  for (uint32_t i = 0; i < 32; ++i) data[i] = 0xD0000000 + i;
  CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
  d.flags = kCilBltLookupFill;
  d.lookupData = data;

  // Mode 4, 16 bytes of data: two 8-byte units, four target replicas.
  d.fillColor = 4;
  // The upper half of fillColor2 is the byte count. Sixteen bytes are four dwords, which land at
  // 38 to 41, and the low half of header dword 36 holds that count less one.
  d.fillColor2 = 16u << 16;
  run(16, d);
  // The replicas repeat the target's values: its address at 226 and 228, its pitch at 233 and its
  // format word at 328 and 330.
  expectDwords(image, {{36, 0x41440003}, {38, 0xD0000000}, {41, 0xD0000003}, {42, 0}, {129, 0x20304},
                       {127, 0x0840C200}, {143, 0x56003408}, {148, 0x56003408}, {151, 0x240034D4},
                       {153, 0x56003408}, {155, 0xFFFFF000}, {156, 0x24003440}, {160, 0x24003480},
                       {161, 0x00030FFF}, {224, 0x2403587C}, {226, 0x02000000}, {228, 0x02000000},
                       {229, 0x2403589C}, {233, 8}, {234, 0x240359E4}, {239, 0x240359C4},
                       {243, 0x20000000}, {328, 0x3C07}, {330, 0x3C07}, {250, 1}, {251, 0x24002004},
                       {259, 0x80}, {303, 0x20021}});

  // Mode 1: the count's registers, no replication.
  d.fillColor = 1;
  run(16, d);
  expectDwords(image, {{129, 0}, {127, 0x04104200}, {161, 0x00030FFF}, {224, 0x2400587C}, {259, 4}});

  // Data longer than the program write holds stop at its 72 bytes (nine
  // units, dwords 38-55); the class-14 write at 56 stays.
  d.fillColor = 0;
  // The count claims 200 bytes while the array has 128, so the bound also keeps the read inside
  // the array. Eighteen dwords are copied, giving 0x11 in the header, and dword 55 gets element
  // 17.
  d.fillColor2 = 200u << 16;
  run(14, d);
  expectDwords(image, {{36, 0x41440011}, {38, 0xD0000000}, {55, 0xD0000011}, {56, 0x41440003}});

  // A mode past the six is left alone.
  d.fillColor = 6;
  d.fillColor2 = 16u << 16;
  // run() still expects a zero return, so an unknown mode counts as success with nothing patched
  // at these dwords.
  run(16, d);
  EXPECT_EQ(image[36], base[36]);
  EXPECT_EQ(image[129], base[129]);
}

TEST_F(CilBlt3dState, PendingSyncWritesTheTargetsFillWords) {
  dst.r.fillWords[0] = 0x11112222;
  dst.r.fillWords[1] = 0x33334444;
  CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
  // The second flag is independent of the sync. It keeps dword 118 at zero, which otherwise
  // becomes 0x80000000, as the next run shows.
  d.flags = kCilBltPendingSync | kCilBltNoImage118Bit;
  run(16, d);
  expectDwords(image, {{245, 0x40}, {168, 1}, {170, 0x11112222}, {172, 0x33334444}, {118, 0}});
  // The fill words are still set on the target, but without the sync flag they must not reach the
  // image.
  d.flags = 0;
  run(16, d);
  expectDwords(image, {{245, 0}, {168, 0}, {170, 0}, {118, 0x80000000}});
}

TEST_F(CilBlt3dState, TargetFormatWordTakesTheFormatAndItsClass) {
  struct Row {
    uint32_t format;
    uint64_t flags;
    uint32_t layout;
    uint32_t d327;
  };
  // The word is 0x3C00 plus twice the format plus one, with the format class from bit 20 up.
  // Format 150 is class 1: 2 * 150 + 1 = 0x12D, which gives 0x00103D2D. Either the flag or an sRGB
  // target adds 0x200, but the sRGB bit has no effect when the formats differ. Without colour
  // writes the 0x3C00 part drops out.
  const Row rows[] = {
      {3, 0, 0, 0x00003C07},
      {149, 0, 0, 0x00003D2B},       // class 0 here
      {150, 0, 0, 0x00103D2D},       // class 1
      {13, 0, 0, 0x00203C1B},        // class 2
      {3, kCilBltTargetFormatBit9, 0, 0x00003E07},
      {3, 0, 0x400, 0x00003E07},     // sRGB target
      {3, kCilBltFormatsDiffer, 0x400, 0x00003C07},
      {3, kCilBltNoColourWrite, 0, 0x00000007},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format * 1000 + row.flags);
    CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
    d.targetViewFormat = row.format;
    d.flags = row.flags;
    // The target lives across the rows, so its layout is set in each one to clear an earlier sRGB
    // bit.
    dst.r.layout = row.layout;
    run(16, d);
    EXPECT_EQ(image[327], row.d327);
  }
}

TEST_F(CilBlt3dState, DepthCopyBindsTheTargetAsDepthTarget) {
  dst.r.layout = 0x8 | 4u << 19;  // tiled, depth class 4
  // Distinctive values make it possible to trace a dword to its origin: this size arrives
  // unchanged at dword 227, next to the target address 0x02000000 >> 14 = 0x800 at 226.
  dst.sub.pitchInTiles = 5;
  dst.sub.sizeInUnits = 0x123;
  dst.sub.flags = 0x100;
  dst.slices[0] = {0, 1, 2, 3, 4, 0, nullptr, 0, {0, 0, 0, 0}, 0};
  src.sub.flags = 0x100;
  CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
  d.flags = kCilBltDepthCopy;
  d.sourceViewFormat = d.targetViewFormat = 45;
  struct Row {
    uint32_t chipClass;
    Patches expected;
  };
  // The dwords from 224 on, which describe the colour target in a plain copy, now describe the
  // depth target, so 225 no longer holds an address and the pitch at 230 is zero. The source
  // descriptor carries format 45 as 0x2D in 0x92D00400. Class 14 has it at dword 58 and leaves 351
  // and 352 zero.
  const Row rows[] = {
      {16, {{224, 0x24031C28}, {225, 11}, {226, 0x800}, {227, 0x123}, {228, 0x4063}, {229, 0x24005870},
            {230, 0}, {231, 0x24001C18}, {232, 2}, {246, 0x24001C40}, {247, 1}, {245, 0x0050004C},
            {325, 0x8D}, {310, 3}, {127, 0x04204000}, {129, 0x100}, {327, 0x7B}, {351, 0x55000008},
            {352, 1}, {353, 0x55360004}, {354, 1}, {355, 0x18040000}, {235, 0}, {239, 0}, {243, 0},
            {292, 0x92D00400}, {295, 0x00040004}}},
      {14, {{224, 0x24031C28}, {225, 11}, {232, 2}, {351, 0}, {352, 0}, {58, 0x92D00400}, {61, 0x00048004}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chipClass);
    run(row.chipClass, d);
    expectDwords(image, row.expected);
  }
}

TEST_F(CilBlt3dState, InlineProgramVariantUsesTheBufferLayout) {
  CilBltDesc d = copy(0, 0, 20, 40, 10, 20, 30, 60);
  // The second group of flags sits in the upper half of the 64-bit field, so the value is widened
  // before it is shifted.
  d.flags = static_cast<uint64_t>(kCilBlt2InlineProgram) << 32;
  run(16, d);
  // In this variant class 16 also takes its texture descriptor from dword 58, and dword 292 stays
  // zero.
  expectDwords(image, {{250, 1}, {251, 0x24002004}, {252, 0x19E22}, {259, 0x1000}, {261, 0x1000}, {140, 0x240034B0},
                       {56, 0x41440003}, {139, 0xFFFFFF00}, {283, 0x30}, {285, 0}, {280, 0x4000}, {291, 0},
                       {303, 0x20020}, {306, 0x24005404}, {307, 0}, {58, 0x90300400}, {292, 0}});
  // Without it: the register layout of the other classes.
  d.flags = 0;
  run(16, d);
  expectDwords(image, {{258, 0x24002400}, {260, 0x24002404}, {263, 0x24002444}, {264, 0x88888888},
                       {291, 0x24034450}, {304, 0x24005410}, {305, 0}, {303, 1}, {280, 0x20004000}});
}

TEST_F(CilBlt3dState, SecondSourceAndTargetAsTextureWriteEightFloatVertices) {
  Surface second{32, 16, 3, 0x03000000};
  CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
  // Either a second source or the target read as a texture adds a second coordinate pair. A vertex
  // then has eight floats, so the vertices start at dwords 12, 20 and 28 and the header counts 24
  // floats less one, 0x17.
  d.secondSource = &second.r;
  d.secondSourceRect = {0, 0, 8, 8};
  run(16, d);
  // Vertex 1 at (32, 0): source (32 / 64, 0), second (16 / 32, 0).
  expectDwords(image, {{10, 0x41440017}, {20, fb(32)}, {24, fb(0.5f)}, {26, fb(0.5f)}, {27, 0}, {35, fb(1)},
                       {94, 0x8020}, {291, 0x24074450}, {296, 0x90300C00}, {297, 0x00100020},
                       {298, 0x00004001}, {299, 2}, {269, 0x24034550}, {79, 0x24025C40}, {83, 0x24015C20},
                       {82, 24}, {289, 0x55004802}, {368, 0x55004802}, {284, 0x24014750}, {285, 144}});

  EXPECT_EQ(image[283], 0x2000u);
  // Class 14 loads the second descriptor through the memory write.
  run(14, d);
  // The two four-word descriptors lie back to back at 58 to 61 and 62 to 65, so the header's count
  // grows to eight dwords less one.
  expectDwords(image, {{56, 0x41440007}, {62, 0x90300C00}, {63, 0x00100020}, {64, 0x00004001}, {65, 2},
                       {251, 0x24012004}});

  // The target read as the second texture: (s1, t1) = position / target size.
  d.secondSource = nullptr;
  // The rectangle of the former second source is still set but plays no part: the coordinates
  // follow the position, 32 / 128 = 0.25, and the descriptor at 296 carries the target's address
  // as 0x800.
  d.flags = static_cast<uint64_t>(kCilBlt2TargetAsTexture) << 32;
  run(16, d);
  expectDwords(image, {{10, 0x41440017}, {26, fb(32 / 128.0f)}, {35, fb(32 / 128.0f)}, {291, 0x24074450},
                       {296, 0x90300800}, {36, 0x41440003}, {39, 0x3F800000}, {40, 0xBF800000},
                       {280, 0x20002000}, {281, 0x20022000}, {143, 0x56003408}, {146, 0x240034D0},
                       {283, 0x2000}, {284, 0x24014750}});
}

TEST_F(CilBlt3dState, FormatClassesOfTheTargetAndTheSampler) {
  // These lists are the full expected classification for formats 0 to 159, and a format in neither
  // list of a pair must be class 0. The target and sampler classes are independent: 13 is class 2
  // as a target but 1 for the sampler, and 91 is 1 as a target but 2 for the sampler.
  const std::vector<uint32_t> class1 = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                        83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 150,
                                        151};
  const std::vector<uint32_t> class2 = {13, 31, 37, 51, 58, 63, 106, 107};
  const std::vector<uint32_t> sampler1 = {2,  3,  4,  6,  7,  8,  10, 11, 13,  19,  20,  21,  22,  24,  26,  27,  29,
                                          33, 39, 44, 67, 71, 73, 75, 88, 93, 105, 106, 108, 109, 110, 111, 113, 120,
                                          148};
  const std::vector<uint32_t> sampler2 = {16, 17, 18, 34, 35, 37, 40, 41, 42, 43,
                                          53, 54, 55, 56, 58, 91, 121, 123, 125, 127};
  auto in = [](const std::vector<uint32_t>& list, uint32_t f) {
    return std::find(list.begin(), list.end(), f) != list.end();
  };
  for (uint32_t f = 0; f < 160; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(cilBlt3dFormatClass(f), in(class1, f) ? 1u : in(class2, f) ? 2u : 0u);
    EXPECT_EQ(cilBlt3dSamplerClass(f), in(sampler1, f) ? 1u : in(sampler2, f) ? 2u : 0u);
  }
  EXPECT_EQ(cilBlt3dFormatClass(149), 0u);
}

TEST_F(CilBlt3dState, TextureDescriptorOfLevelsSlicesAndLayouts) {
  // Subresource 5 of a two-level, four-slice array: slice 2, level 1.
  src.r.mipLevels = 2;
  // Subresources are numbered level by level within a slice, so 5 is 2 * 2 + 1.
  src.r.arraySize = 4;
  src.r.subresourceCount = 8;
  CilSubresource subs[8] = {};
  for (CilSubresource& s : subs) s = src.sub;
  src.r.subresources = subs;
  struct Row {
    const char* name;
    uint32_t usage, layout, state, dimension;
    uint32_t td0, td2, td3;
  };
  // The last word holds the pitch, 256 >> 6 = 4, with the level from bit 21 and the slice from bit
  // 25. Level 1 of slice 2 thus gives 0x00200000 + 0x04000000 + 4. When subresources have their
  // own allocations, or the state marks a single level, both fields are zero and just the pitch
  // remains.
  const Row rows[] = {
      {"colour array", 0x1, 0, 0, kCilDimTex2D, 0xF0300400, 0x00010004, 0x04200004},
      {"one allocation per subresource", 0x4000, 0, 0, kCilDimTex2D, 0xB0300400, 0x00010004, 4},
      {"cube layout bit of a 2D array", 0x1, 0x2000, 0, kCilDimTex2D, 0xF0300400, 0x00011004, 0x04200004},
      {"1D array", 0x1, 0, 0, kCilDimTex1D, 0xE8300400, 0x00010004, 0x04200004},
      {"single level", 0x1, 0, 0x8000, kCilDimTex2D, 0x90300400, 0x00004001, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    src.r.usage = row.usage;
    src.r.layout = row.layout;
    src.r.state = row.state;
    src.r.dimension = row.dimension;
    CilBltDesc d = copy(0, 0, 16, 16, 0, 0, 16, 16);
    uint32_t td[4];
    cilBlt3dTextureDescriptor(&src.r, 5, 3, &d, 16, false, td);
    EXPECT_EQ(td[0], row.td0);
    EXPECT_EQ(td[2], row.td2);
    EXPECT_EQ(td[3], row.td3);
  }
}

// The size word of the source descriptor: the resource's level-0 width
// and height for a texture of levels (the chip steps down from it to the
// first mip the descriptor names), the subresource's second size pair for
// a single-level texture.
TEST_F(CilBlt3dState, TextureDescriptorSizeIsTheResourcesForLevels) {
  src.r.width = 64;
  src.r.height = 48;
  src.r.mipLevels = 3;
  src.r.subresourceCount = 3;
  CilSubresource subs[3] = {src.sub, src.sub, src.sub};
  // The four sizes differ at each level, so the expected word shows which pair was used. Level 1's
  // own size would give 0x00180020 rather than the resource's 0x00300040.
  for (uint32_t l = 0; l < 3; ++l) {
    subs[l].width = 64 >> l;
    subs[l].height = 48 >> l;
    subs[l].pitchInElements = 80 >> l;
    subs[l].alignedHeight = 56 >> l;
  }
  src.r.subresources = subs;
  struct Row {
    const char* name;
    uint32_t state, subresource;
    uint32_t td1, td3;
  };
  // In the single-level row, subresource 2 has the second size 80 >> 2 = 20 by 56 >> 2 = 14, which
  // packs to 0x000E0014.
  const Row rows[] = {
      {"level 0", 0, 0, 0x00300040, 0},
      {"level 1", 0, 1, 0x00300040, 0x00200000},
      {"level 2", 0, 2, 0x00300040, 0x00400000},
      {"single level: its second size", 0x8000, 2, 0x000E0014, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    src.r.state = row.state;
    CilBltDesc d = copy(0, 0, 8, 8, 0, 0, 8, 8);
    uint32_t td[4];
    cilBlt3dTextureDescriptor(&src.r, row.subresource, 3, &d, 16, false, td);
    EXPECT_EQ(td[1], row.td1);
    // The mask keeps the level field alone, so the pitch in the low bits does not matter here.
    // Level 2 reads as 2 << 21 = 0x00400000.
    EXPECT_EQ(td[3] & 0x01E00000u, row.td3);
  }
}

}  // namespace
}  // namespace zticd

// Present and cursor geometry: the split layouts of packed-pixel outputs
// (whole picture and dirty rectangle, with rotation), rotated, interleaved
// and identity presents, the effect constants, the orientation remapping,
// and the cursor's clip, 2D copy, 3D blend and command sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/paging_buffer.h"
#include "gpu/present_geometry.h"

namespace {

// Copies the bits instead of converting the value, so a dword of the command or constant buffer is
// read as the IEEE float it holds: 0x42800000 gives 64.0. The memcpy avoids the undefined
// behaviour of reading an integer through a float pointer.
float asFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// An expected rectangle in the order left, top, right, bottom. Right and bottom are exclusive, so
// two neighbouring parts share an edge value (540 ends the upper half and starts the lower one).
// The four int32_t lie in the same order as the request's dirty array, which lets tests copy one
// over the other byte for byte.
struct R {
  int32_t l, t, r, b;
};
// The present mark is checked along with the edges, because a rectangle of zeroes and a rectangle
// that is switched off are different results. Callers expecting no rectangle pass 0 as the last
// argument. A failure is reported inside this helper, so the loops rely on SCOPED_TRACE to name
// the row.
void expectRect(const PresentRect& got, R want, uint32_t present = 1) {
  EXPECT_EQ(got.left, want.l);
  EXPECT_EQ(got.top, want.t);
  EXPECT_EQ(got.right, want.r);
  EXPECT_EQ(got.bottom, want.b);
  EXPECT_EQ(got.present, present);
}

// Everything not set here is zero, including both present marks. Without a constants pointer the
// result suits only the calls that compute rectangles; tests going through ZtgmSetupPresentEffect
// pass a PresentConstants, since that call writes the effect constants through it.
PresentGeometry geometry(uint32_t w, uint32_t h, uint32_t ow, uint32_t oh, PresentConstants* c = nullptr) {
  PresentGeometry g{};
  g.inputBitsPerPixel = 32;
  g.inputWidth = w;
  g.inputHeight = h;
  g.outputWidth = ow;
  g.outputHeight = oh;
  g.constants = c;
  return g;
}

// The parts are in input coordinates and the output is the whole target, so the 1280 x 720 output
// must not leak into rectA or rectB. Code 2 halves the height at 1080 / 2 = 540. Code 9 takes only
// the left 960 columns and halves those by height. Code 22 takes the lower half and cuts it again
// at 540 + 270 = 810. Codes 1 and 7 have no second part, so rectB must come back zeroed and not
// present.
TEST(PresentGeometryTest, SplitLayoutsReadTwoPartsOfTheWholePicture) {
  struct Row {
    uint32_t code;
    R a, b;
    bool second;
  } rows[] = {
      {2, {0, 0, 1920, 540}, {0, 540, 1920, 1080}, true},    {3, {0, 0, 960, 1080}, {960, 0, 1920, 1080}, true},
      {5, {0, 0, 960, 1080}, {960, 0, 1920, 1080}, true},    {9, {0, 0, 960, 540}, {0, 540, 960, 1080}, true},
      {12, {0, 540, 960, 1080}, {960, 540, 1920, 1080}, true}, {15, {0, 0, 960, 540}, {960, 0, 1920, 540}, true},
      {17, {0, 0, 480, 1080}, {480, 0, 960, 1080}, true},    {18, {960, 0, 1440, 1080}, {1440, 0, 1920, 1080}, true},
      {22, {0, 540, 1920, 810}, {0, 810, 1920, 1080}, true}, {1, {0, 0, 1920, 1080}, {0, 0, 0, 0}, false},
      {7, {0, 0, 1920, 1080}, {0, 0, 0, 0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    PresentGeometry g = geometry(1920, 1080, 1280, 720);
    EXPECT_EQ(ZtgmSplitPackedPixelRects(&g, r.code), 0u);
    expectRect(g.rectA, r.a);
    expectRect(g.rectB, r.b, r.second ? 1 : 0);
    expectRect(g.output, {0, 0, 1280, 720});
  }
}

// Traced for code 2: the dirty rows 600-700 lie in the lower half, so B reads them as they are and
// A reads the matching rows 60-160 of the upper half. The output doubles the rows within the half,
// 120-320. Code 4 mirrors: A takes rows 1080 - 700 = 380 to 480, and the columns grow to cover
// 100-300 and their mirror image 1620-1820. A dirty rectangle that straddles the split makes both
// parts cover their full extent in that direction, as 900-1000 does around column 960 under code
// 3.
TEST(PresentGeometryTest, DirtyRectanglesFoldIntoTheFirstPart) {
  struct Row {
    const char* name;
    uint32_t code, height, orientation;
    R dirty, a, b, out;
  } rows[] = {
      {"code 2 below the middle", 2, 1080, 0, {100, 600, 300, 700}, {100, 60, 300, 160}, {100, 600, 300, 700},
       {100, 120, 300, 320}},
      {"code 4 mirrors", 4, 1080, 0, {100, 600, 300, 700}, {100, 380, 1820, 480}, {100, 600, 1820, 700},
       {100, 760, 1820, 960}},
      {"code 3 straddling", 3, 1080, 0, {900, 10, 1000, 20}, {0, 10, 960, 20}, {960, 10, 1920, 20},
       {0, 10, 1920, 20}},
      {"code 5 mirrors across", 5, 1080, 0, {1000, 10, 1100, 20}, {820, 10, 920, 1070}, {1000, 10, 1100, 1070},
       {1640, 10, 1840, 1070}},
      {"code 10 in the right half", 10, 1080, 0, {1000, 100, 1100, 700}, {1000, 0, 1100, 540},
       {1000, 540, 1100, 1080}, {80, 0, 280, 1080}},
      {"code 22 straddling", 22, 1083, 0, {0, 700, 100, 900}, {0, 541, 100, 812}, {0, 812, 100, 1083},
       {0, 0, 100, 1087}},
      {"code 24 ends at h/2 + h/4", 24, 1083, 0, {0, 700, 100, 900}, {0, 700, 1920, 811}, {0, 813, 1920, 924},
       {0, 637, 1920, 1083}},
      {"a quarter turn", 2, 1080, 3, {100, 600, 300, 700}, {100, 60, 300, 160}, {100, 600, 300, 700},
       {1352, 56, 1707, 168}},
      {"a half turn", 2, 1080, 2, {100, 600, 300, 700}, {100, 60, 300, 160}, {100, 600, 300, 700},
       {1620, 760, 1820, 960}},
      {"three quarters", 2, 1080, 1, {100, 600, 300, 700}, {100, 60, 300, 160}, {100, 600, 300, 700},
       {213, 912, 568, 1024}},
      {"code 9 straddling in the left half", 9, 1080, 0, {100, 500, 1200, 600}, {100, 0, 960, 540},
       {100, 540, 960, 1080}, {200, 0, 1920, 1080}},
      {"code 13 mirrors in the left half", 13, 1080, 0, {100, 600, 200, 700}, {100, 380, 860, 480},
       {100, 600, 860, 700}, {200, 760, 1720, 960}},
  };
  // The turned rows start from the upright output of code 2, columns 100-300 and rows 120-320. A
  // half turn subtracts from the far edges: 1920 - 300 = 1620 and 1080 - 320 = 760. Orientation 3
  // swaps the axes with scaling: row 320 becomes 320 * 1920 / 1080 = 568, and 1920 - 568 = 1352 is
  // the new left edge. The height of 1083 in other rows exercises the rounding of halves and
  // quarters, 541 and 270.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PresentConstants c{};
    PresentGeometry g = geometry(1920, r.height, 1920, r.height, &c);
    PresentEffectRequest q{};
    q.operation = 4;
    q.layoutCode = r.code;
    q.orientation = r.orientation;
    // Relies on R having the same four-integer layout and order as q.dirty. Changing the order of
    // either one would scramble the edges without a compile error.
    std::memcpy(q.dirty, &r.dirty, sizeof(q.dirty));
    EXPECT_EQ(ZtgmSetupPresentEffect(&q, &g), 0u);
    expectRect(g.rectA, r.a);
    expectRect(g.rectB, r.b);
    expectRect(g.output, r.out);
  }
}

// The code is passed as an argument here, while the request's own layoutCode stays 0. The dirty
// rectangle is read unchanged as A and scaled to the output by 1280 / 1920 and 720 / 1080, both
// two thirds: 300 becomes 200 and 120 becomes 80. The mark on B is set beforehand to show that the
// call clears it.
TEST(PresentGeometryTest, CodesWithoutASplitReadTheDirtyRectangleOnly) {
  for (uint32_t code : {1u, 6u, 7u, 8u}) {
    SCOPED_TRACE(code);
    PresentGeometry g = geometry(1920, 1080, 1280, 720);
    g.rectB.present = 1;
    PresentEffectRequest q{};
    const int32_t d[4] = {300, 60, 600, 120};
    std::memcpy(q.dirty, d, sizeof(d));
    EXPECT_EQ(ZtgmSplitPackedPixelDirtyRect(&q, &g, code, 0), 0u);
    expectRect(g.rectA, {300, 60, 600, 120});
    EXPECT_EQ(g.rectB.present, 0u);
    expectRect(g.output, {200, 40, 400, 80});
  }
}

// These codes read only one half of the picture: 9, 13 and 19 the left, 10 the right, 11 the upper
// and 16 the lower. Each dirty rectangle lies just across the middle line at 960 or 540. The setup
// then returns 1 instead of 0, which tells the caller there is nothing to draw, and both present
// marks set before the call must be cleared.
TEST(PresentGeometryTest, ADirtyRectangleOutsideItsHalfReadsNothing) {
  struct Row {
    uint32_t code;
    R dirty;
  } rows[] = {{9, {1000, 10, 1100, 20}}, {13, {961, 10, 1100, 20}}, {10, {10, 10, 959, 20}},
              {11, {10, 541, 100, 600}}, {16, {10, 10, 100, 539}},  {19, {961, 0, 1000, 10}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    PresentConstants c{};
    PresentGeometry g = geometry(1920, 1080, 1920, 1080, &c);
    PresentEffectRequest q{};
    q.operation = 4;
    q.layoutCode = r.code;
    std::memcpy(q.dirty, &r.dirty, sizeof(q.dirty));
    g.rectA.present = g.rectB.present = 1;
    EXPECT_EQ(ZtgmSetupPresentEffect(&q, &g), 1u);
    expectRect(g.rectA, {0, 0, 0, 0}, 0);
    expectRect(g.rectB, {0, 0, 0, 0}, 0);
  }
}

// An empty dirty rectangle (left equals right) stands for the whole picture. Scaled edges are
// truncated: 100 * 1280 / 1920 = 66.7 becomes 66, and 160 * 720 / 1080 = 106.7 becomes 106.
TEST(PresentGeometryTest, RotatedInterleavedAndIdentityRectangles) {
  PresentGeometry g = geometry(1920, 1080, 1280, 720);
  const int32_t empty[4] = {5, 5, 5, 5};
  ZtgmRotatedPresentRects(empty, &g, 1);
  expectRect(g.rectA, {0, 0, 1920, 1080});
  expectRect(g.output, {0, 0, 1280, 720});
  const int32_t dirty[4] = {100, 60, 300, 160};
  g.rectB.present = 1;
  ZtgmRotatedPresentRects(dirty, &g, 0);
  EXPECT_EQ(g.rectB.present, 0u);
  expectRect(g.rectA, {100, 60, 300, 160});
  expectRect(g.output, {66, 40, 200, 106});
  ZtgmInterleavedFullRects(&g, 1);
  expectRect(g.rectA, {0, 0, 1920, 1080});
  expectRect(g.output, {0, 0, 640, 720});
  // With flag 0 two input columns make one output column, so an odd width of 1921 is rounded up to
  // 1922 and gives 961 columns. Rounding down would lose the last one.
  PresentGeometry odd = geometry(1921, 1080, 961, 1080);
  odd.rectB = PresentRect{1, 1, 1, 1, 1, 1};
  ZtgmInterleavedFullRects(&odd, 0);
  expectRect(odd.rectB, {0, 0, 0, 0}, 0);
  expectRect(odd.rectA, {0, 0, 1922, 1080});
  expectRect(odd.output, {0, 0, 961, 1080});
  PresentGeometry thirds = geometry(1920, 1080, 640, 1080);
  PresentEffectRequest q{};
  const int32_t d[4] = {100, 10, 200, 20};
  std::memcpy(q.dirty, d, sizeof(d));
  // With flag 1 three input columns make one output column, so the dirty edges widen outwards to
  // multiples of three: 100 goes down to 99 and 200 up to 201, giving output columns 33 to 67.
  // With flag 0 the edges 100 and 200 are already even and give 50 to 100.
  ZtgmInterleavedPresentRects(&q, &thirds, 1);
  expectRect(thirds.rectA, {99, 10, 201, 20});
  expectRect(thirds.output, {33, 10, 67, 20});
  thirds.rectB.present = 1;
  ZtgmInterleavedPresentRects(&q, &thirds, 0);
  expectRect(thirds.rectA, {100, 10, 200, 20});
  expectRect(thirds.output, {50, 10, 100, 20});
  EXPECT_EQ(thirds.rectB.present, 0u);
  // The two parts are the same picture one column apart, each 1919 columns wide, so that neither
  // reads beyond the input at the shifted edge.
  ZtgmIdentityPresentRects(&g);
  expectRect(g.rectA, {0, 0, 1919, 1080});
  expectRect(g.rectB, {1, 0, 1920, 1080});
  expectRect(g.output, {0, 0, 1280, 720});
}

// The constant words mix floats and integers and are compared as raw bits: 0x41800000 is 16.0,
// 0x43800000 is 256.0, 0x447FC000 is 1023.0 and 0x3B23D70A is 0.0025. For mirrored layout 5, B
// gets the orientation opposite to A, as in 1 and 3 or 2 and 0, while layout 7 leaves B at 0. The
// identity effect gives both parts the same value, and an orientation outside 0-3, such as 6,
// counts as upright.
TEST(PresentGeometryTest, EffectsSetTheirConstantsOrientationsAndResult) {
  struct Row {
    const char* name;
    uint32_t operation, type, layout, orientation, flags, inputWidth, outputWidth;
    uint16_t result, orientationA, orientationB, size, passFlags;
    std::vector<uint32_t> words;  // the first constant words
  } rows[] = {
      {"LUT type 1", 1, 1, 3, 0, 1, 1920, 1920, 0, 0, 0, 32, 1, {0x42800000, 2, 3, 48, 1, 1, 1, 0}},
      {"LUT type 2, no split", 1, 2, 1, 0, 0, 1920, 1920, 1, 0, 0, 32, 0, {0x41800000, 4, 15, 240, 0, 1, 1, 0}},
      {"LUT type 3", 1, 3, 3, 0, 0, 1920, 1920, 0, 0, 0, 32, 1, {0x43800000, 0, 0, 0, 0, 1, 1, 1}},
      {"mirrored layout, quarter turn", 1, 1, 5, 3, 0, 1920, 1920, 0, 1, 3, 32, 1, {}},
      {"mirrored layout, half turn", 1, 1, 5, 2, 0, 1920, 1920, 0, 2, 0, 32, 1, {}},
      {"mirrored layout, three quarters", 1, 1, 5, 1, 0, 1920, 1920, 0, 3, 1, 32, 1, {}},
      {"layout 7 sets A only", 1, 1, 7, 3, 0, 1920, 1920, 0, 1, 0, 32, 1, {}},
      {"gamma table", 2, 1, 3, 0, 1023, 1920, 1920, 2, 0, 0, 32, 0, {0x477FFF00, 4095, 0x3B23D70A, 1, 2, 3, 8}},
      {"rotated, ten-bit", 3, 5, 0, 2, 0x9, 1920, 1920, 3, 2, 0, 24,
       0, {0x447FC000, 0x447FC000, 0x447FC000, 0x40400000, 0x3B23D70A, 1}},
      {"rotated, eight-bit", 3, 1, 0, 0, 0x1, 1920, 1920, 3, 0, 0, 24,
       0, {0x437F0000, 0x437F0000, 0x437F0000, 0x437F0000, 0x3B23D70A, 1}},
      {"interleave pairs", 5, 1, 0, 1, 1, 2560, 1280, 5, 1, 0, 64, 0, {0x42800000, 2, 8, 2, 15, 240, 0, 1, 0}},
      {"interleave thirds", 6, 1, 0, 0, 0, 1920, 640, 5, 0, 0, 64, 0, {0x43800000, 0, 4, 4, 15, 240, 1, 0, 0}},
      {"identity", 7, 1, 0, 1, 0, 1920, 1920, 0, 3, 3, 32, 1, {0x41800000, 4, 15, 240, 0, 1, 1, 0}},
      {"identity, upright", 7, 4, 0, 0, 0, 1920, 1920, 0, 0, 0, 32, 1, {0x43800000, 0, 0, 0, 0, 1, 1, 1}},
      {"identity, half turn", 7, 1, 0, 2, 0, 1920, 1920, 0, 2, 2, 32, 1, {}},
      {"identity, three quarters", 7, 1, 0, 3, 0, 1920, 1920, 0, 1, 1, 32, 1, {}},
      {"identity, other orientation", 7, 1, 0, 6, 0, 1920, 1920, 0, 0, 0, 32, 1, {}},
      {"scaler grid", 8, 1, 0, 0, 0, 1920, 1280, 4, 0, 0, 32, 0, {1280, 720, 41, 24, 32, 32, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PresentConstants c{};
    PresentGeometry g = geometry(r.inputWidth, 1080, r.outputWidth, 720, &c);
    g.inputBitsPerPixel = r.operation == 1 || r.operation == 7 ? 8 : 32;
    g.passFlags = 1;  // cleared first
    PresentEffectRequest q{};
    q.operation = r.operation;
    q.type = r.type;
    q.layoutCode = r.layout;
    q.orientation = r.orientation;
    q.flags = r.flags;
    q.flip = 1;
    EXPECT_EQ(ZtgmSetupPresentEffect(&q, &g), 0u);
    EXPECT_EQ(g.resultKind, r.result);
    EXPECT_EQ(g.orientationA, r.orientationA);
    EXPECT_EQ(g.orientationB, r.orientationB);
    EXPECT_EQ(g.constantSize, r.size);
    EXPECT_EQ(g.passFlags, r.passFlags);
    // Rows with an empty list check only the orientations, sizes and marks. The comparison stops
    // at the listed words, so later constants are not covered here.
    for (size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(c.words[i], r.words[i]) << "word " << i;
  }
  // The interleave steps by orientation: one pixel of the doubled input.
  PresentConstants c{};
  PresentGeometry g = geometry(2560, 1080, 1280, 720, &c);
  PresentEffectRequest q{};
  q.operation = 5;
  q.type = 1;
  q.orientation = 1;
  ZtgmSetupPresentEffect(&q, &g);
  EXPECT_FLOAT_EQ(asFloat(c.words[9]), 1.0f / 5120);
  EXPECT_FLOAT_EQ(asFloat(c.words[10]), -1.0f / 5120);
  EXPECT_EQ(c.words[12], 0u);
  EXPECT_FLOAT_EQ(asFloat(c.words[15]), 0.00245f);
  // The same constants are reused without clearing. Word 9 held 1 / 5120 from orientation 1 and
  // must now be 0, which shows that each setup rewrites the steps it does not need instead of
  // leaving old ones behind.
  q.orientation = 0;
  ZtgmSetupPresentEffect(&q, &g);
  EXPECT_EQ(c.words[9], 0u);
  EXPECT_FLOAT_EQ(asFloat(c.words[12]), 1.0f / 5120);
  q.orientation = 2;
  ZtgmSetupPresentEffect(&q, &g);
  EXPECT_EQ(c.words[9], 0u);
  EXPECT_EQ(c.words[12], 0u);
  // The mirror bits come from flag bits 1-2.
  q.flags = 0x6;
  ZtgmSetupPresentEffect(&q, &g);
  EXPECT_EQ(g.mirrorBits, 3u);
}

// Quarter turns map every split layout code onto its turned partner.
TEST(PresentGeometryTest, QuarterTurnsMapEveryLayoutCode) {
  struct Row {
    uint32_t code, turned2, turned4;  // for rotations 2 and 4
  } rows[] = {
      {2, 3, 3},    {3, 2, 2},    {4, 5, 5},    {5, 4, 4},    {6, 6, 6},    {8, 8, 8},    {9, 12, 11},
      {10, 11, 12}, {11, 9, 10},  {12, 10, 9},  {13, 16, 15}, {14, 15, 16}, {15, 13, 14}, {16, 14, 13},
      {17, 22, 21}, {18, 21, 22}, {19, 24, 23}, {20, 23, 24}, {21, 17, 18}, {22, 18, 17}, {23, 19, 20},
      {24, 20, 19}, {1, 1, 1},    {25, 25, 25},
  };
  // The two turned columns undo each other: rotation 2 takes code 9 to 12, and rotation 4 takes 12
  // back to 9. Codes 9-12 also form a closed cycle under rotation 2: 9, 12, 10, 11, 9. Keep both
  // properties when editing a row. Codes 1, 6, 8 and 25 map onto themselves.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    for (uint32_t rotation : {2u, 4u}) {
      PresentEffectRequest q{};
      q.operation = 1;
      q.layoutCode = r.code;
      ZtgmRemapPresentOrientation(&q, rotation);
      EXPECT_EQ(q.layoutCode, rotation == 2 ? r.turned2 : r.turned4) << "rotation " << rotation;
    }
  }
  // Orientations of the rotated effect, by rotation.
  const uint32_t map[5][4] = {{0, 3, 2, 1}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}, {0, 3, 2, 1}};
  // The map follows (rotation - 1 - orientation) modulo 4: rotation 3 with orientation 3 gives (3
  // - 1 - 3) mod 4 = 3. Rotation 0 behaves like rotation 1.
  const uint32_t rotations[5] = {1, 2, 3, 4, 0};
  for (uint32_t k = 0; k < 5; ++k) {
    for (uint32_t o = 0; o < 4; ++o) {
      PresentEffectRequest q{};
      q.operation = 3;
      q.orientation = o;
      ZtgmRemapPresentOrientation(&q, rotations[k]);
      EXPECT_EQ(q.orientation, map[k][o]) << "rotation " << rotations[k] << " orientation " << o;
    }
  }
}

// For operations 1 and 4 the new orientation is the old one plus 3, 2 or 1 modulo 4 for rotations
// 2, 3 and 4. The flip is toggled for some layout codes only: under rotation 2, code 9 toggles it
// and code 2 does not. Operation 3 changes the orientation alone, and operation 2 must come
// through untouched.
TEST(PresentGeometryTest, RotatedScreensRemapLayoutsOrientationsAndFlips) {
  struct Row {
    uint32_t operation, rotation, code, orientation, flip;
    uint32_t newCode, newOrientation, newFlip;
  } rows[] = {
      {1, 3, 9, 0, 0, 10, 2, 1},   {1, 3, 24, 1, 1, 23, 3, 0},  {1, 3, 2, 2, 0, 2, 0, 1},
      {1, 2, 2, 1, 0, 3, 0, 0},    {1, 2, 9, 0, 0, 12, 3, 1},   {1, 2, 17, 3, 0, 22, 2, 1},
      {1, 2, 6, 0, 0, 6, 3, 0},    {4, 4, 2, 3, 0, 3, 0, 1},    {4, 4, 17, 0, 0, 21, 1, 0},
      {4, 4, 24, 2, 1, 19, 3, 1},  {3, 2, 5, 0, 0, 5, 1, 0},    {3, 2, 5, 2, 0, 5, 3, 0},
      {3, 3, 5, 0, 0, 5, 2, 0},    {3, 4, 5, 1, 0, 5, 2, 0},    {3, 1, 5, 1, 0, 5, 3, 0},
      {2, 2, 9, 1, 0, 9, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "op " << r.operation << " rotation " << r.rotation << " code " << r.code);
    PresentEffectRequest q{};
    q.operation = r.operation;
    q.layoutCode = r.code;
    q.orientation = r.orientation;
    q.flip = r.flip;
    ZtgmRemapPresentOrientation(&q, r.rotation);
    EXPECT_EQ(q.layoutCode, r.newCode);
    EXPECT_EQ(q.orientation, r.newOrientation);
    EXPECT_EQ(q.flip, r.newFlip);
  }
}

// ---------------------------------------------------------------- cursor
class CursorGeometry : public ::testing::Test {
 protected:
  // Both pitches are width times four bytes: 64 * 4 = 256 and 1024 * 4 = 4096. The output is
  // filled with a marker value so that a dword the builder leaves alone can be told from a written
  // zero. The cursor record keeps a raw pointer into out_; later assigns of the same 400 dwords
  // fit the existing capacity, so that pointer stays valid.
  void SetUp() override {
    g_ztEngineCode = 22;
    image_ = {64, 64, 256, 0, 64, 64, 0, 2, 80, &imageSurface_};
    screen_ = {1024, 768, 4096, 8, 1024, 768, 1, 2, 80, &screenSurface_};
    cursor_.source = &image_;
    cursor_.target = &screen_;
    cursor_.screenWidth = 1024;
    cursor_.screenHeight = 768;
    cursor_.chipId = 16;
    out_.assign(400, 0xEEEEEEEEu);
    cursor_.output = reinterpret_cast<uint8_t*>(out_.data());
  }
  CursorSurfaceDesc image_{}, screen_{};
  BlitSurface imageSurface_{}, screenSurface_{};
  CursorRecord cursor_{};
  std::vector<uint32_t> out_;
};

// Clipping on the left or top moves the source origin by the hidden amount: at x = -10 the source
// starts at column 10, 54 columns remain, and the target starts at 0. Clipping on the right or
// bottom only shortens: 1024 - 1014 = 10 columns. At -63 one column is left, at -64 none. Saving
// reads at the clipped screen position and writes at the origin of the store; restoring goes the
// other way.
TEST_F(CursorGeometry, TheCursorIsClippedAgainstTheScreen) {
  struct Row {
    const char* name;
    uint32_t operation;
    int32_t x, y;
    uint32_t visible;
    int32_t sx, sy;
    uint32_t w, h;
    R target;
  } rows[] = {
      {"inside", 1, 100, 200, 1, 0, 0, 64, 64, {100, 200, 164, 264}},
      {"left edge", 1, -10, 100, 1, 10, 0, 54, 64, {0, 100, 54, 164}},
      {"right edge", 1, 1014, 100, 1, 0, 0, 10, 64, {1014, 100, 1024, 164}},
      {"top and bottom", 1, 5, -20, 1, 0, 20, 64, 44, {5, 0, 69, 44}},
      {"bottom edge", 1, 5, 760, 1, 0, 0, 64, 8, {5, 760, 69, 768}},
      {"one column left", 1, -63, 0, 1, 63, 0, 1, 64, {0, 0, 1, 64}},
      {"off left", 1, -64, 100, 0, 0, 0, 0, 0, {}},
      {"off right", 1, 1024, 100, 0, 0, 0, 0, 0, {}},
      {"off top", 1, 100, -64, 0, 0, 0, 0, 0, {}},
      {"off bottom", 1, 100, 768, 0, 0, 0, 0, 0, {}},
      {"save", 0, -10, 100, 1, 0, 100, 54, 64, {0, 0, 54, 64}},
      {"restore", 2, -10, 100, 1, 0, 0, 54, 64, {0, 100, 54, 164}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    cursor_.operation = r.operation;
    cursor_.cursorX = r.x;
    cursor_.cursorY = r.y;
    ASSERT_EQ(ZtgmClipCursorRect(&cursor_), r.visible);
    // For a hidden cursor only the return value counts; the rectangle fields are not part of the
    // result.
    if (!r.visible) continue;
    EXPECT_EQ(cursor_.sourceX, r.sx);
    EXPECT_EQ(cursor_.sourceY, r.sy);
    EXPECT_EQ(cursor_.width, r.w);
    EXPECT_EQ(cursor_.height, r.h);
    EXPECT_EQ(cursor_.targetLeft, r.target.l);
    EXPECT_EQ(cursor_.targetTop, r.target.t);
    EXPECT_EQ(cursor_.targetRight, r.target.r);
    EXPECT_EQ(cursor_.targetBottom, r.target.b);
  }
}

TEST_F(CursorGeometry, OperationsWriteTheCopyOrTheBlendWhereTheyBelong) {
  // A 2D-copied cursor drawn at x = -10: the copy 40 bytes in, flag bit 0 set.
  cursor_.operation = 1;
  // Cursor type 4 takes the 2D copy and type 1, further down, the 3D blend. In the copy, dword 7
  // is the source point (column 10), dword 8 the target point (row 100 in the high half) and dword
  // 9 the size, 54 by 64.
  cursor_.cursorType = 4;
  cursor_.cursorX = -10;
  cursor_.cursorY = 100;
  ASSERT_EQ(ZtgmBuildCursorOperation(&cursor_), 1u);
  const std::vector<uint32_t> copy = {0x25006804, 0xFFFFFFFF, 0x59CCB102, 0,       0x01501000,
                                      0,          0x00500100, 10,         100u << 16, 54u | 64u << 16};
  EXPECT_EQ(std::vector<uint32_t>(out_.begin() + 10, out_.begin() + 20), copy);
  EXPECT_EQ(out_[0], 0xEEEEEEEEu) << "room left for the caller's command";
  // Saving the screen under it: at the start, flag bit 0 clear.
  out_.assign(400, 0xEEEEEEEEu);
  // Source and target surfaces stay as they were, so the surface dwords match those of the drawing
  // copy. Only the two points trade places, and bit 1 of the command dword is gone.
  cursor_.operation = 0;
  ASSERT_EQ(ZtgmBuildCursorOperation(&cursor_), 1u);
  const std::vector<uint32_t> save = {0x25006804, 0xFFFFFFFF, 0x59CCB100, 0,       0x01501000,
                                      0,          0x00500100, 100u << 16, 0,       54u | 64u << 16};
  EXPECT_EQ(std::vector<uint32_t>(out_.begin(), out_.begin() + 10), save);
  EXPECT_EQ(cursor_.flags & 1, 0u);
  // Off screen or an unknown operation: nothing.
  out_.assign(400, 0xEEEEEEEEu);
  // x = 1024 is the first column past the screen. The second call moves the cursor back on screen,
  // so its 0 can come only from the unknown operation 3.
  cursor_.cursorX = 1024;
  EXPECT_EQ(ZtgmBuildCursorOperation(&cursor_), 0u);
  cursor_.cursorX = 0;
  cursor_.operation = 3;
  EXPECT_EQ(ZtgmBuildCursorOperation(&cursor_), 0u);
  EXPECT_EQ(out_[0], 0xEEEEEEEEu);
  // An alpha cursor: the blend program 40 bytes in, over the screen.
  cursor_.operation = 1;
  cursor_.cursorType = 1;
  cursor_.cursorX = 100;
  cursor_.cursorY = 200;
  ASSERT_EQ(ZtgmBuildCursorOperation(&cursor_), 1u);
  // Three vertices of eight floats fill dwords 12-35. The second vertex lies at 100 + 2 * 64 =
  // 228, twice the cursor's width from the first, the usual way to cover a rectangle with one
  // triangle. Dword 178 holds the column range 100 to 163 with the last column included, unlike
  // the exclusive edge 164 of the clip.
  const uint32_t* p = out_.data() + 10;
  EXPECT_EQ(p[0], 0x54005803u);
  EXPECT_EQ(p[10], 0x41440017u) << "eight dwords a vertex";
  EXPECT_EQ(asFloat(p[12]), 100.0f);
  EXPECT_EQ(asFloat(p[13]), 200.0f);
  EXPECT_EQ(asFloat(p[12 + 8]), 228.0f);
  EXPECT_FLOAT_EQ(asFloat(p[12 + 8 + 6]), 228.0f / 1024);  // the screen as second texture
  EXPECT_EQ(p[36], 0x41440003u);
  const float constants[4] = {0.0f, 1.0f, -1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(asFloat(p[38 + i]), constants[i]);
  EXPECT_EQ(p[143], 0x56003408u);
  EXPECT_EQ(p[145], 0xFFFFFF00u);
  EXPECT_EQ(p[146], 0x240034D0u);
  EXPECT_EQ(p[291], 0x24074450u);
  EXPECT_EQ(p[296], 0x15000000u) << "the tiled screen, format 80";
  EXPECT_EQ(p[368], 0x55004802u) << "a copy of dword 366";
  EXPECT_EQ(p[351], 0x55000008u);
  EXPECT_EQ(p[270], 0x49000u) << "never filtered";
  EXPECT_EQ(p[178], 100u | 163u << 16);
  // The program takes 371 dwords from its start, so the next one must still carry the marker.
  EXPECT_EQ(out_[10 + 371], 0xEEEEEEEEu);
}

// The size units depend on the layout: the linear image of 256 * 64 = 16384 bytes counts 256
// units, while the tiled screen of 4096 * 768 = 3145728 bytes counts 192. A descriptor without a
// surface to fill in is refused with 0.
TEST_F(CursorGeometry, SurfacesAndCommandSizes) {
  EXPECT_EQ(ZtgmSetupCursorSurface(&image_), 1u);
  EXPECT_EQ(imageSurface_.bitsPerPixel, 32u);
  EXPECT_EQ(imageSurface_.depth, 1u);
  EXPECT_EQ(imageSurface_.level.rowBytes, 256u);
  EXPECT_EQ(imageSurface_.level.sizeUnits, 256u);
  EXPECT_EQ(ZtgmSetupCursorSurface(&screen_), 1u);
  EXPECT_EQ(screenSurface_.tiled, 1u);
  EXPECT_EQ(screenSurface_.level.sizeUnits, 192u);
  CursorSurfaceDesc none = image_;
  none.surface = nullptr;
  EXPECT_EQ(ZtgmSetupCursorSurface(&none), 0u);
  // Only operation 1 needs room, the 40 bytes that the drawn cursor leaves free ahead of its own
  // commands. Save and restore need none, and an unknown operation answers all ones, which a
  // caller must not add to an offset.
  const uint32_t sizes[5][2] = {{0, 0}, {1, 40}, {2, 0}, {3, 0xFFFFFFFF}, {9, 0xFFFFFFFF}};
  for (const auto& s : sizes) EXPECT_EQ(ZtgmCursorCommandSize(s[0]), s[1]) << s[0];
}

}  // namespace

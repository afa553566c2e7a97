#include "glcore/dirty_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zticd {
namespace {

GcDirtyState cleanState() {
  GcDirtyState s;
  std::memset(&s, 0xA5, sizeof(s));  // garbage first, so clearing is exercised
  gcClearDirty(s);
  return s;
}

TEST(DirtyState, WordBitsCarryTheirSummaryBit) {
  struct Case {
    int word;
    uint32_t bits;
  } cases[] = {
      {1, kGcDirty1Viewport}, {1, kGcDirty1FragmentColorClamp}, {2, kGcDirty2SplitBatchPrimitive},
      {3, kGcDirty3MultisampleGroup}, {4, kGcDirty4ColorMaterialEnable}, {6, 1u << 5},
      {8, kGcDirty8FragmentShaderAtiBinding},
  };
  for (const Case& c : cases) {
    for (bool software : {false, true}) {
      GcDirtyState s = cleanState();
      GcDirtySide& side = software ? s.sw : s.gl;
      gcDirtyMark(side, c.word, c.bits);
      EXPECT_EQ(side.words[c.word], c.bits) << "word " << c.word;
      EXPECT_EQ(side.words[0], 1u << c.word) << "word " << c.word;
      const GcDirtySide& other = software ? s.gl : s.sw;
      EXPECT_EQ(other.words[0], 0u) << "the other side stays clean";
      EXPECT_TRUE(gcDirtySummaryConsistent(s));
    }
  }
}

TEST(DirtyState, SoftwareWordSevenSummaryIs0x80) {
  GcDirtyState s = cleanState();
  gcDirtyMark(s.sw, 7, kGcSwDirty7PixelZoom);
  EXPECT_EQ(s.sw.words[7], kGcSwDirty7PixelZoom);
  EXPECT_EQ(s.sw.words[0], 0x80u);
}

TEST(DirtyState, LightThreeDiffuseSetsLightWordWordFiveAndSummary) {
  GcDirtyState s = cleanState();
  gcDirtyMarkLight(s.gl, 3, kGcDirtyLightDiffuse);
  EXPECT_EQ(s.gl.lightWords[3], 0x4u);
  EXPECT_EQ(s.gl.words[5], 0x8u);
  EXPECT_EQ(s.gl.words[0], 0x20u);
  for (int i = 0; i < kGcDirtyLights; ++i) {
    if (i != 3) {
      EXPECT_EQ(s.gl.lightWords[i], 0u);
    }
  }
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

TEST(DirtyState, UnitWordsSetUnitMaskAndSummary) {
  GcDirtyState s = cleanState();
  gcDirtyMarkUnit(s.gl, 47, 0, kGcDirtyUnitTexGenQ);
  gcDirtyMarkUnit(s.gl, 2, 1, 0x4);
  EXPECT_EQ(s.gl.unitWords[47][0], kGcDirtyUnitTexGenQ);
  EXPECT_EQ(s.gl.unitWords[2][1], 0x4u);
  EXPECT_EQ(s.gl.unitMask, (uint64_t{1} << 47) | (uint64_t{1} << 2));
  EXPECT_EQ(s.gl.words[0], kGcDirty0Units);
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

TEST(DirtyState, ClipPlaneEquationAndEnableBits) {
  GcDirtyState s = cleanState();
  gcDirtyMarkClipPlane(s.gl, 4);
  gcDirtyMarkClipEnable(s.gl, 1);
  EXPECT_EQ(s.gl.words[6], (1u << 4) | (1u << 17));
  EXPECT_EQ(s.gl.words[0], 1u << 6);
}

TEST(DirtyState, ProgramMatrixUsesMaskAndWordEight) {
  GcDirtyState s = cleanState();
  gcDirtyMarkProgramMatrix(s, 5);
  EXPECT_EQ(s.programMatrixMask, 1u << 5);
  EXPECT_EQ(s.gl.words[8], kGcDirty8ProgramMatrices);
  EXPECT_EQ(s.gl.words[0], 1u << 8);
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

TEST(DirtyState, SummaryCheckCatchesAMissingSummaryBit) {
  GcDirtyState s = cleanState();
  s.gl.words[3] = kGcDirty3Hints;  // written without its summary
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
  s = cleanState();
  s.sw.lightWords[6] = kGcDirtyLightPosition;
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
  s = cleanState();
  s.gl.unitWords[9][1] = 1;
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
}

TEST(DirtyState, MarkAllLimitsWordSixToExistingClipPlanes) {
  struct Case {
    int planes;
    uint32_t word6;
  } cases[] = {{0, 0u}, {1, 0x00010001u}, {6, 0x003F003Fu}};
  for (const Case& c : cases) {
    GcDirtyState s = cleanState();
    gcMarkAllStateDirty(s, c.planes);
    for (const GcDirtySide* side : {&s.gl, &s.sw}) {
      EXPECT_EQ(side->words[6], c.word6) << c.planes << " planes";
      EXPECT_EQ(side->words[0], 0xFFFFFFFFu);
      EXPECT_EQ(side->words[7], 0xFFFFFFFFu);
      EXPECT_EQ(side->unitMask, (uint64_t{1} << 48) - 1);
      EXPECT_EQ(side->unitWords[47][1], 0xFFFFFFFFu);
      EXPECT_EQ(side->lightWords[7], 0xFFFFFFFFu);
    }
    EXPECT_TRUE(gcDirtySummaryConsistent(s));
    gcClearDirty(s);
    EXPECT_EQ(s.gl.words[0] | s.sw.words[0] | s.gl.unitMask | s.sw.unitMask | s.programMatrixMask, 0u);
  }
}

}  // namespace
}  // namespace zticd

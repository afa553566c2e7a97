// Draw-time state fixups rewriting the literal words of a reused variant.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/patch/sc_state_fixups.h"

namespace zticd {
namespace {

// A placeholder literal load into register r; the high half stays.
constexpr uint64_t literal(uint32_t r, uint32_t value = 0) { return uint64_t{0x003F0040 + r * 128} << 32 | value; }
constexpr uint32_t kHigh(uint32_t r) { return 0x003F0040 + r * 128; }

// A finalised variant with its literal words and the back end's state.
class ScStateFixups : public ::testing::Test {
 protected:
  void variantOf(uint32_t version, std::vector<ScStateFixup> records, uint32_t words) {
    state.version = version;
    state.options = &options;
    code.assign(words, 0);
    for (uint32_t i = 0; i < words; ++i) code[i] = literal(i + 1);
    fixups = std::move(records);
    variant.compileState = &state;
    variant.code = code.data();
    variant.codeBytes = words * 8;
    variant.stateFixups = fixups.data();
    variant.stateFixupCount = static_cast<uint32_t>(fixups.size());
  }
  uint32_t low(uint32_t i) const { return static_cast<uint32_t>(code[i]); }
  uint32_t high(uint32_t i) const { return static_cast<uint32_t>(code[i] >> 32); }

  ScCompileOptions options{};
  ScCompileState state{};
  ScCompiledShader variant{};
  ScFinalizeContext fc{};
  std::vector<uint64_t> code;
  std::vector<ScStateFixup> fixups;
};

TEST_F(ScStateFixups, VertexRecordsTakePlanesPointSizeConstantsAndWindowValues) {
  variantOf(0xFFFE0200,
            {{64, 0, 1, 0, 0, 0},          // point size
             {4, 1, 5, 0, 0, 0},           // clip plane 2, all five words
             {128, 6, 1, 0, 3, 2},         // c3.z
             {0x8000, 7, 1, 0, 0, 0},      // value 0
             {0x20000, 8, 1, 0, 0, 0},     // value 2, halved
             {0x200, 9, 1, 0, 0, 0},       // no vertex source: skipped
             {0x40000, 10, 1, 0, 0, 0},    // value 3, halved
             {32, 11, 5, 0, 0, 0}},        // clip plane 5
            16);
  const float pointSize = 4.0f;
  uint32_t planes[30] = {};
  const uint32_t plane2[5] = {0x11, 0x3F800000, 0x40000000, 0xBF800000, 0x3F000000};
  std::memcpy(&planes[10], plane2, sizeof plane2);
  const uint32_t plane5[5] = {0x55, 0x3F800000, 0, 0, 0x40000000};
  std::memcpy(&planes[25], plane5, sizeof plane5);
  const uint32_t* planeTable = planes;
  float constants[16] = {};
  constants[14] = 0.25f;
  const float* constantTable = constants;
  const uint32_t window[4] = {640, 480, 3000000000u, 7};
  fc.pointSize = &pointSize;
  fc.clipPlanes = &planeTable;
  fc.constantsIndirect = &constantTable;
  fc.fourValues = window;
  ASSERT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  const uint32_t expected[16] = {0x40800000, 0x11,       0x3F800000, 0x40000000, 0xBF800000, 0x3F000000,
                                 0x3E800000, 0x44200000, 0x4EB2D05E, 0,          0x40600000, 0x55,
                                 0x3F800000, 0,          0,          0x40000000};
  for (uint32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(low(i), expected[i]);
    EXPECT_EQ(high(i), kHigh(i + 1)) << "the word stays a literal load of its register";
  }
  // Unchanged state: nothing to write.
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
  // A new point size rewrites its word alone; the direct constant pointer
  // serves when no indirect one is set.
  const float newSize = 8.0f;
  fc.pointSize = &newSize;
  fc.constantsIndirect = nullptr;
  float direct[16] = {};
  direct[14] = 0.25f;
  fc.constants = direct;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(low(0), 0x41000000u);
  EXPECT_EQ(low(6), 0x3E800000u);
  direct[14] = 0.5f;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(low(6), 0x3F000000u);
}

TEST_F(ScStateFixups, PixelRecordsTakeUnitVectorsValuesAndTheColour) {
  variantOf(0xFFFF0200,
            {{16, 0, 4, 0, 1, 1},        // unit 1, signed range
             {16, 4, 4, 0, 0, 0},        // unit 0 as it is
             {256, 8, 2, 0, 0, 0},       // the pixel values
             {0x10000, 10, 3, 0, 0, 0},  // red, green, blue
             {64, 13, 1, 0, 0, 0}},      // a vertex source: nothing for pixels
            14);
  const float units[8] = {0.125f, 0.25f, 0.5f, 1.0f, 0.75f, 0.25f, 1.0f, 0.5f};
  const float values[2] = {10.0f, 30.0f};
  const uint8_t colour[4] = {0x33, 0x66, 0xFF, 0x80};  // blue, green, red, alpha
  fc.unitVectors = units;
  fc.pixelValues = values;
  fc.colourBytes = colour;
  ASSERT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  const uint32_t expected[14] = {0x3F000000, 0xBF000000, 0x3F800000, 0x3F000000,  // (x - 0.5) x 2, w kept
                                 0x3E000000, 0x3E800000, 0x3F000000, 0x3F800000,
                                 0x41200000, 0x41F00000,
                                 0x3F800000, 0x3ECCCCCD, 0x3E4CCCCD,
                                 0};
  for (uint32_t i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(low(i), expected[i]);
  }
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
}

TEST_F(ScStateFixups, FogRecordsFollowTheKeysFogForm) {
  struct Case {
    const char* name;
    uint32_t keyWord0;
    float start, end;
    uint32_t expected[6];  // 0: left alone
  } cases[] = {
      {"exponential", 0x10000000, 10, 30, {0xBF38AA3B, 0, 0, 0, 0, 0}},
      {"exponential squared", 0x20000000, 10, 30, {0xBEB8AA3B, 0, 0, 0, 0, 0}},
      {"linear", 0x30000000, 10, 30, {0x41F00000, 0x3D4CCCCD, 0x41200000, 0x3F800000, 0, 0}},
      {"linear with start equal to end", 0x30000000, 10, 10, {0x41200000, 0x3F800000, 0x41200000, 0x3F800000, 0, 0}},
      {"the form without literal words", 0x32000000, 10, 30, {0, 0, 0, 0, 0, 0}},
      {"colour form", 0x0A000000, 10, 30, {0x3F800000, 0x3ECCCCCD, 0x3E4CCCCD, 0x3F008081, 0, 0}},
      {"linear with colour", 0x38000000, 10, 30,
       {0x41F00000, 0x3D4CCCCD, 0x3F800000, 0x3ECCCCCD, 0x3E4CCCCD, 0x3F008081}},
      {"exponential with colour", 0x18000000, 10, 30,
       {0, 0xBF38AA3B, 0x3F800000, 0x3ECCCCCD, 0x3E4CCCCD, 0x3F008081}},
  };
  const uint8_t colour[4] = {0x33, 0x66, 0xFF, 0x80};
  const float density = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    variantOf(0xFFFF0200, {{0x100000, 0, 6, 0, 0, 0}}, 6);
    for (uint64_t& w : code) w &= 0xFFFFFFFF00000000u;
    options.programOrigin = 14;
    variant.key[0] = c.keyWord0 | 0x01000000;
    fc.fogStart = &c.start;
    fc.fogEnd = &c.end;
    fc.fogDensity = &density;
    fc.colourBytes = colour;
    bool any = false;
    for (uint32_t v : c.expected) any = any || v;
    EXPECT_EQ(scApplyStateFixups(&fc, &variant), any ? 1u : 0u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(low(i), c.expected[i]) << i;
    // Without the special option value the fog words are not state of this kind.
    for (uint64_t& w : code) w &= 0xFFFFFFFF00000000u;
    options.programOrigin = 0;
    EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
    EXPECT_EQ(low(0), 0u);
  }
}

TEST_F(ScStateFixups, VariantsWithoutRecordsOrValuesAreLeftAlone) {
  variantOf(0xFFFE0200, {}, 2);
  const std::vector<uint64_t> before = code;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
  variant.stateFixups = nullptr;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
  // Records whose state pointer is missing, or whose words run past the
  // code, write nothing outside it.
  variantOf(0xFFFE0200, {{64, 0, 1, 0, 0, 0}, {1, 1, 5, 0, 0, 0}, {128, 1, 1, 0, 0, 0}}, 2);
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
  EXPECT_EQ(code, before);
  const float size = 2.0f;
  fc.pointSize = &size;
  uint32_t planes[30] = {};
  planes[0] = 0x77;
  planes[1] = 0x3F800000;
  const uint32_t* table = planes;
  fc.clipPlanes = &table;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(low(0), 0x40000000u);
  EXPECT_EQ(low(1), 0x77u) << "plane 0 word 0 at word 1; its other four words lie past the code";
  EXPECT_EQ(code.size(), 2u);
  // A geometry variant has no state sources.
  variantOf(0xFFFD0400, {{64, 0, 1, 0, 0, 0}}, 1);
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
}

}  // namespace
}  // namespace zticd

// Resource-usage masks of literal programs, the constant-group queries and
// the literal clamp of the oldest pixel models.
#include "compiler/driver/sc_resource_usage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zticd {
namespace {

// A model-2 vertex program of 20 constant registers (two groups, then the
// three groups of the driver-supplied kinds): c3 read, c5 read and defined,
// c7 read and allocated for integer constant 2, c10 read, one component
// defined, and allocated for first-kind constant 4, c17 read; behind the
// program's groups c33 read (first kind, entry 1), c51 read and allocated
// for integer constant 3, c64 read and defined (third kind, entry 0); c0 read
// and allocated for third-kind constant 1.
TEST(ScResourceUsage, AModelTwoProgramsLiteralsUniformsAndDriverConstants) {
  const ScConstantMasks groups[5] = {
      {0xF0F0F00Full | 0xFull << 40, 0x00F00000ull | 0x1ull << 40},
      {0xF0, 0},
      {0xF0, 0},
      {0xF000, 0},
      {0x1, 0x1},
  };
  int32_t table0[16], table1[16], table2[16];
  for (int i = 0; i < 16; ++i) table0[i] = table1[i] = table2[i] = -1;
  table0[4] = 10;
  table1[2] = 7;
  table1[3] = 51;
  table2[0] = 64;
  table2[1] = 0;
  ScUsageSource source = {};
  source.version = 0xFFFE0200;
  source.constantCount = 20;
  source.groups = groups;
  source.tables[0] = table0;
  source.tables[1] = table1;
  source.tables[2] = table2;
  HwShaderUsage u = {};
  HwPixelInputUsage pixel = {};
  scComputeResourceUsage(&source, &u, &pixel);

  EXPECT_EQ(u.literalMap[0], 0x420u);   // c5, c10
  EXPECT_EQ(u.uniformMap[0], 0x20008u);  // c3, c17; not c7, which the integer table names
  for (int i = 1; i < 8; ++i) EXPECT_EQ(u.literalMap[i] | u.uniformMap[i], 0u) << i;
  EXPECT_EQ(u.literalGroups, 0x1u);
  EXPECT_EQ(u.uniformGroups, 0x3u);

  EXPECT_EQ(u.tables[0].trailingUsed, 0x2u);
  EXPECT_EQ(u.tables[0].tableDefined, 0x10u);
  EXPECT_EQ(u.tables[0].tableDefinedGroups, 0x1u);
  EXPECT_EQ(u.tables[0].tableUndefined, 0u);

  EXPECT_EQ(u.tables[1].tableUndefined, 0xCu);
  EXPECT_EQ(u.tables[1].trailingUsed, 0u) << "c51 counts as the integer table's, not as trailing";
  EXPECT_EQ(u.tables[1].tableUndefinedGroups, 0x9u);
  EXPECT_EQ(u.tables[1].tableUndefinedMap[0], (1ull << 7) | (1ull << 51));
  EXPECT_EQ(u.tables[1].tableUndefinedMap[1] | u.tables[1].tableUndefinedMap[2] | u.tables[1].tableUndefinedMap[3],
            0u);
  EXPECT_EQ(u.tables[1].tableDefined, 0u);

  EXPECT_EQ(u.tables[2].trailingUsed, 0u) << "c64 is defined";
  EXPECT_EQ(u.tables[2].tableDefined, 0x1u);
  EXPECT_EQ(u.tables[2].tableDefinedGroups, 0x10u);
  EXPECT_EQ(u.tables[2].tableUndefined, 0x2u);
  EXPECT_EQ(u.tables[2].tableUndefinedGroups, 0x1u);
  EXPECT_EQ(u.tables[2].tableUndefinedMap[0], 0x1u);
  EXPECT_EQ(u.definedGroups, 0x11u);

  // A vertex program leaves the pixel block alone.
  EXPECT_EQ(pixel.slotOfRegister[0], 0u);
  EXPECT_EQ(pixel.flaggedSamplers, 0u);
}

TEST(ScResourceUsage, AModelFourProgramsLiteralsAndConstantBuffers) {
  const ScConstantMasks groups[2] = {{0xF00, 0x100}, {0xF0000, 0xF0000}};  // c2, c20
  ScUsageBufferRecord buffers[17] = {};
  buffers[0].flags = 1;
  buffers[3].flags = 2;
  buffers[5].count = 4;
  buffers[16].flags = 3;
  int32_t table[16];
  for (int32_t& t : table) t = 2;  // tables are not read from model 4 on
  ScUsageSource source = {};
  source.version = 0xFFFE0400;
  source.constantCount = 32;
  source.groups = groups;
  source.tables[0] = source.tables[1] = source.tables[2] = table;
  source.constantBuffers = buffers;
  HwShaderUsage u = {};
  scComputeResourceUsage(&source, &u, nullptr);
  EXPECT_EQ(u.literalMap[0], 0x100004u);
  EXPECT_EQ(u.literalGroups, 0x3u);
  EXPECT_EQ(u.tables[0].tableDefined, 0x10001u);
  EXPECT_EQ(u.tables[0].trailingUsed, 0x10028u);
  for (uint32_t w : u.uniformMap) EXPECT_EQ(w, 0u);
  EXPECT_EQ(u.uniformGroups, 0u);
  EXPECT_EQ(u.tables[0].tableUndefined | u.tables[1].tableDefined | u.tables[2].tableDefined, 0u);
}

// Records 0, 1, 2 name input registers 3, 3, 7; samplers 0, 2 and 4 of the
// five have the read flag (sampler 5's flag lies past the highest).
TEST(ScResourceUsage, PixelInputsShareCompactSlotsAndFlaggedSamplersAreCounted) {
  const uint8_t inputs[3] = {3, 3, 7};
  const uint16_t samplers[6] = {0x4000, 0, 0x4001, 0x0400, 0x4000, 0x4000};
  ScUsageSource source = {};
  source.version = 0xFFFF0300;
  source.inputCount = 3;
  source.inputRegisters = inputs;
  source.highestSampler = 4;
  source.samplerFlags = samplers;
  HwShaderUsage u = {};
  HwPixelInputUsage pixel = {};
  scComputeResourceUsage(&source, &u, &pixel);
  for (uint32_t r = 0; r < 128; ++r) {
    const uint8_t want = r == 3 ? 0 : r == 7 ? 1 : 0xFF;
    EXPECT_EQ(pixel.slotOfRegister[r], want) << r;
  }
  EXPECT_EQ(pixel.recordsOfSlot[0], 0b011u);
  EXPECT_EQ(pixel.recordsOfSlot[1], 0b100u);
  for (int s = 2; s < 16; ++s) EXPECT_EQ(pixel.recordsOfSlot[s], 0u);
  EXPECT_EQ(pixel.registerUsed[0], 0x88u);
  EXPECT_EQ(pixel.registerUsed[1] | pixel.registerUsed[2] | pixel.registerUsed[3], 0u);
  EXPECT_EQ(pixel.flaggedSamplers, 0x15u);
  EXPECT_EQ(u.literalGroups, 0u);
}

TEST(ScResourceUsage, ConstantMaskQueriesLeaveTheBitsInTheirHalf) {
  const ScConstantMasks groups[2] = {
      {0xFull | 0xF00000ull | 0xFull << 36, 0x2ull << 36},  // c0 and c5 used; c9 used, its y defined
      {0xFull << 20, 0},                          // c21
  };
  struct Row {
    uint32_t reg, used, defined;
  };
  const Row rows[] = {{0, 0xF, 0}, {5, 0xF00000, 0}, {9, 0xF0, 0x20}, {21, 0xF00000, 0}, {8, 0, 0}, {4, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(scGetConstantUsedMask(r.reg, groups), r.used) << r.reg;
    EXPECT_EQ(scGetConstantDefinedMask(r.reg, groups), r.defined) << r.reg;
  }
}

TEST(ScResourceUsage, LiteralsOfTheOldestPixelModelsAreClampedToPlusMinusOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float out[4];
  const float a[4] = {2.0f, -3.0f, 0.5f, nan};
  EXPECT_EQ(scConvertConstantFloats(out, a), out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_TRUE(std::isnan(out[3]));
  const float b[4] = {1.0f, -1.0f, -0.0f, inf};
  scConvertConstantFloats(out, b);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_TRUE(std::signbit(out[2]));
  EXPECT_EQ(out[3], 1.0f);
  const float c[4] = {-inf, 0.999f, -1.0001f, 1.0001f};
  scConvertConstantFloats(out, c);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 0.999f);
  EXPECT_EQ(out[2], -1.0f);
  EXPECT_EQ(out[3], 1.0f);
}

}  // namespace
}  // namespace zticd

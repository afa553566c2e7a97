// Processor feature test, power-routine selection and the two power
// routines, including the x87 rounding state around the x87 one.
#include <gtest/gtest.h>

#include <cmath>

#include "glcore/math_routines.h"

using namespace zticd;

namespace {

uint16_t x87ControlWord() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void setX87ControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

TEST(MathRoutines, FeatureWordSelectsThePowerRoutine) {
  uint32_t features = 0xFFFF;
  cpuDetectFeatures(&features);
  EXPECT_EQ(features, kCpuFeatureCpuid);  // every x86_64 processor has CPUID leaf 1
  EXPECT_EQ(mathSelectRoutines(features), features);
  EXPECT_EQ(mathPowRoutine, &mathPowX87);
  EXPECT_EQ(mathSelectRoutines(0), 0u);
  EXPECT_EQ(mathPowRoutine, &mathPowLibrary);
}

TEST(MathRoutines, PowerResults) {
  const struct {
    float base, exponent, x87, library;
  } cases[] = {
      {2, 10, 1024, 1024},
      {2, -1, 0.5f, 0.5f},
      {2, 0.5f, 1.4142135f, 1.4142135f},
      {2, 0, 1, 1},
      {0.5f, 3, 0.125f, 0.125f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mathPowX87(c.base, c.exponent), c.x87) << c.base << "^" << c.exponent;
    EXPECT_EQ(mathPowLibrary(c.base, c.exponent), c.library) << c.base << "^" << c.exponent;
  }
  // The x87 routine rounds toward minus infinity, so it never overshoots.
  EXPECT_LE(mathPowX87(3, 3), 27.0f);
  EXPECT_NEAR(mathPowX87(3, 3), 27.0f, 1e-5f);
  // Zero and negative bases: NaN on the x87 path, the library's answer else.
  EXPECT_TRUE(std::isnan(mathPowX87(0, 2)));
  EXPECT_TRUE(std::isnan(mathPowX87(-8, 1)));
  EXPECT_EQ(mathPowLibrary(0, 2), 0.0f);
  EXPECT_EQ(mathPowLibrary(-8, 1), -8.0f);
}

TEST(MathRoutines, X87ControlWordIsRestored) {
  const uint16_t original = x87ControlWord();
  // Whatever rounding and precision the caller runs with comes back.
  for (uint16_t rounding : {0x000, 0x400, 0x800, 0xC00}) {
    const uint16_t cw = static_cast<uint16_t>((original & 0xF0FF) | rounding | 0x200);
    setX87ControlWord(cw);
    volatile float r = mathPowX87(2, 0.5f);
    (void)r;
    EXPECT_EQ(x87ControlWord(), cw) << std::hex << cw;
  }
  setX87ControlWord(original);
}

}  // namespace

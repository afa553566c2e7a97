// Processor-dependent maths routines: the feature test and the
// single-precision power routine picked from it.
#pragma once

#include <cstdint>

namespace zticd {

// Bit 0 of the feature word: the processor has CPUID with basic leaf 1.
constexpr uint32_t kCpuFeatureCpuid = 1;

typedef float (*MathPowProc)(float base, float exponent);

// The process-wide power routine; mathPowLibrary until the first selection.
extern MathPowProc mathPowRoutine;

void cpuDetectFeatures(uint32_t* features);
// Picks the power routine from the feature word; returns the word.
uint32_t mathSelectRoutines(uint32_t features);

// The runtime library's pow in extended precision, rounded to single.
float mathPowLibrary(float base, float exponent);
// 2^(exponent x log2 base) on the x87 unit, rounding toward minus infinity;
// the caller's x87 control word is restored. NaN for base <= 0 or an
// infinite product.
float mathPowX87(float base, float exponent);

}  // namespace zticd

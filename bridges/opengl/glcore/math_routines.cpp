// Processor-dependent maths routines.
#include "math_routines.h"

#include <cpuid.h>

#include <cmath>

namespace zticd {

MathPowProc mathPowRoutine = mathPowLibrary;

void cpuDetectFeatures(uint32_t* features) {
  uint32_t word = 0;
  // __get_cpuid_max answers 0 when the processor has no CPUID instruction.
  if (__get_cpuid_max(0, nullptr) >= 1) word |= kCpuFeatureCpuid;
  *features = word;
}

uint32_t mathSelectRoutines(uint32_t features) {
  mathPowRoutine = (features & kCpuFeatureCpuid) ? mathPowX87 : mathPowLibrary;
  return features;
}

float mathPowLibrary(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<long double>(base), static_cast<long double>(exponent)));
}

float mathPowX87(float base, float exponent) {
  float result;
  uint16_t savedControl;
  uint16_t roundDownControl;
  // One block, so that nothing the compiler schedules runs under the
  // changed rounding mode and the store to single precision rounds down.
  __asm__ volatile(
      "fnstcw %[saved]\n\t"
      "movzwl %[saved], %%eax\n\t"
      "andl $0xF3FF, %%eax\n\t"
      "orl $0x0400, %%eax\n\t"
      "movw %%ax, %[down]\n\t"
      "fldcw %[down]\n\t"
      "flds %[y]\n\t"              // st0 = y
      "flds %[x]\n\t"              // st0 = x, st1 = y
      "fyl2x\n\t"                  // st0 = t = y * log2(x)
      "fld %%st(0)\n\t"            // st0 = t, st1 = t
      "frndint\n\t"                // st0 = n = floor(t), st1 = t
      "fxch %%st(1)\n\t"           // st0 = t, st1 = n
      "fsub %%st(1), %%st\n\t"     // st0 = f = t - n
      "f2xm1\n\t"                  // st0 = 2^f - 1
      "fld1\n\t"
      "faddp\n\t"                  // st0 = 2^f, st1 = n
      "fscale\n\t"                 // st0 = 2^f * 2^n
      "fstps %[r]\n\t"             // result, st0 = n
      "fstp %%st(0)\n\t"           // empty stack
      "fldcw %[saved]\n\t"
      : [r] "=m"(result), [saved] "=m"(savedControl), [down] "=m"(roundDownControl)
      : [x] "m"(base), [y] "m"(exponent)
      : "eax", "st", "st(1)", "st(2)", "cc");
  return result;
}

}  // namespace zticd

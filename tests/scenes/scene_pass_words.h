// The optimiser's option words the programs of a test's context compile
// with. A context compiles with the back end's words (A 0x20D0, B 0x200);
// a test may set others on the context record before its first draw, as
// the compiler's own tests set them on a compile's options, to draw the
// same GL under more of the optimiser's passes. Nothing a program can reach
// sets them: the driver fills them once when it makes the context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "context/gl_context.h"
#include "hw/device/hw_context.h"

namespace zttest {

// Every pass the compiler's tests turn on between them (the differential
// tests' option words, or-ed together, over the back end's): ztshaderwords'
// "every tested pass".
constexpr uint32_t kEveryTestedPassA = 0x1BCBFFC;
constexpr uint32_t kEveryTestedPassB = 0x10C58B20;

// The option words of the context behind gc; null without a hardware
// context.
inline zticd::ScCompileOptions* compileOptionsOf(zticd::GlContext* gc) {
  zticd::HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  return hw ? &hw->compileOptionsBlock : nullptr;
}

inline void setPassWords(zticd::GlContext* gc, uint32_t a, uint32_t b) {
  zticd::ScCompileOptions* o = compileOptionsOf(gc);
  ASSERT_NE(o, nullptr) << "the context has no compile options";
  o->optionsA = a;
  o->optionsB = b;
}

// ZT_SCENE_PASS_WORDS names the words the scene window's context compiles
// with: "every" (every tested pass) or "A,B" in hexadecimal ("0x10,0x200"),
// so that a scene program, or one case of it, can be run again under other
// passes. Unset or empty: the back end's words stay.
inline void applyPassWordsFromEnvironment(zticd::GlContext* gc) {
  const char* words = std::getenv("ZT_SCENE_PASS_WORDS");
  if (!words || !*words) return;
  if (std::strcmp(words, "every") == 0) {
    setPassWords(gc, kEveryTestedPassA, kEveryTestedPassB);
    return;
  }
  char* end = nullptr;
  const unsigned long a = std::strtoul(words, &end, 16);
  ASSERT_TRUE(end && *end == ',') << "ZT_SCENE_PASS_WORDS: \"every\" or \"A,B\", not " << words;
  const unsigned long b = std::strtoul(end + 1, &end, 16);
  ASSERT_TRUE(end && *end == '\0') << "ZT_SCENE_PASS_WORDS: \"every\" or \"A,B\", not " << words;
  setPassWords(gc, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

}  // namespace zttest

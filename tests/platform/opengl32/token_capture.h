// With ZT_SC_TOKEN_DIR set, every token program the loaded driver is about
// to compile is written to that folder as "<suite>.<case>-<hash>.tok" (the
// hexadecimal words, eight to a line; the hash is the words' own, so a
// program compiled again in the same case is one file). ztshaderwords and
// the compile benchmark compile these files again apart from the driver.
// After each compile that succeeded, a line "KIND WORDS" (the program kind
// in hexadecimal, the code's 64-bit words) is added to the file of the same
// name ending in ".words": the words the driver's own compile gave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver_symbols.h"

namespace zttest {

// The folder's file of the running case for `tokens`, ending in `ext`.
inline std::string capturePath(const char* dir, const uint32_t* tokens, uint32_t count, const char* ext) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint32_t i = 0; i < count; ++i) hash = (hash ^ tokens[i]) * 0x100000001B3ull;
  std::string name = "unnamed";
  if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(t->test_suite_name()) + "." + t->name();
  for (char& c : name)
    if (c == '/' || c == ' ') c = '_';
  char tail[32];
  std::snprintf(tail, sizeof tail, "-%016llx%s", static_cast<unsigned long long>(hash), ext);
  return std::string(dir) + "/" + name + tail;
}

inline void writeTokenProgram(const uint32_t* tokens, uint32_t count) {
  const char* dir = std::getenv("ZT_SC_TOKEN_DIR");
  if (!dir || !*dir) return;
  FILE* f = std::fopen(capturePath(dir, tokens, count, ".tok").c_str(), "w");
  if (!f) return;
  for (uint32_t i = 0; i < count; ++i) std::fprintf(f, "0x%08X%c", tokens[i], i % 8 == 7 || i + 1 == count ? '\n' : ' ');
  std::fclose(f);
}

inline void writeCompiledWords(const uint32_t* tokens, uint32_t count, uint32_t kind, uint32_t codeBytes) {
  const char* dir = std::getenv("ZT_SC_TOKEN_DIR");
  if (!dir || !*dir) return;
  FILE* f = std::fopen(capturePath(dir, tokens, count, ".words").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "0x%04X %u\n", kind, codeBytes / 8);
  std::fclose(f);
}

// Points the loaded driver's observers at writeTokenProgram and
// writeCompiledWords when the folder is named; nothing otherwise.
inline void captureTokenPrograms() {
  const char* dir = std::getenv("ZT_SC_TOKEN_DIR");
  if (!dir || !*dir) return;
  using Observer = void (*)(const uint32_t*, uint32_t);
  if (auto* observer = static_cast<Observer*>(driverSymbol("_ZN5zticd23hwpTokenProgramObserverE")))
    *observer = writeTokenProgram;
  using Compiled = void (*)(const uint32_t*, uint32_t, uint32_t, uint32_t);
  if (auto* compiled = static_cast<Compiled*>(driverSymbol("_ZN5zticd26hwpCompiledProgramObserverE")))
    *compiled = writeCompiledWords;
}

}  // namespace zttest

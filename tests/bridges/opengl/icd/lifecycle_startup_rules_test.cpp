// The two decisions process attach takes from the machine and its settings:
// whether contexts may get a command queue, and the error-log level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "icd/icd_process.h"
#include "lifecycle_support.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// Shared by both tests below: the first passes the pair straight to icdMultithreadRule, the second
// presents it as the machine that process attach finds. The count and the mask must both qualify,
// so either alone can turn the result to 0.
struct MultithreadCase {
  DWORD processors;
  DWORD_PTR activeMask;
  uint32_t allowed;
};

TEST(MultithreadRuleTest, NeedsTwoProcessorsWithProcessorsZeroAndOneActive) {
  const MultithreadCase cases[] = {
      {1, 0x1, 0},   // one processor
      {1, 0x3, 0},   // one processor, whatever the mask says
      {0, 0x3, 0},   // no count at all
      {2, 0x3, 1},   // processors 0 and 1
      {4, 0xF, 1},   //
      {8, 0x7, 1},   // a run of three from bit 0
      {2, 0x2, 0},   // processor 0 missing
      {2, 0x1, 0},   // processor 1 missing
      {4, 0xD, 0},   // 0, 2 and 3: the run from bit 0 is one long
      {4, 0xC, 0},   // 2 and 3 only
      {2, 0x0, 0},   // empty mask
      {64, ~DWORD_PTR{0}, 1},
  };
  for (const MultithreadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.processors << " processors, mask 0x" << std::hex << c.activeMask);
    EXPECT_EQ(icdMultithreadRule(c.processors, c.activeMask), c.allowed);
  }
}

TEST(MultithreadRuleTest, AttachTakesTheMachineFromGetSystemInfo) {
  // The 0xE row is binary 1110: three processors are active, but bit 0 is clear, so the run from
  // bit 0 is empty and the result is 0.
  const MultithreadCase cases[] = {{1, 0x1, 0}, {2, 0x3, 1}, {4, 0xE, 0}, {4, 0xF, 1}};
  for (const MultithreadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.processors << " processors, mask 0x" << std::hex << c.activeMask);
    zticd_test::SandboxDirectory sandbox;
    zticd_test::resetProcessEnvironment();
    ztplat::win32SetProcessors(c.processors, c.activeMask);
    // A value no row expects, so a flag left over from the previous pass, or never written by the
    // attach, cannot match.
    multithreadAllowed = 0xDEAD;
    ASSERT_TRUE(icdDllMain(zticd_test::fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(multithreadAllowed, c.allowed);
    // Each pass must detach, or the next row would attach on top of a process that is still up.
    EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  }
  zticd_test::resetProcessEnvironment();
}

struct LogLevelCase {
  const char* name;
  const char* variable;             // null: unset
  std::optional<uint32_t> registry;  // the "ErrorLog" DWORD; none: no value
  // Kept apart from registry so that a missing key and a key lacking the value are separate rows;
  // both give level 0.
  bool keyExists;
  int32_t level;
};

constexpr char kOpenGlKey[] = "HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL";

TEST(ErrorLogLevelTest, VariableOverridesRegistryWhichDefaultsToZero) {
  // Being set is what makes the variable win, not being numeric: "on" gives 0 instead of falling
  // back to the registry's 1, while "5x" gives 5 from its leading digit.
  const LogLevelCase cases[] = {
      {"nothing set", nullptr, std::nullopt, false, 0},
      {"key without value", nullptr, std::nullopt, true, 0},
      {"registry only", nullptr, 1u, true, 1},
      {"registry 3", nullptr, 3u, true, 3},
      {"variable 0 beats registry 1", "0", 1u, true, 0},
      {"variable 2 without key", "2", std::nullopt, false, 2},
      {"variable not a number", "on", 1u, true, 0},
      {"variable with trailing text", "5x", std::nullopt, false, 5},
      {"empty variable still overrides", "", 1u, true, 0},
  };
  for (const LogLevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    zticd_test::SandboxDirectory sandbox;
    zticd_test::resetProcessEnvironment();
    if (c.keyExists) ztplat::regCreateKey(kOpenGlKey);
    if (c.registry) ztplat::regSetDword(kOpenGlKey, "ErrorLog", *c.registry);
    if (c.variable) setenv("__GL_ERROR_LOG", c.variable, 1);
    errorLogLevel = -7;
    ASSERT_TRUE(icdDllMain(zticd_test::fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(errorLogLevel, c.level);
    EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    // Runs while sandbox still exists, so an open log file is closed before its directory is
    // removed.
    zticd_test::resetProcessEnvironment();
  }
}

// Calls the reader directly without an attach; the reset matters because a set variable would hide
// the registry.
TEST(ErrorLogLevelTest, RegistryValueOfAnotherKindReadsAsZero) {
  zticd_test::resetProcessEnvironment();
  ztplat::regSetString(kOpenGlKey, "ErrorLog", "1");
  EXPECT_EQ(icdReadErrorLogLevel(), 0);
  // The first four bytes alone would read as 1 on a little-endian machine, so a result of 0 shows
  // that they are not taken as a DWORD.
  const uint8_t wide[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ztplat::regSetValue(kOpenGlKey, "ErrorLog", REG_BINARY, wide, sizeof(wide));
  EXPECT_EQ(icdReadErrorLogLevel(), 0);
  // Shows that key and name are found, so the zeros above come from the kind of value.
  ztplat::regSetDword(kOpenGlKey, "ErrorLog", 4);
  EXPECT_EQ(icdReadErrorLogLevel(), 4);
  ztplat::regReset();
}

}  // namespace
}  // namespace zticd

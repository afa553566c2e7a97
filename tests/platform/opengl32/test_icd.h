// The small client driver module the runtime tests load: it records every
// DllMain notification and every call of its few Drv* exports.
#pragma once

#include <windows.h>

#include <atomic>

enum : DWORD {
  testIcdEventValidateVersion = 100,
  testIcdEventSetContext = 101,
};

// When set, the module creates the file this variable names at process detach.
constexpr const char* testIcdDetachMarkVariable = "ZT_TEST_ICD_DETACH_MARK";

struct TestIcdEvent {
  DWORD what;  // DLL_* reason, or a testIcdEvent* code
  DWORD threadId;
};

struct TestIcdLog {
  static constexpr int capacity = 64;
  std::atomic<int> count;
  TestIcdEvent events[capacity];
};

// Exported by the module: from now on record into `log` (the events recorded
// so far are copied over), so that the log outlives the module's unload.
using TestIcdBindLogFn = void (*)(TestIcdLog* log);
using TestIcdValidateVersionFn = BOOL (*)(ULONG version);

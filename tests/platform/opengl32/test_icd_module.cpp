// A stand-in client driver for the runtime tests: DllMain and four Drv*
// exports that record their calls. Linked twice from one compilation:
// ZtTestIcd, and ZtTestIcdFail (told apart by its file name) whose DllMain
// refuses the process attach.
#include "test_icd.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define TEST_ICD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestIcdLog moduleLog;
TestIcdLog* activeLog = &moduleLog;

void note(DWORD what) {
  int index = activeLog->count.fetch_add(1);
  if (index < TestIcdLog::capacity) activeLog->events[index] = {what, GetCurrentThreadId()};
}

bool refusesAttach() {
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&refusesAttach), &info) == 0 || info.dli_fname == nullptr) return false;
  return std::strstr(info.dli_fname, "ZtTestIcdFail") != nullptr;
}

}  // namespace

TEST_ICD_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  note(reason);
  // A process detach is also announced in a file, for tests that watch it
  // from outside the process.
  const char* mark = getenv(testIcdDetachMarkVariable);
  if (reason == DLL_PROCESS_DETACH && mark != nullptr) {
    if (FILE* file = fopen(mark, "w")) fclose(file);
  }
  if (reason == DLL_PROCESS_ATTACH && refusesAttach()) return FALSE;
  return TRUE;
}

TEST_ICD_EXPORT void testIcdBindLog(TestIcdLog* log) {
  int recorded = moduleLog.count.load();
  if (recorded > TestIcdLog::capacity) recorded = TestIcdLog::capacity;
  for (int i = 0; i < recorded; ++i) log->events[i] = moduleLog.events[i];
  log->count.store(recorded);
  activeLog = log;
}

TEST_ICD_EXPORT BOOL WINAPI DrvValidateVersion(ULONG version) {
  note(testIcdEventValidateVersion);
  return version == 1;
}

TEST_ICD_EXPORT void* WINAPI DrvSetContext(HDC, ULONG_PTR, void*) {
  note(testIcdEventSetContext);
  return nullptr;
}

TEST_ICD_EXPORT BOOL WINAPI DrvSwapBuffers(HDC) { return TRUE; }

TEST_ICD_EXPORT FARPROC WINAPI DrvGetProcAddress(LPCSTR) { return nullptr; }

// A module for the loader tests. Its DllMain writes one line per call,
// "recorder <reason> <thread id>\n", to the debug output, which outlives
// the module, so that even the final detach can be checked.
#include <windows.h>

#include <cstdio>

namespace {
LONG gProcessAttaches = 0;
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  char line[64];
  std::snprintf(line, sizeof line, "recorder %u %u\n", static_cast<unsigned>(reason),
                static_cast<unsigned>(GetCurrentThreadId()));
  OutputDebugStringA(line);
  if (reason == DLL_PROCESS_ATTACH) {
    InterlockedIncrement(&gProcessAttaches);
#ifdef ZT_RECORDER_FAIL_ATTACH
    return FALSE;
#endif
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) LONG recorderProcessAttaches() { return gProcessAttaches; }

// A module for the loader tests. Its DllMain writes one line per call,
// "recorder <reason> <thread id>\n", to the debug output, which outlives
// the module, so that even the final detach can be checked. Linked twice
// from one compilation: ZtRecorderFail, told apart by its file name, refuses
// the process attach.
#include <dlfcn.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
LONG gProcessAttaches = 0;

bool refusesAttach() {
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&refusesAttach), &info) == 0 || info.dli_fname == nullptr) return false;
  return std::strstr(info.dli_fname, "ZtRecorderFail") != nullptr;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  char line[64];
  std::snprintf(line, sizeof line, "recorder %u %u\n", static_cast<unsigned>(reason),
                static_cast<unsigned>(GetCurrentThreadId()));
  OutputDebugStringA(line);
  if (reason == DLL_PROCESS_ATTACH) {
    InterlockedIncrement(&gProcessAttaches);
    if (refusesAttach()) return FALSE;
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) LONG recorderProcessAttaches() { return gProcessAttaches; }

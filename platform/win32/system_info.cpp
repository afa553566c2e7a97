// Version and machine information, the virtual clock, debug output, the
// environment, well-known directories and the test controls.
#include <base/sandbox.h>
#include <base/virtual_clock.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win32_control.h"
#include "win32_internal.h"

namespace ztwin {

std::atomic<uint32_t> gFailHeapAlloc{0};
std::atomic<uint32_t> gFailHeapCreate{0};
std::atomic<uint32_t> gFailHeapReAlloc{0};
std::atomic<uint32_t> gFailInitCs{0};

namespace {

constexpr DWORD kDefaultProcessors = 4;
constexpr DWORD_PTR kDefaultProcessorMask = 0xF;
constexpr uint64_t kTicksPerMs = ztplat::kClockTicksPerSecond / 1000;
// Captured debug output is bounded; the oldest half goes when it overflows.
constexpr size_t kDebugCaptureLimit = 4u << 20;

MEMORYSTATUS defaultMemoryStatus() {
  MEMORYSTATUS m{};
  m.dwLength = sizeof(MEMORYSTATUS);
  m.dwMemoryLoad = 50;
  m.dwTotalPhys = 0x80000000u;      // 2 GiB
  m.dwAvailPhys = 0x40000000u;      // 1 GiB
  m.dwTotalPageFile = 0xC0000000u;  // 3 GiB
  m.dwAvailPageFile = 0x80000000u;
  m.dwTotalVirtual = 0x7FFE0000u;
  m.dwAvailVirtual = 0x70000000u;
  return m;
}

struct SystemState {
  std::mutex lock;
  DWORD processors = kDefaultProcessors;
  DWORD_PTR processorMask = kDefaultProcessorMask;
  MEMORYSTATUS memory = defaultMemoryStatus();
  bool failVersion = false;
  std::string moduleFileName;  // empty: the default
  std::string debugOutput;
};

SystemState& sys() {
  static SystemState* s = new SystemState;  // never destroyed: threads may outlive main
  return *s;
}

std::string defaultExePath() {
  if (const char* env = std::getenv("ZT_EXE_PATH"); env && *env) return env;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string base = "program";
  if (n > 0) {
    buf[n] = 0;
    base = buf;
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
  }
  if (base.size() < 4 || strcasecmp(base.c_str() + base.size() - 4, ".exe") != 0) base += ".exe";
  return "C:\\Program Files\\" + base;
}

}  // namespace

bool injectFailure(std::atomic<uint32_t>& counter) {
  uint32_t v = counter.load(std::memory_order_relaxed);
  while (v != 0) {
    if (counter.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) return v == 1;
  }
  return false;
}

DWORD copyOutString(const std::string& text, LPSTR buffer, DWORD size) {
  DWORD length = static_cast<DWORD>(text.size());
  if (!buffer || size <= length) return length + 1;
  std::memcpy(buffer, text.c_str(), length + 1);
  return length;
}

bool debugEcho() {
  const char* env = std::getenv("ZT_DEBUG_OUTPUT");
  return env && std::strcmp(env, "1") == 0;
}

}  // namespace ztwin

using namespace ztwin;

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(sys().lock);
    if (sys().failVersion) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return FALSE;
    }
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strcpy(info->szCSDVersion, "Service Pack 1");
  return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
  {
    std::lock_guard<std::mutex> guard(sys().lock);
    info->dwActiveProcessorMask = sys().processorMask;
    info->dwNumberOfProcessors = sys().processors;
  }
  info->dwProcessorType = PROCESSOR_AMD_X8664;
  info->dwAllocationGranularity = 0x10000;
  info->wProcessorLevel = 6;
  info->wProcessorRevision = 0x3A09;
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  std::lock_guard<std::mutex> guard(sys().lock);
  *status = sys().memory;
  status->dwLength = sizeof(MEMORYSTATUS);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t now = ztplat::clockReadAndStep();
  count->QuadPart = static_cast<LONGLONG>(now);
  // A program polling the counter spends time, in which the adapters run.
  ztplat::clockProgramPolled(now);
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = static_cast<LONGLONG>(ztplat::kClockTicksPerSecond);
  return TRUE;
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(ztplat::clockNow() / kTicksPerMs); }

// Sleeping moves the virtual clock instead of waiting; the thread still
// yields so that others can run.
void WINAPI Sleep(DWORD milliseconds) {
  ztplat::clockAdvance(static_cast<uint64_t>(milliseconds) * kTicksPerMs);
  sched_yield();
}

BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> guard(sys().lock);
    std::string& out = sys().debugOutput;
    if (out.size() > kDebugCaptureLimit) out.erase(0, out.size() / 2);
    out += text;
  }
  // Each message is a line of its own on stderr, as a debugger shows it.
  if (debugEcho() && *text) {
    const size_t length = std::strlen(text);
    std::fprintf(stderr, text[length - 1] == '\n' ? "%s" : "%s\n", text);
  }
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* value = std::getenv(name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return copyOutString(value, buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return copyOutString("C:\\Windows\\System32", buffer, size);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) { return copyOutString("C:\\Windows", buffer, size); }

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (!module) {
    std::lock_guard<std::mutex> guard(sys().lock);
    path = sys().moduleFileName.empty() ? defaultExePath() : sys().moduleFileName;
  } else if (!loaderModulePath(module, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A short buffer gets the truncated, terminated path and the full size.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

}  // extern "C"

namespace ztplat {

void win32SetProcessors(DWORD count, DWORD_PTR activeMask) {
  std::lock_guard<std::mutex> guard(sys().lock);
  sys().processors = count;
  sys().processorMask = activeMask;
}

void win32SetMemoryStatus(const MEMORYSTATUS& status) {
  std::lock_guard<std::mutex> guard(sys().lock);
  sys().memory = status;
}

void win32FailGetVersion(bool fail) {
  std::lock_guard<std::mutex> guard(sys().lock);
  sys().failVersion = fail;
}

void win32FailHeapAlloc(uint32_t n) { gFailHeapAlloc.store(n); }
void win32FailHeapCreate(uint32_t n) { gFailHeapCreate.store(n); }
void win32FailHeapReAlloc(uint32_t n) { gFailHeapReAlloc.store(n); }
void win32FailInitializeCriticalSection(uint32_t n) { gFailInitCs.store(n); }

std::string win32TakeDebugOutput() {
  std::lock_guard<std::mutex> guard(sys().lock);
  std::string out;
  out.swap(sys().debugOutput);
  return out;
}

void win32AdvanceClockMs(uint64_t milliseconds) { clockAdvance(milliseconds * kTicksPerMs); }

void win32AdvanceClockTicks(uint64_t ticks100ns) { clockAdvance(ticks100ns); }

void win32SetModuleFileName(std::string_view windowsPath) {
  std::lock_guard<std::mutex> guard(sys().lock);
  sys().moduleFileName = std::string(windowsPath);
}

void win32Reset() {
  {
    std::lock_guard<std::mutex> guard(sys().lock);
    sys().processors = kDefaultProcessors;
    sys().processorMask = kDefaultProcessorMask;
    sys().memory = defaultMemoryStatus();
    sys().failVersion = false;
    sys().moduleFileName.clear();
    sys().debugOutput.clear();
  }
  gFailHeapAlloc.store(0);
  gFailHeapCreate.store(0);
  gFailHeapReAlloc.store(0);
  gFailInitCs.store(0);
  clockReset();
  sandboxResetCurrentDirectory();
}

}  // namespace ztplat

// Test controls of the Win32 stand-in: machine description, failure
// injection, captured debug output and the virtual clock. Fixtures call
// win32Reset() to start from the defaults.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// What GetSystemInfo reports (default: 4 processors, mask 0xF).
ZTPLAT_API void win32SetProcessors(DWORD count, DWORD_PTR activeMask);
// What GlobalMemoryStatus reports (dwLength is filled in by the call).
ZTPLAT_API void win32SetMemoryStatus(const MEMORYSTATUS& status);
// Makes GetVersionExA fail while set.
ZTPLAT_API void win32FailGetVersion(bool fail);

// Failure injection, counting down: n = 1 makes the next call fail, n = 3 the
// third call from now; 0 disarms. Each arming fails one call only.
ZTPLAT_API void win32FailHeapAlloc(uint32_t n);
ZTPLAT_API void win32FailHeapCreate(uint32_t n);
ZTPLAT_API void win32FailHeapReAlloc(uint32_t n);
// InitializeCriticalSection throws ZtSehException{STATUS_NO_MEMORY};
// InitializeCriticalSectionAndSpinCount returns FALSE.
ZTPLAT_API void win32FailInitializeCriticalSection(uint32_t n);

// Everything OutputDebugStringA received since the last take, then clears it.
ZTPLAT_API std::string win32TakeDebugOutput();

// Moves the virtual clock on (GetTickCount, QueryPerformanceCounter).
ZTPLAT_API void win32AdvanceClockMs(uint64_t milliseconds);
ZTPLAT_API void win32AdvanceClockTicks(uint64_t ticks100ns);

// The Windows path GetModuleFileNameA(NULL) reports; empty restores the
// default (ZT_EXE_PATH, else "C:\Program Files\<executable>.exe").
ZTPLAT_API void win32SetModuleFileName(std::string_view windowsPath);

// Restores every control above, the clock and the current directory.
// The registry is left alone: use regReset or regLoadFile.
ZTPLAT_API void win32Reset();

}  // namespace ztplat

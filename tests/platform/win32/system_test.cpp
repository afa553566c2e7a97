/*
 * Exercises the Win32 system calls through the ordinary API and steers their answers through the
 * ztplat control functions. A test typically sets up a state, such as a failing version query, a
 * processor count or an advanced clock, and reads it back through the call a program would use.
 * That state outlives a single call, so the tests that touch the version switch or the environment
 * put them back before going on to the next check. Two tests start threads of their own, one for
 * values that belong to a thread and one for atomic updates.
 */
#include <stdlib.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "win32_fixture.h"

namespace {

using Win32System = Win32Test;

TEST_F(Win32System, VersionReportsWindows7Sp1AndCanBeMadeToFail) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 7601u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));

  ztplat::win32FailGetVersion(true);
  EXPECT_FALSE(GetVersionExA(&info));
  // While the switch is on, the query fails even with a correct size, so it has to be off before
  // the size checks below can show anything.
  ztplat::win32FailGetVersion(false);

  info.dwOSVersionInfoSize = 4;  // a caller that forgot the size
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST_F(Win32System, MachineDescriptionIsConfigurableAndDeterministic) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, 4u);
  EXPECT_EQ(si.dwActiveProcessorMask, 0xFu);
  EXPECT_EQ(si.dwPageSize, 4096u);
  ztplat::win32SetProcessors(1, 0x1);
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, 1u);
  EXPECT_EQ(si.dwActiveProcessorMask, 0x1u);

  MEMORYSTATUS a, b;
  GlobalMemoryStatus(&a);
  GlobalMemoryStatus(&b);
  // A raw byte comparison, so even the figures that would drift on a live machine must be equal in
  // two calls.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(a.dwTotalPhys, a.dwAvailPhys);
  EXPECT_LE(a.dwTotalPhys, 0xFFFFFFFFu);  // fits the 32-bit fields callers narrow to
  MEMORYSTATUS set{};
  set.dwMemoryLoad = 77;
  set.dwTotalPhys = 123;
  ztplat::win32SetMemoryStatus(set);
  GlobalMemoryStatus(&a);
  EXPECT_EQ(a.dwMemoryLoad, 77u);
  EXPECT_EQ(a.dwTotalPhys, 123u);
  // Undoes the processor count of 1 set earlier, which shows in the 4 read back below.
  ztplat::win32Reset();
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, 4u);
}

TEST_F(Win32System, LastErrorAndThreadIdsBelongToTheirThread) {
  // Planted before the threads start and read again after they end. They store 0 to 7 in between,
  // so a slot shared by the threads would no longer hold 1234.
  SetLastError(1234);
  DWORD mainId = GetCurrentThreadId();
  EXPECT_NE(mainId, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mainId);
  EXPECT_EQ(NtCurrentTeb()->ThreadId, mainId);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));

  constexpr int kThreads = 8;
  std::vector<DWORD> ids(kThreads);
  std::vector<DWORD> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while threads start.
    // Each thread writes only its own elements of vectors sized beforehand, so these writes need
    // no lock.
    threads.emplace_back([&, i] {
      errors[i] = GetLastError();  // a new thread starts with 0
      SetLastError(static_cast<DWORD>(i));
      ids[i] = GetCurrentThreadId();
      EXPECT_EQ(GetCurrentThreadId(), ids[i]);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(i));
    });
  }
  for (auto& t : threads) t.join();
  // The set drops duplicates, so 9 entries mean that eight thread ids and the main id all differ.
  // A thread may end before the next one starts, so ids must not be reused either.
  std::set<DWORD> unique(ids.begin(), ids.end());
  unique.insert(mainId);
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads + 1));
  for (DWORD e : errors) EXPECT_EQ(e, 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(Win32System, VirtualClockMovesOnlyWhenAdvancedAndCounterAlwaysRises) {
  LARGE_INTEGER freq, c1, c2;
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 10000000);
  DWORD t0 = GetTickCount();
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  ASSERT_TRUE(QueryPerformanceCounter(&c2));
  EXPECT_GT(c2.QuadPart, c1.QuadPart);  // polling loops always see time pass
  EXPECT_EQ(GetTickCount(), t0);

  Sleep(250);  // returns at once, the clock moves 250 ms
  EXPECT_EQ(GetTickCount(), t0 + 250);
  ztplat::win32AdvanceClockMs(1000);
  EXPECT_EQ(GetTickCount(), t0 + 1250);
  QueryPerformanceCounter(&c1);
  // The clock moved 250 + 1000 ms, and at 10,000,000 ticks a second each millisecond is 10,000
  // ticks. The check is a lower bound because reading the counter moves it too.
  EXPECT_GE(c1.QuadPart - c2.QuadPart, 1250 * 10000);

  // A busy-wait over the counter ends.
  LARGE_INTEGER start, now;
  QueryPerformanceCounter(&start);
  int polls = 0;
  do {
    QueryPerformanceCounter(&now);
    ++polls;
  } while ((now.QuadPart - start.QuadPart) * 1000000 / freq.QuadPart < 100);
  // 100 microseconds are 1000 ticks at this frequency, so a counter that rises by at least one
  // tick a read ends the loop within 1000 polls.
  EXPECT_LE(polls, 1001);
}

TEST_F(Win32System, DebugOutputIsCapturedUntilTaken) {
  OutputDebugStringA("one ");
  OutputDebugStringA(nullptr);
  OutputDebugStringA("two\n");
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "one two\n");
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
}

TEST_F(Win32System, StringResultsFollowTheBufferSizeRule) {
  // Fits: length without terminator. Too small: size needed with it.
  struct Case {
    const char* name;
    // One signature for all the calls. GetCurrentDirectoryA takes the size before the buffer, so
    // its lambda swaps the two.
    DWORD (*call)(LPSTR, DWORD);
    const char* expected;
  } cases[] = {
      {"system", [](LPSTR b, DWORD n) -> DWORD { return GetSystemDirectoryA(b, n); }, "C:\\Windows\\System32"},
      {"windows", [](LPSTR b, DWORD n) -> DWORD { return GetWindowsDirectoryA(b, n); }, "C:\\Windows"},
      {"current", [](LPSTR b, DWORD n) -> DWORD { return GetCurrentDirectoryA(n, b); }, "C:\\"},
      {"environment", [](LPSTR b, DWORD n) -> DWORD { return GetEnvironmentVariableA("ZT_SYSTEM_TEST_VAR", b, n); },
       "value=1"},
  };
  setenv("ZT_SYSTEM_TEST_VAR", "value=1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD len = static_cast<DWORD>(std::strlen(c.expected));
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(c.call(buf, sizeof buf), len);
    EXPECT_STREQ(buf, c.expected);
    std::memset(buf, 'x', sizeof buf);
    // For C:\Windows the length is 10. A 10-byte buffer lacks room for the terminator, so the call
    // returns 11 and leaves the fill in place.
    EXPECT_EQ(c.call(buf, len), len + 1);
    EXPECT_EQ(buf[0], 'x');  // untouched
    EXPECT_EQ(c.call(nullptr, 0), len + 1);
  }
  unsetenv("ZT_SYSTEM_TEST_VAR");
  char buf[8];
  EXPECT_EQ(GetEnvironmentVariableA("ZT_SYSTEM_TEST_VAR", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(Win32System, ModuleFileNameOfTheProgram) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "C:\\Program Files\\platform_win32_system_test.exe");

  setenv("ZT_EXE_PATH", "C:\\Games\\Quake.exe", 1);
  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "C:\\Games\\Quake.exe");
  // Removed so that the name set next is the only override in effect.
  unsetenv("ZT_EXE_PATH");

  ztplat::win32SetModuleFileName("D:\\Tools\\viewer.exe");
  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "D:\\Tools\\viewer.exe");
  // A short buffer gets a terminated prefix and the buffer size.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 5), 5u);
  // Five bytes hold four characters and the terminator. Unlike the directory calls, the result
  // does not tell the size needed, only that the buffer was filled.
  EXPECT_STREQ(buf, "D:\\T");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Win32System, InterlockedOperationsReturnTheDocumentedValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  // The third argument is the value compared against. The old value comes back whether or not the
  // swap happened, so a caller detects success by comparing the result with that argument: 9
  // against 8 means no swap.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 1);
  EXPECT_EQ(v, 11);

  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 10000; ++j) InterlockedIncrement(&counter);
    });
  }
  for (auto& t : threads) t.join();
  // Four threads add 10,000 each. A lost update would leave the sum lower.
  EXPECT_EQ(counter, 40000);
}

}  // namespace

/*
 * Checks how threads start, wait, end and report their exit codes, and how long their handles stay
 * valid. Most routines get a pointer to data on the test's own stack, so a test waits on a handle
 * before that data goes away or its results are read. Captured debug output shows the order of
 * module notifications around a routine.
 */
#include <atomic>
#include <string>

#include "win32_fixture.h"

namespace {

using Win32Threads = Win32Test;

// Builds the text expected for one notification: reason 2 and thread 7 give "recorder 2 7" and a
// newline.
std::string line(DWORD reason, DWORD thread) {
  return "recorder " + std::to_string(reason) + " " + std::to_string(thread) + "\n";
}

DWORD WINAPI returnParameter(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST_F(Win32Threads, ThreadsRunBetweenAttachAndDetachNotifications) {
  HMODULE module = LoadLibraryA("ZtRecorder");
  ASSERT_NE(module, nullptr);
  // Drops anything captured during loading, so the comparison below sees this thread's lines
  // alone.
  ztplat::win32TakeDebugOutput();

  struct Seen {
    DWORD id;
    std::string outputBefore;
  } seen{};
  auto routine = [](LPVOID p) -> DWORD {
    auto* s = static_cast<Seen*>(p);
    s->id = GetCurrentThreadId();
    OutputDebugStringA("routine\n");
    return 42;
  };
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, routine, &seen, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(seen.id, id);
  EXPECT_EQ(GetThreadId(t), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // The detach line must already be there, so the thread handle may not signal before the module
  // has been notified.
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            line(DLL_THREAD_ATTACH, id) + "routine\n" + line(DLL_THREAD_DETACH, id));
  EXPECT_TRUE(CloseHandle(t));

  // After the module is gone its DllMain is no longer called.
  EXPECT_TRUE(FreeLibrary(module));
  ztplat::win32TakeDebugOutput();
  t = CreateThread(nullptr, 0, returnParameter, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
}

TEST_F(Win32Threads, SuspendedThreadWaitsForResume) {
  std::atomic<int> ran{0};
  auto routine = [](LPVOID p) -> DWORD {
    static_cast<std::atomic<int>*>(p)->store(1);
    return 7;
  };
  HANDLE t = CreateThread(nullptr, 64 * 1024, routine, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // The result is the suspend count before the call: 1 for the thread created suspended, and 0
  // when asked again after it has ended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ResumeThread(t), 0u);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(SetThreadPriority(t, 1));
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_EQ(ResumeThread(t), static_cast<DWORD>(-1));
  EXPECT_FALSE(GetExitCodeThread(t, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Win32Threads, ClosingTheHandleEarlyLeavesTheThreadRunning) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Pair {
    HANDLE go, done;
  } pair{go, done};
  auto routine = [](LPVOID p) -> DWORD {
    auto* pr = static_cast<Pair*>(p);
    WaitForSingleObject(pr->go, INFINITE);
    SetEvent(pr->done);
    return 0;
  };
  HANDLE t = CreateThread(nullptr, 0x200000, routine, &pair, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(t, nullptr);
  // The routine is still held by the go event here, so the handle is certain to close before the
  // thread finishes.
  EXPECT_TRUE(CloseHandle(t));
  SetEvent(go);
  // With the thread handle closed, this event is the only sign that the routine ran. The wait also
  // keeps pair alive until the routine has read it for the last time.
  EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  CloseHandle(go);
  CloseHandle(done);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

/*
 * Loads and frees modules by name and watches their entry point through the debug output, where
 * the recorder module writes a line with the reason and the thread of each notification. Taking
 * that output also empties it, so a check sees what was written since the previous one, and an
 * empty string means that no notification came. The tests follow the reference count from first
 * load to last free, a module whose attach fails, and names or handles that must be refused.
 */
#include <string>

#include "win32_fixture.h"

namespace {

using Win32Loader = Win32Test;

// DLL_PROCESS_ATTACH is 1, so an attach on thread 7 gives "recorder 1 7" and a line end.
std::string line(DWORD reason, DWORD thread) {
  return "recorder " + std::to_string(reason) + " " + std::to_string(thread) + "\n";
}

TEST_F(Win32Loader, LoadIsCountedAndDllMainSeesAttachAndDetachOnce) {
  DWORD me = GetCurrentThreadId();
  HMODULE a = LoadLibraryA("ZtRecorder");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), line(DLL_PROCESS_ATTACH, me));

  // Other spellings of the same module share it without a second attach.
  EXPECT_EQ(LoadLibraryA("ztrecorder.DLL"), a);
  EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\ZtRecorder.dll"), a);
  // Looks the module up without adding a reference, so three loads are matched by three frees
  // below.
  EXPECT_EQ(GetModuleHandleA("ZtRecorder.dll"), a);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");

  // The export comes back as a generic function pointer and must be cast to its real signature
  // before it is called. The count it returns is the module's own evidence that the three loads
  // attached once.
  auto attaches = reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(a, "recorderProcessAttaches")));
  ASSERT_NE(attaches, nullptr);
  EXPECT_EQ(attaches(), 1);
  EXPECT_EQ(GetProcAddress(a, "noSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  char path[MAX_PATH];
  // Returns the length without the terminating zero. The module was loaded by its bare name, yet
  // the full path is reported.
  DWORD n = GetModuleFileNameA(a, path, sizeof path);
  EXPECT_EQ(std::string(path, n), "C:\\Windows\\System32\\ZtRecorder.dll");

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");  // still referenced
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), line(DLL_PROCESS_DETACH, me));
  EXPECT_EQ(GetModuleHandleA("ZtRecorder"), nullptr);
  // The handle ended with the last reference, so it is refused here and in the lookup below.
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(a, "recorderProcessAttaches"), nullptr);

  // A new load attaches afresh.
  HMODULE b = LoadLibraryA("ZtRecorder.dll");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), line(DLL_PROCESS_ATTACH, me));
  EXPECT_TRUE(FreeLibrary(b));
  ztplat::win32TakeDebugOutput();
}

TEST_F(Win32Loader, FailedAttachUnloadsAndReportsDllInitFailed) {
  EXPECT_EQ(LoadLibraryA("ZtRecorderFail.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // The attach line is the whole output: a module that refuses to attach gets no detach
  // notification.
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), line(DLL_PROCESS_ATTACH, GetCurrentThreadId()));
  EXPECT_EQ(GetModuleHandleA("ZtRecorderFail"), nullptr);
}

TEST_F(Win32Loader, NamesThatCannotBeAModuleAreRefused) {
  const char* names[] = {"NoSuchModule", "..\\..\\lib\\evil", "../evil", "a b", "", ".dll", nullptr};
  for (const char* name : names) {
    // The last name is null and needs a text of its own for the trace.
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_EQ(LoadLibraryA(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  // The program itself and the libraries it links are reachable.
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  HMODULE win32 = GetModuleHandleA("win32.dll");
  ASSERT_NE(win32, nullptr);
  // The lookup must give the very function this program is linked with, not a second copy.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(win32, "GetTickCount")), reinterpret_cast<void*>(&GetTickCount));
  // A small number in place of a name stands for an ordinal and must not be read as the address of
  // a string.
  EXPECT_EQ(GetProcAddress(win32, reinterpret_cast<LPCSTR>(12)), nullptr);  // ordinals do not exist
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x5000), "GetTickCount"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace

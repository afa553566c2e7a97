// Loading the client driver: which module the registry selects, the DllMain
// notifications it receives (process attach, thread attach and detach for
// CreateThread threads, process detach), a refused attach, and the record of
// its exports.
#include <windows.h>

#include <GL/gl.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime_test_support.h"
#include "test_icd.h"

namespace {

using ztplat::RuntimeDriver;

TestIcdLog driverLog;  // outlives the module, which writes into it until unloaded

std::vector<DWORD> eventsOf(const TestIcdLog& log) {
  std::vector<DWORD> what;
  int count = log.count.load();
  // Stops at capacity even if count has run past the end of the events array.
  for (int i = 0; i < count && i < TestIcdLog::capacity; ++i) what.push_back(log.events[i].what);
  return what;
}

class RuntimeDriverLoading : public RuntimeTest {
 protected:
  // Loads ZtTestIcd through the runtime and binds its log.
  const RuntimeDriver* loadTestDriver() {
    // Has to come before the load, which picks the module by this registry value.
    setDriverName("ZtTestIcd");
    const RuntimeDriver* driver = ztplat::runtimeLoadDriver();
    if (driver == nullptr) return nullptr;
    // The process attach has already run inside runtimeLoadDriver, before the log is bound. The
    // tests still expect it as event 0, so testIcdBindLog has to pass on what happened earlier.
    auto bind = ztplat::runtimeProcAs<TestIcdBindLogFn>(GetProcAddress(driver->module, "testIcdBindLog"));
    if (bind == nullptr) return nullptr;
    bind(&driverLog);
    return driver;
  }
};

TEST_F(RuntimeDriverLoading, DriverNameComesFromTheRegistryWithZtIcdAsDefault) {
  // With MAX_PATH at 260 this is 280 characters, more than the name buffer below can hold; the
  // expected outcome is the default name, not a truncated one.
  const std::string tooLong(MAX_PATH + 20, 'x');
  const DWORD dword = 7;
  struct Case {
    const char* what;
    DWORD type;  // REG_NONE: no value at all
    const void* data;
    DWORD size;
    const char* expected;
  } cases[] = {
      {"absent", REG_NONE, nullptr, 0, "ZtIcd"},
      {"a module name", REG_SZ, "ZtTestIcd", 10, "ZtTestIcd"},
      {"without its terminator", REG_SZ, "OtherIcd", 8, "OtherIcd"},
      {"empty", REG_SZ, "", 1, "ZtIcd"},
      {"a DWORD", REG_DWORD, &dword, sizeof dword, "ZtIcd"},
      {"longer than a path", REG_SZ, tooLong.c_str(), static_cast<DWORD>(tooLong.size() + 1), "ZtIcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts without a value, so a row that sets none cannot see the one before it.
    clearDriverName();
    if (c.type != REG_NONE) setDriverValue(c.type, c.data, c.size);
    char name[MAX_PATH] = {};
    EXPECT_EQ(ztplat::runtimeDriverName(name, sizeof name), strlen(c.expected));
    EXPECT_STREQ(name, c.expected);
  }
  // A short buffer gets a terminated prefix; the length is the full name's.
  setDriverName("ZtTestIcd");
  char small[4];
  // Returning the full length lets a caller detect truncation: 9 does not fit in 4 bytes, which
  // hold three characters and the terminator.
  EXPECT_EQ(ztplat::runtimeDriverName(small, sizeof small), 9u);
  EXPECT_STREQ(small, "ZtT");
}

TEST_F(RuntimeDriverLoading, LoadRunsProcessAttachOnceAndRecordsTheExports) {
  const RuntimeDriver* driver = loadTestDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(ztplat::runtimeLastLoadError(), 0u);
  EXPECT_STREQ(driver->name, "ZtTestIcd");
  EXPECT_EQ(driver->module, GetModuleHandleA("ZtTestIcd"));
  EXPECT_EQ(driver->dllMain, ztplat::runtimeProcAs<PDLLMAIN>(GetProcAddress(driver->module, "DllMain")));
  EXPECT_EQ(eventsOf(driverLog), std::vector<DWORD>{DLL_PROCESS_ATTACH});
  // The attach runs on the thread that asked for the load, not on a helper thread.
  EXPECT_EQ(driverLog.events[0].threadId, GetCurrentThreadId());

  // Exactly the four exports the module has are recorded, each by its name.
  const int present[] = {ztplat::runtimeDrvGetProcAddress, ztplat::runtimeDrvSetContext, ztplat::runtimeDrvSwapBuffers,
                         ztplat::runtimeDrvValidateVersion};
  // Walks every known export name, so an absent one must be recorded as null, just as
  // GetProcAddress reports it.
  for (int i = 0; i < ztplat::runtimeDrvExportCount; ++i) {
    SCOPED_TRACE(ztplat::runtimeDrvExportNames[i]);
    bool expected = std::find(std::begin(present), std::end(present), i) != std::end(present);
    EXPECT_EQ(driver->drv[i] != nullptr, expected);
    EXPECT_EQ(driver->drv[i], GetProcAddress(driver->module, ztplat::runtimeDrvExportNames[i]));
  }
  EXPECT_EQ(ztplat::runtimeDriverExportCount(), 4);
  auto validate = ztplat::runtimeProcAs<TestIcdValidateVersionFn>(driver->drv[ztplat::runtimeDrvValidateVersion]);
  // Calling through the record shows that the pointer really leads into the module: the call logs
  // an event of its own, which the list at the end of this test includes.
  EXPECT_TRUE(validate(1));

  // Loading again returns the same record without a second attach.
  EXPECT_EQ(ztplat::runtimeLoadDriver(), driver);
  EXPECT_EQ(eventsOf(driverLog), (std::vector<DWORD>{DLL_PROCESS_ATTACH, testIcdEventValidateVersion}));
}

TEST_F(RuntimeDriverLoading, RefusedProcessAttachFailsTheLoadCleanly) {
  setDriverName("ZtTestIcdFail");
  EXPECT_EQ(ztplat::runtimeLoadDriver(), nullptr);
  EXPECT_EQ(ztplat::runtimeLastLoadError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refused attach must leave the record empty and the module unmapped, so the unload below
  // finds nothing to do and returns false.
  EXPECT_EQ(ztplat::runtimeDriver()->module, nullptr);
  EXPECT_EQ(ztplat::runtimeDriver()->dllMain, nullptr);
  EXPECT_EQ(ztplat::runtimeDriverExportCount(), 0);
  EXPECT_EQ(GetModuleHandleA("ZtTestIcdFail"), nullptr);
  EXPECT_FALSE(ztplat::runtimeUnloadDriver());

  // A missing module fails too; a good one loads afterwards.
  setDriverName("ZtNoSuchIcd");
  EXPECT_EQ(ztplat::runtimeLoadDriver(), nullptr);
  EXPECT_NE(ztplat::runtimeLastLoadError(), 0u);
  // Loading a good module after two failures shows that neither leaves anything behind that blocks
  // a retry, and that success resets the error to 0.
  ASSERT_NE(loadTestDriver(), nullptr);
  EXPECT_EQ(ztplat::runtimeLastLoadError(), 0u);
}

struct ThreadSeen {
  DWORD threadId;
};

// The parameter must point to a ThreadSeen that outlives the thread; the tests keep it on their
// stack and wait before returning. The result 42 comes back as the thread's exit code.
DWORD WINAPI recordThreadId(LPVOID parameter) {
  static_cast<ThreadSeen*>(parameter)->threadId = GetCurrentThreadId();
  return 42;
}

TEST_F(RuntimeDriverLoading, CreateThreadThreadsAttachAndDetachAndUnloadDetachesTheProcess) {
  ASSERT_NE(loadTestDriver(), nullptr);
  ThreadSeen seen = {0};
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, recordThreadId, &seen, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  CloseHandle(thread);

  // Compared right after the wait with no further synchronisation, so the runtime has to deliver
  // the thread detach before the thread's handle is signalled.
  ASSERT_EQ(eventsOf(driverLog),
            (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH}));
  EXPECT_EQ(seen.threadId, threadId);
  EXPECT_EQ(driverLog.events[1].threadId, threadId);  // each on the thread concerned
  EXPECT_EQ(driverLog.events[2].threadId, threadId);

  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
  EXPECT_EQ(eventsOf(driverLog),
            (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}));
  // Like the attach, the process detach runs on the calling thread, here the one that unloads.
  EXPECT_EQ(driverLog.events[3].threadId, GetCurrentThreadId());
  EXPECT_EQ(ztplat::runtimeDriver()->module, nullptr);
  EXPECT_EQ(GetModuleHandleA("ZtTestIcd"), nullptr);
  EXPECT_FALSE(ztplat::runtimeUnloadDriver());

  // After the unload, threads get no notifications any more.
  HANDLE later = CreateThread(nullptr, 0, recordThreadId, &seen, 0, nullptr);
  ASSERT_NE(later, nullptr);
  WaitForSingleObject(later, INFINITE);
  CloseHandle(later);
  // Still the four events from before: attach, thread attach, thread detach and process detach.
  // The later thread adds none.
  EXPECT_EQ(driverLog.count.load(), 4);
}

TEST_F(RuntimeDriverLoading, ProcessExitUnloadsTheDriver) {
  // The child process has its own copy of driverLog, so its detach is invisible here; a file
  // carries the news across. The process id keeps parallel runs apart.
  std::string mark = ::testing::TempDir() + "zt_test_icd_detach_" + std::to_string(getpid());
  // A mark left by an earlier run would let the check pass without any detach.
  unlink(mark.c_str());
  // Set before the child starts so that it inherits the variable. The child leaves with exit,
  // which runs exit handlers, while a failed load uses _exit(3), which skips them and fails the
  // expected code 0.
  setenv(testIcdDetachMarkVariable, mark.c_str(), 1);
  // The child loads the driver and leaves without unloading it.
  EXPECT_EXIT(
      {
        setDriverName("ZtTestIcd");
        if (ztplat::runtimeLoadDriver() == nullptr) _exit(3);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Cleared again so that drivers loaded by later tests in this process do not see the variable.
  unsetenv(testIcdDetachMarkVariable);
  EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "no process detach at exit";
  unlink(mark.c_str());
}

// Returns a non-zero code, so its answer cannot be confused with the GL_NO_ERROR of the no-op
// table.
GLenum WINAPI driverGetError() { return GL_OUT_OF_MEMORY; }

TEST_F(RuntimeDriverLoading, UnloadWithdrawsTheClientTablesOfEveryThread) {
  ASSERT_NE(loadTestDriver(), nullptr);
  // Copying the no-op table gives the other slots harmless entries, so only GetError behaves
  // differently.
  static ztplat::RuntimeClientTable table = *ztplat::runtimeNoopTable();
  table.slots[261] = reinterpret_cast<ztplat::RuntimeGlProc>(&driverGetError);  // GetError
  ztplat::runtimeInstallClientTable(&table);
  // Proves the table is in use first; otherwise GL_NO_ERROR after the unload would show nothing.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));

  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
  // A driver's table normally points into its own module, so leaving it in force after the unload
  // would send GL calls into unmapped code. The no-op table has to take over.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
}

}  // namespace

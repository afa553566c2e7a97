// The driver's error log: debugger or "OGLError.txt" by the error-log level,
// the message prefixes, bounded formatting, the "System Error" report and
// its last-error code, and the first open under concurrent logging.
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "lifecycle_support.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zticd_test::resetProcessEnvironment();
    errorLogLevel = 0;
  }
  void TearDown() override {
    zticd_test::closeErrorLog();
    errorLogLevel = 0;
    ztplat::win32Reset();
  }
  // The log file's contents; the log stays open, so this reads what was
  // written so far.
  std::string logFile() {
    std::ifstream in(sandbox_.hostPath("OGLError.txt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool logFileExists() { return std::filesystem::exists(sandbox_.hostPath("OGLError.txt")); }

  zticd_test::SandboxDirectory sandbox_;
};

TEST_F(ErrorLogTest, LevelZeroWritesToTheDebugger) {
  icdWarning(nullptr, "low on %s: %d", "memory", 7);
  icdError("bad format %u", 3u);
  icdServiceTableTemplate.warning(nullptr, "through the table");
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "OGL WARNING:low on memory: 7OGL ERR:bad format 3OGL WARNING:through the table");
  EXPECT_FALSE(logFileExists());
}

TEST_F(ErrorLogTest, NonZeroLevelCreatesTheFileAfreshAndKeepsAppending) {
  {
    std::ofstream old(sandbox_.hostPath("OGLError.txt"), std::ios::binary);
    old << "a previous run's log that is longer than the new one";
  }
  errorLogLevel = 1;
  icdWarning(nullptr, "first %d", 1);
  EXPECT_EQ(logFile(), "OGL WARNING:first 1");
  icdError("second");
  icdLogMessage(nullptr, "third %s\n", "line");
  EXPECT_EQ(logFile(), "OGL WARNING:first 1OGL ERR:secondthird line\n");
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
}

TEST_F(ErrorLogTest, SystemErrorReportsCodeAndNameAndSetsTheLastError) {
  struct Case {
    uint32_t code;
    const char* name;
    const char* text;
    DWORD lastError;
  } const cases[] = {
      {6, "wglDeleteContext", "System Error:(6):wglDeleteContext", 0xC0070006u},
      {8, "attachThread", "System Error:(8):attachThread", 0xC0070008u},
      {2000, "DrvSetPixelFormat", "System Error:(2000):DrvSetPixelFormat", 0xC00707D0u},
      {0xC0000000u, "wglCreateLayerContext", "System Error:(-1073741824):wglCreateLayerContext", 0xC0070000u},
      {6, "%s%n%d", "System Error:(6):%s%n%d", 0xC0070006u},  // a name is never a format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetLastError(0);
    icdSystemError(c.code, c.name);
    EXPECT_EQ(ztplat::win32TakeDebugOutput(), c.text);
    EXPECT_EQ(GetLastError(), c.lastError);
  }
  errorLogLevel = 1;
  icdSystemError(87, "wglShareLists");
  EXPECT_EQ(logFile(), "System Error:(87):wglShareLists");
}

TEST_F(ErrorLogTest, LongMessagesAreCutToTheBuffer) {
  errorLogLevel = 1;
  std::string longText(10000, 'x');
  icdWarning(nullptr, "%s", longText.c_str());
  std::string expected = "OGL WARNING:" + std::string(kLogBufferSize - 1 - 12, 'x');
  EXPECT_EQ(logFile(), expected);
}

TEST_F(ErrorLogTest, FirstMessagesOfSeveralThreadsShareOneOpen) {
  errorLogLevel = 1;
  constexpr int kThreads = 8;
  constexpr int kMessages = 20;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &start] {
      start.arrive_and_wait();  // all first messages at once
      for (int m = 0; m < kMessages; ++m) icdWarning(nullptr, "[%d.%d]\n", t, m);
    });
  for (std::thread& thread : threads) thread.join();
  // Every message reached the file whole; none went to the debugger because a
  // second open failed.
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
  std::string text = logFile();
  for (int t = 0; t < kThreads; ++t)
    for (int m = 0; m < kMessages; ++m) {
      std::string line = "OGL WARNING:[" + std::to_string(t) + "." + std::to_string(m) + "]\n";
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  EXPECT_EQ(text.size(), static_cast<size_t>(kThreads * kMessages) * std::string("OGL WARNING:[0.0]\n").size() +
                             static_cast<size_t>(kThreads) * 10);  // two-digit message numbers 10-19
}

TEST_F(ErrorLogTest, FailedOpenFallsBackToTheDebuggerAndRetries) {
  errorLogLevel = 1;
  // A directory where the file should be makes the open fail.
  std::filesystem::create_directory(sandbox_.hostPath("OGLError.txt"));
  icdWarning(nullptr, "lost %d", 1);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "OGL WARNING:lost 1");
  std::filesystem::remove(sandbox_.hostPath("OGLError.txt"));
  icdWarning(nullptr, "found %d", 2);
  EXPECT_EQ(logFile(), "OGL WARNING:found 2");
}

// "OGLError.txt" is never opened through a link, even one inside the root:
// the file it names is left as it was and the message goes to the debugger.
TEST_F(ErrorLogTest, TheLogIsNotOpenedThroughALink) {
  errorLogLevel = 1;
  const std::string target = sandbox_.hostPath("other.txt");
  std::ofstream(target) << "keep";
  std::filesystem::create_symlink(target, sandbox_.hostPath("OGLError.txt"));
  icdWarning(nullptr, "not %d", 1);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "OGL WARNING:not 1");
  std::ifstream in(target);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(ErrorLogTest, FatalErrorLogsAndEndsTheProcess) {
  EXPECT_DEATH(icdServiceTableTemplate.fatalError(nullptr, "cannot go on: %d", 5), "");
}

}  // namespace
}  // namespace zticd

// File calls of the OS layer over the stand-in's file sandbox, and the debug
// output that writes through them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/sandbox.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_files.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;
namespace fs = std::filesystem;

namespace {

class OsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    root_ = fs::temp_directory_path() / ("os_files_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ztplat::sandboxSetRoot(root_.string());
    ztplat::sandboxSetCurrentDirectory("C:\\");
    ztplat::win32SetModuleFileName("C:\\Games\\Demo\\demo.exe");
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ztplat::win32TakeDebugOutput();
  }
  void TearDown() override {
    osDebugOutputEnabled = 0;
    osLogFirstWrite = 1;
    osDestroyHeap();
    fs::remove_all(root_);
  }
  // Host path of a sandbox path given as its components below the root.
  void writeHostFile(const fs::path& rel, const std::string& bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  std::string readHostFile(const fs::path& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path root_;
};

using ReadProc = HRESULT (*)(const char* name, void** buffer, uint32_t* size);
HRESULT readModuleDir(const char* name, void** buffer, uint32_t* size) { return osReadModuleDirFile(name, buffer, size); }
HRESULT readSystemDir(const char* name, void** buffer, uint32_t* size) { return osReadSystemDirFile(name, size, buffer); }

TEST_F(OsFilesTest, WholeFileReadersFromModuleAndSystemDirectories) {
  const struct {
    const char* name;
    ReadProc read;
    fs::path dir;
  } readers[] = {{"module directory", readModuleDir, "C/Games/Demo"},
                 {"system directory", readSystemDir, "C/Windows/System32"}};
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    writeHostFile(r.dir / "ZtApp.cfg", std::string("\x01\x02\0profile", 10));
    writeHostFile(r.dir / "empty.cfg", "");
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t size = 77;
    ASSERT_EQ(r.read("ZtApp.cfg", &buffer, &size), 0);
    ASSERT_EQ(size, 10u);
    EXPECT_EQ(std::string(static_cast<char*>(buffer), size), std::string("\x01\x02\0profile", 10));
    osFreeMem(buffer);

    // Missing and empty files fail with a null buffer and size 0.
    for (const char* bad : {"missing.cfg", "empty.cfg"}) {
      buffer = reinterpret_cast<void*>(1);
      size = 77;
      EXPECT_EQ(r.read(bad, &buffer, &size), kOsFileFail) << bad;
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(size, 0u);
    }
    // Out of memory for the buffer: the same failure, nothing leaked.
    ztplat::win32FailHeapAlloc(1);
    EXPECT_EQ(r.read("ZtApp.cfg", &buffer, &size), kOsFileFail);
    EXPECT_EQ(buffer, nullptr);
  }
  // The system directory path and name together stay below 128 characters.
  const std::string longName(128 - sizeof("C:\\Windows\\System32\\") + 1, 'n');
  writeHostFile(fs::path("C/Windows/System32") / longName, "x");
  writeHostFile(fs::path("C/Windows/System32") / longName.substr(1), "x");
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(osReadSystemDirFile(longName.c_str(), &size, &buffer), kOsFileFail);
  EXPECT_EQ(osReadSystemDirFile(longName.substr(1).c_str(), &size, &buffer), 0);
  osFreeMem(buffer);
}

TEST_F(OsFilesTest, ModulePathIsPlacedBehindTheRecordHead) {
  struct Record {
    uint32_t words[4];
    char* fileName;
    char* directory;
    char tail[64];
  };
  uint32_t offset = 48;
  ASSERT_EQ(osGetModulePath(&offset, nullptr, nullptr, nullptr), 0);
  const std::string path = "C:\\Games\\Demo\\demo.exe";
  EXPECT_EQ(offset, 48 + path.size() + 2);

  Record record;
  std::memset(&record, 0x5A, sizeof(record));
  offset = 48;
  ASSERT_EQ(osGetModulePath(&offset, &record, &record.fileName, &record.directory), 0);
  EXPECT_EQ(record.words[0], 0u);  // zeroed up to the new offset
  EXPECT_STREQ(record.directory, "C:\\Games\\Demo\\");
  EXPECT_STREQ(record.fileName, "demo.exe");
  EXPECT_EQ(record.directory, reinterpret_cast<char*>(&record) + 48);
  EXPECT_EQ(record.fileName + std::strlen(record.fileName) + 1, reinterpret_cast<char*>(&record) + offset);

  // A path longer than 511 characters is unavailable.
  ztplat::win32SetModuleFileName("C:\\" + std::string(520, 'd') + "\\x.exe");
  offset = 0;
  EXPECT_EQ(osGetModulePath(&offset, nullptr, nullptr, nullptr), kOsFileFail);
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(osReadModuleDirFile("ZtApp.cfg", &buffer, &size), kOsFileFail);
}

TEST_F(OsFilesTest, SizeSearchAndAppend) {
  writeHostFile("C/data/seven.bin", "1234567");
  fs::create_directories(root_ / "C/data/sub");
  EXPECT_EQ(osGetFileSize("C:\\data\\seven.bin"), 7u);
  EXPECT_EQ(osGetFileSize("C:\\data\\none.bin"), 0u);

  uint32_t found = 9;
  EXPECT_EQ(osSearchPath("C:\\data\\seven.bin", &found), 0);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(osSearchPath("C:\\data\\none.bin", &found), 0);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(osSearchPath("C:\\data\\sub", &found), 0);
  EXPECT_EQ(found, 0u);

  // Create anew (truncating), then append; appending to a missing file fails.
  EXPECT_EQ(osAppendToFile(0, "C:\\data\\seven.bin", "ab"), 1u);
  EXPECT_EQ(readHostFile("C/data/seven.bin"), "ab");
  EXPECT_EQ(osAppendToFile(1, "C:\\data\\seven.bin", "cd"), 1u);
  EXPECT_EQ(readHostFile("C/data/seven.bin"), "abcd");
  EXPECT_EQ(osAppendToFile(1, "C:\\data\\new.log", "x"), 0u);
  EXPECT_FALSE(fs::exists(root_ / "C/data/new.log"));
}

TEST_F(OsFilesTest, DebugOutputReachesDebuggerAndLogOnlyWhenOn) {
  // Switch off: nothing anywhere, whatever the level.
  for (int32_t level : {1, -1, 3}) osDebugPrint(level, "off %d\n", level);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
  EXPECT_FALSE(fs::exists(root_ / "C/ZtDriver.out"));

  // Switch on: bit 0 of the level decides. The first message starts the log
  // anew (an old log is truncated), later ones append.
  writeHostFile("C/ZtDriver.out", "old run\n");
  osDebugOutputEnabled = 1;
  osDebugPrint(2, "even level\n");
  osDebugPrint(1, "first %s\n", "message");
  osDebugPrint(-1, "second %x\n", 0x2Au);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "first message\nsecond 2a\n");
  EXPECT_EQ(readHostFile("C/ZtDriver.out"), "first message\nsecond 2a\n");
  EXPECT_EQ(osLogFirstWrite, 0u);

  // A message longer than the buffer is cut to 4,099 characters.
  const std::string longText(5000, 'L');
  osDebugPrint(1, "%s", longText.c_str());
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), std::string(kOsDebugBufferSize - 1, 'L'));
}

}  // namespace

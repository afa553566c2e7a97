// Whole-file access in the system directory: the path built from SystemRoot,
// its 127-character limit, reads into tagged paged pool that nothing outlives
// on failure, and create-or-overwrite writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/registry_store.h"
#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace ztgm_test {
namespace {

constexpr uint32_t kTagZt = 0x745A;  // 'Z','t'
const char kCurrentVersion[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

using SystemFilesTest = OsLayerTest;

std::string narrow(const WCHAR* text) {
  std::string out;
  while (*text) out.push_back(static_cast<char>(*text++));
  return out;
}

TEST_F(SystemFilesTest, SystemDirPathIsSystemRootAndSystem32) {
  ULONG length = 99;
  ASSERT_EQ(ZtgmGetSystemDirPath(nullptr, 0, &length), STATUS_SUCCESS);
  EXPECT_EQ(length, 20u);  // "C:\Windows\System32\"
  WCHAR buffer[64];
  std::memset(buffer, 0xCC, sizeof(buffer));
  ASSERT_EQ(ZtgmGetSystemDirPath(buffer, 64, &length), STATUS_SUCCESS);
  EXPECT_EQ(narrow(buffer), "C:\\Windows\\System32\\");
  EXPECT_EQ(length, 20u);
  // One character short of the NUL.
  EXPECT_EQ(ZtgmGetSystemDirPath(buffer, 20, &length), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(ZtgmGetSystemDirPath(buffer, 21, &length), STATUS_SUCCESS);
  // The value name is compared without regard to case; a value of another
  // type is refused.
  ztplat::regReset();
  ztplat::regSetString(kCurrentVersion, "SYSTEMROOT", "D:\\Win");
  ASSERT_EQ(ZtgmGetSystemDirPath(buffer, 64, &length), STATUS_SUCCESS);
  EXPECT_EQ(narrow(buffer), "D:\\Win\\System32\\");
  ztplat::regReset();
  ztplat::regSetDword(kCurrentVersion, "SystemRoot", 1);
  EXPECT_EQ(ZtgmGetSystemDirPath(buffer, 64, &length), STATUS_OBJECT_TYPE_MISMATCH);
  ztplat::regReset();
  EXPECT_FALSE(NT_SUCCESS(ZtgmGetSystemDirPath(buffer, 64, &length)));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(ztplat::ntosOpenHandleCount(), 0u);
}

// "\??\C:\Windows\System32\" is 24 characters; a name of 103 makes 127.
TEST_F(SystemFilesTest, PathOf127CharactersIsReadAnd128Overflows) {
  struct Case {
    size_t nameChars;
    NTSTATUS read;
  } cases[] = {{103, STATUS_SUCCESS}, {104, STATUS_BUFFER_OVERFLOW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameChars);
    const std::string name = std::string(c.nameChars - 4, 'p') + ".cfg";
    writeFile("C:\\Windows\\System32\\" + name, "profile");
    PVOID image = reinterpret_cast<PVOID>(1);
    ULONG length = 7;
    EXPECT_EQ(ZtgmReadSystemFile(w(wide(name)), &image, &length), c.read);
    if (c.read == STATUS_SUCCESS) {
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(length, 7u);
      EXPECT_EQ(std::memcmp(image, "profile", 7), 0);
      EXPECT_EQ(ztplat::ntosPoolBlocks(kTagZt), 1u);
      ZtgmFreePoolBlock(image);
    } else {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(ZtgmWriteSystemFile("x", 1, w(wide(name))), c.read);
    EXPECT_EQ(readFile("C:\\Windows\\System32\\" + name), c.read == STATUS_SUCCESS ? "x" : "profile");
  }
  EXPECT_EQ(ztplat::ntosPoolTotalBlocks(), 0u);
  EXPECT_EQ(ztplat::ntosOpenHandleCount(), 0u);
  // A system directory that alone leaves no room for a name.
  ztplat::regSetString(kCurrentVersion, "SystemRoot", "C:\\" + std::string(111, 'W'));  // 124 with "\System32\"
  PVOID image = nullptr;
  ULONG length = 0;
  EXPECT_EQ(ZtgmReadSystemFile(w(wide("a")), &image, &length), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(ZtgmWriteSystemFile("x", 1, w(wide("a"))), STATUS_BUFFER_OVERFLOW);
}

TEST_F(SystemFilesTest, FailedReadsLeaveNothingAllocated) {
  writeFile("C:\\Windows\\System32\\ZtUserApp.cfg", std::string(300, 'u'));
  struct Case {
    const char* name;
    const char* file;
    bool failAllocation;
    NTSTATUS status;
  } cases[] = {
      {"missing file", "ZtNone.cfg", false, STATUS_OBJECT_NAME_NOT_FOUND},
      {"failed allocation", "ZtUserApp.cfg", true, STATUS_INSUFFICIENT_RESOURCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failAllocation) ztplat::ntosFailPoolAllocation(1);
    PVOID image = reinterpret_cast<PVOID>(1);
    ULONG length = 5;
    EXPECT_EQ(ZtgmReadSystemFile(w(wide(c.file)), &image, &length), c.status);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ztplat::ntosPoolTotalBlocks(), 0u);
    EXPECT_EQ(ztplat::ntosOpenHandleCount(), 0u);
  }
  // The same file reads once the pool gives memory again, in a paged block
  // tagged 'Zt'.
  PVOID image = nullptr;
  ULONG length = 0;
  ASSERT_EQ(ZtgmReadSystemFile(w(wide("ZtUserApp.cfg")), &image, &length), STATUS_SUCCESS);
  EXPECT_EQ(length, 300u);
  EXPECT_EQ(ztplat::ntosPoolBytes(kTagZt), 300u);
  ZtgmFreePoolBlock(image);
}

TEST_F(SystemFilesTest, WriteCreatesOrOverwritesTheWholeFile) {
  const std::string name = "ZtUserApp.cfg";
  ASSERT_EQ(ZtgmWriteSystemFile("first contents", 14, w(wide(name))), STATUS_SUCCESS);
  EXPECT_EQ(readFile("C:\\Windows\\System32\\" + name), "first contents");
  // A shorter image replaces the file: nothing of the old one stays behind.
  ASSERT_EQ(ZtgmWriteSystemFile("second", 6, w(wide(name))), STATUS_SUCCESS);
  EXPECT_EQ(readFile("C:\\Windows\\System32\\" + name), "second");
  PVOID image = nullptr;
  ULONG length = 0;
  ASSERT_EQ(ZtgmReadSystemFile(w(wide(name)), &image, &length), STATUS_SUCCESS);
  EXPECT_EQ(std::string(static_cast<const char*>(image), length), "second");
  ZtgmFreePoolBlock(image);
  EXPECT_EQ(ztplat::ntosOpenHandleCount(), 0u);
}

}  // namespace
}  // namespace ztgm_test

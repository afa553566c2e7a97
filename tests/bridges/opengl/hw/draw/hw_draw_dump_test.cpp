// The chip-image dump's file name and file write: the numbered names, the
// refused names that do not fit, and the files that are never written
// (a link at the path, a missing directory).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridges/opengl/icd/lifecycle_support.h"
#include "hw/draw/hw_draw_dump.h"

namespace zticd_test {
namespace {

using namespace zticd;

std::string readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HwDumpName, DirectoryIsAPrefixAndTheCountHasFourDigitsOrMore) {
  struct Case {
    const char* directory;
    uint32_t count;
    const char* name;
  } const cases[] = {
      {"c:\\", 42, "c:\\DRAW0042.IMG"},
      {"c:\\", 0, "c:\\DRAW0000.IMG"},
      {"c:\\", 9999, "c:\\DRAW9999.IMG"},
      {"c:\\", 10000, "c:\\DRAW10000.IMG"},
      {"c:\\", 123456, "c:\\DRAW123456.IMG"},
      {"c:\\dumps", 1, "c:\\dumpsDRAW0001.IMG"},
      {"C:\\dumps\\", 7, "C:\\dumps\\DRAW0007.IMG"},
      {"", 3, "DRAW0003.IMG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[kHwDumpNameBytes];
    std::memset(name, 'x', sizeof(name));
    ASSERT_TRUE(hwFormatDumpName(name, c.directory, c.count));
    EXPECT_STREQ(name, c.name);
  }
}

// 260 bytes with the terminator: a 247-character directory leaves room for
// "DRAW0001.IMG"; one character more, or a fifth digit, would be cut, and a
// cut name is refused rather than written to some other file.
TEST(HwDumpName, NamesLongerThan259CharactersAreRefused) {
  struct Case {
    size_t directoryLength;
    uint32_t count;
    bool fits;
  } const cases[] = {
      {247, 1, true},
      {248, 1, false},
      {247, 10000, false},
      {246, 10000, true},
      {259, 1, false},
      {300, 1, false},  // a field without its terminator is read no further than 260
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directoryLength);
    SCOPED_TRACE(c.count);
    const std::string directory = "C:\\" + std::string(c.directoryLength - 3, 'd');
    char name[kHwDumpNameBytes];
    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(hwFormatDumpName(name, directory.c_str(), c.count), c.fits);
    if (c.fits) {
      EXPECT_EQ(std::strlen(name), c.directoryLength + (c.count >= 10000 ? 13 : 12));
      EXPECT_EQ(std::strncmp(name, directory.c_str(), c.directoryLength), 0);
    } else {
      EXPECT_STREQ(name, "");
    }
  }
  char name[kHwDumpNameBytes];
  EXPECT_FALSE(hwFormatDumpName(name, nullptr, 1));
}

class HwDumpFileTest : public ::testing::Test {
 protected:
  SandboxDirectory sandbox_;
};

TEST_F(HwDumpFileTest, WritesTheBytesAndReplacesAnOlderFile) {
  const uint8_t first[6] = {0x00, 0x11, 0xC0, 0xFF, 0x00, 0x7E};
  ASSERT_TRUE(hwWriteDumpFile("C:\\DRAW0001.IMG", first, 6));
  EXPECT_EQ(readHostFile(sandbox_.hostPath("C:\\DRAW0001.IMG")), std::string("\x00\x11\xC0\xFF\x00\x7E", 6));
  const uint8_t second[2] = {0xAB, 0xCD};
  ASSERT_TRUE(hwWriteDumpFile("C:\\DRAW0001.IMG", second, 2));
  EXPECT_EQ(readHostFile(sandbox_.hostPath("C:\\DRAW0001.IMG")), std::string("\xAB\xCD", 2));
}

TEST_F(HwDumpFileTest, RefusedPathsWriteNothing) {
  const std::filesystem::path target = sandbox_.hostPath("C:\\keep.bin");
  { std::ofstream(target, std::ios::binary) << "keep"; }
  const std::filesystem::path link = sandbox_.hostPath("C:\\DRAW0002.IMG");
  std::filesystem::create_symlink(target, link);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  struct Case {
    const char* name;
  } const cases[] = {
      {"C:\\DRAW0002.IMG"},          // a link at the path is not followed
      {"C:\\missing\\DRAW0003.IMG"},  // no such directory
      {""},
      {nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_FALSE(hwWriteDumpFile(c.name, bytes, 4));
  }
  EXPECT_EQ(readHostFile(target), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.hostPath("C:\\missing")));
}

}  // namespace
}  // namespace zticd_test

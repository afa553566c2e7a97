#include <base/sandbox.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class BaseSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zt_sandbox_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ztplat::sandboxSetRoot(root_);
    ztplat::sandboxResetCurrentDirectory();
    fs::create_directories(root_ + "/C/Windows/System32");
    fs::create_directories(root_ + "/C/Program Files/App");
    std::ofstream(root_ + "/C/Windows/System32/Monitor.INI") << "x";
  }
  void TearDown() override {
    ztplat::sandboxResetCurrentDirectory();
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(BaseSandbox, MapsWindowsPathFormsBelowTheRoot) {
  struct Case {
    const char* windows;
    const char* host;  // relative to the root; nullptr: unusable
  } cases[] = {
      {"C:\\Windows\\System32\\x.ini", "/C/Windows/System32/x.ini"},
      {"c:/windows/system32/new.bin", "/C/Windows/System32/new.bin"},
      {"\\SystemRoot\\System32\\x.bin", "/C/Windows/System32/x.bin"},
      {"\\systemroot", "/C/Windows"},
      {"\\??\\C:\\dir\\f", "/C/dir/f"},
      {"\\\\?\\C:\\dir\\f", "/C/dir/f"},
      {"\\DosDevices\\D:\\f", "/D/f"},
      {"C:\\", "/C"},
      {"\\rooted\\f", "/C/rooted/f"},
      {"relative\\f.txt", "/C/relative/f.txt"},
      {"C:rel", "/C/rel"},
      {"C:\\a\\.\\b\\..\\c", "/C/a/c"},
      {"C:\\..\\..\\..\\etc\\passwd", "/C/etc/passwd"},
      {"..\\..\\x", "/C/x"},
      {"\\SystemRoot\\..\\..\\..\\x", "/C/x"},
      {"C:\\dir.\\name. ", "/C/dir/name"},
      {"", nullptr},
      {"\\\\server\\share\\f", nullptr},
      {"C:\\bad|name", nullptr},
      {"C:\\a\\b:stream", nullptr},
      {"C:\\what?", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    std::string mapped = ztplat::sandboxMapPath(c.windows);
    if (!c.host) {
      EXPECT_EQ(mapped, "");
    } else {
      EXPECT_EQ(mapped, root_ + c.host);
    }
  }
}

TEST_F(BaseSandbox, MatchesExistingComponentsWithoutCase) {
  EXPECT_EQ(ztplat::sandboxMapPath("C:\\WINDOWS\\system32\\monitor.ini"), root_ + "/C/Windows/System32/Monitor.INI");
  // New components keep their case, also below a missing directory.
  EXPECT_EQ(ztplat::sandboxMapPath("c:\\program files\\NEW\\Sub\\f"), root_ + "/C/Program Files/NEW/Sub/f");
  // A lower-case drive directory is found too.
  fs::create_directories(root_ + "/d/Data");
  EXPECT_EQ(ztplat::sandboxMapPath("D:\\DATA\\x"), root_ + "/d/Data/x");
  // With two case variants present the exact one wins.
  fs::create_directories(root_ + "/C/windows");
  EXPECT_EQ(ztplat::sandboxMapPath("C:\\windows\\f"), root_ + "/C/windows/f");
  EXPECT_EQ(ztplat::sandboxMapPath("C:\\Windows\\f"), root_ + "/C/Windows/f");
}

TEST_F(BaseSandbox, CurrentDirectoryMustExistAndAnchorsRelativePaths) {
  EXPECT_EQ(ztplat::sandboxCurrentDirectory(), "C:\\");
  EXPECT_FALSE(ztplat::sandboxSetCurrentDirectory("C:\\Missing"));
  EXPECT_FALSE(ztplat::sandboxSetCurrentDirectory("C:\\Windows\\System32\\Monitor.INI"));  // a file
  EXPECT_EQ(ztplat::sandboxCurrentDirectory(), "C:\\");

  ASSERT_TRUE(ztplat::sandboxSetCurrentDirectory("C:\\Program Files\\App"));
  EXPECT_EQ(ztplat::sandboxCurrentDirectory(), "C:\\Program Files\\App");
  EXPECT_EQ(ztplat::sandboxMapPath("ZtDriver.out"), root_ + "/C/Program Files/App/ZtDriver.out");
  EXPECT_EQ(ztplat::sandboxMapPath("..\\Other\\f"), root_ + "/C/Program Files/Other/f");
  EXPECT_EQ(ztplat::sandboxMapPath("\\top"), root_ + "/C/top");

  ASSERT_TRUE(ztplat::sandboxSetCurrentDirectory(".."));
  EXPECT_EQ(ztplat::sandboxCurrentDirectory(), "C:\\Program Files");
  ASSERT_TRUE(ztplat::sandboxSetCurrentDirectory("..\\..\\..\\.."));
  EXPECT_EQ(ztplat::sandboxCurrentDirectory(), "C:\\");
}

TEST_F(BaseSandbox, SetRootMakesRelativeRootsAbsolute) {
  ztplat::sandboxSetRoot("rel/dir/");
  EXPECT_EQ(ztplat::sandboxRoot(), fs::current_path().string() + "/rel/dir");
  EXPECT_EQ(ztplat::sandboxMapPath("C:\\f"), fs::current_path().string() + "/rel/dir/C/f");
  ztplat::sandboxSetRoot(root_);
}

}  // namespace

namespace {

// Symbolic links inside the root are followed only while they stay inside:
// a link to an outside file or folder, or a dangling one, makes the path
// unusable, so nothing is read, created or truncated outside the root.
TEST_F(BaseSandbox, LinksThatLeaveTheRootAreRefused) {
  char outsideTemplate[] = "/tmp/zt_outside_XXXXXX";
  ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
  const std::string outside = outsideTemplate;
  std::ofstream(outside + "/victim.txt") << "keep";
  fs::create_symlink(outside + "/victim.txt", root_ + "/C/Windows/System32/OGLError.txt");
  fs::create_symlink(outside, root_ + "/C/ZtTracing");
  fs::create_symlink(outside + "/missing.txt", root_ + "/C/dangling.txt");
  fs::create_symlink("../../..", root_ + "/C/Windows/up");
  fs::create_symlink(root_ + "/C/Windows", root_ + "/C/inside");
  fs::create_symlink("System32/Monitor.INI", root_ + "/C/Windows/relative.ini");

  struct Case {
    const char* windows;
    const char* host;  // relative to the root; nullptr: refused
  } cases[] = {
      {"C:\\Windows\\System32\\OGLError.txt", nullptr},
      {"C:\\ZtTracing\\TraceLog.txt", nullptr},
      {"C:\\ZtTracing", nullptr},
      {"C:\\dangling.txt", nullptr},
      {"C:\\Windows\\up\\etc\\passwd", nullptr},
      {"C:\\inside\\System32\\Monitor.INI", "/C/inside/System32/Monitor.INI"},
      {"C:\\Windows\\relative.ini", "/C/Windows/relative.ini"},
      {"C:\\inside\\new.txt", "/C/inside/new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(ztplat::sandboxMapPath(c.windows), c.host ? root_ + c.host : std::string());
  }
  EXPECT_FALSE(ztplat::sandboxSetCurrentDirectory("C:\\ZtTracing"));
  std::ifstream victim(outside + "/victim.txt");
  std::string text;
  victim >> text;
  EXPECT_EQ(text, "keep");
  fs::remove_all(outside);
}

}  // namespace

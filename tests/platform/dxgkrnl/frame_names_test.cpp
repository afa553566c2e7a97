// The names the headless session gives saved frames: a window's title with
// the characters a file name cannot hold made '_', the window's handle when
// it has no usable title, "source<k>" for a present without a window, each
// counted from 1 per name. The presents here name no context, so no display
// can be read and every frame reports its path as not saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dxgkrnl_control.h"

namespace {

TEST(FrameNames, FramesAreNamedByTitleOrHandleAndCountedPerName) {
  char pattern[] = "/tmp/zt-frame-names-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  setenv("ZT_FRAME_DIR", dir.c_str(), 1);
  unsetenv("ZT_FRAME_LIMIT");
  const std::string longTitle(80, 'w');
  struct Case {
    uint64_t window;
    const char* title;
    uint32_t source;
    const char* name;
  } cases[] = {
      {0x10030, "until Escape", 0, "until Escape-1.png"},
      {0x10030, "until Escape", 0, "until Escape-2.png"},
      // Another window of the same title goes on counting: nothing is overwritten.
      {0x10044, "until Escape", 0, "until Escape-3.png"},
      {0x10040, "", 0, "00010040-1.png"},
      {0x10040, "", 0, "00010040-2.png"},
      {0x10050, "a/b\\c:d*e?f\"g<h>i|j\tk", 0, "a_b_c_d_e_f_g_h_i_j_k-1.png"},
      {0x10060, "..", 0, "00010060-1.png"},
      {0x10070, " . ", 0, "00010070-1.png"},
      {0x10080, longTitle.c_str(), 0, nullptr},
      {0, "ignored without a window", 1, "source1-1.png"},
      {0, "", 1, "source1-2.png"},
      {0, "", 0, "source0-1.png"},
  };
  const std::string longName = std::string(64, 'w') + "-1.png";
  for (const Case& c : cases) {
    const std::string name = c.name ? c.name : longName;
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    const bool end = ztplat::dxgkFramePresented(0, c.window, c.title, c.source, RECT{0, 0, 16, 16});
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(end);
    EXPECT_EQ(output, "ZT_FRAME_DIR: frame " + dir + "/" + name + " not saved: the display could not be read\n");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

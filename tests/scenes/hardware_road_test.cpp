// The scenes on the hardware road: clears, draws and reads through opengl32
// on the installed machine with the chip doing its part, read back after
// glFinish as a program reads them.
#include <gtest/gtest.h>

#include <vector>

#include "context/records/pixel_ops.h"
#include "gl_state_support.h"

namespace {

class HardwareRoadTest : public GlStateTest {
 protected:
  zticd::GcPixelPathCalls* calls() {
    auto* c = static_cast<zticd::GcPixelPathCalls*>(driverSymbol("_ZN5zticd16gcPixelPathCallsE"));
    EXPECT_NE(c, nullptr);
    return c;
  }
};

// A clear the chip makes is what glReadPixels returns after glFinish, read
// by the chip's road (the software read is not taken); each colour replaces
// the one before.
TEST_F(HardwareRoadTest, AClearIsReadBackAfterFinish) {
  struct Case {
    float r, g, b, a;
    std::vector<unsigned char> rgba;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 1.0f, {0xFF, 0x00, 0x00, 0xFF}},
      {0.0f, 1.0f, 0.0f, 0.0f, {0x00, 0xFF, 0x00, 0x00}},
      {0.2f, 0.4f, 0.6f, 0.8f, {0x33, 0x66, 0x99, 0xCC}},
  };
  zticd::GcPixelPathCalls* c = calls();
  ASSERT_NE(c, nullptr);
  glViewport(0, 0, 64, 64);
  for (const Case& k : cases) {
    *c = {};
    glClearColor(k.r, k.g, k.b, k.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::vector<unsigned char> read(4 * 4 * 3, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(10, 20, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(c->swRead, 0) << "the read went to the software set";
    std::vector<unsigned char> expected;
    for (int i = 0; i < 12; ++i) expected.insert(expected.end(), k.rgba.begin(), k.rgba.end());
    EXPECT_EQ(read, expected) << "clear colour " << k.r << " " << k.g << " " << k.b << " " << k.a;
  }
}

}  // namespace

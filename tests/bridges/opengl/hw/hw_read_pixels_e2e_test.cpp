// glReadPixels of a window on the adapter the process opened over the built
// kernel driver, through the GL entry points: the window is painted by
// scissored clears on the processor, and the bytes that reach the
// application's memory are checked for each format, type and pack state,
// and at the window's edges.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/registry_store.h"
#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/hw_context.h"
#include "icd/icd_context.h"
#include "win32/user32_control.h"

namespace zticd {
namespace {

using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::TestWindow;

constexpr uint8_t S = 0xEE;  // the client buffer's sentinel

// The window's colours (R, G, B, A bytes): A everywhere, B in the
// bottom-left 8 x 4 pixels, C in the top-right 8 x 4 pixels.
#define PX_A 255, 127, 0, 255
#define PX_B 0, 0, 255, 0
#define PX_C 51, 102, 153, 204

class HwReadPixels : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    zticd_test::MakeCurrentTest::SetUp();
    // Clears that leave pixels: the context's device reads the setting from
    // the adapter key when the context is made.
    const DWORD one = 1;
    ztplat::regSetValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_UseCPUClearViews", REG_DWORD, &one,
                        sizeof one);
    w_ = zticd_test::makeWindow(kFormatA, 40, 30, 16, 8, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    HwContext* hw = gc_->hw.device.hwContext;
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(hw->device.settings.ZTGDW_UseCPUClearViews, 1u);
    ASSERT_EQ(gc_->visual.alphaBits, 8u);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 4);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(8, 4, 8, 4);
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    icdDrvReleaseContext(0);
    if (handle_) icdDeleteContext(handle_);
    closeWindow(w_);
    zticd_test::MakeCurrentTest::TearDown();
  }
  // Reads into a buffer of `bytes` sentinel bytes.
  std::vector<uint8_t> read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, size_t bytes) {
    std::vector<uint8_t> out(bytes, S);
    glReadPixels(x, y, w, h, format, type, out.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return out;
  }
  TestWindow w_;
  uint32_t handle_ = 0;
  GlContext* gc_ = nullptr;
};

// The 2 x 2 pixels from (7, 3): row 0 is B A, row 1 is A C.
TEST_F(HwReadPixels, EachFormatAndTypeGetsTheWindowsPixels) {
  struct Row {
    const char* what;
    GLenum format, type;
    GLint alignment;
    std::vector<uint8_t> want;  // followed by one sentinel byte
  };
  const Row rows[] = {
      {"RGBA", GL_RGBA, GL_UNSIGNED_BYTE, 4, {PX_B, PX_A, PX_A, PX_C}},
      {"BGRA", GL_BGRA, GL_UNSIGNED_BYTE, 4, {255, 0, 0, 0, 0, 127, 255, 255, 0, 127, 255, 255, 153, 102, 51, 204}},
      // Six bytes a row, padded to eight.
      {"RGB, alignment 4", GL_RGB, GL_UNSIGNED_BYTE, 4, {0, 0, 255, 255, 127, 0, S, S, 255, 127, 0, 51, 102, 153}},
      {"RGB, alignment 1", GL_RGB, GL_UNSIGNED_BYTE, 1, {0, 0, 255, 255, 127, 0, 255, 127, 0, 51, 102, 153}},
      // The average of red, green and blue: 85, 127.33 and 102.
      {"LUMINANCE", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, {85, 127, 127, 102}},
      {"ALPHA, alignment 4", GL_ALPHA, GL_UNSIGNED_BYTE, 4, {0, 255, S, S, 255, 204}},
      // Little-endian 16-bit words 0x001F, 0xFBE0 / 0xFBE0, 0x3332: packed
      // fields are truncated (blue 0.6 x 31 = 18.6 gives 18).
      {"RGB 5-6-5", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, {0x1F, 0x00, 0xE0, 0xFB, 0xE0, 0xFB, 0x32, 0x33}},
      // Red in the top byte of each word.
      {"RGBA 8-8-8-8", GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4,
       {0, 255, 0, 0, 255, 0, 127, 255, 255, 0, 127, 255, 204, 153, 102, 51}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    glPixelStorei(GL_PACK_ALIGNMENT, r.alignment);
    std::vector<uint8_t> want = r.want;
    want.push_back(S);
    EXPECT_EQ(read(7, 3, 2, 2, r.format, r.type, want.size()), want);
  }
}

TEST_F(HwReadPixels, FloatsAreTheStoredBytesOver255) {
  std::vector<float> out(17, -1.0f);
  glReadPixels(7, 3, 2, 2, GL_RGBA, GL_FLOAT, out.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const float want[16] = {0, 0, 1, 0, 1, 127 / 255.0f, 0, 1, 1, 127 / 255.0f, 0, 1, 0.2f, 0.4f, 0.6f, 0.8f};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << "element " << i;
  EXPECT_EQ(out[16], -1.0f);
}

TEST_F(HwReadPixels, ThePackRowLengthAndSkipsPlaceTheRows) {
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  // Rows of 12 bytes; the image starts at row 1, pixel 1.
  EXPECT_EQ(read(7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 40),
            (std::vector<uint8_t>{S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, PX_B, PX_A,
                                  S, S, S, S, PX_A, PX_C, S, S, S, S}));
}

TEST_F(HwReadPixels, ReadsAtTheEdgesLeaveThePixelsOutsideTheWindowUntouched) {
  // From (15, 7) only the window's top-right pixel is inside: client pixel 0.
  EXPECT_EQ(read(15, 7, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16),
            (std::vector<uint8_t>{PX_C, S, S, S, S, S, S, S, S, S, S, S, S}));
  // From (-1, -1) only the bottom-left pixel is inside: client pixel 3.
  EXPECT_EQ(read(-1, -1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16),
            (std::vector<uint8_t>{S, S, S, S, S, S, S, S, S, S, S, S, PX_B}));
  // A whole row across the window from x = -2: columns 2..17 of the client
  // row hold the window's bottom row, the two on either side stay.
  std::vector<uint8_t> row = read(-2, 0, 20, 1, GL_RGBA, GL_UNSIGNED_BYTE, 80);
  const std::vector<uint8_t> b = {PX_B}, a = {PX_A}, s(4, S);
  for (int i = 0; i < 20; ++i) {
    const std::vector<uint8_t>& want = i < 2 || i >= 18 ? s : (i < 10 ? b : a);
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 * i, row.begin() + 4 * i + 4), want) << "pixel " << i;
  }
}

}  // namespace
}  // namespace zticd

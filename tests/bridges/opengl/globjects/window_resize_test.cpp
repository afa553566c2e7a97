// A window resized again and again through the runtime on the adapter the
// process opened: each resize remakes the drawable's surfaces, and the
// hardware surface slots the old surfaces held are released with them, so
// that clears and swaps at the new size never reach a freed surface.
#include "gl_state_support.h"

namespace {

class WindowResizeTest : public GlStateTest {};

TEST_F(WindowResizeTest, SurfacesRemadeByResizesGiveTheirSlotsBack) {
  struct Case {
    int rounds;
    int width, height;
    bool moveToo;
  } const cases[] = {
      {48, 64, 48, false},
      {48, 300, 200, true},
      {16, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    for (int k = 0; k < c.rounds; ++k) {
      const int w = c.width + (k % 7) * 3;
      const int h = c.height + (k % 5) * 2;
      const UINT flags = SWP_NOZORDER | (c.moveToo ? 0 : SWP_NOMOVE);
      ASSERT_TRUE(SetWindowPos(window_, nullptr, k % 11, k % 13, w, h, flags));
      glViewport(0, 0, w, h);
      glClearColor(static_cast<float>(k % 2), 0.25f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glBegin(GL_TRIANGLES);
      glVertex2f(-1, -1);
      glVertex2f(1, -1);
      glVertex2f(0, 1);
      glEnd();
      ASSERT_TRUE(SwapBuffers(hdc_));
    }
    glFinish();
    EXPECT_EQ(takeError(), 0u);
  }
}

}  // namespace

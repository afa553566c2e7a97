// The clip of a framebuffer read rectangle against the read drawable.
#include <memory>

#include "context/drawable_device.h"
#include "pixel/framebuffer_stages.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Checks pxClipReadRect on a context whose read drawable is 100 by 480 and whose draw drawable is
// smaller. Each case writes a rectangle into the transfer descriptor, runs the clip, then compares
// the moved origin, the reduced size and the target skips. The read device's yInverted and the
// context's readFramebufferName together decide which way rows run, and so which edge is cut.
class ReadClip : public PixelFixture {
 protected:
  ReadClip() : read(std::make_unique<DrawableDevice>()), draw(std::make_unique<DrawableDevice>()) {
    read->lastWidth = 100, read->lastHeight = 480;
    // The draw drawable is another size: the read is not bounded by it.
    draw->lastWidth = 20, draw->lastHeight = 20, draw->yInverted = 0;
    // The context gets plain addresses while the fixture keeps ownership, so both devices must
    // live through each clip call.
    gc->readDevice = read.get();
    gc->drawDevice = draw.get();
  }
  std::unique_ptr<DrawableDevice> read, draw;
};

// Pixels cut before the start become skips: srcX -3 with width 10 gives srcX 0, width 7 and
// targetSkipPixels 3. A cut at the far end only shrinks the size. Bottom-up rows count down from
// srcY, so a start at 481 drops rows 481 and 480, begins at 479 and keeps 8 of 10.
TEST_F(ReadClip, CutsTheRectangleToTheReadDrawable) {
  struct Row {
    const char* what;
    int32_t bottomUp;
    float srcX, srcY;
    int32_t width, height;
    bool ok;
    float wantX, wantY;
    int32_t wantWidth, wantHeight, skipPixels, skipRows;
  } rows[] = {
      {"left edge", 0, -3.0f, 0.0f, 10, 5, true, 0.0f, 0.0f, 7, 5, 3, 0},
      {"ends at the left edge", 0, -10.0f, 0.0f, 10, 5, true, 0.0f, 0.0f, 0, 5, 10, 0},
      {"wholly left", 0, -11.0f, 0.0f, 10, 5, false, 0, 0, 0, 0, 0, 0},
      // Bounded by the read drawable's 100 columns, not the draw drawable's 20.
      {"right edge", 0, 90.0f, 0.0f, 20, 5, true, 90.0f, 0.0f, 10, 5, 0, 0},
      {"inside", 0, 10.0f, 10.0f, 50, 50, true, 10.0f, 10.0f, 50, 50, 0, 0},
      {"below", 0, 0.0f, -4.0f, 10, 10, true, 0.0f, 0.0f, 10, 6, 0, 4},
      {"above", 0, 0.0f, 475.0f, 10, 10, true, 0.0f, 475.0f, 10, 5, 0, 0},
      {"wholly above", 0, 0.0f, 481.0f, 10, 0, false, 0, 0, 0, 0, 0, 0},
      {"bottom-up inside", 1, 0.0f, 479.0f, 10, 10, true, 0.0f, 479.0f, 10, 10, 0, 0},
      {"bottom-up above the top", 1, 0.0f, 481.0f, 10, 10, true, 0.0f, 479.0f, 10, 8, 0, 2},
      {"bottom-up past row 0", 1, 0.0f, 3.0f, 10, 10, true, 0.0f, 3.0f, 10, 4, 0, 0},
      {"bottom-up wholly above", 1, 0.0f, 500.0f, 10, 10, false, 0, 0, 0, 0, 0, 0},
      // Edges: a rectangle that ends exactly at the drawable's edge is kept
      // with no rows; one row further is a failure.
      {"bottom-up ends at the top", 1, 0.0f, 481.0f, 10, 2, true, 0.0f, 479.0f, 10, 0, 0, 2},
      {"bottom-up one past the top", 1, 0.0f, 481.0f, 10, 1, false, 0, 0, 0, 0, 0, 0},
      {"bottom-up ends one below row 0", 1, 0.0f, 3.0f, 10, 5, true, 0.0f, 3.0f, 10, 4, 0, 0},
      {"bottom-up ends at row 0", 1, 0.0f, 3.0f, 10, 4, true, 0.0f, 3.0f, 10, 4, 0, 0},
      {"below, ends at row 0", 0, 0.0f, -4.0f, 10, 4, true, 0.0f, 0.0f, 10, 0, 0, 4},
      {"bottom-up starts at the height", 1, 0.0f, 480.0f, 10, 10, true, 0.0f, 479.0f, 10, 9, 0, 1},
      {"starts at the top", 0, 0.0f, 480.0f, 10, 5, true, 0.0f, 480.0f, 10, 0, 0, 0},
      {"ends at the top", 0, 0.0f, 470.0f, 10, 10, true, 0.0f, 470.0f, 10, 10, 0, 0},
  };
  for (const Row& r : rows) {
    pxClearTransfer(t.get());
    // This flag takes effect only because the zeroed context leaves readFramebufferName at 0.
    read->yInverted = r.bottomUp;
    t->srcX = r.srcX, t->srcY = r.srcY, t->width = r.width, t->height = r.height;
    EXPECT_EQ(pxClipReadRect(t.get(), gc.get()), r.ok) << r.what;
    // A rejected rectangle is judged by the return value alone; the zeros in its want columns are
    // fillers.
    if (!r.ok) continue;
    EXPECT_EQ(t->srcX, r.wantX) << r.what;
    EXPECT_EQ(t->srcY, r.wantY) << r.what;
    EXPECT_EQ(t->width, r.wantWidth) << r.what;
    EXPECT_EQ(t->height, r.wantHeight) << r.what;
    EXPECT_EQ(t->targetSkipPixels, r.skipPixels) << r.what;
    EXPECT_EQ(t->targetSkipRows, r.skipRows) << r.what;
  }
}

// The rectangle and yInverted stay the same for both calls, so the differing results come from the
// framebuffer name.
TEST_F(ReadClip, BottomUpCountsOnlyForTheWindowFramebuffer) {
  read->yInverted = 1;
  gc->readFramebufferName = 7;
  t->srcX = 0.0f, t->srcY = 481.0f, t->width = 10, t->height = 10;
  // Rows run upward in a framebuffer object: the whole rectangle is above.
  EXPECT_FALSE(pxClipReadRect(t.get(), gc.get()));
  gc->readFramebufferName = 0;
  // The clip edits the descriptor in place, so the second call needs a cleared and refilled one.
  pxClearTransfer(t.get());
  t->srcX = 0.0f, t->srcY = 481.0f, t->width = 10, t->height = 10;
  EXPECT_TRUE(pxClipReadRect(t.get(), gc.get()));
  EXPECT_EQ(t->height, 8);
}

}  // namespace
}  // namespace zticd

// The quantised line width (directly and through glLineWidth) and the first
// viewport of a context (directly and through the first make-current).
#include "texture_image_access_support.h"

#include "globjects/line_width_viewport.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST(LineWidth, WidthsAreHeldInRangeAndRoundedToTheGranularity) {
  GlLimits limits = {};
  limits.lineWidthRange[0] = 1.0f;
  limits.lineWidthRange[1] = 10.0f;
  limits.lineWidthGranularity = 0.125f;
  const struct {
    float width;
    float stored;
  } cases[] = {
      {1.3f, 1.25f},   {1.32f, 1.375f}, {0.5f, 1.0f},    {1.0f, 1.0f},  {20.0f, 10.0f},
      {10.0f, 10.0f},  {9.99f, 10.0f},  {1.0625f, 1.125f}, {1.06f, 1.0f}, {2.4f, 2.375f},
  };
  // The widths compare exactly because each expected value is a multiple of 0.125 or a range end,
  // which a float holds without error. 1.3 is 10.4 steps and drops to 10 (1.25); 1.0625 is 8.5
  // steps, and the tie goes up to 9 (1.125).
  for (const auto& c : cases) EXPECT_EQ(gcClampLineWidth(&limits, c.width), c.stored) << c.width;

  // Another range and granularity.
  limits.lineWidthRange[0] = 0.5f;
  limits.lineWidthRange[1] = 4.0f;
  limits.lineWidthGranularity = 0.25f;
  EXPECT_EQ(gcClampLineWidth(&limits, 0.8f), 0.75f);
  EXPECT_EQ(gcClampLineWidth(&limits, 0.9f), 1.0f);
  // Below the minimum the result is the minimum, although 0.25 is itself a whole step.
  EXPECT_EQ(gcClampLineWidth(&limits, 0.25f), 0.5f);
  EXPECT_EQ(gcClampLineWidth(&limits, 5.0f), 4.0f);

  // A maximum off the granularity's grid is reached only at or above it.
  limits.lineWidthRange[0] = 1.0f;
  limits.lineWidthRange[1] = 1.3f;
  limits.lineWidthGranularity = 0.125f;
  // Rounding alone would give 1.25 here (10.4 steps), so a width at the maximum has to return the
  // maximum itself.
  EXPECT_EQ(gcClampLineWidth(&limits, 1.3f), 1.3f);
  EXPECT_EQ(gcClampLineWidth(&limits, 1.29f), 1.25f);
  // Without a granularity the width stays as given.
  limits.lineWidthGranularity = 0.0f;
  EXPECT_EQ(gcClampLineWidth(&limits, 1.2f), 1.2f);
}

class LineWidthViewportTest : public TextureImageTest {};

TEST_F(LineWidthViewportTest, GlLineWidthStoresTheQuantisedWidth) {
  gc_->limits.lineWidthRange[0] = 1.0f;
  gc_->limits.lineWidthRange[1] = 10.0f;
  gc_->limits.lineWidthGranularity = 0.125f;
  glLineWidth(1.3f);
  // The requested width is kept unrounded beside the quantised one.
  EXPECT_EQ(gc_->lineWidth, 1.3f);
  EXPECT_EQ(gc_->lineWidthSmooth, 1.25f);
  glLineWidth(20.0f);
  EXPECT_EQ(gc_->lineWidthSmooth, 10.0f);
}

TEST_F(LineWidthViewportTest, TheFirstViewportIsTheDrawableHeldAtTheMaximum) {
  const struct {
    int32_t width, height;
    int32_t maxWidth, maxHeight;
    GcRect viewport;
  } cases[] = {
      {2000, 500, 1024, 1024, {0, 0, 1024, 500}},
      {640, 480, 1024, 1024, {0, 0, 640, 480}},
      {300, 4000, 1024, 2048, {0, 0, 300, 2048}},
      {0, 0, 1024, 1024, {0, 0, 0, 0}},
  };
  // Each axis is limited on its own, so 2000 x 500 becomes 1024 x 500 and the proportions are not
  // kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    gc_->limits.maxViewportWidth = c.maxWidth;
    gc_->limits.maxViewportHeight = c.maxHeight;
    // Stale values in all four fields, so that an expected zero can't pass merely because nothing
    // was written.
    gc_->viewport = GcRect{7, 7, 7, 7};
    // Cleared first, so that the bits checked below can only come from this call.
    clearDirty();
    gcSetInitialViewport(gc_, c.width, c.height);
    EXPECT_EQ(gc_->viewport.x, c.viewport.x);
    EXPECT_EQ(gc_->viewport.y, c.viewport.y);
    EXPECT_EQ(gc_->viewport.width, c.viewport.width);
    EXPECT_EQ(gc_->viewport.height, c.viewport.height);
    EXPECT_EQ(gc_->dirty.gl.words[1] & 0x1u, 0x1u) << "the viewport bit of the second word";
    EXPECT_EQ(gc_->dirty.gl.words[0] & 0x2u, 0x2u) << "its summary bit";
  }
}

TEST_F(LineWidthViewportTest, TheFirstMakeCurrentSetsTheViewportFromTheDrawable) {
  draw_.lastWidth = 9000;
  draw_.lastHeight = 300;
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  // Set between creation and binding, because the first make-current is what applies the limits:
  // 9000 is cut to 4096 and 300 stays.
  gc->limits.maxViewportWidth = 4096;
  gc->limits.maxViewportHeight = 4096;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_EQ(gc->viewport.x, 0);
  EXPECT_EQ(gc->viewport.y, 0);
  EXPECT_EQ(gc->viewport.width, 4096);
  EXPECT_EQ(gc->viewport.height, 300);
  // Puts the fixture's own context back as the current one before the test ends.
  makeCurrent(gc_);
}

}  // namespace
}  // namespace zticd_test

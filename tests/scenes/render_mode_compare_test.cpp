// The render-mode scene on the installed machine (opengl32, the chip
// transforming and lighting, the software set writing records and hits)
// compared with the same scene run by the system's software GL in the
// reference program: feedback tokens, counts and names exactly, window
// coordinates within 1e-3, colours within 1/255, hit depths within 1 part
// in 10^5 of the depth range (the transformation's precision GL allows; the
// software GL rounds its depths through float).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "gl_state_support.h"
#include "render_mode_scene.h"

namespace {

bool referenceResult(zttest::RenderModeResult* out) {
  // The reference GL keeps blocks until exit that the leak check would
  // count against the reference program.
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZT_OSMESA_RENDER_MODE_REFERENCE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char extra = 0;
  const size_t got = std::fread(out, sizeof(*out), 1, pipe);
  const size_t more = got == 1 ? std::fread(&extra, 1, 1, pipe) : 0;
  return pclose(pipe) == 0 && got == 1 && more == 0;
}

class RenderModeCompareTest : public GlStateTest {};

TEST_F(RenderModeCompareTest, FeedbackAndSelectionOfALitTransformedTriangleMatchTheSoftwareGl) {
  static const zttest::RenderModeGl gl = ZT_RENDER_MODE_GL(gl);
  zttest::RenderModeResult ours = {};
  zttest::renderModeRun(gl, &ours);
  zttest::RenderModeResult reference = {};
  ASSERT_TRUE(referenceResult(&reference)) << "the reference program failed";
  EXPECT_EQ(ours.error, 0u);
  ASSERT_EQ(reference.error, 0u);

  // GL_PASS_THROUGH_TOKEN 4, GL_POLYGON_TOKEN 3, then three vertices of
  // x, y, z and r, g, b, a.
  ASSERT_EQ(reference.feedbackCount, 2 + 2 + 3 * 7);
  ASSERT_EQ(ours.feedbackCount, reference.feedbackCount);
  const float head[4] = {1792, 4, 1795, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(reference.feedback[i], head[i]) << i;
    EXPECT_EQ(ours.feedback[i], head[i]) << i;
  }
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 7; ++k) {
      const int i = 4 + 7 * v + k;
      // The triangle is lit: no colour is the material's or zero.
      if (k >= 3 && k < 6) EXPECT_GT(reference.feedback[i], 0.05f) << i;
      EXPECT_NEAR(ours.feedback[i], reference.feedback[i], k < 3 ? 1e-3f : 1.0f / 255) << "vertex " << v << " word " << k;
    }
  }
  EXPECT_EQ(ours.feedback[ours.feedbackCount], -7.0f);

  // Two hits: {1 name, zmin, zmax, 3} and {2 names, zmin, zmax, 8, 2}.
  ASSERT_EQ(reference.hitCount, 2);
  ASSERT_EQ(ours.hitCount, 2);
  const int layout[2][2] = {{0, 1}, {4, 2}};  // first word, names
  const unsigned int names[2][2] = {{3, 0}, {8, 2}};
  for (int h = 0; h < 2; ++h) {
    const int at = layout[h][0];
    EXPECT_EQ(ours.select[at], static_cast<unsigned int>(layout[h][1])) << h;
    for (int d = 1; d <= 2; ++d) {
      const double a = ours.select[at + d] / 4294967295.0, b = reference.select[at + d] / 4294967295.0;
      EXPECT_NEAR(a, b, 1e-5) << "hit " << h << " depth " << d;
    }
    for (int n = 0; n < layout[h][1]; ++n) EXPECT_EQ(ours.select[at + 3 + n], names[h][n]) << h << "," << n;
  }
  // The second triangle lies further away.
  EXPECT_GT(reference.select[5], reference.select[1]);
  EXPECT_EQ(ours.select[9], 0xAAAAAAAAu);
}

}  // namespace

// glRasterPos*: argument conversion, the clip test and viewport mapping of
// the fixed-function case, the stored form of window y, the colours,
// texture coordinates, distance and point size it sets, the full vertex
// pipeline's order, and what a call inside glBegin/glEnd leaves alone. What
// the full pipeline computes is the back end's and the software
// rasteriser's: tests/scenes/hardware_road_raster_position_test.cpp reads it
// back on the installed machine.
#include <functional>
#include <string>
#include <vector>

#include "raster_position_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// This context has no back end: its bracket makes the software set active
// and restores the hardware set as the back end's does, and the software
// set's raster-position slot counts its calls.
int32_t gSoftwareRasterPosCalls = 0;
// The count is never reset, so a test reads it before its calls and checks the difference.
void countSoftwareRasterPos(GlContext*, uint32_t) { ++gSoftwareRasterPosCalls; }
void bracketBegin(GlContext* g) { g->deviceProcs = &g->swHooks; }
void bracketEnd(GlContext* g) { g->deviceProcs = &g->hw.device; }
// The slot and both hooks go in together: the begin hook points deviceProcs at swHooks, and
// without the end hook it would stay there after the call.
void installBracket(GlContext* g) {
  g->swHooks.spare1 = countSoftwareRasterPos;
  g->hw.rasterPosBegin = bracketBegin;
  g->hw.rasterPosEnd = bracketEnd;
}

TEST_F(RasterTest, ANewContextReportsTheInitialRasterState) {
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 0.0f, 0.0f, 0.0f, 1.0f);
  // The query and the stored field differ on the window framebuffer: the stored value is height
  // minus y, here 480 - 0, while the query above turns it back into 0.
  EXPECT_EQ(gc->rasterPos.windowPosition[1], 480.0f) << "window y 0 stored from the top of the drawable";
  EXPECT_EQ(valid(), GL_TRUE);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_SECONDARY_COLOR), 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 1.0f);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_INDEX), 1.0f);
  for (int u = 0; u < 8; ++u) {
    SCOPED_TRACE(u);
    // The texture coordinate query reports the active unit, so the unit has to be selected before
    // each read.
    zticd::glActiveTexture(GL_TEXTURE0 + u);
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_TEXTURE_COORDS), 0.0f, 0.0f, 0.0f, 1.0f);
  }
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(RasterTest, EveryFormConvertsItsArgumentsAndFillsZAndW) {
  // Viewport (0, 0, 2, 2) and depth range (0, 1) on an application
  // framebuffer: window = (x / w + 1, y / w + 1, z / w / 2 + 1 / 2), and
  // the fourth component reports w.
  bindFramebufferObject();
  window(2, 2);
  // Static storage lets the lambdas below use these arrays without a capture. The values are exact
  // in binary and stay within -w to w, so the results compare exactly: d4 (1, -1, 0, 4) gives 1 /
  // 4 + 1 = 1.25, -1 / 4 + 1 = 0.75 and 0.5, with w reported as 4.
  static const GLdouble d2[] = {-0.5, 0.25}, d3[] = {0, 0, -1}, d4[] = {1, -1, 0, 4};
  static const GLfloat f2[] = {-1, 1}, f3[] = {-0.25f, 0.75f, -0.5f}, f4[] = {-2, 2, -2, 8};
  static const GLint i2[] = {0, 1}, i3[] = {-1, 0, 1}, i4[] = {-3, 3, 0, 4};
  static const GLshort s2[] = {1, 1}, s3[] = {0, 0, 1}, s4[] = {-1, -1, -1, 2};
  // The calls are plain function pointers, which only lambdas without captures convert to. In the
  // 16777217 row, 2^24 + 1 has no float of its own and becomes 16777216, equal to w: x / w is then
  // exactly 1 and the window x is 2. Unrounded, x would exceed w and the point would be clipped.
  const struct {
    const char* form;
    void (*call)();
    Vec4 expected;
  } rows[] = {
      {"2d(0.1, 0): the float nearest to 0.1", [] { zticd::glRasterPos2d(0.1, 0.0); }, {1.1f, 1, 0.5f, 1}},
      {"2dv", [] { zticd::glRasterPos2dv(d2); }, {0.5f, 1.25f, 0.5f, 1}},
      {"2f", [] { zticd::glRasterPos2f(0.5f, -0.75f); }, {1.5f, 0.25f, 0.5f, 1}},
      {"2fv", [] { zticd::glRasterPos2fv(f2); }, {0, 2, 0.5f, 1}},
      {"2i", [] { zticd::glRasterPos2i(1, -1); }, {2, 0, 0.5f, 1}},
      {"2iv", [] { zticd::glRasterPos2iv(i2); }, {1, 2, 0.5f, 1}},
      {"2s", [] { zticd::glRasterPos2s(-1, 0); }, {0, 1, 0.5f, 1}},
      {"2sv", [] { zticd::glRasterPos2sv(s2); }, {2, 2, 0.5f, 1}},
      {"3d", [] { zticd::glRasterPos3d(0.25, -0.5, 0.5); }, {1.25f, 0.5f, 0.75f, 1}},
      {"3dv", [] { zticd::glRasterPos3dv(d3); }, {1, 1, 0, 1}},
      {"3f", [] { zticd::glRasterPos3f(0.5f, 0.5f, 1.0f); }, {1.5f, 1.5f, 1, 1}},
      {"3fv", [] { zticd::glRasterPos3fv(f3); }, {0.75f, 1.75f, 0.25f, 1}},
      {"3i", [] { zticd::glRasterPos3i(0, 1, -1); }, {1, 2, 0, 1}},
      {"3iv", [] { zticd::glRasterPos3iv(i3); }, {0, 1, 1, 1}},
      {"3s", [] { zticd::glRasterPos3s(1, -1, 0); }, {2, 0, 0.5f, 1}},
      {"3sv", [] { zticd::glRasterPos3sv(s3); }, {1, 1, 1, 1}},
      {"4d", [] { zticd::glRasterPos4d(0.5, 0.5, 0.5, 2.0); }, {1.25f, 1.25f, 0.625f, 2}},
      {"4dv", [] { zticd::glRasterPos4dv(d4); }, {1.25f, 0.75f, 0.5f, 4}},
      {"4f", [] { zticd::glRasterPos4f(1, 2, 3, 4); }, {1.25f, 1.5f, 0.875f, 4}},
      {"4fv", [] { zticd::glRasterPos4fv(f4); }, {0.75f, 1.25f, 0.375f, 8}},
      {"4i(1, 2, 3, 4): not normalised", [] { zticd::glRasterPos4i(1, 2, 3, 4); }, {1.25f, 1.5f, 0.875f, 4}},
      {"4i(16777217, ...): the nearest float", [] { zticd::glRasterPos4i(16777217, 0, 0, 16777216); },
       {2, 1, 0.5f, 16777216.0f}},
      {"4iv", [] { zticd::glRasterPos4iv(i4); }, {0.25f, 1.75f, 0.5f, 4}},
      {"4s", [] { zticd::glRasterPos4s(2, -2, 2, 4); }, {1.5f, 0.5f, 0.75f, 4}},
      {"4sv", [] { zticd::glRasterPos4sv(s4); }, {0.5f, 0.5f, 0.25f, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.form);
    // Cleared so that a flag left by the row before cannot pass for the result of this call.
    gc->rasterPos.valid = 0;
    r.call();
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), r.expected[0], r.expected[1], r.expected[2], r.expected[3]);
    EXPECT_EQ(valid(), GL_TRUE);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(RasterTest, APointOutsideTheViewVolumeMakesThePositionInvalidAndChangesNothingElse) {
  // With a 100 by 50 viewport, window x is (x / w + 1) * 50 and window y is (y / w + 1) * 25, so
  // (2, 0, 0, 2) lands at (100, 25). The rejected rows with w = 1 each break a single plane, so a
  // missing test for that plane shows in its own row. With w = -1 the range from -w to w is empty
  // and even the origin fails.
  const struct {
    const char* what;
    Vec4 point;
    bool valid;
    Vec4 window;  // reported when valid
  } rows[] = {
      {"centre", {0, 0, 0, 1}, true, {50, 25, 0.5f, 1}},
      {"on the far corner: the tests are strict", {1, 1, 1, 1}, true, {100, 50, 1, 1}},
      {"on the near corner", {-1, -1, -1, 1}, true, {0, 0, 0, 1}},
      {"x = w on the boundary", {2, 0, 0, 2}, true, {100, 25, 0.5f, 2}},
      {"right of the volume", {1.5f, 0, 0, 1}, false, {}},
      {"left of it", {-1.25f, 0, 0, 1}, false, {}},
      {"above", {0, 1.25f, 0, 1}, false, {}},
      {"below", {0, -1.25f, 0, 1}, false, {}},
      {"beyond the far plane", {0, 0, 1.25f, 1}, false, {}},
      {"in front of the near plane", {0, 0, -1.25f, 1}, false, {}},
      {"negative w", {0, 0, 0, -1}, false, {}},
  };
  GlContext* g = current();
  window(100, 50);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A valid position with a known colour comes first: (0.5 + 1) * 50 = 75 and (0.5 + 1) * 25 =
    // 37.5. The colour then changes before the call under test, so a rejected point that still
    // copied the current colour would be noticed.
    zticd::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    zticd::glRasterPos3f(0.5f, 0.5f, 0.0f);
    ASSERT_EQ(valid(), GL_TRUE);
    zticd::glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
    zticd::glRasterPos4fv(r.point.data());
    EXPECT_EQ(valid(), r.valid ? GL_TRUE : GL_FALSE);
    // The flag is checked three ways: through valid(), in the context's own field and through the
    // integer query, whose result starts at -1 so that a query that writes nothing fails.
    EXPECT_EQ(g->rasterPos.valid, r.valid ? 1 : 0);
    GLint asInteger = -1;
    zticd::glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &asInteger);
    EXPECT_EQ(asInteger, r.valid ? 1 : 0);
    if (r.valid) {
      EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), r.window[0], r.window[1], r.window[2], r.window[3]);
      EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 1.0f, 0.0f, 0.0f, 0.5f);
    } else {
      // A rejected point leaves the position and colour of the earlier valid call in place; only
      // the flag has changed.
      EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 75.0f, 37.5f, 0.5f, 1.0f);
      EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 0.25f, 0.5f, 0.75f, 1.0f);
    }
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(RasterTest, OnTheWindowFramebufferWindowYIsStoredFromTheTopAndReportedFromTheBottom) {
  // The flip uses this height. For the point (0, 0.5) window y is 1.5 * 25 = 37.5, stored as 50 -
  // 37.5 = 12.5, and the query subtracts again to report 37.5.
  draw_.lastHeight = 50;
  window(100, 50);
  const struct {
    Vec4 point;
    float stored;
    float reported;
  } rows[] = {
      {{0, 0, 0, 1}, 25, 25},
      {{1, 1, 1, 1}, 0, 50},
      {{-1, -1, 0, 1}, 50, 0},
      {{0, 0.5f, 0, 1}, 12.5f, 37.5f},
  };
  for (const auto& r : rows) {
    zticd::glRasterPos4fv(r.point.data());
    EXPECT_EQ(gc->rasterPos.windowPosition[1], r.stored);
    EXPECT_EQ(get4(GL_CURRENT_RASTER_POSITION)[1], r.reported);
  }
  // An application framebuffer is never flipped.
  bindFramebufferObject();
  // The same point as the last row above: now both the stored and the reported value are 37.5. A
  // flip in storing alone, or in reporting alone, would break one of the two checks.
  zticd::glRasterPos2f(0.0f, 0.5f);
  EXPECT_EQ(gc->rasterPos.windowPosition[1], 37.5f);
  EXPECT_EQ(get4(GL_CURRENT_RASTER_POSITION)[1], 37.5f);
}

TEST_F(RasterTest, ThePlainCaseSetsColoursTextureCoordinatesAndDistanceFromTheCurrentValues) {
  window(100, 50);
  zticd::glMatrixMode(GL_PROJECTION);
  // The projection brings (3, 4, 0) inside the clip volume, at (0.3, 0.4) in x and y. The
  // modelview matrix is left alone, so the eye coordinates used for the distance equal the
  // arguments.
  zticd::glOrtho(-10, 10, -10, 10, -10, 10);
  zticd::glMatrixMode(GL_MODELVIEW);
  zticd::glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
  const float secondary[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  std::memcpy(gc->currentSecondaryColor, secondary, sizeof secondary);
  for (int u = 0; u < 8; ++u)
    zticd::glMultiTexCoord4f(GL_TEXTURE0 + u, static_cast<float>(u), u + 0.5f, -static_cast<float>(u), 2.0f);
  // The active unit chooses which texture matrix the following translation changes, so this
  // affects unit 1 and no other.
  zticd::glActiveTexture(GL_TEXTURE1);
  zticd::glMatrixMode(GL_TEXTURE);
  zticd::glTranslatef(1.0f, 2.0f, 0.0f);
  zticd::glMatrixMode(GL_MODELVIEW);

  // A nonzero value beforehand, so that the check for 0 after the call proves that the call clears
  // the field.
  gc->rasterPos.flags = 7;
  zticd::glRasterPos3f(3.0f, 4.0f, 0.0f);
  ASSERT_EQ(valid(), GL_TRUE);
  EXPECT_EQ(gc->rasterPos.flags, 0u);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 0.25f, 0.5f, 0.75f, 0.125f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_SECONDARY_COLOR), 0.5f, 0.25f, 0.125f, 1.0f);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 5.0f) << "the distance of (3, 4, 0) from the eye";
  // Unit 1 alone differs from its input, (1, 1.5, -1, 2): the translation is scaled by q, giving 1
  // + 1 * 2 = 3 and 1.5 + 2 * 2 = 5.5. The other units have distinct values, so a mix-up between
  // units would show.
  const Vec4 expected[8] = {{0, 0.5f, 0, 2},    {3, 5.5f, -1, 2},   {2, 2.5f, -2, 2}, {3, 3.5f, -3, 2},
                            {4, 4.5f, -4, 2}, {5, 5.5f, -5, 2}, {6, 6.5f, -6, 2}, {7, 7.5f, -7, 2}};
  for (int u = 0; u < 8; ++u) {
    SCOPED_TRACE(u);
    zticd::glActiveTexture(GL_TEXTURE0 + u);
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_TEXTURE_COORDS), expected[u][0], expected[u][1], expected[u][2],
                expected[u][3]);
  }

  // A second position takes the new values: nothing is left from the first.
  zticd::glMultiTexCoord4f(GL_TEXTURE2, 9.0f, 8.0f, 7.0f, 6.0f);
  // The three-component form sets alpha to 1, so the earlier alpha of 0.125 must be gone from the
  // raster colour below.
  zticd::glColor3f(1.0f, 0.0f, 0.5f);
  zticd::glRasterPos3f(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 0.0f);
  zticd::glActiveTexture(GL_TEXTURE2);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_TEXTURE_COORDS), 9.0f, 8.0f, 7.0f, 6.0f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 1.0f, 0.0f, 0.5f, 1.0f);

  // With the fog coordinate as fog source the distance is the fog coordinate.
  zticd::glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  // Fog itself stays disabled, which keeps this on the plain path; the source setting alone
  // decides. The point is again 5 from the eye, so 7.5 can come only from the fog coordinate.
  gc->currentFogCoord = 7.5f;
  zticd::glRasterPos3f(3.0f, 4.0f, 0.0f);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 7.5f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(RasterTest, ThePlainCaseDerivesThePointSizeFromTheSizeAndItsRange) {
  // A size of 2.5 rounds up to 3; it stays exact only with a sample buffer, more than one sample
  // and GL_MULTISAMPLE enabled together. The maximum is applied before the minimum: with minimum 8
  // and maximum 4, 2.5 passes the maximum and is raised to 8, while the opposite order would end
  // at 4.
  const struct {
    const char* what;
    float size, min, max;
    uint32_t sampleBuffers, samples;
    bool multisampleEnabled;
    float expected;
  } rows[] = {
      {"rounded size", 2.5f, 0, 64, 0, 0, true, 3.0f},
      {"exact size on a multisampled drawable", 2.5f, 0, 64, 1, 4, true, 2.5f},
      {"rounded with multisampling disabled", 2.5f, 0, 64, 1, 4, false, 3.0f},
      {"rounded with one sample", 2.5f, 0, 64, 1, 1, true, 3.0f},
      {"exact size with two samples", 2.5f, 0, 64, 1, 2, true, 2.5f},
      {"the maximum", 100.0f, 0, 64, 0, 0, true, 64.0f},
      {"the minimum wins over the maximum", 2.5f, 8, 4, 0, 0, true, 8.0f},
      {"the minimum", 1.0f, 2, 64, 0, 0, true, 2.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    GlContext* g = current();
    g->visual.sampleBuffers = r.sampleBuffers;
    g->visual.samples = r.samples;
    // This range is wider than any expected size, so the limits set through glPointParameterf are
    // the ones that decide each row.
    g->limits.pointSizeRange[0] = 0.0f;  // the back end's range
    g->limits.pointSizeRange[1] = 128.0f;
    if (r.multisampleEnabled) zticd::glEnable(GL_MULTISAMPLE);
    else zticd::glDisable(GL_MULTISAMPLE);
    zticd::glPointSize(r.size);
    zticd::glPointParameterf(GL_POINT_SIZE_MIN, r.min);
    zticd::glPointParameterf(GL_POINT_SIZE_MAX, r.max);
    zticd::glRasterPos2f(0.0f, 0.0f);
    EXPECT_EQ(g->rasterPos.pointSize, r.expected);
  }
}

// The hooks below append their names here in the order they run. It is a global so that lambdas
// without captures can reach it.
std::vector<std::string> gSteps;

TEST_F(RasterTest, EveryOtherCaseRunsTheFullVertexPipeline) {
  static float feedback[64];
  static GLuint select[64];
  // The GLSL row needs a program pointer that is not null. This one merely points into the
  // feedback storage, and the loop removes it again at the end of the row.
  static GlslProgramObject* const program = reinterpret_cast<GlslProgramObject*>(&feedback[0]);
  const struct {
    const char* what;
    std::function<void()> setUp;
    bool full;
  } rows[] = {
      {"plain", [] {}, false},
      {"lighting", [] { zticd::glEnable(GL_LIGHTING); }, true},
      {"fog", [] { zticd::glEnable(GL_FOG); }, true},
      {"a user clip plane", [] { zticd::glEnable(GL_CLIP_PLANE3); }, true},
      {"a texture on unit 5",
       [] {
         zticd::glActiveTexture(GL_TEXTURE5);
         zticd::glEnable(GL_TEXTURE_2D);
       },
       true},
      {"point attenuation",
       [] {
         const float a[3] = {1.0f, 0.0f, 0.5f};
         zticd::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, a);
       },
       true},
      {"attenuation (1, -0, 0) equals the default",
       [] {
         // Negative zero equals zero as a float but differs in its bits, so comparing the bytes
         // with the default would wrongly choose the full pipeline here.
         const float a[3] = {1.0f, -0.0f, 0.0f};
         zticd::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, a);
       },
       false},
      {"feedback",
       [] {
         // GL refuses to enter feedback mode before a buffer has been given, so the buffer call
         // has to come first.
         zticd::glFeedbackBuffer(64, GL_3D, feedback);
         zticd::glRenderMode(GL_FEEDBACK);
       },
       true},
      {"selection",
       [] {
         // As with feedback, the selection buffer must be set before the mode is entered.
         zticd::glSelectBuffer(64, select);
         zticd::glRenderMode(GL_SELECT);
       },
       true},
      {"vertex program", [] { zticd::glEnable(GL_VERTEX_PROGRAM_ARB); }, true},
      {"vertex shader", [] { zticd::gcCurrent()->enables.vertexShaderExt = 1; }, true},
      {"GLSL program", [] { zticd::gcCurrent()->glslInUse.program = program; }, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows do not undo what they enable, yet a row expecting the plain path follows several
    // that expect the full one. Each row therefore depends on starting from default state here.
    GlContext* g = current();
    window(100, 50);
    r.setUp();
    // If the set-up were refused with an error, the state would stay at its default and the row
    // would test the wrong path.
    ASSERT_EQ(g->errorLatch, 0u);
    gSteps.clear();
    g->hw.copyTexNotify = [](GlContext*) { gSteps.push_back("copyTexNotify"); };
    g->swHooks.spare1 = countSoftwareRasterPos;
    // The step text carries the software call count at that moment, so the log shows not just that
    // both hooks ran but whether the slot ran between them.
    g->hw.rasterPosBegin = [](GlContext* c) {
      gSteps.push_back("begin " + std::to_string(gSoftwareRasterPosCalls));
      bracketBegin(c);
    };
    g->hw.rasterPosEnd = [](GlContext* c) {
      gSteps.push_back("end " + std::to_string(gSoftwareRasterPosCalls));
      bracketEnd(c);
    };
    const int32_t calls = gSoftwareRasterPosCalls;
    // Static because the hook lambda has no captures; it is set back to 0 for each row.
    static int32_t backEndValidations;
    backEndValidations = 0;
    g->hw.validateState = [](GlContext*) { ++backEndValidations; };
    const int32_t validations = 0;
    g->rasterPos.valid = 0;
    zticd::glRasterPos3f(0.5f, 0.5f, 0.0f);
    EXPECT_EQ(gSoftwareRasterPosCalls - calls, r.full ? 1 : 0) << "through the software set";
    // Checked on both paths: a bracket that was opened but not closed would leave the software set
    // active for later calls.
    EXPECT_EQ(g->deviceProcs, &g->hw.device);
    EXPECT_EQ(backEndValidations - validations, r.full ? 1 : 0) << "the state was marked dirty";
    // With 4 software calls counted so far, the full path must log "begin 4" and then "end 5",
    // which proves exactly one call inside the bracket. The copyTexNotify step has to precede
    // both.
    const std::string n = std::to_string(calls), m = std::to_string(calls + 1);
    const std::vector<std::string> steps =
        r.full ? std::vector<std::string>{"copyTexNotify", "begin " + n, "end " + m} : std::vector<std::string>{};
    EXPECT_EQ(gSteps, steps);
    // The plain case sets the position here; the full one leaves it to the
    // software set's procedure.
    EXPECT_EQ(valid(), r.full ? GL_FALSE : GL_TRUE);
    if (!r.full) EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 75.0f, 37.5f, 0.5f, 1.0f);
    g->glslInUse.program = nullptr;
    // Leaves feedback or selection mode, which the two rows above may have entered, before the row
    // ends.
    zticd::glRenderMode(GL_RENDER);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(RasterTest, TheFullPipelineDescribesOnePoint) {
  window(100, 50);
  installBracket(gc);
  const int32_t calls = gSoftwareRasterPosCalls;
  // Lighting does two things here: it forces the full pipeline, and it makes the normal a needed
  // attribute, which the masks below depend on.
  zticd::glEnable(GL_LIGHTING);
  // GL_POINTS is 0, so a different mode is put in first to make the later check meaningful.
  gc->lastPrimitiveMode = GL_TRIANGLES;
  gc->consumedAttributesStale = 1;
  zticd::glRasterPos3f(0.5f, 0.5f, 0.0f);
  EXPECT_EQ(gc->consumedAttributesStale, 0) << "recomputed once";
  const DrawDescription& d = gc->drawDescription;
  // Bit 0 is the position and bit 2 the normal. The complete mask is the union of the two masks
  // below: 0x1 read from the vertex stream and 0x4 held constant, together 0x5.
  EXPECT_EQ(gc->batch.completeMask, 0x5u) << "position and normal";
  EXPECT_EQ(d.constantMask, 0x4u) << "the normal from the current values";
  EXPECT_EQ(d.attributeMask, 0x1u);
  EXPECT_EQ(d.indexCount, 0u);
  EXPECT_EQ(d.firstVertex, 0u);
  EXPECT_EQ(d.vertexCount, 1u);
  EXPECT_EQ(d.edgeFlags, nullptr);
  EXPECT_EQ(d.kind, 0u);
  ASSERT_EQ(d.bufferCount, 1u);
  EXPECT_EQ(d.buffers[0].streamCount, 1u);
  // One vertex of four floats, 4 * 4 = 16 bytes: the call gave three coordinates, and w is stored
  // as well.
  EXPECT_EQ(d.buffers[0].stride, 16u);
  EXPECT_EQ(d.buffers[0].streams[0].attribute, 0u);
  EXPECT_EQ(d.buffers[0].streams[0].components, 4);
  EXPECT_EQ(d.buffers[0].streams[0].elementBytes, 16);
  EXPECT_EQ(d.buffers[0].streams[0].type, static_cast<uint32_t>(GL_FLOAT));
  EXPECT_EQ(d.buffers[0].streams[0].offset, 0);
  EXPECT_EQ(d.buffers[0].streams[0].normalized, 0);
  EXPECT_EQ(d.buffers[0].streams[0].integer, 0);
  EXPECT_EQ(d.indexType, 0u);
  EXPECT_EQ(d.indexPointer, nullptr);
  EXPECT_EQ(gc->arrayStreamsReusable, 0);
  EXPECT_EQ(gc->lastPrimitiveMode, 0u) << "GL_POINTS";
  EXPECT_EQ(gSoftwareRasterPosCalls - calls, 1);
  zticd::glDisable(GL_LIGHTING);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(RasterTest, AnIncompleteFramebufferStopsTheFullPipelineAndKeepsTheValidFlag) {
  window(100, 50);
  bindFramebufferObject();
  zticd::glEnable(GL_LIGHTING);
  installBracket(gc);
  const int32_t calls = gSoftwareRasterPosCalls;
  for (GLboolean before : {GL_TRUE, GL_FALSE}) {
    gc->rasterPos.valid = before;
    // The point lies outside the volume, so a clip test would clear the flag. Starting from both
    // values shows that the call neither clears nor sets it before it stops with the error.
    zticd::glRasterPos3f(5.0f, 0.0f, 0.0f);
    EXPECT_EQ(valid(), before);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_FRAMEBUFFER_OPERATION));
  }
  EXPECT_EQ(gSoftwareRasterPosCalls, calls);
}

TEST_F(RasterTest, InsideBeginEndEveryFormIsRefusedAndChangesNothing) {
  window(100, 50);
  // The accepted position that must survive: (75, 37.5). If a refused call took effect, the first
  // three rows would move it to (50, 25) and the last would clear the valid flag.
  zticd::glRasterPos2f(0.5f, 0.5f);
  const GLdouble dv[4] = {0, 0, 0, 1};
  const struct {
    const char* what;
    std::function<void()> call;
  } rows[] = {
      {"glRasterPos2f", [] { zticd::glRasterPos2f(0, 0); }},
      {"glRasterPos3i", [] { zticd::glRasterPos3i(0, 0, 0); }},
      {"glRasterPos4dv", [&dv] { zticd::glRasterPos4dv(dv); }},
      {"glRasterPos4f outside", [] { zticd::glRasterPos4f(9, 9, 9, 1); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // GL keeps the first error until it is read, so a refused call may record GL_INVALID_OPERATION
    // only when none is pending; an earlier GL_INVALID_ENUM must remain.
    for (uint32_t pending : {0u, static_cast<uint32_t>(GL_INVALID_ENUM)}) {
      zticd::glBegin(GL_POINTS);
      gc->errorLatch = pending;
      r.call();
      EXPECT_EQ(takeError(), pending ? pending : static_cast<uint32_t>(GL_INVALID_OPERATION));
      zticd::glEnd();
      EXPECT_EQ(valid(), GL_TRUE);
      EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 75.0f, 37.5f, 0.5f, 1.0f);
    }
  }
}

TEST_F(RasterTest, APendingBatchIsDrawnAndALatchedColourAppliedFirst) {
  window(100, 50);
  // The mode is set by hand to stand for a waiting list batch; the raster position call must flush
  // it exactly once and leave no deferred mode behind.
  gc->batch.DeferredMode = kDeferredListBatch;
  const int32_t flushes = gcNeighbourCalls.flushPendingListBatch;
  zticd::glRasterPos2f(0.0f, 0.0f);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch - flushes, 1);
  EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);

  // The finished triangle is still held back as an open batch, so its draw is counted only when
  // the raster position call forces it out.
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(gc->batch.DeferredMode, kDeferredImmediateOpen);
  const uint32_t before = draws();
  zticd::glRasterPos2f(0.0f, 0.0f);
  EXPECT_EQ(draws() - before, 1u);
  EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);

  const float latched[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  std::memcpy(gc->batch.pendingColor, latched, sizeof latched);
  // The flag marks pendingColor as not yet applied. It has to be applied before the raster colour
  // is copied from the current colour, or the query below would return the older colour.
  gc->batch.pendingStateFlags = kGcPendingCurrentColor;
  zticd::glRasterPos2f(0.0f, 0.0f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 0.125f, 0.25f, 0.375f, 0.5f);
  EXPECT_EQ(gc->batch.pendingStateFlags, 0u);
}

TEST_F(RasterTest, TheRasterStateReadsBackThroughEveryQuery) {
  window(100, 50);
  bindFramebufferObject();
  // The application framebuffer avoids the flip. The numbers are (0.125 + 1) * 50 = 56.25, (-0.25
  // + 1) * 25 = 18.75 and -0.25 / 2 + 0.5 = 0.375.
  zticd::glRasterPos4f(0.25f, -0.5f, -0.5f, 2.0f);  // window (56.25, 18.75, 0.375), w 2
  double d[4] = {};
  zticd::glGetDoublev(GL_CURRENT_RASTER_POSITION, d);
  EXPECT_EQ(d[0], 56.25);
  EXPECT_EQ(d[1], 18.75);
  EXPECT_EQ(d[2], 0.375);
  EXPECT_EQ(d[3], 2.0);
  GLint i[4] = {};
  zticd::glGetIntegerv(GL_CURRENT_RASTER_POSITION, i);
  // Integer queries round to the nearest value: 56.25 becomes 56, and 18.75 becomes 19 where
  // truncation would give 18.
  EXPECT_EQ(i[0], 56);
  EXPECT_EQ(i[1], 19);
  EXPECT_EQ(i[3], 2);
  double distance = -1;
  zticd::glGetDoublev(GL_CURRENT_RASTER_DISTANCE, &distance);
  // The root of 0.0625 + 0.25 + 0.25 = 0.5625 is 0.75. The eye coordinates are not divided by w;
  // dividing by 2 would give 0.375.
  EXPECT_EQ(distance, 0.75) << "the eye coordinates (0.25, -0.5, -0.5)";
  // Neither GL_TRUE nor GL_FALSE, so a query that writes nothing is caught.
  GLboolean b = 9;
  zticd::glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
  EXPECT_EQ(b, GL_TRUE);
  GLint index = -1;
  zticd::glGetIntegerv(GL_CURRENT_RASTER_INDEX, &index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test

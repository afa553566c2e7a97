// Viewport, depth range and bounds, scissor, clip planes, point, line and
// polygon state through the runtime: argument errors leave the context
// untouched, redundant calls cost nothing, stored values follow the rules.
#include "gl_state_support.h"

#include <functional>
#include <vector>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"

namespace {

using DepthBoundsFn = void(APIENTRY*)(GLclampd, GLclampd);
using PointParameterfFn = void(APIENTRY*)(GLenum, GLfloat);
using PointParameterfvFn = void(APIENTRY*)(GLenum, const GLfloat*);
using PointParameteriFn = void(APIENTRY*)(GLenum, GLint);

// Adds to the base fixture the entry points fetched at run time, fixed point and line limits, and
// a byte copy of the context for before-and-after comparisons.
class RasterStateTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    // The depth-bounds extension is off without a back end: its client entry
    // stub is taken from the driver itself.
    depthBounds_ = reinterpret_cast<DepthBoundsFn>(driverSymbol("_ZN5zticd16glDepthBoundsEXTEdd"));
    ASSERT_NE(depthBounds_, nullptr);
    pointParameterf_ = proc<PointParameterfFn>("glPointParameterf");
    pointParameterfv_ = proc<PointParameterfvFn>("glPointParameterfv");
    pointParameteri_ = proc<PointParameteriFn>("glPointParameteri");
    // The ranges the back end's limits give a real adapter.
    gc_->limits.pointSizeRange[0] = 0.5f;
    // The clamping test depends on these limits: a minimum size of 0.1 is raised to 0.5 and a
    // maximum of 500 is lowered to 64.
    gc_->limits.pointSizeRange[1] = 64.0f;
    // Besides being the lower limit, this is the start of the steps to which smooth line widths
    // are quantised.
    gc_->limits.lineWidthRange[0] = 0.1f;
    gc_->limits.lineWidthRange[1] = 128.0f;
  }
  // Copies the raw bytes of the whole context, so a change to any field shows without naming it.
  // Memory reached through pointers is not covered.
  std::vector<unsigned char> snapshot() const {
    const auto* p = reinterpret_cast<const unsigned char*>(gc_);
    return std::vector<unsigned char>(p, p + sizeof(zticd::GlContext));
  }

  DepthBoundsFn depthBounds_ = nullptr;
  PointParameterfFn pointParameterf_ = nullptr;
  PointParameterfvFn pointParameterfv_ = nullptr;
  PointParameteriFn pointParameteri_ = nullptr;
};

// Every row is called twice: once to check its error and the untouched context, and once with an
// error already pending.
TEST_F(RasterStateTest, RefusedCallsRecordTheirErrorAndChangeNothing) {
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
    bool flushesFirst;  // the point parameters check after their flush
  } cases[] = {
      {"viewport w<0", [] { glViewport(0, 0, -1, 5); }, GL_INVALID_VALUE, false},
      {"viewport h<0", [] { glViewport(0, 0, 5, -1); }, GL_INVALID_VALUE, false},
      {"scissor w<0", [] { glScissor(1, 2, -3, 4); }, GL_INVALID_VALUE, false},
      {"scissor h<0", [] { glScissor(1, 2, 3, -4); }, GL_INVALID_VALUE, false},
      {"depth bounds", [this] { depthBounds_(2.0, 0.5); }, GL_INVALID_VALUE, false},
      {"clip plane 6", [] { const GLdouble e[4] = {1, 2, 3, 4}; glClipPlane(GL_CLIP_PLANE0 + 6, e); }, GL_INVALID_ENUM, false},
      {"clip plane below", [] { const GLdouble e[4] = {1, 2, 3, 4}; glClipPlane(0x2FFF, e); }, GL_INVALID_ENUM, false},
      {"point size 0", [] { glPointSize(0.0f); }, GL_INVALID_VALUE, false},
      {"point size -1", [] { glPointSize(-1.0f); }, GL_INVALID_VALUE, false},
      {"line width 0", [] { glLineWidth(0.0f); }, GL_INVALID_VALUE, false},
      {"polygon mode", [] { glPolygonMode(GL_FRONT, 0x1B03); }, GL_INVALID_ENUM, false},
      {"polygon face", [] { glPolygonMode(GL_LEFT, GL_LINE); }, GL_INVALID_ENUM, false},
      {"cull face", [] { glCullFace(GL_LEFT); }, GL_INVALID_ENUM, false},
      {"front face", [] { glFrontFace(0x0902); }, GL_INVALID_ENUM, false},
      {"shade model", [] { glShadeModel(0x1D02); }, GL_INVALID_ENUM, false},
      {"size min < 0", [this] { pointParameterf_(GL_POINT_SIZE_MIN, -1.0f); }, GL_INVALID_VALUE, true},
      {"size max < 0", [this] { pointParameterf_(GL_POINT_SIZE_MAX, -0.5f); }, GL_INVALID_VALUE, true},
      {"fade < 0", [this] { pointParameteri_(GL_POINT_FADE_THRESHOLD_SIZE, -2); }, GL_INVALID_VALUE, true},
      {"attenuation scalar", [this] { pointParameterf_(GL_POINT_DISTANCE_ATTENUATION, 1.0f); }, GL_INVALID_ENUM, true},
      {"sprite origin", [this] { pointParameteri_(GL_POINT_SPRITE_COORD_ORIGIN, 5); }, GL_INVALID_VALUE, true},
      {"unknown pname", [this] { pointParameterf_(0x1234, 1.0f); }, GL_INVALID_ENUM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The batch is opened before the snapshot, so that a flush by the refused call can be seen.
    openBatch();
    const std::vector<unsigned char> before = snapshot();
    c.call();
    // Taking the error also clears the latch; otherwise the latch itself would make the snapshots
    // differ.
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(batchOpen(), !c.flushesFirst);
    // Rows that flushed first need their batch back, so that both snapshots are taken with an open
    // batch.
    openBatch();
    EXPECT_TRUE(snapshot() == before);
    // The first error wins.
    gc_->errorLatch = GL_OUT_OF_MEMORY;
    // The same faulty call must leave the pending out-of-memory error in place.
    c.call();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  }
  // Inside glBegin/glEnd every setter refuses.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // Taken after the mode was set, so that the test's own change does not count as a difference.
  const std::vector<unsigned char> before = snapshot();
  glViewport(0, 0, 1, 1);
  glPointSize(3.0f);
  glShadeModel(GL_FLAT);
  pointParameterf_(GL_POINT_SIZE_MIN, 1.0f);
  // Four refused calls, one error to take: the first one fills the latch and the later ones leave
  // it.
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(snapshot() == before);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

// The first call of each row must flush the batch and mark exactly its own dirty bits. The same
// call again costs nothing where the setter compares values; the other setters flush and mark once
// more.
TEST_F(RasterStateTest, ChangesFlushAndMarkAndRepeatsOfNoOpSettersCostNothing) {
  GLubyte stipple[128];
  // The product wraps at 256, for example 37 * 7 = 259 is stored as 3. All 128 bytes differ, so a
  // shifted or reordered copy would be noticed.
  for (int i = 0; i < 128; ++i) stipple[i] = static_cast<GLubyte>(i * 7);
  const struct {
    const char* what;
    std::function<void()> call;
    // The dirty word and the bits in it that the call may mark; marking anything else fails the
    // row.
    int word;
    uint32_t bits;
    // True for setters that return early when the value is already set. Such rows need a value
    // different from the current one, or their first call would not flush either.
    bool noOpTest;
  } cases[] = {
      {"point size", [] { glPointSize(2.5f); }, 2, 0x800000, true},
      {"line width", [] { glLineWidth(2.5f); }, 2, 0x80000, true},
      {"line stipple", [] { glLineStipple(3, 0xF0F0); }, 2, 0x200000, true},
      {"cull face", [] { glCullFace(GL_FRONT); }, 2, 0x200, true},
      {"front face", [] { glFrontFace(GL_CW); }, 2, 0x100, true},
      {"polygon offset", [] { glPolygonOffset(1.0f, 2.0f); }, 2, 0x1000, true},
      {"shade model", [] { glShadeModel(GL_FLAT); }, 4, 0x1, true},
      {"scissor", [] { glScissor(1, 2, 3, 4); }, 1, 0x2000000, true},
      {"polygon stipple", [&stipple] { glPolygonStipple(stipple); }, 2, 0x20000, true},
      {"viewport", [] { glViewport(1, 2, 3, 4); }, 1, 0x1, false},
      {"depth range", [] { glDepthRange(0.2, 0.8); }, 1, 0x2, false},
      {"depth bounds", [this] { depthBounds_(0.25, 0.5); }, 1, 0x10000000, false},
      {"polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, 2, 0x800, false},
      {"size min", [this] { pointParameterf_(GL_POINT_SIZE_MIN, 2.0f); }, 2, 0x2000000, false},
      {"size max", [this] { pointParameterf_(GL_POINT_SIZE_MAX, 20.0f); }, 2, 0x4000000, false},
      {"fade", [this] { pointParameterf_(GL_POINT_FADE_THRESHOLD_SIZE, 2.0f); }, 2, 0x8000000, false},
      {"origin", [this] { pointParameteri_(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT); }, 2, 0x40000000, false},
      {"clip plane", [] { const GLdouble e[4] = {1, 0, 0, 0}; glClipPlane(GL_CLIP_PLANE4, e); }, 6, 0x10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDirty();
    openBatch();
    c.call();
    EXPECT_FALSE(batchOpen());
    EXPECT_TRUE(onlyGlDirty(c.word, c.bits));
    // Clean marks and a new batch, so that the repeated call is judged on its own.
    clearDirty();
    openBatch();
    c.call();
    // The batch survives the repeat only if the setter noticed that nothing changes.
    EXPECT_EQ(batchOpen(), c.noOpTest);
    if (c.noOpTest) EXPECT_TRUE(dirtyClean());
    else EXPECT_TRUE(onlyGlDirty(c.word, c.bits));
    EXPECT_EQ(takeError(), 0u);
  }
  // Compared after the loop, as the dirty bits say nothing about which bytes were stored.
  EXPECT_EQ(std::memcmp(gc_->polygonStipple, stipple, sizeof stipple), 0);
}

TEST_F(RasterStateTest, StoredValuesAreClampedRoundedAndQuantised) {
  // The negative origin is kept, while the width of 100000 is cut to 8192.
  glViewport(-10, -10, 100000, 50);
  EXPECT_EQ(gc_->viewport.x, -10);
  EXPECT_EQ(gc_->viewport.y, -10);
  EXPECT_EQ(gc_->viewport.width, 8192);
  EXPECT_EQ(gc_->viewport.height, 50);
  // Both ends are clamped to 0..1, so -1 and 2 become 0 and 1.
  glDepthRange(-1.0, 2.0);
  EXPECT_EQ(gc_->depthRange[0], 0.0f);
  EXPECT_EQ(gc_->depthRange[1], 1.0f);
  depthBounds_(-1.0, 0.5);
  EXPECT_EQ(gc_->depthBounds[0], 0.0f);
  EXPECT_EQ(gc_->depthBounds[1], 0.5f);

  // The exact size is kept next to a rounded one. The half goes up: 2.5 gives 3.
  glPointSize(2.5f);
  EXPECT_EQ(gc_->pointSize, 2.5f);
  EXPECT_EQ(gc_->pointSizeRounded, 3.0f);
  pointParameterf_(GL_POINT_SIZE_MIN, 0.1f);
  EXPECT_EQ(gc_->pointSizeMin, 0.5f);
  pointParameterf_(GL_POINT_SIZE_MAX, 500.0f);
  EXPECT_EQ(gc_->pointSizeMax, 64.0f);
  // An enum passed as a float is truncated. GL_LOWER_LEFT is 36001, so 36001.7 still means it,
  // whereas rounding would give 36002, which is GL_UPPER_LEFT.
  pointParameterf_(GL_POINT_SPRITE_COORD_ORIGIN, 36001.7f);
  EXPECT_EQ(gc_->pointSpriteOrigin, static_cast<uint32_t>(GL_LOWER_LEFT));
  const GLfloat attenuation[3] = {1.0f, 2.0f, 3.0f};
  pointParameterfv_(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  EXPECT_EQ(gc_->pointDistanceAttenuation[2], 3.0f);
  const GLint attenuationInt[3] = {4, 5, 6};
  // The integer version takes all three values too and stores them as floats.
  proc<void(APIENTRY*)(GLenum, const GLint*)>("glPointParameteriv")(GL_POINT_DISTANCE_ATTENUATION, attenuationInt);
  EXPECT_EQ(gc_->pointDistanceAttenuation[0], 4.0f);
  EXPECT_EQ(gc_->pointDistanceAttenuation[2], 6.0f);
  EXPECT_EQ(takeError(), 0u);

  // The integer width does not fall below 1 here, and 2.5 below rounds up to 3.
  glLineWidth(0.5f);
  EXPECT_EQ(gc_->lineWidthInteger, 1);
  glLineWidth(2.5f);
  EXPECT_EQ(gc_->lineWidthInteger, 3);
  // Quantised from the minimum width in steps of the granularity:
  // 0.1 + round(2.4 / 0.125) x 0.125.
  EXPECT_NEAR(gc_->lineWidthSmooth, 2.475f, 1e-6f);
  // 2.2 / 0.125 is 17.6 and goes up to 18 steps, while 2.4 / 0.125 above is 19.2 and goes down to
  // 19. Together they show rounding to the nearest step.
  glLineWidth(2.3f);  // 0.1 + round(2.2 / 0.125) x 0.125
  EXPECT_NEAR(gc_->lineWidthSmooth, 2.35f, 1e-6f);
  // The repeat count is clamped to 1..255, so 0 becomes 1 and 300 becomes 255, without an error.
  glLineStipple(0, 0xAAAA);
  EXPECT_EQ(gc_->lineStippleRepeat, 1);
  glLineStipple(300, 0xAAAA);
  EXPECT_EQ(gc_->lineStippleRepeat, 255);
  EXPECT_EQ(gc_->lineStipplePattern, 0xAAAA);

  // Only the front mode changes, and one unfilled face is enough to clear bothFacesFilled.
  glPolygonMode(GL_FRONT, GL_LINE);
  EXPECT_EQ(gc_->polygonFrontMode, static_cast<uint32_t>(GL_LINE));
  EXPECT_EQ(gc_->polygonBackMode, static_cast<uint32_t>(GL_FILL));
  EXPECT_EQ(gc_->bothFacesFilled, 0u);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_EQ(gc_->bothFacesFilled, 1u);

  // A forward-compatible context refuses wide lines and one-sided modes.
  gc_->forwardCompatible = 1;
  glLineWidth(2.0f);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  glPolygonMode(GL_BACK, GL_LINE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // A width of exactly 1 is still accepted, so the refusal starts above it.
  glLineWidth(1.0f);
  EXPECT_EQ(takeError(), 0u);
  gc_->forwardCompatible = 0;
}

// A restart needs three things: the vertex cache is on, the primitive is a connected one such as a
// strip, fan or polygon, and the new mode changes whether the batch is filled.
TEST_F(RasterStateTest, PolygonModeRestartsAnOpenStripBatchWhoseFillingChanges) {
  // A batch restart empties the batch: a batch position left in the record
  // shows whether one happened.
  const struct {
    uint8_t cacheOn;
    GLenum primitive;
    // Whether the open batch was started as filled. This flag is compared with the new mode, not
    // the previous polygon mode: the GL_POINT row follows one that set GL_LINE and still restarts.
    uint8_t filled;
    GLenum mode;
    // Used as yes or no: nonzero means that the batch must have been restarted.
    int restarts;
  } cases[] = {
      {1, GL_TRIANGLE_STRIP, 1, GL_LINE, 1}, {1, GL_POLYGON, 0, GL_FILL, 1},  {1, GL_QUAD_STRIP, 1, GL_FILL, 0},
      {1, GL_TRIANGLES, 1, GL_LINE, 0},      {0, GL_TRIANGLE_FAN, 1, GL_LINE, 0},   {1, GL_QUAD_STRIP, 1, GL_POINT, 1},
      {1, GL_TRIANGLE_FAN, 0, GL_FILL, 1},
  };
  for (const auto& c : cases) {
    gc_->batch.vertexCacheOn = c.cacheOn;
    gc_->batch.primitiveMode = c.primitive;
    gc_->batch.filledPrimitive = c.filled;
    // The marker: a restart sets it to 0, otherwise 7 stays.
    gc_->batch.primitiveFirst = 7;
    glPolygonMode(GL_FRONT_AND_BACK, c.mode);
    EXPECT_EQ(gc_->batch.primitiveFirst, c.restarts ? 0u : 7u) << c.primitive << " " << c.mode;
  }
  // The faked batch is taken back before the context is torn down.
  gc_->batch.vertexCacheOn = 0;
  gc_->batch.primitiveFirst = 0;
}

TEST_F(RasterStateTest, DefaultsOfANewContext) {
  EXPECT_EQ(gc_->pointSizeRounded, 1.0f);
  // Higher than the limit of 64 from SetUp. That limit is applied when a size is set, not to the
  // stored default.
  EXPECT_EQ(gc_->pointSizeMax, 100.0f);
  EXPECT_EQ(gc_->pointSpriteOrigin, static_cast<uint32_t>(GL_UPPER_LEFT));
  EXPECT_EQ(gc_->lineWidthInteger, 1);
  EXPECT_EQ(gc_->lineStipplePattern, 0xFFFF);
  EXPECT_EQ(gc_->polygonFrontMode, static_cast<uint32_t>(GL_FILL));
  EXPECT_EQ(gc_->cullFaceMode, static_cast<uint32_t>(GL_BACK));
  EXPECT_EQ(gc_->frontFace, static_cast<uint32_t>(GL_CCW));
  EXPECT_EQ(gc_->shadeModel, static_cast<uint32_t>(GL_SMOOTH));
  // The first and the last byte stand for a stipple with all bits set.
  EXPECT_EQ(gc_->polygonStipple[0], 0xFF);
  EXPECT_EQ(gc_->polygonStipple[127], 0xFF);
  EXPECT_EQ(gc_->depthRange[1], 1.0f);
  EXPECT_EQ(gc_->depthBounds[0], 0.0f);
  EXPECT_EQ(gc_->depthBounds[1], 1.0f);
}

// A plane is transformed by the inverse of the modelview matrix that is current at the call, so
// later matrix changes do not move it.
TEST_F(RasterStateTest, ClipPlanesAreStoredInEyeSpace) {
  glTranslatef(0.0f, 0.0f, -5.0f);
  const GLdouble plane[4] = {0, 0, 1, 0};
  glClipPlane(GL_CLIP_PLANE0, plane);
  EXPECT_EQ(gc_->clipPlanes[0][0], 0.0f);
  EXPECT_EQ(gc_->clipPlanes[0][1], 0.0f);
  EXPECT_EQ(gc_->clipPlanes[0][2], 1.0f);
  // The translation makes eye z equal to object z - 5. The plane z >= 0 therefore becomes z + 5 >=
  // 0 in eye space.
  EXPECT_EQ(gc_->clipPlanes[0][3], 5.0f);
  // Storing the plane needed the inverse, so it has been brought up to date.
  EXPECT_EQ(gc_->transform.modelview.top->inverseStale, 0);
  // Removes the translation, so that the second plane sees only the scale.
  glLoadIdentity();
  glScalef(2.0f, 1.0f, 1.0f);
  const GLdouble xPlane[4] = {1, 0, 0, -1};
  glClipPlane(GL_CLIP_PLANE5, xPlane);
  // Eye x is twice object x, so x - 1 >= 0 becomes 0.5x - 1 >= 0. The distance stays at -1.
  EXPECT_FLOAT_EQ(gc_->clipPlanes[5][0], 0.5f);
  EXPECT_FLOAT_EQ(gc_->clipPlanes[5][3], -1.0f);
}

// Calls the driver's update function directly on a made-up surface and scissor box. The expected
// rectangle is given as two corners, the second one exclusive; boxes entirely outside come out as
// all zeros.
TEST_F(RasterStateTest, TheWindowClipRectangleFollowsScissorAndSurface) {
  using UpdateFn = void (*)(zticd::GlContext*);
  // The cast has to match the symbol, which takes a single context pointer.
  auto update = reinterpret_cast<UpdateFn>(driverSymbol("_ZN5zticd19gcUpdateScissorRectEPNS_9GlContextE"));
  ASSERT_NE(update, nullptr);
  const struct {
    uint8_t enabled;
    zticd::GcRect box;
    // With an inverted y axis the box is flipped within the surface height. In the second row y
    // runs from -5 to 15, which becomes 85 to 100 on a height of 100.
    int32_t w, h, yInverted;
    zticd::ScissorRect expected;
  } cases[] = {
      {1, {10, 10, 0x7FFFFFFF, 5}, 100, 100, 0, {0, 0, 0, 0}},  // x + width overflows
      {1, {-5, -5, 20, 20}, 100, 100, 1, {0, 85, 15, 100}},
      {1, {50, 60, 100, 100}, 100, 80, 0, {50, 60, 100, 80}},
      {1, {100, 0, 5, 5}, 100, 100, 0, {0, 0, 0, 0}},
      {1, {0, 80, 5, 5}, 100, 80, 0, {0, 0, 0, 0}},
      {1, {-20, 0, 10, 5}, 100, 80, 0, {0, 0, 0, 0}},
      {1, {-5, 0, 5, 5}, 100, 80, 0, {0, 0, 0, 5}},  // ends at 0: kept, zero wide
      {0, {10, 10, 5, 5}, 100, 50, 1, {0, 0, 100, 50}},
  };
  // The surfaces below are locals of the loop, so the context must get its own device back before
  // they could be used again.
  zticd::DrawableDevice* saved = gc_->drawDevice;
  for (const auto& c : cases) {
    zticd::DrawableDevice surface = {};
    surface.lastWidth = c.w;
    surface.lastHeight = c.h;
    surface.yInverted = c.yInverted;
    // The update also copies this serial into the context, which is checked below for every row.
    surface.geometrySerial = 77;
    gc_->drawDevice = &surface;
    gc_->enables.scissorTest = c.enabled;
    // Written straight into the context, so that only the update function is tested and not
    // glScissor.
    gc_->scissor = c.box;
    update(gc_);
    const zticd::ScissorRect& r = gc_->scissorRect;
    EXPECT_EQ(r.x0, c.expected.x0);
    EXPECT_EQ(r.y0, c.expected.y0);
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.y1, c.expected.y1);
    EXPECT_EQ(gc_->surfaceSerial, 77);
  }
  gc_->drawDevice = saved;
  gc_->enables.scissorTest = 0;
}

}  // namespace

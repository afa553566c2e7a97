// Per-fragment and framebuffer-write state through the runtime: argument
// errors leave the context untouched, every setter marks exactly its dirty
// bits, the stored values follow the rules, and the window-system draw and
// read buffers follow the visual.
#include "gl_state_support.h"

#include <functional>
#include <vector>

#include "glcore/state_neighbours.h"
#include "dispatch/gl_extension_table.h"

namespace {

using BlendFuncSeparateFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);
using BlendEquationFn = void(APIENTRY*)(GLenum);
using BlendEquationSeparateFn = void(APIENTRY*)(GLenum, GLenum);
using BlendColorFn = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
using StencilFuncSeparateFn = void(APIENTRY*)(GLenum, GLenum, GLint, GLuint);
using StencilOpSeparateFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);
using StencilMaskSeparateFn = void(APIENTRY*)(GLenum, GLuint);
using ActiveStencilFaceFn = void(APIENTRY*)(GLenum);
using SampleCoverageFn = void(APIENTRY*)(GLfloat, GLboolean);
using DrawBuffersFn = void(APIENTRY*)(GLsizei, const GLenum*);
using ClampColorFn = void(APIENTRY*)(GLenum, GLenum);
using ColorMaskiFn = void(APIENTRY*)(GLuint, GLboolean, GLboolean, GLboolean, GLboolean);
using CommitFn = void (*)(zticd::GlContext*);

uint32_t paletteWord = 0;
int32_t paletteEntry = -1;
uint32_t fakeWindowData(int32_t, zticd::IcdContext*, int32_t entry) {
  paletteEntry = entry;
  return paletteWord;
}

class FragmentStateTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    blendFuncSeparate_ = entry<BlendFuncSeparateFn>("glBlendFuncSeparate", "_ZN5zticd19glBlendFuncSeparateEjjjj");
    blendEquation_ = entry<BlendEquationFn>("glBlendEquation", "_ZN5zticd15glBlendEquationEj");
    blendEquationSeparate_ =
        entry<BlendEquationSeparateFn>("glBlendEquationSeparate", "_ZN5zticd23glBlendEquationSeparateEjj");
    blendColor_ = entry<BlendColorFn>("glBlendColor", "_ZN5zticd12glBlendColorEffff");
    stencilFuncSeparate_ =
        entry<StencilFuncSeparateFn>("glStencilFuncSeparate", "_ZN5zticd21glStencilFuncSeparateEjjij");
    stencilOpSeparate_ = entry<StencilOpSeparateFn>("glStencilOpSeparate", "_ZN5zticd19glStencilOpSeparateEjjjj");
    stencilMaskSeparate_ =
        entry<StencilMaskSeparateFn>("glStencilMaskSeparate", "_ZN5zticd21glStencilMaskSeparateEjj");
    activeStencilFace_ = entry<ActiveStencilFaceFn>("glActiveStencilFaceEXT", "_ZN5zticd22glActiveStencilFaceEXTEj");
    sampleCoverage_ = entry<SampleCoverageFn>("glSampleCoverage", "_ZN5zticd16glSampleCoverageEfh");
    drawBuffers_ = entry<DrawBuffersFn>("glDrawBuffers", "_ZN5zticd13glDrawBuffersEiPKj");
    clampColor_ = entry<ClampColorFn>("glClampColor", "_ZN5zticd12glClampColorEjj");
    colorMaski_ = entry<ColorMaskiFn>("glColorMaski", "_ZN5zticd12glColorMaskiEjhhhh");
    commit_ = reinterpret_cast<CommitFn>(driverSymbol("_ZN5zticd18gcCommitWriteMasksEPNS_9GlContextE"));
    ASSERT_NE(commit_, nullptr);
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    calls_ = static_cast<zticd::GcStateNeighbourCalls*>(driverSymbol("_ZN5zticd21gcStateNeighbourCallsE"));
    ASSERT_NE(calls_, nullptr);
  }
  // A post-1.1 entry: its client stub, whether or not the runtime gives it
  // out without a back end.
  template <typename Fn>
  static Fn entry(const char* name, const char* symbol) {
    Fn fn = ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
    if (!fn) fn = reinterpret_cast<Fn>(driverSymbol(symbol));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  std::vector<unsigned char> snapshot() const {
    const auto* p = reinterpret_cast<const unsigned char*>(gc_);
    return std::vector<unsigned char>(p, p + sizeof(zticd::GlContext));
  }
  zticd::FragmentState& f() { return gc_->fragment; }
  // Exactly bits in software word 7 and nothing else.
  ::testing::AssertionResult onlySw7(uint32_t bits) const {
    zticd::GcDirtyState expected = {};
    expected.sw.words[7] = bits;
    expected.sw.words[0] = 0x80;
    if (std::memcmp(&gc_->dirty, &expected, sizeof expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sw word 7 = 0x" << std::hex << swWords()[7] << ", gl word 0 = 0x"
                                         << glWords()[0];
  }
  void setVisual(uint32_t stereo, uint32_t doubleBuffer, uint32_t aux) {
    gc_->visual.stereo = stereo;
    gc_->visual.doubleBuffer = doubleBuffer;
    gc_->visual.auxBuffers = aux;
  }

  BlendFuncSeparateFn blendFuncSeparate_ = nullptr;
  BlendEquationFn blendEquation_ = nullptr;
  BlendEquationSeparateFn blendEquationSeparate_ = nullptr;
  BlendColorFn blendColor_ = nullptr;
  StencilFuncSeparateFn stencilFuncSeparate_ = nullptr;
  StencilOpSeparateFn stencilOpSeparate_ = nullptr;
  StencilMaskSeparateFn stencilMaskSeparate_ = nullptr;
  ActiveStencilFaceFn activeStencilFace_ = nullptr;
  SampleCoverageFn sampleCoverage_ = nullptr;
  DrawBuffersFn drawBuffers_ = nullptr;
  ClampColorFn clampColor_ = nullptr;
  ColorMaskiFn colorMaski_ = nullptr;
  CommitFn commit_ = nullptr;
  zticd::GlExtensionRecord* extensions_ = nullptr;
  zticd::GcStateNeighbourCalls* calls_ = nullptr;
};

TEST_F(FragmentStateTest, ContextStartsWithTheDefaults) {
  const zticd::StencilFaceState initial = {0x0207, 0, 0xFFFFFFFFu, 0x1E00, 0x1E00, 0x1E00, 0xFFFFFFFFu};
  for (const zticd::StencilFaceState* s : {&f().stencilFront, &f().stencilBack, &f().twoSideFront, &f().twoSideBack,
                                           &f().effectiveStencil[0], &f().effectiveStencil[1]})
    EXPECT_EQ(std::memcmp(s, &initial, sizeof initial), 0);
  EXPECT_EQ(f().activeStencilFace, 0x0404u);
  EXPECT_EQ(f().blendEquationRgb, 0x8006u);
  EXPECT_EQ(f().blendEquationAlpha, 0x8006u);
  EXPECT_EQ(f().blendSrcRgb, 1u);
  EXPECT_EQ(f().blendSrcAlpha, 1u);
  EXPECT_EQ(f().blendDstRgb, 0u);
  EXPECT_EQ(f().blendDstAlpha, 0u);
  EXPECT_EQ(f().alphaFunc, 0x0207u);
  EXPECT_EQ(f().logicOp, 0x1503u);
  EXPECT_EQ(f().fragmentClamp, 0x891Du);
  EXPECT_EQ(f().readClamp, 0x891Du);
  EXPECT_EQ(f().vertexClamp, 1u);
  EXPECT_EQ(f().sampleCoverageValue, 1.0f);
  for (const auto& buffer : f().colorMasks)
    for (uint8_t m : buffer) EXPECT_EQ(m, 1);
  // Double-buffered mono visual: GL_BACK selects the back left buffer.
  EXPECT_EQ(gc_->drawBuffer, 0x0405u);
  EXPECT_EQ(f().drawBuffers[0], 0x0402u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(f().drawBuffers[i], 0u);
  EXPECT_EQ(gc_->depthFunc, 0x0201u);
  EXPECT_EQ(gc_->depthClear, 1.0f);
  EXPECT_EQ(gc_->depthWriteMask, 1);
}

TEST_F(FragmentStateTest, RefusedCallsRecordTheirErrorAndChangeNothing) {
  extensions_[78].enabled = 0;  // GL_EXT_blend_logic_op
  setVisual(0, 1, 0);
  const GLenum twoBack[2] = {GL_BACK_LEFT, GL_BACK_LEFT};
  const GLenum front[1] = {GL_FRONT};
  const GLenum bogus[1] = {0x1234};
  const GLenum aux0[1] = {0x0409};
  const GLenum frontRight[1] = {0x0401};
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
    bool flushesFirst;
  } cases[] = {
      {"stencil func 0x1FF", [] { glStencilFunc(0x1FF, 0, 1); }, GL_INVALID_ENUM, false},
      {"stencil func 0x208", [] { glStencilFunc(0x208, 0, 1); }, GL_INVALID_ENUM, false},
      {"separate func", [this] { stencilFuncSeparate_(GL_FRONT, 0x208, 0, 1); }, GL_INVALID_ENUM, false},
      {"separate face", [this] { stencilFuncSeparate_(0x1234, GL_LESS, 0, 1); }, GL_INVALID_ENUM, true},
      {"stencil op 0x1E04", [] { glStencilOp(GL_KEEP, 0x1E04, GL_KEEP); }, GL_INVALID_ENUM, false},
      {"stencil op 0x8509", [] { glStencilOp(0x8509, GL_KEEP, GL_KEEP); }, GL_INVALID_ENUM, false},
      {"op separate face", [this] { stencilOpSeparate_(0x1234, GL_KEEP, GL_KEEP, GL_KEEP); }, GL_INVALID_ENUM, true},
      {"mask separate face", [this] { stencilMaskSeparate_(0x1234, 1); }, GL_INVALID_ENUM, true},
      {"active face both", [this] { activeStencilFace_(GL_FRONT_AND_BACK); }, GL_INVALID_ENUM, false},
      {"depth func", [] { glDepthFunc(0x1FF); }, GL_INVALID_ENUM, false},
      {"alpha func", [] { glAlphaFunc(0x208, 0.5f); }, GL_INVALID_ENUM, false},
      {"saturate as dfactor", [] { glBlendFunc(GL_ONE, 0x308); }, GL_INVALID_ENUM, false},
      {"sfactor 0x309", [] { glBlendFunc(0x309, GL_ONE); }, GL_INVALID_ENUM, false},
      {"dfactor 0x8005", [] { glBlendFunc(GL_ONE, 0x8005); }, GL_INVALID_ENUM, false},
      {"separate dfactor alpha", [this] { blendFuncSeparate_(GL_ONE, GL_ONE, GL_ONE, 0x308); }, GL_INVALID_ENUM, false},
      {"equation logic op", [this] { blendEquation_(0x0BF1); }, GL_INVALID_ENUM, false},
      {"equation 0x8009", [this] { blendEquation_(0x8009); }, GL_INVALID_ENUM, false},
      {"equation separate", [this] { blendEquationSeparate_(0x8006, 0x800C); }, GL_INVALID_ENUM, false},
      {"logic op 0x1510", [] { glLogicOp(0x1510); }, GL_INVALID_ENUM, false},
      {"logic op 0x14FF", [] { glLogicOp(0x14FF); }, GL_INVALID_ENUM, false},
      {"clamp target", [this] { clampColor_(0x891D, GL_TRUE); }, GL_INVALID_ENUM, false},
      {"clamp value", [this] { clampColor_(0x891C, 2); }, GL_INVALID_ENUM, false},
      {"hint mode", [] { glHint(GL_FOG_HINT, 0x1103); }, GL_INVALID_ENUM, false},
      {"hint target", [] { glHint(0x0C55, GL_NICEST); }, GL_INVALID_ENUM, false},
      {"draw aux0 without aux", [] { glDrawBuffer(0x0409); }, GL_INVALID_OPERATION, true},
      {"draw front right mono", [] { glDrawBuffer(0x0401); }, GL_INVALID_OPERATION, true},
      {"draw right mono", [] { glDrawBuffer(0x0407); }, GL_INVALID_OPERATION, true},
      {"draw bogus", [] { glDrawBuffer(0x1234); }, GL_INVALID_ENUM, true},
      {"read both", [] { glReadBuffer(0x0408); }, GL_INVALID_ENUM, true},
      {"read right mono", [] { glReadBuffer(0x0407); }, GL_INVALID_OPERATION, true},
      {"draw buffers 0", [this, &front] { drawBuffers_(0, front); }, GL_INVALID_OPERATION, false},
      {"draw buffers 9", [this, &front] { drawBuffers_(9, front); }, GL_INVALID_OPERATION, false},
      {"draw buffers front", [this, &front] { drawBuffers_(1, front); }, GL_INVALID_OPERATION, false},
      {"draw buffers twice", [this, &twoBack] { drawBuffers_(2, twoBack); }, GL_INVALID_OPERATION, false},
      {"draw buffers bogus", [this, &bogus] { drawBuffers_(1, bogus); }, GL_INVALID_ENUM, false},
      {"draw buffers aux0", [this, &aux0] { drawBuffers_(1, aux0); }, GL_INVALID_OPERATION, false},
      {"draw buffers mono", [this, &frontRight] { drawBuffers_(1, frontRight); }, GL_INVALID_OPERATION, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDirty();
    openBatch();
    const std::vector<unsigned char> before = snapshot();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(batchOpen(), !c.flushesFirst);
    openBatch();
    EXPECT_TRUE(snapshot() == before);
  }
  // Inside glBegin/glEnd every setter refuses.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  const std::vector<unsigned char> before = snapshot();
  glStencilFunc(GL_LESS, 1, 1);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColorMask(0, 0, 0, 0);
  glHint(GL_FOG_HINT, GL_NICEST);
  glDrawBuffer(GL_FRONT);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(snapshot() == before);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

TEST_F(FragmentStateTest, EverySetterFlushesAndMarksExactlyItsBits) {
  const struct {
    const char* what;
    std::function<void()> call;
    int word;
    uint32_t bits;
  } cases[] = {
      {"stencil func", [] { glStencilFunc(GL_LESS, 1, 3); }, 1, 0xA0000},
      {"func separate front", [this] { stencilFuncSeparate_(GL_FRONT, GL_LESS, 1, 3); }, 1, 0x20000},
      {"func separate back", [this] { stencilFuncSeparate_(GL_BACK, GL_LESS, 1, 3); }, 1, 0x80000},
      {"func separate both", [this] { stencilFuncSeparate_(GL_FRONT_AND_BACK, GL_LESS, 1, 3); }, 1, 0xA0000},
      {"stencil op", [] { glStencilOp(GL_ZERO, GL_INCR_WRAP, GL_DECR_WRAP); }, 1, 0x140000},
      {"op separate front", [this] { stencilOpSeparate_(GL_FRONT, GL_ZERO, GL_KEEP, GL_KEEP); }, 1, 0x40000},
      {"op separate back", [this] { stencilOpSeparate_(GL_BACK, GL_ZERO, GL_KEEP, GL_KEEP); }, 1, 0x100000},
      {"stencil mask", [] { glStencilMask(7); }, 1, 0x600000},
      {"mask separate front", [this] { stencilMaskSeparate_(GL_FRONT, 7); }, 1, 0x200000},
      {"mask separate back", [this] { stencilMaskSeparate_(GL_BACK, 7); }, 1, 0x400000},
      {"clear stencil", [] { glClearStencil(5); }, 1, 0x1000000},
      {"depth func", [] { glDepthFunc(GL_GEQUAL); }, 1, 0x2000},
      {"clear depth", [] { glClearDepth(0.5); }, 1, 0x10000},
      {"alpha func", [] { glAlphaFunc(GL_GREATER, 0.25f); }, 1, 0x4},
      {"blend color", [this] { blendColor_(0.1f, 0.2f, 0.3f, 0.4f); }, 1, 0x10},
      {"blend func", [] { glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); }, 1, 0x20},
      {"blend func separate", [this] { blendFuncSeparate_(GL_ONE, GL_ONE, GL_ZERO, GL_ZERO); }, 1, 0x20},
      {"blend equation", [this] { blendEquation_(0x8007); }, 1, 0x40},
      {"equation separate", [this] { blendEquationSeparate_(0x800A, 0x800B); }, 1, 0x40},
      {"logic op", [] { glLogicOp(GL_XOR); }, 1, 0x100},
      {"clear color", [] { glClearColor(2.0f, -1.0f, 0.5f, 1.0f); }, 1, 0x400},
      {"clear index", [] { glClearIndex(3.0f); }, 1, 0x400},
      {"clear accum", [] { glClearAccum(0.5f, 0.5f, 0.5f, 0.5f); }, 1, 0x8000000},
      {"index mask", [] { glIndexMask(0xF0); }, 1, 0x800},
      {"vertex clamp", [this] { clampColor_(0x891A, GL_FALSE); }, 1, 0x40000000},
      {"fragment clamp", [this] { clampColor_(0x891B, GL_TRUE); }, 1, 0x80000000},
      {"sample coverage", [this] { sampleCoverage_(0.5f, GL_TRUE); }, 3, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDirty();
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_FALSE(batchOpen());
    EXPECT_TRUE(onlyGlDirty(c.word, c.bits));
  }
}

TEST_F(FragmentStateTest, HintsNeverFlushAndTheReadClampMarksNothing) {
  const struct {
    GLenum target;
    int index;
  } hints[] = {{0x0C50, 0}, {0x0C51, 1}, {0x0C52, 2}, {0x0C53, 3}, {0x0C54, 4}, {0x8192, 5}, {0x84EF, 6}};
  for (const auto& h : hints) {
    SCOPED_TRACE(h.target);
    clearDirty();
    openBatch();
    glHint(h.target, GL_NICEST);
    EXPECT_TRUE(batchOpen());
    EXPECT_EQ(gc_->hints[h.index], 0x1102u);
    EXPECT_TRUE(onlyGlDirty(3, 0x4000));
  }
  clearDirty();
  clampColor_(0x891C, GL_FALSE);
  EXPECT_EQ(f().readClamp, 0u);
  EXPECT_TRUE(dirtyClean());
  // Repeating a clamp is a no-op: no flush.
  openBatch();
  clampColor_(0x891C, GL_FALSE);
  EXPECT_TRUE(batchOpen());
  // A forward-compatible context refuses the legacy hints and the vertex
  // and fragment clamps.
  gc_->forwardCompatible = 1;
  for (GLenum target : {0x0C50u, 0x0C51u, 0x0C54u, 0x8192u}) {
    glHint(target, GL_FASTEST);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << target;
  }
  glHint(0x0C52, GL_FASTEST);
  EXPECT_EQ(takeError(), 0u);
  clampColor_(0x891B, GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->forwardCompatible = 0;
}

TEST_F(FragmentStateTest, StencilValuesGoToTheNamedFacesAndTheActiveTwoSideFace) {
  activeStencilFace_(GL_BACK);
  glStencilFunc(GL_EQUAL, -3, 0xFF);
  for (const zticd::StencilFaceState* s : {&f().stencilFront, &f().stencilBack, &f().twoSideBack}) {
    EXPECT_EQ(s->func, 0x0202u);
    EXPECT_EQ(s->ref, 0);
    EXPECT_EQ(s->valueMask, 0xFFu);
  }
  EXPECT_EQ(f().twoSideFront.func, 0x0207u);
  stencilFuncSeparate_(GL_FRONT, GL_LESS, 9, 1);
  EXPECT_EQ(f().stencilFront.func, 0x0201u);
  EXPECT_EQ(f().stencilFront.ref, 9);
  EXPECT_EQ(f().stencilBack.func, 0x0202u);
  EXPECT_EQ(f().twoSideBack.func, 0x0202u);
  EXPECT_EQ(f().twoSideFront.func, 0x0207u);
  glStencilOp(GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP);
  EXPECT_EQ(f().twoSideBack.failOp, 0x150Au);
  EXPECT_EQ(f().twoSideBack.depthFailOp, 0x8507u);
  EXPECT_EQ(f().twoSideBack.depthPassOp, 0x8508u);
  EXPECT_EQ(f().twoSideFront.failOp, 0x1E00u);
  glStencilMask(0x3C);
  EXPECT_EQ(f().twoSideBack.writeMask, 0x3Cu);
  EXPECT_EQ(f().twoSideFront.writeMask, 0xFFFFFFFFu);
  stencilMaskSeparate_(GL_BACK, 0x11);
  EXPECT_EQ(f().stencilBack.writeMask, 0x11u);
  EXPECT_EQ(f().stencilFront.writeMask, 0x3Cu);
  EXPECT_EQ(f().twoSideBack.writeMask, 0x3Cu);
}

TEST_F(FragmentStateTest, ClampsAndStoredValues) {
  glClearDepth(1.5);
  EXPECT_EQ(gc_->depthClear, 1.0f);
  glClearDepth(-0.5);
  EXPECT_EQ(gc_->depthClear, 0.0f);
  glClearAccum(-2.0f, 2.0f, 0.25f, -0.5f);
  EXPECT_EQ(gc_->accumClear[0], -1.0f);
  EXPECT_EQ(gc_->accumClear[1], 1.0f);
  EXPECT_EQ(gc_->accumClear[2], 0.25f);
  EXPECT_EQ(gc_->accumClear[3], -0.5f);
  sampleCoverage_(3.0f, GL_TRUE);
  EXPECT_EQ(f().sampleCoverageValue, 1.0f);
  EXPECT_EQ(f().sampleCoverageInvert, 1);
  glClearColor(2.0f, -1.0f, 0.5f, 1.0f);
  EXPECT_EQ(f().clearColor.f[0], 2.0f);
  EXPECT_EQ(f().clearColor.f[1], -1.0f);
  glAlphaFunc(GL_LEQUAL, 1.5f);
  EXPECT_EQ(f().alphaRef, 1.5f);
  blendFuncSeparate_(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_COLOR);
  EXPECT_EQ(f().blendSrcRgb, 0x0302u);
  EXPECT_EQ(f().blendDstRgb, 0x0303u);
  EXPECT_EQ(f().blendSrcAlpha, 0x8003u);
  EXPECT_EQ(f().blendDstAlpha, 0x8002u);
  // glBlendFunc repeating all four factors is a no-op.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  clearDirty();
  openBatch();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  EXPECT_TRUE(batchOpen());
  EXPECT_TRUE(dirtyClean());
  // GL_LOGIC_OP is an equation while the extension is on.
  extensions_[78].enabled = 1;
  blendEquation_(0x0BF1);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(f().blendEquationRgb, 0x0BF1u);
  extensions_[78].enabled = 0;
}

TEST_F(FragmentStateTest, BlendFunctionsAreSilentInAColourIndexContext) {
  gc_->visual.rgbaMode = 0;
  openBatch();
  const std::vector<unsigned char> before = snapshot();
  glBlendFunc(GL_ONE, 0x308);
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
  blendFuncSeparate_(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
  blendEquation_(0x8009);
  blendEquationSeparate_(0x8007, 0x8008);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(snapshot() == before);
  // The blend colour has no such test.
  blendColor_(1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(f().blendColor[0], 1.0f);
  gc_->visual.rgbaMode = 1;
}

TEST_F(FragmentStateTest, ClearIndexLooksUpOnlyIndicesInsideTheColourIndexRange) {
  auto saved = gc_->services.getWindowData;
  gc_->services.getWindowData = fakeWindowData;
  gc_->visual.rgbaMode = 0;
  gc_->visual.colorBits = 8;
  paletteWord = 0x00336699;
  paletteEntry = -1;
  glClearIndex(7.9f);
  EXPECT_EQ(paletteEntry, 7);
  EXPECT_FLOAT_EQ(f().clearColor.f[0], 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(f().clearColor.f[1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(f().clearColor.f[2], 0x33 / 255.0f);
  EXPECT_EQ(f().clearColor.f[3], 0.0f);
  EXPECT_EQ(f().clearIndex, 7.9f);
  for (float bad : {256.0f, -1.0f, 1e20f}) {
    SCOPED_TRACE(bad);
    paletteEntry = -1;
    clearDirty();
    glClearIndex(bad);
    EXPECT_EQ(paletteEntry, -1);
    EXPECT_FLOAT_EQ(f().clearColor.f[0], 0x99 / 255.0f);
    EXPECT_EQ(f().clearIndex, bad);
    EXPECT_TRUE(onlyGlDirty(1, 0x400));
  }
  // An RGBA context never looks the index up.
  gc_->visual.rgbaMode = 1;
  glClearIndex(3.0f);
  EXPECT_EQ(paletteEntry, -1);
  gc_->services.getWindowData = saved;
}

TEST_F(FragmentStateTest, ColourAndDepthMasksWaitForTheCommit) {
  openBatch();
  clearDirty();
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  EXPECT_TRUE(batchOpen());
  EXPECT_TRUE(dirtyClean());
  EXPECT_EQ(f().pendingColorMasks, 0x55555555u);
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x10, 0x10);
  EXPECT_EQ(f().colorMasks[3][1], 1);
  commit_(gc_);
  EXPECT_TRUE(onlyGlDirty(1, 0x800));
  for (const auto& buffer : f().colorMasks) {
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0);
  }
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x11, 0);
  // Buffer 9 is buffer 1.
  colorMaski_(9, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  EXPECT_EQ(f().pendingColorMasks, 0x55555505u);
  // Back to what is applied: nothing left to commit.
  colorMaski_(1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x10, 0);
  clearDirty();
  commit_(gc_);
  EXPECT_TRUE(dirtyClean());
  // The depth write mask goes the same way.
  glDepthMask(GL_FALSE);
  EXPECT_TRUE(batchOpen());
  EXPECT_EQ(gc_->depthWriteMask, 1);
  commit_(gc_);
  EXPECT_EQ(gc_->depthWriteMask, 0);
  EXPECT_TRUE(onlyGlDirty(1, 0x4000));
  // A pending display-list batch is flushed by the mask setters.
  openBatch(zticd::kDeferredListBatch);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  EXPECT_FALSE(batchOpen());
}

TEST_F(FragmentStateTest, WindowDrawBufferFollowsTheVisual) {
  const struct {
    uint32_t stereo, doubleBuffer, aux;
    GLenum mode;
    GLenum effective;  // 0xFFFF: GL_INVALID_OPERATION
  } cases[] = {
      {0, 1, 0, 0x0408, 0x0406}, {1, 1, 0, 0x0408, 0x0408}, {1, 0, 0, 0x0408, 0x0404}, {0, 0, 0, 0x0408, 0x0400},
      {0, 0, 0, 0x0405, 0xFFFF}, {0, 1, 0, 0x0405, 0x0402}, {1, 1, 0, 0x0405, 0x0405}, {1, 0, 0, 0x0404, 0x0404},
      {0, 0, 0, 0x0404, 0x0400}, {0, 1, 0, 0x0406, 0x0406}, {0, 0, 0, 0x0406, 0x0400}, {0, 1, 0, 0x0407, 0xFFFF},
      {1, 1, 0, 0x0407, 0x0407}, {1, 0, 0, 0x0407, 0x0401}, {0, 0, 0, 0x0402, 0xFFFF}, {1, 0, 0, 0x0403, 0xFFFF},
      {1, 1, 0, 0x0403, 0x0403}, {0, 0, 2, 0x040A, 0x040A}, {0, 0, 1, 0x040A, 0xFFFF}, {0, 0, 0, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stereo << c.doubleBuffer << c.aux << " 0x" << std::hex << c.mode);
    setVisual(c.stereo, c.doubleBuffer, c.aux);
    gc_->drawBuffer = 0xFFFF;
    f().drawBuffers[0] = 0x0400;
    f().drawBuffers[3] = 0x0402;
    clearDirty();
    glDrawBuffer(c.mode);
    if (c.effective == 0xFFFF) {
      EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
      EXPECT_EQ(f().drawBuffers[0], 0x0400u);
      EXPECT_EQ(gc_->drawBuffer, 0xFFFFu);
      EXPECT_TRUE(dirtyClean());
      continue;
    }
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(f().drawBuffers[0], c.effective);
    EXPECT_EQ(f().drawBuffers[3], 0u);
    EXPECT_EQ(gc_->drawBuffer, c.mode);
    EXPECT_TRUE(onlySw7(0x1));
  }
  // The same mode again is a no-op.
  clearDirty();
  openBatch();
  glDrawBuffer(0x0000);
  EXPECT_TRUE(batchOpen());
  EXPECT_TRUE(dirtyClean());
  // A forward-compatible context has no auxiliary buffers.
  setVisual(0, 1, 2);
  gc_->forwardCompatible = 1;
  glDrawBuffer(0x0409);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->forwardCompatible = 0;
}

TEST_F(FragmentStateTest, WindowReadBufferFollowsTheVisual) {
  const struct {
    uint32_t stereo, doubleBuffer, aux;
    GLenum mode;
    GLenum effective;  // 0xFFFF: GL_INVALID_OPERATION
  } cases[] = {
      {0, 0, 0, 0x0404, 0x0400}, {1, 1, 0, 0x0404, 0x0400}, {0, 0, 0, 0x0406, 0x0400}, {0, 1, 0, 0x0405, 0x0402},
      {0, 0, 0, 0x0405, 0xFFFF}, {1, 0, 0, 0x0407, 0x0401}, {0, 1, 0, 0x0407, 0xFFFF}, {0, 1, 0, 0x0403, 0xFFFF},
      {1, 1, 0, 0x0403, 0x0403}, {0, 0, 1, 0x0409, 0x0409}, {0, 0, 0, 0x0409, 0xFFFF}, {0, 0, 0, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stereo << c.doubleBuffer << c.aux << " 0x" << std::hex << c.mode);
    setVisual(c.stereo, c.doubleBuffer, c.aux);
    gc_->readBuffer = 0xFFFF;
    f().effectiveReadBuffer = 0x0777;
    clearDirty();
    glReadBuffer(c.mode);
    if (c.effective == 0xFFFF) {
      EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
      EXPECT_EQ(f().effectiveReadBuffer, 0x0777u);
      EXPECT_TRUE(dirtyClean());
      continue;
    }
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(f().effectiveReadBuffer, c.effective);
    EXPECT_EQ(gc_->readBuffer, c.mode);
    EXPECT_TRUE(onlySw7(0x2));
  }
}

TEST_F(FragmentStateTest, DrawBuffersSelectsAListAndGlDrawBufferSeesIt) {
  setVisual(0, 1, 1);
  const GLenum two[2] = {GL_BACK_LEFT, 0x0409};
  clearDirty();
  drawBuffers_(2, two);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(f().drawBuffers[0], 0x0402u);
  EXPECT_EQ(f().drawBuffers[1], 0x0409u);
  EXPECT_EQ(f().drawBuffers[2], 0u);
  EXPECT_EQ(gc_->flags & zticd::kGcFlagFramebufferIncomplete, 0u) << "the window framebuffer passed its check";
  EXPECT_TRUE(onlySw7(0x1));
  // The remembered glDrawBuffer value is buffer 0 of the list.
  EXPECT_EQ(gc_->drawBuffer, 0x0402u);
  // The same list again is a no-op.
  clearDirty();
  openBatch();
  drawBuffers_(2, two);
  EXPECT_TRUE(batchOpen());
  EXPECT_TRUE(dirtyClean());
  // A shorter list leaves only its buffers selected.
  const GLenum one[1] = {GL_BACK_LEFT};
  drawBuffers_(1, one);
  EXPECT_EQ(f().drawBuffers[0], 0x0402u);
  EXPECT_EQ(f().drawBuffers[1], 0u);
  // After a list, glDrawBuffer with the creation value is no longer a no-op
  // that leaves the list in force.
  drawBuffers_(2, two);
  glDrawBuffer(GL_BACK);
  EXPECT_EQ(f().drawBuffers[0], 0x0402u);
  EXPECT_EQ(f().drawBuffers[1], 0u);
  EXPECT_EQ(gc_->drawBuffer, 0x0405u);
  // GL_NONE may repeat.
  const GLenum none[2] = {GL_NONE, GL_NONE};
  drawBuffers_(2, none);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(f().drawBuffers[0], 0u);
}

}  // namespace

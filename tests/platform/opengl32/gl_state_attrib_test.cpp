// The server attribute stack and the context copy through the runtime: a
// pop restores exactly the groups of its push and marks exactly their dirty
// bits, the stack holds 16 entries, and wglCopyContext copies only the
// groups of its mask.
#include "gl_state_support.h"

#include <functional>
#include <vector>

namespace {

using SampleCoverageFn = void(APIENTRY*)(GLfloat, GLboolean);

// The dirty state a restore should leave: GL words 1-8, the eight light
// words, the two words of texture units 0-7 and software word 7, with every
// summary bit derived from them.
struct ExpectedDirty {
  // Indexed by the driver's own word number, so gl[1] is word 1. Slot 0 is ignored: build works
  // out the summary word from the others.
  uint32_t gl[9] = {};
  uint32_t light = 0;     // every light's word (lights 0-7)
  uint32_t unit[2] = {};  // both words of units 0-7
  uint32_t sw7 = 0;
};

// Expands the short form into a full dirty structure that can be compared byte for byte. Whatever
// the short form does not name stays zero, so a stray bit in the driver's state shows as a
// difference. With only gl[1] = 0x3, the result is word 1 = 0x3 and summary word 0 = 0x2.
zticd::GcDirtyState build(const ExpectedDirty& x) {
  zticd::GcDirtyState d = {};
  for (int k = 1; k < 9; ++k) {
    d.gl.words[k] = x.gl[k];
    // Bit k of word 0 says that word k has something set; a word left at zero must not raise its
    // bit.
    if (x.gl[k]) d.gl.words[0] |= 1u << k;
  }
  if (x.light) {
    for (uint32_t& w : d.gl.lightWords) w = x.light;
    // Word 5 holds one bit for each of the eight lights, and 0x20 is the summary bit of word 5 (1
    // << 5).
    d.gl.words[5] |= 0xFF;
    d.gl.words[0] |= 0x20;
  }
  if (x.unit[0] | x.unit[1]) {
    for (int u = 0; u < 8; ++u) {
      d.gl.unitWords[u][0] = x.unit[0];
      d.gl.unitWords[u][1] = x.unit[1];
    }
    // The units have a mask of their own, one bit per unit, and are summarised by bit 9 of word 0
    // (0x200), just after the bits of words 1 to 8.
    d.gl.unitMask = 0xFF;
    d.gl.words[0] |= 0x200;
  }
  if (x.sw7) {
    d.sw.words[7] = x.sw7;
    // On the software side only word 7 can be expected, so the summary is simply its bit, 1 << 7.
    d.sw.words[0] = 0x80;
  }
  return d;
}

class AttribStackTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    // The lookup comes after the base SetUp because wglGetProcAddress needs a current context.
    sampleCoverage_ = ztplat::runtimeProcAs<SampleCoverageFn>(wglGetProcAddress("glSampleCoverage"));
    // If the runtime does not hand out the entry point, it is taken from the driver by its mangled
    // C++ name, zticd::glSampleCoverage(float, unsigned char), which matches the function type
    // above.
    if (!sampleCoverage_) sampleCoverage_ = reinterpret_cast<SampleCoverageFn>(driverSymbol("_ZN5zticd16glSampleCoverageEfh"));
    ASSERT_NE(sampleCoverage_, nullptr);
  }
  ::testing::AssertionResult dirtyIs(const ExpectedDirty& x) const {
    // The whole structure is compared, so a missing bit and an extra bit both fail. The message is
    // built only on a mismatch and names the parts that differ.
    const zticd::GcDirtyState want = build(x);
    if (std::memcmp(&gc_->dirty, &want, sizeof want) == 0) return ::testing::AssertionSuccess();
    auto f = ::testing::AssertionFailure() << std::hex;
    for (int k = 0; k < 9; ++k)
      if (gc_->dirty.gl.words[k] != want.gl.words[k])
        f << " word " << k << " = 0x" << gc_->dirty.gl.words[k] << " not 0x" << want.gl.words[k] << ";";
    // The eight light words are compared together, but only the first and the last are printed.
    if (std::memcmp(gc_->dirty.gl.lightWords, want.gl.lightWords, sizeof want.gl.lightWords) != 0)
      f << " light words 0x" << gc_->dirty.gl.lightWords[0] << " .. 0x" << gc_->dirty.gl.lightWords[7] << ";";
    if (std::memcmp(gc_->dirty.gl.unitWords, want.gl.unitWords, sizeof want.gl.unitWords) != 0 ||
        gc_->dirty.gl.unitMask != want.gl.unitMask)
      f << " units 0x" << gc_->dirty.gl.unitWords[0][0] << "/0x" << gc_->dirty.gl.unitWords[0][1] << " mask 0x"
        << gc_->dirty.gl.unitMask << ";";
    // The comparison covers the whole software side, while the message quotes word 7, the one
    // ExpectedDirty can name.
    if (std::memcmp(&gc_->dirty.sw, &want.sw, sizeof want.sw) != 0) f << " sw word 7 = 0x" << swWords()[7] << ";";
    return f;
  }
  SampleCoverageFn sampleCoverage_ = nullptr;
};

// Each row runs the same cycle: push the group, change something in it, change something outside
// it, clear the dirty state, pop. The value inside must come back, the one outside must stay, and
// the dirty state must equal the row's expectation exactly.
TEST_F(AttribStackTest, EachGroupRestoresItsStateAndMarksExactlyItsBits) {
  GLubyte stipple[128];
  // Every byte holds its own index, so byte 5 becomes 5 and differs from the 0xFF the row expects
  // after the pop.
  for (int i = 0; i < 128; ++i) stipple[i] = static_cast<GLubyte>(i);
  // Builds an expectation from pairs of word number and bits: {{1, 0x3}} sets gl[1] to 3. Summary
  // bits are not written here, as build adds them.
  const auto all = [](std::initializer_list<std::pair<int, uint32_t>> words) {
    ExpectedDirty x;
    for (const auto& w : words) x.gl[w.first] = w.second;
    return x;
  };
  // Besides word 4, a lighting pop marks all eight lights. build turns this into word 5 = 0xFF and
  // summary 0x30, the bits of words 4 and 5.
  ExpectedDirty lighting = all({{4, 0xFFFFF}});
  lighting.light = 0x7FF;
  ExpectedDirty colour = all({{1, 0x80001FFC}});
  colour.sw7 = 0x1;
  // Only the software side is marked by this group, so the GL words and their summary must stay
  // zero.
  ExpectedDirty pixel;
  pixel.sw7 = 0x1A;
  // Enable flags are spread over many groups, so this pop marks the most words. Words 1, 2, 3, 4,
  // 6 and 8 give summary 0x15E; the lights add 0x20 and the units 0x200, which makes 0x37E.
  ExpectedDirty enable = all({{1, 0x24809288}, {2, 0x155E480}, {3, 0x1BFD8}, {4, 0x80002}, {6, 0x3F0000}, {8, 0x280F}});
  enable.light = 0x1;
  enable.unit[0] = 0x1E1;
  ExpectedDirty texture;
  texture.unit[0] = 0xFFFFFFF6;
  texture.unit[1] = 0x3FFFF;
  // In each row, bit is the mask to push, change alters a value of that group, restored tells
  // whether the old value is back, and dirty is what the pop must mark. Some rows write the
  // context directly instead of calling GL. The lambdas hold references to the fixture and to
  // stipple, so the table must not outlive this test body.
  const struct {
    const char* what;
    uint32_t bit;
    std::function<void()> change;
    std::function<bool()> restored;
    ExpectedDirty dirty;
  } groups[] = {
      {"accum", 0x200, [] { glClearAccum(0.5f, 0, 0, 0); }, [this] { return gc_->accumClear[0] == 0.0f; },
       all({{1, 0x8000000}})},
      {"colour buffer", 0x4000, [] { glBlendFunc(GL_ONE, GL_ONE); },
       [this] { return gc_->fragment.blendDstRgb == 0u; }, colour},
      {"current", 0x1, [this] { gc_->currentColor[0] = 0.25f; }, [this] { return gc_->currentColor[0] == 1.0f; },
       ExpectedDirty{}},
      {"depth", 0x100, [] { glDepthFunc(GL_ALWAYS); }, [this] { return gc_->depthFunc == 0x0201u; },
       all({{1, 0x3001E000}})},
      {"fog", 0x80, [] { glFogf(GL_FOG_START, 3.0f); }, [this] { return gc_->fogStart == 0.0f; }, all({{2, 0xFF}})},
      {"hint", 0x8000, [] { glHint(GL_FOG_HINT, GL_NICEST); }, [this] { return gc_->hints[4] == 0x1100u; },
       all({{3, 0x4000}})},
      {"lighting", 0x40, [] { glLightf(GL_LIGHT2, GL_SPOT_EXPONENT, 5.0f); },
       [this] { return gc_->lighting.lights[2].spotExponent == 0.0f; }, lighting},
      {"line", 0x4, [] { glLineWidth(3.0f); }, [this] { return gc_->lineWidth == 1.0f; }, all({{2, 0x780000}})},
      {"pixel mode", 0x20, [] { glReadBuffer(GL_FRONT); }, [this] { return gc_->readBuffer == 0x0405u; }, pixel},
      {"point", 0x2, [] { glPointSize(4.0f); }, [this] { return gc_->pointSize == 1.0f; }, all({{2, 0x7F800000}})},
      {"polygon", 0x8, [] { glCullFace(GL_FRONT); }, [this] { return gc_->cullFaceMode == 0x0405u; },
       all({{2, 0x5FF00}})},
      {"polygon stipple", 0x10, [&stipple] { glPolygonStipple(stipple); },
       [this] { return gc_->polygonStipple[5] == 0xFF; }, all({{2, 0x60000}})},
      {"scissor", 0x80000, [] { glScissor(1, 2, 3, 4); }, [this] { return gc_->scissor.x == 0; },
       all({{1, 0x6000000}})},
      {"stencil", 0x400, [] { glClearStencil(3); }, [this] { return gc_->fragment.clearStencil == 0; },
       all({{1, 0x1FE0000}})},
      {"transform", 0x1000, [] { glMatrixMode(GL_PROJECTION); },
       [this] { return gc_->transform.matrixMode == 0x1700u; }, all({{3, 0x18}, {6, 0x3F003F}})},
      {"viewport", 0x800, [] { glDepthRange(0.25, 0.5); }, [this] { return gc_->depthRange[0] == 0.0f; },
       all({{1, 0x3}})},
      {"multisample", 0x20000000, [this] { sampleCoverage_(0.5f, GL_TRUE); },
       [this] { return gc_->fragment.sampleCoverageValue == 1.0f; }, all({{3, 0x3E0}})},
      {"evaluator", 0x10000, [] { glEnable(GL_MAP1_VERTEX_3); }, [this] { return gc_->enables.map1[6] == 0; },
       all({{3, 0x1C00}})},
      {"enable", 0x2000, [] { glEnable(GL_FOG); }, [this] { return gc_->enables.fog == 0; }, enable},
      {"texture", 0x40000, [this] { gc_->activeTextureUnit = 3; }, [this] { return gc_->activeTextureUnit == 0u; },
       texture},
      // The list base comes with the display lists; today the pop takes the
      // entry off and marks nothing.
      {"list", 0x20000, [] {}, [this] { return gc_->attribStack.top == gc_->attribStack.base; }, ExpectedDirty{}},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.what);
    // Gives the transform row a known start: the 0x1700 it expects after the pop is the
    // GL_MODELVIEW set here, before the push.
    glMatrixMode(GL_MODELVIEW);
    glPushAttrib(g.bit);
    // Fatal on purpose: without the pushed entry, the pop below would have nothing to restore and
    // the remaining checks would mislead.
    ASSERT_EQ(takeError(), 0u);
    g.change();
    // A change to another group stays: the depth function is only in the
    // depth group, the fog start only in the fog group.
    if (g.bit != 0x100) glDepthFunc(GL_GREATER);
    else glFogf(GL_FOG_START, 7.0f);
    ASSERT_EQ(takeError(), 0u);
    // The setters above may mark dirty bits of their own. Clearing here, after the changes and
    // right before the pop, leaves only the marks of the pop to compare.
    clearDirty();
    glPopAttrib();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_TRUE(g.restored());
    // 0x0204 is the GL_GREATER set after the push. A pop that restored too much would bring back
    // GL_LESS, 0x0201. The depth row cannot use this probe and checks the fog start instead.
    if (g.bit != 0x100) EXPECT_EQ(gc_->depthFunc, 0x0204u);
    else EXPECT_EQ(gc_->fogStart, 7.0f);
    // This has to come before the resets below, which change state again.
    EXPECT_TRUE(dirtyIs(g.dirty));
    // Back to the defaults for the next group.
    glDepthFunc(GL_LESS);
    glFogf(GL_FOG_START, 0.0f);
    // The latch is cleared directly so that an error left by this row cannot fail the first error
    // check of the next one.
    gc_->errorLatch = 0;
  }
}

// Fills the stack to its limit, tries one push too many, then unwinds it, checking the error at
// each end and the value of each entry on the way.
TEST_F(AttribStackTest, StackDepthOverflowUnderflowAndBeginEnd) {
  glPopAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
  for (int i = 0; i < 16; ++i) {
    // Every entry saves a different function from its neighbours: i = 9 saves GL_NEVER + 1, which
    // is GL_LESS. A pop that skips or repeats an entry therefore gives the wrong value.
    glDepthFunc(GL_NEVER + i % 8);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(takeError(), 0u) << i;
  }
  glDepthFunc(GL_ALWAYS);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_OVERFLOW));
  // The refused push saved nothing: the pops unwind the 16 in order.
  for (int i = 15; i >= 0; --i) {
    // Entries come back last in, first out, so the first pop must give the value saved at i = 15
    // and the sixteenth the one saved at i = 0.
    glPopAttrib();
    ASSERT_EQ(takeError(), 0u) << i;
    EXPECT_EQ(gc_->depthFunc, static_cast<uint32_t>(GL_NEVER + i % 8)) << i;
  }
  // A seventeenth pop must underflow, which shows that the refused push did not count.
  glPopAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
  // Setting the mode by hand puts the context in the state of an open glBegin without drawing
  // anything. A push must be refused there.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  // Once the mode is back to normal, the underflow shows that the refused push left no entry
  // behind.
  glPopAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
}

// Checks which enable flags and write masks a pop brings back, and how masks that are set but not
// yet committed behave around a push and a pop.
TEST_F(AttribStackTest, EnableFlagsTravelOnlyWithTheirGroups) {
  // Mask 0 saves the enables but restores none.
  glPushAttrib(0);
  glEnable(GL_CULL_FACE);
  glPopAttrib();
  EXPECT_EQ(gc_->enables.cullFace, 1);
  // The pop left culling on, so it is switched off by hand to keep it out of the steps below.
  glDisable(GL_CULL_FACE);
  // The fog group carries the fog flag.
  glEnable(GL_FOG);
  glPushAttrib(GL_FOG_BIT);
  glDisable(GL_FOG);
  glPopAttrib();
  EXPECT_EQ(gc_->enables.fog, 1);
  // The depth group restores both depth-mask words and leaves nothing to commit.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  // Makes sure the mask change really is pending at this point. Without this check, the zero
  // expected after the pop would prove nothing.
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0x1);
  glPopAttrib();
  // Both the pending and the applied word must carry the depth-write bit again. If only one were
  // restored, the two would disagree and there would be something left to commit.
  EXPECT_EQ(gc_->pendingFragmentEnables & 0x4, 0x4u);
  EXPECT_EQ(gc_->appliedFragmentEnables & 0x4, 0x4u);
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0);
  // The colour buffer group sets both colour-mask words to the saved ones.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPopAttrib();
  // All channels of all buffers were writable at the push, hence all ones, although the
  // glColorMask call had just cleared them.
  EXPECT_EQ(gc_->fragment.pendingColorMasks, 0xFFFFFFFFu);
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x10, 0);
  // A push commits pending masks first, so what it saves is in force.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  // Green was switched off just before the push and nothing was drawn in between, so a 0 here
  // shows that the push itself committed the pending mask.
  EXPECT_EQ(gc_->fragment.colorMasks[0][1], 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPopAttrib();
  // Each buffer takes four bits with red lowest. Red and blue on, green and alpha off gives binary
  // 0101, or 5, repeated for eight buffers.
  EXPECT_EQ(gc_->fragment.pendingColorMasks, 0x55555555u);
}

// A new context starts with its state marked dirty, but word 5 may name only the eight lights that
// have a light word: 0xFF rather than all 32 bits. The rule holds for the GL side and the software
// side alike.
TEST_F(AttribStackTest, ANewContextMarksOnlyTheLightsThatExist) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  zticd::GlContext* gc = glContextOf(other);
  ASSERT_NE(gc, nullptr);
  for (const zticd::GcDirtySide* side : {&gc->dirty.gl, &gc->dirty.sw}) {
    EXPECT_EQ(side->words[5], 0xFFu);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(side->lightWords[i], 0xFFFFFFFFu);
  }
  EXPECT_TRUE(wglDeleteContext(other));
}

// Copies three groups into a second context that is never made current, then looks at its state
// directly. The depth function and the scissor flag are changed in the source only to show that
// they stay behind.
TEST_F(AttribStackTest, CopyContextCopiesOnlyTheGroupsOfItsMask) {
  HGLRC target = wglCreateContext(hdc_);
  ASSERT_NE(target, nullptr);
  zticd::GlContext* to = glContextOf(target);
  ASSERT_NE(to, nullptr);
  // Source state in three groups.
  glFogf(GL_FOG_START, 4.0f);
  glEnable(GL_FOG);
  glDepthFunc(GL_EQUAL);
  glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 2.0f);
  glScissor(5, 6, 7, 8);
  glEnable(GL_SCISSOR_TEST);
  // A new context already has dirty bits set, so they are wiped first and what remains afterwards
  // comes from the copy.
  std::memset(&to->dirty, 0, sizeof to->dirty);
  EXPECT_TRUE(wglCopyContext(context_, target, GL_FOG_BIT | GL_LIGHTING_BIT | GL_SCISSOR_BIT));
  EXPECT_EQ(to->fogStart, 4.0f);
  EXPECT_EQ(to->enables.fog, 1);
  EXPECT_EQ(to->lighting.lights[1].linearAttenuation, 2.0f);
  EXPECT_EQ(to->scissor.x, 5);
  // The scissor flag does not travel with a copy, nor does the depth group.
  EXPECT_EQ(to->enables.scissorTest, 0);
  // The target keeps its default GL_LESS (0x0201), although the source now holds GL_EQUAL
  // (0x0202).
  EXPECT_EQ(to->depthFunc, 0x0201u);
  // A copy marks every light's word with 0x1 only, the scissor box alone.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(to->dirty.gl.lightWords[i], 0x1u) << i;
  // A pop of the scissor group marks 0x6000000; the copy marks only the lower of those two bits,
  // as the flag is not copied.
  EXPECT_EQ(to->dirty.gl.words[1], 0x2000000u);
  // The fog and lighting words are marked as fully as a pop marks them; only the light words and
  // the scissor differ.
  EXPECT_EQ(to->dirty.gl.words[2], 0xFFu);
  EXPECT_EQ(to->dirty.gl.words[4], 0xFFFFFu);
  // The source is untouched by the copy and still current.
  EXPECT_EQ(gc_->depthFunc, 0x0202u);
  EXPECT_EQ(wglGetCurrentContext(), context_);
  // The transform group selects the matrix mode in the receiving context.
  glMatrixMode(GL_TEXTURE);
  EXPECT_TRUE(wglCopyContext(context_, target, GL_TRANSFORM_BIT));
  // 0x1702 is GL_TEXTURE, the mode set in the source just above.
  EXPECT_EQ(to->transform.matrixMode, 0x1702u);
  EXPECT_EQ(gc_->transform.matrixMode, 0x1702u);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_TRUE(wglDeleteContext(target));
}

// Writes the raster position straight into the context, so no transformation or clipping affects
// the numbers, then checks that a pop of the current group brings it back.
TEST_F(AttribStackTest, CurrentGroupCarriesTheRasterPosition) {
  zticd::RasterPosition saved = gc_->rasterPos;
  // Only a few fields are changed on a copy of the live record; the rest keep their defaults.
  // Texture unit 7 is the last of the eight.
  saved.windowPosition[0] = 12.0f;
  saved.valid = 1;
  saved.distance = 3.5f;
  saved.texCoords[7][2] = 0.25f;
  gc_->rasterPos = saved;
  glPushAttrib(GL_CURRENT_BIT);
  gc_->rasterPos.windowPosition[0] = 99.0f;
  gc_->rasterPos.valid = 0;
  gc_->rasterPos.texCoords[7][2] = -1.0f;
  glPopAttrib();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->rasterPos.windowPosition[0], 12.0f);
  EXPECT_EQ(gc_->rasterPos.valid, 1);
  EXPECT_EQ(gc_->rasterPos.distance, 3.5f);
  EXPECT_EQ(gc_->rasterPos.texCoords[7][2], 0.25f);
  // Another group leaves it alone.
  glPushAttrib(GL_LIGHTING_BIT);
  gc_->rasterPos.distance = 8.0f;
  glPopAttrib();
  EXPECT_EQ(gc_->rasterPos.distance, 8.0f);
}

// Covers each kind of current value, then the normal and colour that the vertex path holds back in
// the batch. A pop must replace the held-back pair, and a push must write it back before saving.
TEST_F(AttribStackTest, CurrentGroupCarriesEveryCurrentValueAndTheHeldBackOnes) {
  // The arrays all hold different numbers, so a value restored into the wrong place is noticed.
  // The first and last generic attributes stand for the range between them.
  const float normal[3] = {0.25f, -0.5f, 0.75f};
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const float secondary[4] = {0.6f, 0.7f, 0.8f, 0.0f};
  const float unit7[4] = {7.0f, 7.5f, 8.0f, 8.5f};
  const float generic15[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
  const float generic0[4] = {10.0f, 11.0f, 12.0f, 13.0f};
  std::memcpy(gc_->currentNormal, normal, sizeof normal);
  std::memcpy(gc_->currentColor, colour, sizeof colour);
  std::memcpy(gc_->currentSecondaryColor, secondary, sizeof secondary);
  std::memcpy(gc_->currentTexCoords[7], unit7, sizeof unit7);
  std::memcpy(gc_->currentGenericAttribs[15], generic15, sizeof generic15);
  std::memcpy(gc_->currentGenericAttribs[0], generic0, sizeof generic0);
  gc_->currentFogCoord = 2.5f;
  gc_->currentIndex = 9.0f;
  EXPECT_EQ(gc_->currentEdgeFlag, 1) << "the edge flag starts TRUE";
  gc_->currentEdgeFlag = 0;
  glPushAttrib(GL_CURRENT_BIT);
  ASSERT_EQ(takeError(), 0u);
  // 5.0 occurs in none of the saved values, so anything the pop misses is visible.
  for (float& v : gc_->currentNormal) v = 5.0f;
  for (float& v : gc_->currentColor) v = 5.0f;
  for (float& v : gc_->currentSecondaryColor) v = 5.0f;
  for (float& v : gc_->currentTexCoords[7]) v = 5.0f;
  for (float& v : gc_->currentTexCoords[8]) v = 5.0f;  // unit 8 is not in the group
  for (float& v : gc_->currentGenericAttribs[15]) v = 5.0f;
  for (float& v : gc_->currentGenericAttribs[0]) v = 5.0f;
  gc_->currentFogCoord = 5.0f;
  gc_->currentIndex = 5.0f;
  gc_->currentEdgeFlag = 1;
  // The vertex path holds another normal and colour back meanwhile.
  for (float& v : gc_->batch.pendingNormal) v = 6.0f;
  for (float& v : gc_->batch.pendingColor) v = 6.0f;
  // The two bits stand for the held-back normal and colour; together they are the 0xC tested after
  // the pop.
  gc_->batch.pendingStateFlags = 0x4 | 0x8;
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  glPopAttrib();
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(0, std::memcmp(gc_->currentNormal, normal, sizeof normal));
  EXPECT_EQ(0, std::memcmp(gc_->currentColor, colour, sizeof colour));
  EXPECT_EQ(0, std::memcmp(gc_->currentSecondaryColor, secondary, sizeof secondary));
  EXPECT_EQ(0, std::memcmp(gc_->currentTexCoords[7], unit7, sizeof unit7));
  EXPECT_EQ(gc_->currentTexCoords[8][0], 5.0f);
  EXPECT_EQ(0, std::memcmp(gc_->currentGenericAttribs[15], generic15, sizeof generic15));
  EXPECT_EQ(0, std::memcmp(gc_->currentGenericAttribs[0], generic0, sizeof generic0));
  EXPECT_EQ(gc_->currentFogCoord, 2.5f);
  EXPECT_EQ(gc_->currentIndex, 9.0f);
  EXPECT_EQ(gc_->currentEdgeFlag, 0);
  // The held-back values are the restored ones and no longer pending.
  EXPECT_EQ(0, std::memcmp(gc_->batch.pendingNormal, normal, sizeof normal));
  EXPECT_EQ(0, std::memcmp(gc_->batch.pendingColor, colour, sizeof colour));
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0xC, 0);
  // A push saves the held-back values, written back first.
  const float heldNormal[3] = {0.0f, 1.0f, 0.0f};
  const float heldColour[4] = {0.5f, 0.5f, 0.0f, 1.0f};
  std::memcpy(gc_->batch.pendingNormal, heldNormal, sizeof heldNormal);
  std::memcpy(gc_->batch.pendingColor, heldColour, sizeof heldColour);
  // This time the pair is pending before the push, so current and held-back values differ when the
  // push begins.
  gc_->batch.pendingStateFlags = 0x4 | 0x8;
  glPushAttrib(GL_CURRENT_BIT);
  // The push must clear the flags, since the held-back values have now become the current ones.
  EXPECT_EQ(gc_->batch.pendingStateFlags, 0);
  // Overwriting the current values means that the held ones can only come back from the saved
  // entry.
  for (float& v : gc_->currentNormal) v = 3.0f;
  for (float& v : gc_->currentColor) v = 3.0f;
  glPopAttrib();
  EXPECT_EQ(0, std::memcmp(gc_->currentNormal, heldNormal, sizeof heldNormal));
  EXPECT_EQ(0, std::memcmp(gc_->currentColor, heldColour, sizeof heldColour));
}

// Fills the group's fields directly, pushes, overwrites them all and pops. The six blend fields
// hold six different enums, so two fields swapped in the save or the restore would not go
// unnoticed.
TEST_F(AttribStackTest, ColourBufferPopRestoresEveryBlendWord) {
  // A reference to the live state, so the checks after the pop read the restored values and not a
  // copy.
  zticd::FragmentState& f = gc_->fragment;
  f.blendEquationRgb = GL_FUNC_SUBTRACT;            // 0x800A
  f.blendEquationAlpha = GL_FUNC_REVERSE_SUBTRACT;  // 0x800B
  f.blendSrcRgb = GL_SRC_ALPHA;                     // 0x0302
  f.blendDstRgb = GL_ONE_MINUS_SRC_ALPHA;           // 0x0303
  f.blendSrcAlpha = GL_DST_COLOR;                   // 0x0306
  f.blendDstAlpha = GL_ONE_MINUS_DST_ALPHA;         // 0x0305
  const float blendColour[4] = {0.125f, 0.25f, 0.5f, 1.0f};
  std::memcpy(f.blendColor, blendColour, sizeof blendColour);
  f.logicOp = GL_XOR;
  f.alphaFunc = GL_GEQUAL;
  f.alphaRef = 0.75f;
  f.clearIndex = 3.0f;
  gc_->colorIndexWriteMask = 0x0F;
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(takeError(), 0u);
  // Each replacement differs from the value saved in the same field, so a field the pop leaves out
  // keeps the wrong value.
  f.blendEquationRgb = f.blendEquationAlpha = GL_FUNC_ADD;
  f.blendSrcRgb = f.blendDstRgb = f.blendSrcAlpha = f.blendDstAlpha = GL_ZERO;
  for (float& v : f.blendColor) v = 0.0f;
  f.logicOp = GL_COPY;
  f.alphaFunc = GL_ALWAYS;
  f.alphaRef = 0.0f;
  f.clearIndex = 0.0f;
  gc_->colorIndexWriteMask = 0xFFFFFFFF;
  glPopAttrib();
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(f.blendEquationRgb, 0x800Au);
  EXPECT_EQ(f.blendEquationAlpha, 0x800Bu);
  EXPECT_EQ(f.blendSrcRgb, 0x0302u);
  EXPECT_EQ(f.blendDstRgb, 0x0303u);
  EXPECT_EQ(f.blendSrcAlpha, 0x0306u);
  EXPECT_EQ(f.blendDstAlpha, 0x0305u);
  EXPECT_EQ(0, std::memcmp(f.blendColor, blendColour, sizeof blendColour));
  EXPECT_EQ(f.logicOp, 0x1506u);
  EXPECT_EQ(f.alphaFunc, 0x0206u);
  EXPECT_EQ(f.alphaRef, 0.75f);
  EXPECT_EQ(f.clearIndex, 3.0f);
  EXPECT_EQ(gc_->colorIndexWriteMask, 0x0Fu);
}

// Runs through three colour tables and three filters with values computed from their indices, so
// that the same formulas can serve as the expectation after the pop.
TEST_F(AttribStackTest, PixelModeCarriesTheImagingScalesBiasesAndBorders) {
  zticd::PixelState& p = gc_->pixel;
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 4; ++c) {
      // For table 1, component 2 the scale is 3.5 and the bias -0.5. All these numbers are exact
      // in binary, which is why the checks can use plain equality.
      p.colorTables[i].scale[c] = 0.5f + i + c;
      p.colorTables[i].bias[c] = -0.25f * (i + 1);
      p.filters[i].scale[c] = 2.0f + i;
      p.filters[i].bias[c] = 0.125f * c;
      p.filters[i].borderColor[c] = 0.75f - 0.25f * i;
    }
  }
  p.filters[0].borderMode = GL_REDUCE;              // 0x8016
  p.filters[1].borderMode = GL_CONSTANT_BORDER;     // 0x8151
  p.filters[2].borderMode = GL_REPLICATE_BORDER;    // 0x8153
  glPushAttrib(GL_PIXEL_MODE_BIT);
  ASSERT_EQ(takeError(), 0u);
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 4; ++c) {
      // 9.0 lies above every value the formulas give (the largest is 5.5), so it cannot be
      // mistaken for a restored one.
      p.colorTables[i].scale[c] = p.colorTables[i].bias[c] = 9.0f;
      p.filters[i].scale[c] = p.filters[i].bias[c] = p.filters[i].borderColor[c] = 9.0f;
    }
    p.filters[i].borderMode = 0;
  }
  glPopAttrib();
  ASSERT_EQ(takeError(), 0u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(p.colorTables[i].scale[c], 0.5f + i + c);
      EXPECT_EQ(p.colorTables[i].bias[c], -0.25f * (i + 1));
      EXPECT_EQ(p.filters[i].scale[c], 2.0f + i);
      EXPECT_EQ(p.filters[i].bias[c], 0.125f * c);
      EXPECT_EQ(p.filters[i].borderColor[c], 0.75f - 0.25f * i);
    }
  }
  EXPECT_EQ(p.filters[0].borderMode, 0x8016u);
  EXPECT_EQ(p.filters[1].borderMode, 0x8151u);
  EXPECT_EQ(p.filters[2].borderMode, 0x8153u);
}

// Uses different segment counts and ranges for the one-dimensional grid and for both directions of
// the two-dimensional one, so mixing up u and v would show.
TEST_F(AttribStackTest, EvaluatorGroupCarriesTheMapGrids) {
  glMapGrid1f(5, 0.5f, 1.5f);
  glMapGrid2f(6, -1.0f, 1.0f, 7, 2.0f, 4.0f);
  glPushAttrib(GL_EVAL_BIT);
  glMapGrid1f(1, 0.0f, 1.0f);
  glMapGrid2f(1, 0.0f, 1.0f, 1, 0.0f, 1.0f);
  glPopAttrib();
  ASSERT_EQ(takeError(), 0u);
  const zticd::EvaluatorState& e = gc_->evaluators;
  EXPECT_EQ(e.grid1.n, 5);
  EXPECT_EQ(e.grid1.a, 0.5f);
  EXPECT_EQ(e.grid1.b, 1.5f);
  EXPECT_EQ(e.grid2u.n, 6);
  EXPECT_EQ(e.grid2u.a, -1.0f);
  EXPECT_EQ(e.grid2u.b, 1.0f);
  EXPECT_EQ(e.grid2v.n, 7);
  EXPECT_EQ(e.grid2v.a, 2.0f);
  EXPECT_EQ(e.grid2v.b, 4.0f);
  // Another group leaves the grids alone.
  glPushAttrib(GL_ENABLE_BIT);
  glMapGrid1f(3, 0.0f, 3.0f);
  glPopAttrib();
  // The enable group was pushed here, so the grid of 3 set after that push stays and the earlier 5
  // does not return.
  EXPECT_EQ(e.grid1.n, 3);
}

// Takes one or two values from each of three groups, which is enough to show that each group is
// copied, and also checks what the copy does to values the target holds back.
TEST_F(AttribStackTest, CopyContextCarriesTheCurrentPixelAndEvaluatorGroups) {
  HGLRC target = wglCreateContext(hdc_);
  ASSERT_NE(target, nullptr);
  zticd::GlContext* to = glContextOf(target);
  ASSERT_NE(to, nullptr);
  gc_->currentGenericAttribs[3][1] = 4.5f;
  gc_->currentFogCoord = 1.5f;
  gc_->pixel.filters[1].borderMode = GL_REPLICATE_BORDER;
  gc_->pixel.colorTables[2].bias[3] = 0.5f;
  glMapGrid1f(12, 0.0f, 2.0f);
  // Makes the target look as if it held back a normal and a colour. The copied current values must
  // win, so the copy has to drop both flags; otherwise the old pair could replace them later.
  to->batch.pendingStateFlags = 0x4 | 0x8;
  EXPECT_TRUE(wglCopyContext(context_, target, GL_CURRENT_BIT | GL_PIXEL_MODE_BIT | GL_EVAL_BIT));
  EXPECT_EQ(to->currentGenericAttribs[3][1], 4.5f);
  EXPECT_EQ(to->currentFogCoord, 1.5f);
  EXPECT_EQ(to->pixel.filters[1].borderMode, 0x8153u);
  EXPECT_EQ(to->pixel.colorTables[2].bias[3], 0.5f);
  EXPECT_EQ(to->evaluators.grid1.n, 12);
  EXPECT_EQ(to->evaluators.grid1.b, 2.0f);
  EXPECT_EQ(to->batch.pendingStateFlags & 0xC, 0);
  // The copy's result is the call's: a copy that ran returns TRUE; a mask
  // beyond the attribute bits is refused before it.
  EXPECT_FALSE(wglCopyContext(context_, target, 0x100000));
  EXPECT_TRUE(wglDeleteContext(target));
}

// The stencil state keeps six face records: two effective ones, front and back, and the two-sided
// pair. All must survive a push and a pop, along with the clear value and the active face.
TEST_F(AttribStackTest, StencilGroupCarriesEveryFaceRecord) {
  zticd::FragmentState& f = gc_->fragment;
  // Pointers to the live records let one loop fill, clear and check all six.
  zticd::StencilFaceState* faces[6] = {&f.effectiveStencil[0], &f.effectiveStencil[1], &f.stencilFront,
                                      &f.stencilBack,          &f.twoSideFront,         &f.twoSideBack};
  // Record i gets values of its own: for i = 2 the function is 0x0202, the reference 12, the value
  // mask 0xF2 and the write mask 0x32. Records restored in the wrong order therefore fail.
  for (int i = 0; i < 6; ++i) {
    *faces[i] = {static_cast<uint32_t>(GL_NEVER + i), 10 + i, 0xF0u + i, GL_KEEP, GL_ZERO, GL_REPLACE, 0x30u + i};
  }
  f.clearStencil = 7;
  f.activeStencilFace = GL_BACK;
  glPushAttrib(GL_STENCIL_BUFFER_BIT);
  for (zticd::StencilFaceState* face : faces) *face = {};
  f.clearStencil = 0;
  f.activeStencilFace = GL_FRONT;
  glPopAttrib();
  ASSERT_EQ(takeError(), 0u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(faces[i]->func, static_cast<uint32_t>(0x0200 + i));
    EXPECT_EQ(faces[i]->ref, 10 + i);
    EXPECT_EQ(faces[i]->valueMask, 0xF0u + i);
    EXPECT_EQ(faces[i]->failOp, 0x1E00u);
    EXPECT_EQ(faces[i]->depthFailOp, 0u);
    EXPECT_EQ(faces[i]->depthPassOp, 0x1E01u);
    EXPECT_EQ(faces[i]->writeMask, 0x30u + i);
  }
  EXPECT_EQ(f.clearStencil, 7);
  // 0x0405 is GL_BACK, the face selected before the push, not the GL_FRONT set after it.
  EXPECT_EQ(f.activeStencilFace, 0x0405u);
}

// The pop marks one bit for each clip plane in both halves of word 6. With n planes, m is (1 << n)
// - 1 and the word is m | m << 16.
TEST_F(AttribStackTest, TransformPopMarksTheClipPlanesOfTheLimit) {
  // One clip plane: m = 1, word 6 = 0x10001.
  gc_->limits.maxClipPlanes = 1;
  glPushAttrib(GL_TRANSFORM_BIT);
  // Clearing between the push and the pop leaves only the marks of the pop in word 6.
  clearDirty();
  glPopAttrib();
  EXPECT_EQ(gc_->dirty.gl.words[6], 0x10001u);
  // With six planes m is 0x3F and the word 0x3F003F, the same value the transform row of the group
  // table expects.
  gc_->limits.maxClipPlanes = 6;
  glPushAttrib(GL_TRANSFORM_BIT);
  clearDirty();
  glPopAttrib();
  EXPECT_EQ(gc_->dirty.gl.words[6], 0x3F003Fu);
}

}  // namespace

// glEnable, glDisable, glIsEnabled and their indexed forms as an application
// calls them through the runtime: the flag each capability writes, its dirty
// bits, the no-op test before any flush, and the special cases.
#include "gl_state_support.h"

#include "glcore/state_neighbours.h"
#include "dispatch/gl_entry_decls.h"

namespace {

using zticd::EnableGroup;

using EnableiFn = void(APIENTRY*)(GLenum, GLuint);
using IsEnablediFn = GLboolean(APIENTRY*)(GLenum, GLuint);

// A row names its flag through a pointer to member, so one loop can check the flags of different
// capabilities with gc_->enables.*c.flag. The sign of word picks the side of the dirty state that
// onlyDirty looks at.
struct FlagCase {
  GLenum cap;
  uint8_t EnableGroup::*flag;
  int word;       // dirty word, GL side; -7 for software word 7
  uint32_t bits;
  bool arraysStale;
};

// Capabilities of the common shape, starting off.
const FlagCase kFlagCases[] = {
    {0x0B10, &EnableGroup::pointSmooth, 2, 0x1000000, false},
    {0x0B20, &EnableGroup::lineSmooth, 2, 0x100000, false},
    {0x0B41, &EnableGroup::polygonSmooth, 2, 0x10000, false},
    {0x0B42, &EnableGroup::polygonStipple, 2, 0x40000, false},
    {0x0B44, &EnableGroup::cullFace, 2, 0x400, false},
    {0x0B50, &EnableGroup::lighting, 4, 0x2, true},
    {0x0B60, &EnableGroup::fog, 2, 0x80, true},
    {0x0B90, &EnableGroup::stencilTest, 1, 0x800000, false},
    {0x0BA1, &EnableGroup::normalize, 3, 0x8, false},
    {0x0BC0, &EnableGroup::alphaTest, 1, 0x8, false},
    {0x0C11, &EnableGroup::scissorTest, 1, 0x4000000, false},
    {0x0D80, &EnableGroup::autoNormal, 3, 0x1000, false},
    {0x2A01, &EnableGroup::polygonOffsetPoint, 2, 0x2000, false},
    {0x2A02, &EnableGroup::polygonOffsetLine, 2, 0x4000, false},
    {0x803A, &EnableGroup::rescaleNormal, 3, 0x10, false},
    {0x809E, &EnableGroup::sampleAlphaToCoverage, 3, 0x80, false},
    {0x809F, &EnableGroup::sampleAlphaToOne, 3, 0x100, false},
    {0x80A0, &EnableGroup::sampleCoverage, 3, 0x200, false},
    {0x8458, &EnableGroup::colorSum, 3, 0x2000, true},
    {0x8642, &EnableGroup::vertexProgramPointSize, 8, 0x2, false},
    {0x8643, &EnableGroup::vertexProgramTwoSide, 8, 0x4, false},
    {0x8780, &EnableGroup::vertexShaderExt, 8, 0x800, true},
    {0x8861, &EnableGroup::pointSprite, 2, 0x20000000, false},
    {0x8890, &EnableGroup::depthBoundsTest, 1, 0x20000000, false},
    {0x8910, &EnableGroup::stencilTestTwoSide, 1, 0x1FE0000, false},
    {0x8920, &EnableGroup::fragmentShaderAti, 8, 0x2000, false},
    {0x8C89, &EnableGroup::rasterizerDiscard, 3, 0x8000, false},
    {0x8DB9, &EnableGroup::framebufferSrgb, 3, 0x10000, false},
    {0x8010, &EnableGroup::convolution1D, -7, 0x100, false},
    {0x8011, &EnableGroup::convolution2D, -7, 0x200, false},
    {0x8012, &EnableGroup::separable2D, -7, 0x400, false},
    {0x8024, &EnableGroup::histogram, -7, 0x800, false},
    {0x802E, &EnableGroup::minmax, -7, 0x1000, false},
    {0x80D0, &EnableGroup::colorTable, -7, 0x20, false},
    {0x80D1, &EnableGroup::postConvolutionColorTable, -7, 0x40, false},
    {0x80D2, &EnableGroup::postColorMatrixColorTable, -7, 0x80, false},
};

class EnableTest : public GlStateTest {
 protected:
  ::testing::AssertionResult onlyDirty(int word, uint32_t bits) const {
    // A positive word is left to the GL-side check. For software word 7 the whole dirty state is
    // compared with one that has just the expected bits, so a stray bit on either side fails. Word
    // 0 holds 0x80, which is 1 << 7, the mark for word 7.
    if (word > 0) return onlyGlDirty(word, bits);
    zticd::GcDirtyState expected = {};
    expected.sw.words[7] = bits;
    expected.sw.words[0] = 0x80;
    if (std::memcmp(&gc_->dirty, &expected, sizeof expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sw word 7 = 0x" << std::hex << swWords()[7];
  }
};

TEST_F(EnableTest, EachCapabilityWritesItsFlagAndDirtyBitsOnceAndIsReported) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(testing::Message() << "cap 0x" << std::hex << c.cap);
    // Once set, this stays at 1 until it's cleared, so lighting or fog would otherwise leave it
    // set for the rows that expect 0.
    gc_->consumedAttributesStale = 0;
    openBatch();
    glEnable(c.cap);
    EXPECT_EQ(gc_->enables.*c.flag, 1);
    // The comparison is exact, so the dirty state has to be clean when a row starts; the
    // clearDirty calls below leave it so for the next row.
    EXPECT_TRUE(onlyDirty(c.word, c.bits));
    EXPECT_FALSE(batchOpen());
    EXPECT_EQ(gc_->consumedAttributesStale, c.arraysStale ? 1 : 0);
    if (c.cap != 0x8910 && c.cap != 0x8C89) EXPECT_EQ(glIsEnabled(c.cap), GL_TRUE);
    // The same value again: no flush, no dirty bit.
    clearDirty();
    openBatch();
    glEnable(c.cap);
    // The second glEnable must return before the flush: a flush would close the batch even if no
    // bit were marked.
    EXPECT_TRUE(dirtyClean());
    EXPECT_TRUE(batchOpen());
    openBatch(zticd::kDeferredNone);
    glDisable(c.cap);
    EXPECT_EQ(gc_->enables.*c.flag, 0);
    EXPECT_TRUE(onlyDirty(c.word, c.bits));
    clearDirty();
    glDisable(c.cap);
    EXPECT_TRUE(dirtyClean());
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(EnableTest, StaleArrayPathsInstallTheValidatingEntriesOnce) {
  void* validating = driverSymbol("_ZN5zticd28gcValidateArraysArrayElementEi");
  ASSERT_NE(validating, nullptr);
  // Kept to prove that an enable without the array step leaves the entry alone, and used again
  // below as a marker.
  const zticd::GlProc before = gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotArrayElement];
  glEnable(GL_STENCIL_TEST);  // no array step
  EXPECT_EQ(gc_->consumedAttributesStale, 0);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotArrayElement], before);
  glEnable(GL_LIGHTING);
  EXPECT_EQ(gc_->consumedAttributesStale, 1);
  for (int copy : {zticd::kDispatchA, zticd::kDispatchB, zticd::kDispatchC})
    EXPECT_EQ(reinterpret_cast<void*>(gc_->dispatch[copy].slots[zticd::kGlSlotArrayElement]), validating) << copy;
  EXPECT_NE(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays],
            gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotDrawArrays]);
  // Already stale: nothing is written again.
  gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotArrayElement] = before;
  // Copy B was just given its old entry back by hand. consumedAttributesStale is still 1, so
  // enabling fog, which needs the array step too, must leave that entry there; a second
  // installation would overwrite it.
  glEnable(GL_FOG);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotArrayElement], before);
}

TEST_F(EnableTest, MultisampleAndDitherStartOnAndProgramDisablesMarkTheOtherKindsBinding) {
  EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_DITHER), GL_TRUE);
  glDisable(GL_MULTISAMPLE);
  EXPECT_TRUE(onlyGlDirty(3, 0x3C0));
  clearDirty();
  glDisable(GL_DITHER);
  EXPECT_TRUE(onlyGlDirty(1, 0x1000));
  // Disabling a program kind marks its enable bit and one more: 0x1001 is 0x1 plus 0x1000, and
  // 0x4008 is 0x8 plus 0x4000.
  const struct {
    GLenum cap;
    uint32_t enableBits, disableBits;
  } programs[] = {{0x8620, 0x1, 0x1001}, {0x8804, 0x8, 0x4008}};
  for (const auto& p : programs) {
    clearDirty();
    glEnable(p.cap);
    EXPECT_TRUE(onlyGlDirty(8, p.enableBits));
    clearDirty();
    glDisable(p.cap);
    EXPECT_TRUE(onlyGlDirty(8, p.disableBits));
  }
}

TEST_F(EnableTest, UnknownCapabilitiesRecordInvalidEnumAndChangeNothing) {
  const GLenum bad[] = {0x0B11, 0x3006, 0x4008, 0x0D99, 0x8075 + 0x100, 0, 0xF99999A0u};
  for (GLenum cap : bad) {
    SCOPED_TRACE(cap);
    const EnableGroup before = gc_->enables;
    openBatch();
    glEnable(cap);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
    glDisable(cap);  // 0 and 0xF99999A0 ask the back end first; it says no
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
    EXPECT_EQ(std::memcmp(&before, &gc_->enables, sizeof before), 0);
    EXPECT_TRUE(batchOpen());
    EXPECT_TRUE(dirtyClean());
  }
  // Two bad calls with a valid one between them: the valid one takes effect although an error is
  // pending, and one error is left to take.
  glEnable(0x1234);
  glEnable(GL_LIGHTING);
  glDisable(0x5678);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));  // the first error stays
  EXPECT_EQ(gc_->enables.lighting, 1);
  EXPECT_EQ(glIsEnabled(0x1234), GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

TEST_F(EnableTest, FragmentEnablesGoThroughThePendingWordWithoutClosingAnImmediateBatch) {
  // Both capabilities start off. Enabling one sets its bit in pendingFragmentEnables and bit 0x1
  // of pendingStateFlags, while the dirty words stay clean and the open batch stays open.
  const struct {
    GLenum cap;
    uint32_t bit;
  } cases[] = {{GL_DEPTH_TEST, 0x2}, {GL_POLYGON_OFFSET_FILL, 0x1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    openBatch();
    glEnable(c.cap);
    EXPECT_TRUE(batchOpen());  // an immediate batch stays open
    EXPECT_EQ(gc_->pendingFragmentEnables & c.bit, c.bit);
    EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0x1);
    EXPECT_TRUE(dirtyClean());
    glDisable(c.cap);  // back to the applied value: nothing left pending
    EXPECT_EQ(gc_->pendingFragmentEnables & c.bit, 0u);
    EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0);
    openBatch(zticd::kDeferredListBatch);
    glDisable(c.cap);  // no no-op test: a pending list batch is drawn
    EXPECT_FALSE(batchOpen());
  }
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);  // the query commits the pending word
  EXPECT_EQ(gc_->enables.depthTest, 1);
  // The commit moved the pending value into depthTest and cleared the pending state flags, so
  // nothing is left to apply.
  EXPECT_EQ(gc_->batch.pendingStateFlags, 0);
}

TEST_F(EnableTest, LineStippleIsInForceOnlyWithAPatternThatIsNotSolid) {
  // The flag records what the application asked for, bit 0x8 whether stippling is in force. With
  // the solid default pattern the first glEnable sets just the flag; the later glLineStipple with
  // 0xAAAA is enough to raise the bit, with no second glEnable.
  glEnable(GL_LINE_STIPPLE);
  EXPECT_EQ(gc_->enables.lineStipple, 1);
  EXPECT_EQ(gc_->pendingFragmentEnables & 0x8, 0u);  // default pattern 0xFFFF
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0);
  glLineStipple(2, 0xAAAA);
  EXPECT_EQ(gc_->pendingFragmentEnables & 0x8, 0x8u);
  EXPECT_EQ(gc_->batch.pendingStateFlags & 0x1, 0x1);
  glDisable(GL_LINE_STIPPLE);
  EXPECT_EQ(gc_->pendingFragmentEnables & 0x8, 0u);
  glLineStipple(2, 0xFFFF);
  glEnable(GL_LINE_STIPPLE);
  EXPECT_EQ(gc_->pendingFragmentEnables & 0x8, 0u);
}

TEST_F(EnableTest, ClipPlanesAlwaysFlushAndMarkLightsMarkTheirOwnWord) {
  glEnable(GL_CLIP_PLANE3);
  // Plane 3 is bit 3 of clipPlanes, which gives 0x8; its dirty bit in word 6 is 16 + 3 = 19.
  EXPECT_EQ(gc_->enables.clipPlanes, 0x8u);
  clearDirty();
  openBatch();
  glEnable(GL_CLIP_PLANE3);  // already on: still flushed and marked
  EXPECT_FALSE(batchOpen());
  EXPECT_TRUE(onlyGlDirty(6, 1u << 19));
  EXPECT_EQ(glIsEnabled(GL_CLIP_PLANE3), GL_TRUE);
  // Planes 0 to 5 exist, so this is the first one refused; light 8 below is refused in the same
  // way.
  glEnable(GL_CLIP_PLANE0 + 6);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));

  clearDirty();
  glEnable(GL_LIGHT2);
  EXPECT_EQ(gc_->enables.lights[2], 1);
  // Three levels are marked for light 2: bit 0x1 in its own word, 1 << 2 in word 5 for the light,
  // and 1 << 5 in word 0 for word 5.
  EXPECT_EQ(gc_->dirty.gl.lightWords[2], 0x1u);
  EXPECT_EQ(glWords()[5], 0x4u);
  EXPECT_EQ(glWords()[0], 0x20u);
  glEnable(GL_LIGHT0 + 8);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));

  clearDirty();
  glEnable(GL_MAP1_VERTEX_4);
  glEnable(GL_MAP2_COLOR_4);
  // The index is the distance from the first map enumerant of the same dimension: GL_MAP1_VERTEX_4
  // lies 8 after GL_MAP1_COLOR_4, and GL_MAP2_COLOR_4 is itself the first. The two maps share word
  // 3, where 0xC00 is 0x400 plus 0x800.
  EXPECT_EQ(gc_->enables.map1[8], 1);
  EXPECT_EQ(gc_->enables.map2[0], 1);
  EXPECT_EQ(glWords()[3], 0xC00u);
}

TEST_F(EnableTest, BlendFlagsPerDrawBufferAndTheIndexedForms) {
  auto enablei = proc<EnableiFn>("glEnablei");
  auto disablei = proc<EnableiFn>("glDisablei");
  auto isEnabledi = proc<IsEnablediFn>("glIsEnabledi");
  enablei(GL_BLEND, 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gc_->enables.blend[i], i == 3 ? 1 : 0) << i;
  EXPECT_TRUE(onlyGlDirty(1, 0x80));
  EXPECT_EQ(isEnabledi(GL_BLEND, 3), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);  // draw buffer 0
  // Buffer 3 is already on, but the plain form is a no-op only when the eight flags are on, so
  // this call still has the other seven to write.
  glEnable(GL_BLEND);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gc_->enables.blend[i], 1) << i;
  clearDirty();
  glEnable(GL_BLEND);  // all eight on: a no-op
  EXPECT_TRUE(dirtyClean());
  disablei(GL_BLEND, 7);
  EXPECT_EQ(gc_->enables.blend[7], 0);
  EXPECT_EQ(gc_->enables.blend[6], 1);

  // Index 8 is the first past the end. The two indexed forms report it differently: glEnablei with
  // an enum error, glIsEnabledi with a value error and GL_FALSE.
  enablei(GL_BLEND, 8);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(isEnabledi(GL_BLEND, 8), GL_FALSE);  // only eight flags exist
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  enablei(GL_LIGHTING, 5);  // any other capability ignores the index
  EXPECT_EQ(gc_->enables.lighting, 1);
  EXPECT_EQ(isEnabledi(GL_LIGHTING, 7), GL_TRUE);
  enablei(0x1234, 0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));

  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  enablei(GL_FOG, 0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Lighting is on at this point, so GL_FALSE comes from the refusal and not from the flag.
  EXPECT_EQ(isEnabledi(GL_LIGHTING, 0), GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The plain forms are refused too, and the query answers GL_FALSE.
  glEnable(GL_FOG);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->enables.fog, 0);
  EXPECT_EQ(glIsEnabled(GL_DITHER), GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  glEnable(GL_FOG);
  EXPECT_EQ(glIsEnabled(GL_FOG), GL_TRUE);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(EnableTest, TextureTargetsKeepTheHighestPriorityKindOfTheActiveUnit) {
  // enabledTargetKind holds one number per unit: 2 for 2D, 3 for 3D, 4 for cube map, 0 for none,
  // the highest enabled kind winning. enabledUnitsMask has a unit's bit set while its kind isn't
  // 0.
  glEnable(GL_TEXTURE_3D);
  EXPECT_EQ(gc_->enables.units[0].enabledTargetKind, 3u);
  EXPECT_EQ(gc_->enabledUnitsMask, 1u);
  EXPECT_EQ(gc_->dirty.gl.unitWords[0][0], 0x1u);
  EXPECT_EQ(glWords()[0], 0x200u);
  clearDirty();
  glEnable(GL_TEXTURE_2D);  // 3D still wins: the kind stays, no unit bit
  EXPECT_EQ(gc_->enables.units[0].texture2D, 1);
  EXPECT_EQ(gc_->enables.units[0].enabledTargetKind, 3u);
  EXPECT_TRUE(dirtyClean());
  gc_->activeTextureUnit = 5;
  glEnable(GL_TEXTURE_CUBE_MAP);
  EXPECT_EQ(gc_->enables.units[5].enabledTargetKind, 4u);
  EXPECT_EQ(gc_->enabledUnitsMask, 0x21u);
  glEnable(GL_TEXTURE_GEN_T);
  EXPECT_EQ(gc_->enables.units[5].texGen[1], 1);
  // 0x1 comes from the change of kind and 0x40 from the texture generation flag; both gather in
  // unit 5's word.
  EXPECT_EQ(gc_->dirty.gl.unitWords[5][0], 0x1u | 0x40u);
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x20u);
  glDisable(GL_TEXTURE_CUBE_MAP);
  EXPECT_EQ(gc_->enables.units[5].enabledTargetKind, 0u);
  EXPECT_EQ(gc_->enabledUnitsMask, 0x1u);
  gc_->activeTextureUnit = 0;
  glDisable(GL_TEXTURE_3D);
  // The 2D flag set earlier was kept while 3D won, so the kind falls back to 2 and not to 0.
  EXPECT_EQ(gc_->enables.units[0].enabledTargetKind, 2u);

  // A colour-index visual has no texturing: silently ignored.
  gc_->visual.rgbaMode = 0;
  clearDirty();
  openBatch();
  glEnable(GL_TEXTURE_1D);
  EXPECT_EQ(gc_->enables.units[0].texture1D, 0);
  EXPECT_TRUE(batchOpen());
  EXPECT_EQ(takeError(), 0u);
  gc_->visual.rgbaMode = 1;
}

TEST_F(EnableTest, LogicOpInForceFollowsTheVisual) {
  glEnable(GL_COLOR_LOGIC_OP);
  // The flag stores the request, logicOpActive whether a logic op applies. In an RGBA visual the
  // colour flag decides that, so switching the index one leaves it at 1.
  EXPECT_EQ(gc_->enables.colorLogicOp, 1);
  EXPECT_EQ(gc_->enables.logicOpActive, 1);
  EXPECT_TRUE(onlyGlDirty(1, 0x200));
  clearDirty();
  glEnable(GL_INDEX_LOGIC_OP);  // RGBA visual with the colour logic op on: nothing
  EXPECT_EQ(gc_->enables.indexLogicOp, 0);
  EXPECT_TRUE(dirtyClean());
  glDisable(GL_INDEX_LOGIC_OP);  // writes only its own flag in an RGBA visual
  EXPECT_EQ(gc_->enables.logicOpActive, 1);
  EXPECT_TRUE(dirtyClean());
  glDisable(GL_COLOR_LOGIC_OP);
  EXPECT_EQ(gc_->enables.logicOpActive, 0);
}

TEST_F(EnableTest, ColorMaterialAppliesTheCurrentColourWhenItTurnsOn) {
  gc_->consumedAttributesStale = 0;
  const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Written straight into the context with no glColor call, so the change seen in the material
  // comes from the enable.
  std::memcpy(gc_->currentColor, first, sizeof first);
  glEnable(GL_COLOR_MATERIAL);
  EXPECT_EQ(gc_->enables.colorMaterial, 1);
  // The enable bit, and the front and back ambient and diffuse of the
  // default colour-material face and mode.
  EXPECT_TRUE(onlyGlDirty(4, 0x80000 | 0x30C00));
  EXPECT_EQ(gc_->consumedAttributesStale, 1);
  EXPECT_EQ(std::memcmp(gc_->lighting.front.ambient, first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(gc_->lighting.back.diffuse, first, sizeof first), 0);
  // Only the change from off to on applies the colour to the material.
  const float second[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(gc_->currentColor, second, sizeof second);
  glDisable(GL_COLOR_MATERIAL);
  // The colour changed while the capability was on, and switching it off must not apply it: the
  // material still has the first colour.
  EXPECT_EQ(std::memcmp(gc_->lighting.front.ambient, first, sizeof first), 0);
  glEnable(GL_COLOR_MATERIAL);
  EXPECT_EQ(std::memcmp(gc_->lighting.front.ambient, second, sizeof second), 0);
  EXPECT_EQ(std::memcmp(gc_->lighting.back.diffuse, second, sizeof second), 0);
}

}  // namespace

// State validation by pipeline mode (slot validateState) with the
// fixed-function key and constant steps it runs.
#include "hw/state/hw_validate_state.h"

#include "hw/programs/hw_arb_select.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_glsl_builtins.h"
#include "hw/programs/hw_glsl_program.h"
#include "hw/state/hw_stage_state.h"
#include "hw/state/hw_dirty_state.h"
#include "hw/programs/hw_evs_select.h"
#include "hw/textures/hw_textures.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "ffshader/afs_select.h"
#include "ffshader/ffe_attribute_slots.h"
#include "ffshader/ffe_draw_constants.h"
#include "ffshader/ffe_fragment_key.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_program_select.h"
#include "ffshader/ffe_vertex_constants.h"
#include "ffshader/ffe_vertex_key.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// GL_NORMALIZE reaches the generated vertex program through vertex key
// word 2 bit 31 (the program normalises the eye-space normal) as well as
// the key record's flag.
void updateNormalizeKey(GlContext* gc, HwContext* hw) {
  // This flag is stored without marking the key record as changed. Both callers set
  // ffeKeys.changed themselves, and a new caller has to do the same.
  hw->ffeKeys.normalize = gc->enables.normalize ? 1 : 0;
  uint32_t& w2 = hw->ffeVertex.key.words[2];
  const uint32_t bit = gc->enables.normalize ? 1u << 31 : 0u;
  // Word 2 is compared first, so keyChanged is raised when the bit really flips and not on each
  // call with an unchanged enable.
  if ((w2 & (1u << 31)) == bit) return;
  w2 = (w2 & ~(1u << 31)) | bit;
  hw->ffeVertex.keyChanged = 1;
}

// Vertex key word 5 bit 21: a user clip plane is enabled, so the program
// writes the eye-space position its clip planes measure.
void updateUserClipKey(GlContext* gc, HwContext* hw) {
  // The low six bits are planes 0 to 5. An enable mask of 0x05 (planes 0 and 2) and one of 0x01
  // give the same key, because the key records that some plane is on, not which.
  const bool clip = (gc->enables.clipPlanes & 0x3F) != 0;
  HwFixedFunctionKeys& k = hw->ffeKeys;
  if (k.userClip != (clip ? 1 : 0)) {
    k.userClip = clip ? 1 : 0;
    k.changed = 1;
  }
  // The vertex key holds a second copy of the flag with its own change mark. It is compared
  // separately from the key record, so either copy can be brought up to date without the other.
  uint32_t& w5 = hw->ffeVertex.key.words[5];
  const uint32_t bit = clip ? 1u << 21 : 0u;
  if ((w5 & (1u << 21)) == bit) return;
  w5 = (w5 & ~(1u << 21)) | bit;
  hw->ffeVertex.keyChanged = 1;
}

constexpr uint32_t kGlTrue = 1;
constexpr uint32_t kGlFixedOnly = 0x891D;
constexpr uint32_t kGlFogCoordinate = 0x8451;
constexpr uint32_t kGlPoint = 0x1B00;
constexpr uint32_t kGlDepthComponent = 0x1902;
constexpr uint32_t kGlDepthStencil = 0x84F9;
constexpr uint32_t kEnvModeCombine4 = 0x8570;

// dirtyProgram bits that say the program step has already been rebuilt.
constexpr uint32_t kProgramExtVertexChanged = 0x1800;   // bits 11, 12
constexpr uint32_t kProgramArbVertexChanged = 0x11;     // bits 0, 4
constexpr uint32_t kProgramAtiFragmentChanged = 0x6000;  // bits 13, 14
constexpr uint32_t kProgramArbFragmentChanged = 0x28;   // bits 3, 5
constexpr uint32_t kProgramGlslLinkOrUse = 0x8000;     // bit 15

inline bool bit(uint32_t word, int b) { return (word >> b) & 1; }

// The result can be null. hwValidateState tests for that before it runs the steps below, which use
// the pointer unchecked.
HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

const uint32_t* glWords(const GlContext* gc) { return gc->dirty.gl.words; }

bool unitDirty(const GlContext* gc, uint32_t u) { return (gc->dirty.gl.unitMask >> u) & 1; }

// The key step runs only when one side is fixed-function. If neither side was at the previous
// validation, the keys missed the changes made since, and dirty bits alone can't repair them, so
// everything is rebuilt. Example: GLSL on both sides, then a fixed vertex side, rebuilds; a fixed
// vertex side with an ARB fragment program before it takes the incremental path.
void runKeyStep(GlContext* gc, HwContext* hw) {
  if (hw->previousPipelineModes.vertexPipelineMode != kHwPipelineFixed &&
      hw->previousPipelineModes.fragmentPipelineMode != kHwPipelineFixed) {
    hwRebuildFixedFunctionKeys(gc);
  } else {
    hwUpdateFixedFunctionKeys(gc);
  }
}

void runGlslStep(GlContext* gc, HwContext* hw) {
  void* program = gc->glslInUse.program;
  // A link or use change in dirty word 8 skips this step, as hwpSelectPrograms has already run for
  // that word in the same validation.
  if (!program || (glWords(gc)[8] & kProgramGlslLinkOrUse)) return;
  ffeBuildStateBlock(gc, hw, program);
  ffeBindAttributeSlots(gc, hw, program);
  // Built-ins whose GL state changed and uniform values set since the last
  // draw reach their buffers.
  const bool builtins = glslHwUploadDirtyBuiltins(gc);
  if (builtins || (glWords(gc)[8] & kGcDirty8GlslUniformConstants)) glslHwRebindDirtyConstantBuffers(gc);
  // A block given another binding point reads the buffer bound there.
  if (glWords(gc)[8] & kGcDirty8GlslUniformBuffers) glslHwBindConstantBuffers(gc);
}

// The texture in effect on unit u, whose format handler serves the classic
// environment modes.
TextureObject* effectiveTextureOf(GlContext* gc, uint32_t u) { return gc->textureBindings[u].effectiveTexture; }

bool hasFormatHandler(TextureObject* texture) {
  const HwTexture* h = hwTextureOf(texture);
  return h && h->texEnvHandler;
}

// Every unit's environment colour and the fog values go to the pixel
// constants again (the clamp may have changed, or another program used them).
void restageFragmentConstants(GlContext* gc, HwContext* hw) {
  // This goes over all eight units whatever their dirty bits say, since a clamp change affects
  // colours whose own unit did not change. Units without state are skipped.
  for (uint32_t u = 0; u < kHwFixedFunctionUnits; ++u) {
    const HwTextureUnitState* unit = gcTextureUnitState(gc, u);
    if (unit) ffeStageEnvColorConstant(&hw->ffeFragment, u, unit->envColor);
  }
  ffeStageFogConstants(gc, &hw->ffeFragment);
}

void updateUnitKeys(GlContext* gc, HwContext* hw, uint32_t u) {
  HwTextureUnitState* unit = gcTextureUnitState(gc, u);
  HwBoundTexture* t = unit ? unit->texture : nullptr;
  TextureObject* object = effectiveTextureOf(gc, u);
  // A local copy: bits cleared from it below stay set in the GL dirty word, where the constant
  // steps read them later in the same validation.
  uint32_t w0 = gc->dirty.gl.unitWords[u][0];
  const uint32_t w1 = gc->dirty.gl.unitWords[u][1];
  if (t && object) {
    // The reset comes before the handler test on the next statement, so that the test sees the
    // texture as the reset left it.
    if (bit(w1, 12) && (t->baseFormat == kGlDepthComponent || t->baseFormat == kGlDepthStencil))
      ffeResetTextureFormatHandler(object);
    if (!hasFormatHandler(object) || bit(w0, 2)) ffeSetTextureFormatHandler(object);
  }
  // Bit 2 asks for a full environment update unless the unit is in the combine mode; a unit
  // without state counts as not combining. The mask then drops bits 13 to 30, so the partial
  // update below does not repeat the work. Example: 0x4004 makes one full call and leaves 0x0004.
  if (bit(w0, 2) && !(unit && unit->envMode == kEnvModeCombine4)) {
    ffeUpdateTexEnvKey(u, hw, gc, object, w0 | kFfeEnvFull);
    w0 &= 0x80001FFFu;
  }
  if (w0 & 0x7FFFE000u) ffeUpdateTexEnvKey(u, hw, gc, object, w0);
  // Bits 5 to 12 are the texture-generation changes. The constant step tests the narrower 0x1E00,
  // so bits 5 to 8 alone update the key and upload no planes.
  if (w0 & 0x1FE0u) ffeUpdateTexGenKey(gc, &hw->ffeVertex, u, w0);
  if (bit(w0, 13) && t) {
    uint32_t& key = hw->ffeKeys.unitKeys[u];
    key = t->hasMipmaps ? key & ~kHwUnitKeyNoMipmaps : key | kHwUnitKeyNoMipmaps;
  }
  if (bit(w0, 3)) ffeUpdateTextureMatrixKey(gc, &hw->ffeVertex, u);
  if (bit(w0, 0)) {
    if (hw->fragmentPipelineMode == kHwPipelineFixed) ffeUpdateTexCoordKey(gc, &hw->ffeVertex, u);
    ffeUpdateTextureUnitKey(u, hw, gc);
  }
  // The depth-compare bit follows the texture's compare mode; it is set
  // after the unit key, whose reset of a disabled unit clears it.
  if (bit(w1, 13)) ffeUpdateDepthCompareKey(u, hw, object);
}

}  // namespace

// The colour buffers are those of the bound application framebuffer, whose
// completeness check sets its integer and float flags, else the pixel
// format's: integer buffers are never clamped, GL_FIXED_ONLY clamps only
// buffers that are not floating point.
bool hwFragmentColorClampOn(const GlContext* gc) {
  // No framebuffer object, or one named 0, means the default framebuffer, whose float mode comes
  // from the visual instead of the object's flags.
  const FramebufferObject* fb = gc->framebuffers.draw;
  const bool application = fb && fb->name != 0;
  if (application && fb->integerFormat) return false;
  const bool floating = application ? fb->floatFormat != 0 : gc->visual.floatMode != 0;
  const uint32_t clamp = gc->fragment.fragmentClamp;
  // With GL_FIXED_ONLY a floating-point target gives false and a fixed-point one true. A setting
  // that is neither GL_TRUE nor GL_FIXED_ONLY, such as GL_FALSE, gives false.
  return clamp == kGlTrue || (clamp == kGlFixedOnly && !floating);
}

// The incremental path: each group of dirty bits updates just the key parts that depend on it. The
// bits it consumes stay set, because hwValidateFixedFunctionConstants reads the same words
// afterwards.
void hwUpdateFixedFunctionKeys(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  HwFixedFunctionKeys& k = hw->ffeKeys;
  const uint32_t* w = glWords(gc);
  const uint32_t f = w[1], r = w[2], t = w[3], l = w[4];
  const bool lighting = gc->enables.lighting != 0;
  if (bit(f, 31)) {
    k.fragmentColorClamp = hwFragmentColorClampOn(gc) ? 1 : 0;
    k.fragmentConstantsDirty = 1;
    ffeUpdateClampKey(hw, gc);
    restageFragmentConstants(gc, hw);
  }
  if (r & 0xFF) {
    ffeUpdateFogSourceKey(gc, &hw->ffeVertex);
    // The fog enable enters the key record only while the fragment side is fixed-function. The fog
    // source key is updated in either case, because it belongs to the vertex key.
    if (hw->fragmentPipelineMode == kHwPipelineFixed) {
      k.fogEnable = gc->enables.fog ? 1 : 0;
      k.changed = 1;
    }
    ffeUpdateFogKey(hw, gc);
  }
  if ((r & 0x700) && lighting) ffeUpdateColorMaterialKey(gc, &hw->ffeVertex, 16);
  if (r & 0x80000800u) ffeUpdatePointModeKey(gc, &hw->ffeVertex);
  if (r & 0x7F800000u) ffeUpdatePointSizeKey(gc, &hw->ffeVertex, r);
  if (bit(r, 14)) ffeUpdateDepthOffsetKey(gc, &hw->ffeVertex);
  // This change is passed on as a change of unit 0. It has to come before the unit loop at the
  // end, which reads unitMask afresh and so picks unit 0 up in the same pass.
  if (bit(t, 0)) {
    gc->dirty.gl.unitWords[0][0] |= 1;
    gc->dirty.gl.unitMask |= 1;
    gc->dirty.gl.words[0] |= kGcDirty0Units;
  }
  if (t & 0x18) {
    updateNormalizeKey(gc, hw);
    if (gc->enables.rescaleNormal) k.rescaleNormal = 1;
    // Set here because updateNormalizeKey marks the vertex key alone, and neither it nor the
    // rescale flag marks the key record.
    k.changed = 1;
  }
  if (bit(t, 13)) {
    // Colour sum counts here only with lighting off; with lighting on the flag is 0 whatever the
    // colour-sum enable says.
    k.separateSpecular = !lighting && gc->enables.colorSum ? 1 : 0;
    ffeUpdateSpecularKey(hw, gc);
    if (hw->fragmentPipelineMode == kHwPipelineFixed) ffeUpdateColorSumKey(gc, &hw->ffeVertex);
  }
  // This runs with lighting on or off, unlike the two blocks after it, which are skipped while
  // lighting is off.
  if (bit(l, 1)) {
    ffeUpdateLightingKey(gc, &hw->ffeVertex);
    ffeUpdateSpecularKey(hw, gc);
  }
  // Bit 1 was handled above and is masked out. A word of 0x2 does nothing here; 0x22 updates the
  // colour-material key and, through bit 5, the specular key again.
  if ((l & ~0x2u) && lighting) {
    ffeUpdateColorMaterialKey(gc, &hw->ffeVertex, l);
    if (bit(l, 5)) ffeUpdateSpecularKey(hw, gc);
  }
  if (w[5] && lighting) ffeUpdateLightTypeKey(gc, &hw->ffeVertex);
  if (w[6]) updateUserClipKey(gc, hw);
  for (uint32_t u = 0; u < kHwFixedFunctionUnits; ++u)
    if (unitDirty(gc, u)) updateUnitKeys(gc, hw, u);
}

// The full path reads current GL state and ignores the dirty words. Where a helper expects change
// bits it gets a constant mask, such as 0x1FE0 for texture generation, so that the helper acts as
// if those bits were dirty.
void hwRebuildFixedFunctionKeys(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  HwFixedFunctionKeys& k = hw->ffeKeys;
  const bool fixedFragment = hw->fragmentPipelineMode == kHwPipelineFixed;
  updateUserClipKey(gc, hw);
  k.fogCoordinateSource = gc->fogCoordSource == kGlFogCoordinate ? 1 : 0;
  if (fixedFragment) k.fogEnable = gc->enables.fog ? 1 : 0;
  ffeUpdateFogKey(hw, gc);
  // Primitive 0 is GL_POINTS. Polygons whose front mode is GL_POINT are also drawn as points, so
  // they set the flag too.
  k.pointPrimitive = hwDrawnPrimitive(gc) == 0 || gc->polygonFrontMode == kGlPoint ? 1 : 0;
  ffeUpdatePointSizeKey(gc, &hw->ffeVertex, 0x10000000);
  updateNormalizeKey(gc, hw);
  if (gc->enables.rescaleNormal) k.rescaleNormal = 1;
  k.separateSpecular = !gc->enables.lighting && gc->enables.colorSum ? 1 : 0;
  ffeUpdateSpecularKey(hw, gc);
  ffeUpdateDepthOffsetKey(gc, &hw->ffeVertex);
  if (gc->enables.lighting) {
    ffeUpdateColorMaterialKey(gc, &hw->ffeVertex, 0x8003C);
    ffeBuildLightKinds(gc, &hw->ffeVertex);
    k.lighting = 1;
    k.separateSpecular = 0;
  } else {
    k.lighting = 0;
    ffeResetLightingKey(gc, &hw->ffeVertex);
  }
  for (uint32_t u = 0; u < kHwFixedFunctionUnits; ++u) {
    HwTextureUnitState* unit = gcTextureUnitState(gc, u);
    HwBoundTexture* t = unit ? unit->texture : nullptr;
    TextureObject* object = effectiveTextureOf(gc, u);
    if (t && object) ffeSetTextureFormatHandler(object);
    ffeUpdateTexEnvKey(u, hw, gc, object, kFfeEnvFull);
    // A unit without a texture keeps its previous mipmap bit.
    if (t) {
      uint32_t& key = k.unitKeys[u];
      key = t->hasMipmaps ? key & ~kHwUnitKeyNoMipmaps : key | kHwUnitKeyNoMipmaps;
    }
    ffeUpdateTexGenKey(gc, &hw->ffeVertex, u, 0x1FE0);
    ffeUpdateTextureMatrixKey(gc, &hw->ffeVertex, u);
    if (fixedFragment || hw->fragmentPipelineMode == kHwPipelineExtObject) ffeUpdateTexCoordKey(gc, &hw->ffeVertex, u);
    ffeUpdateTextureUnitKey(u, hw, gc);
    // This follows the unit key for the same reason as in updateUnitKeys: resetting a disabled
    // unit clears the compare bit.
    ffeUpdateDepthCompareKey(u, hw, object);
  }
  k.fragmentColorClamp = hwFragmentColorClampOn(gc) ? 1 : 0;
  k.fragmentConstantsDirty = 1;
  ffeUpdateClampKey(hw, gc);
  restageFragmentConstants(gc, hw);
  // Set unconditionally, since the rebuild does not compare old and new values.
  k.changed = 1;
}

void hwValidateFixedFunctionConstants(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  const uint32_t* w = glWords(gc);
  const uint32_t r = w[2], t = w[3], l = w[4];
  const bool lighting = gc->enables.lighting != 0;
  bool marked = false;
  FfeVertexState* s = &hw->ffeVertex;
  // Runs one upload helper and notes that the flush at the end is needed. Helpers that also take a
  // change mask or unit don't fit this signature, so their call sites set the mark by hand.
  auto upload = [&](void (*fn)(GlContext*, FfeVertexState*)) {
    fn(gc, s);
    marked = true;
  };
  if (r & 0xFF) upload(ffeUploadFogLinearConstants);
  if (r & 0x7F800000u) {
    ffeUploadPointParams(gc, s, r);
    marked = true;
  }
  if (bit(r, 12)) upload(ffeUploadDepthScaleConstant);
  if (bit(t, 1)) upload(ffeUploadModelViewMatrix);
  if (bit(t, 2)) {
    // The projection changed: the modelview-projection rows follow.
    s->groupDirty |= kFfeGroupModelViewProjection;
    // Nothing is computed here. The group bit requests the rows, and this mark makes the flush
    // below happen even if no other constant changed.
    hw->ffeKeys.matrixGroupMarked = 1;
  }
  if (bit(l, 1) && lighting) upload(ffeUploadLightConstants);
  if (bit(l, 2)) upload(ffeUploadC33Vector);
  if (l & 0xFC0) {
    ffeUploadMaterialConstants(gc, s, l);
    marked = true;
  }
  if (l & 0x3F000) {
    ffeUploadBackMaterialConstants(gc, s, l);
    marked = true;
  }
  if (w[5] && lighting) upload(ffeUploadLightConstants);
  for (uint32_t u = 0; u < kHwFixedFunctionUnits; ++u) {
    if (!unitDirty(gc, u)) continue;
    const uint32_t w0 = gc->dirty.gl.unitWords[u][0];
    if (w0 & 0x1E00) {
      // A plane or mode of S, T, R or Q changed: its eye and object planes.
      ffeUploadTexGenPlanes(gc, s, u, w0);
      marked = true;
    }
    if (bit(w0, 3)) {
      ffeUploadTextureMatrix(gc, s, u);
      marked = true;
    }
  }
  // One flush serves all the groups staged above, so a new upload has to be placed before it and
  // set the mark.
  if (marked || hw->ffeKeys.matrixGroupMarked) {
    ffeUploadDirtyConstants(gc, s);
    hw->ffeKeys.matrixGroupMarked = 0;
  }
  ffeMarkVertexConstantsWritten(hw);
}

void hwValidateFixedFragmentConstants(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  FfeFragmentState& f = hw->ffeFragment;
  if (glWords(gc)[2] & 0xFF) ffeStageFogConstants(gc, &f);
  const bool clamp = hwFragmentColorClampOn(gc);
  for (uint32_t u = 0; u < kHwFixedFunctionUnits; ++u) {
    // Bit 14 is the environment colour. Units with other changes keep the colour already staged.
    if (!unitDirty(gc, u) || !bit(gc->dirty.gl.unitWords[u][0], 14)) continue;
    const HwTextureUnitState* unit = gcTextureUnitState(gc, u);
    if (!unit) continue;
    float colour[4];
    for (int c = 0; c < 4; ++c) {
      const float v = unit->envColor[c];
      // With the clamp on, 1.5 becomes 1 and -0.25 becomes 0. A NaN fails both comparisons and
      // passes through unchanged.
      colour[c] = clamp ? (v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) : v;
    }
    ffeStageEnvColorConstant(&f, u, colour);
  }
  // The mask lives in the fragment state, not in this call, so the upload is not limited to what
  // the loop above staged.
  if (f.stagedMask) ffeUploadFragmentConstants(hw);
}

// The order matters: remember the old modes, select programs, prepare the vertex side, then the
// fragment side, and map the dirty state last.
void hwValidateState(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // Taken before program selection, because runKeyStep needs the modes of the previous validation
  // to choose between rebuild and update.
  hw->previousPipelineModes = {hw->vertexPipelineMode, hw->geometryShaderBinding, hw->fragmentPipelineMode};
  // A local copy. The bits added below steer program selection and the skip tests in both
  // switches, but they don't enter the GL dirty word that runGlslStep reads.
  uint32_t program = glWords(gc)[8];
  // A GLSL or ARB vertex program draws with or without its colour clamp as
  // the clamp in force says.
  if (glWords(gc)[1] & kGcDirty1VertexColorClamp) {
    // A GLSL program with a vertex shader takes precedence over an enabled ARB vertex program, so
    // at most one of them is asked to reselect.
    if (gc->glslInUse.program && gc->glslInUse.hasVertexShader) program |= kGcDirty8GlslVertexPipeline;
    else if (gc->enables.vertexProgram) program |= kGcDirty8VertexProgramEnable;
    else hw->ffeVertex.keyChanged = 1;  // the generated program's selection
  }
  if (program) hwpSelectPrograms(gc, program);

  // The key step and the GLSL step each cover both sides of the pipeline. These flags stop the
  // fragment switch from repeating a step the vertex switch has run.
  bool keyStepRan = false;
  bool glslRan = false;
  switch (hw->vertexPipelineMode) {
    case kHwPipelineFixed:
      runKeyStep(gc, hw);
      hwValidateFixedFunctionConstants(gc);
      keyStepRan = true;
      break;
    case kHwPipelineExtObject:
      if (!(program & kProgramExtVertexChanged)) evsHwPrepareDraw(gc, hw->boundVertexShaderExt);
      break;
    case kHwPipelineArbProgram:
      if (!(program & kProgramArbVertexChanged)) hwpPrepareProgramDraw(hw->boundVertexProgram, gc, hw);
      break;
    case kHwPipelineGlsl:
      runGlslStep(gc, hw);
      glslRan = true;
      break;
    default:
      break;
  }
  switch (hw->fragmentPipelineMode) {
    case kHwPipelineFixed:
      // Reached when a fixed fragment side is paired with a programmable vertex side. The keys
      // must be current before the fragment constants, since the key step may stage fog and
      // environment colours itself.
      if (!keyStepRan) runKeyStep(gc, hw);
      hwValidateFixedFragmentConstants(gc);
      break;
    case kHwPipelineExtObject:
      if (!(program & kProgramAtiFragmentChanged)) afsHwPrepareDraw(gc, hw->boundFragmentShaderAti);
      break;
    case kHwPipelineArbProgram:
      if (!(program & kProgramArbFragmentChanged)) hwpPrepareProgramDraw(hw->boundFragmentProgram, gc, hw);
      break;
    case kHwPipelineGlsl:
      if (!glslRan) runGlslStep(gc, hw);
      break;
    default:
      break;
  }
  // A changed fragment key makes the next draw look its pixel program up.
  if (hw->fragmentPipelineMode == kHwPipelineFixed && hw->ffeFragment.keyChanged)
    hw->drawStages.ffFragmentKeyChanged = 1;
  // Last, so that the mapping sees the dirty bits the key step adds for unit 0 and the fragment
  // key mark set just above.
  hwMapDirtyState(gc);
}

}  // namespace zticd

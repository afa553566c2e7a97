// The server attribute stack and the copy of state groups between contexts.
// An entry holds one copy of every group; a push saves the groups of its
// mask (and always the enable flags and the pending write-mask words), a pop
// restores the groups of the saved mask and marks what they feed. A context
// copy saves the source's groups into a scratch entry and restores them into
// the receiving context with the copy's own rules.
#include "glcore/attrib_stack.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/enables.h"
#include "glcore/matrix_stacks.h"
#include "glcore/state_neighbours.h"
#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_objects.h"

namespace zticd {

// Entries come from calloc or a memset and are never constructed, so the members have to stay
// plain data that can be copied bytewise. Only the groups named by the mask hold saved values; the
// part at the end is filled on each save.
struct AttribEntry {
  // The groups the push was asked for, which the pop reads back. A context copy leaves it zero and
  // hands its mask along as an argument.
  uint32_t mask;
  // current
  float currentNormal[3];
  float currentColor[4];
  float currentSecondaryColor[4];
  float currentIndex;
  float currentFogCoord;
  uint8_t currentEdgeFlag;
  float currentTexCoords[8][4];  // units 0 to 7
  float currentGenericAttribs[kGcGenericAttribs][4];
  RasterPosition rasterPos;
  // point
  float pointSize, pointSizeMin, pointSizeMax, pointFadeThreshold, pointDistanceAttenuation[3];
  uint32_t pointSpriteOrigin;
  // Saved as it stands beside the size; nothing here works it out again on a restore.
  float pointSizeRounded;
  // line
  float lineWidth, lineWidthSmooth;
  int32_t lineWidthInteger, lineStippleRepeat;
  uint16_t lineStipplePattern;
  // polygon
  uint32_t polygonFrontMode, polygonBackMode, bothFacesFilled, cullFaceMode, frontFace;
  float polygonOffsetFactor, polygonOffsetUnits, polygonOffsetExtra;
  // polygon stipple
  uint8_t polygonStipple[kGcPolygonStippleBytes];
  // pixel mode
  uint32_t readBuffer, effectiveReadBuffer;
  PixelTransferState pixelTransfer;
  // One row for each of three colour tables and three convolution filters. Only their scale, bias
  // and border settings are saved, not the contents of the tables and filters.
  float colorTableScale[3][4], colorTableBias[3][4];
  uint32_t filterBorderMode[3];
  float filterBorderColor[3][4], filterScale[3][4], filterBias[3][4];
  // lighting
  LightingState lighting;
  uint32_t shadeModel;
  uint32_t vertexClamp;
  // fog
  uint32_t fogMode, fogCoordSource;
  float fogColor[4], fogDensity, fogStart, fogEnd, fogIndex;
  // depth buffer
  uint32_t depthFunc;
  uint8_t depthWriteMask;
  float depthClear, depthBounds[2];
  // accumulation buffer
  float accumClear[4];
  // stencil
  StencilFaceState stencil[6];  // effective front, back; separate front, back; two-side front, back
  int32_t clearStencil;
  uint32_t activeStencilFace;
  // viewport
  GcRect viewport;
  float depthRange[2];
  // transform
  uint32_t matrixMode;
  float clipPlanes[kGcClipPlanes][4];
  // colour buffer
  uint32_t alphaFunc;
  float alphaRef;
  uint32_t blend[6];  // equations RGB, alpha; factors
  float blendColor[4];
  uint32_t logicOp;
  int32_t clearColor[4];  // the four words, float or integer
  float clearIndex;
  uint32_t indexMask;
  uint8_t colorMasks[kGcDrawBuffers][4];
  uint32_t fragmentClamp, readClamp;
  uint32_t drawBuffers[kGcDrawBuffers];
  uint32_t drawBuffer;
  // hint
  uint32_t hints[kGcHintCount];
  uint32_t derivativeHint;
  // evaluator
  MapGridAxis grid1, grid2u, grid2v;
  // list
  int32_t listBase;
  // scissor
  GcRect scissor;
  // multisample
  float sampleCoverageValue;
  uint8_t sampleCoverageInvert;
  // texture
  uint32_t activeTextureUnit;
  TextureUnitState textureUnits[kTextureUnits];
  uint32_t textureBufferBinding;
  // always saved
  EnableGroup enables;
  // A restore takes the applied words as its source, for the pending state as well as for the
  // applied one.
  uint32_t appliedFragmentEnables, pendingFragmentEnables, appliedColorMasks, pendingColorMasks;
};

namespace {

// Common start of push and pop. On null the caller returns without touching any state.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

constexpr int kTextureUnitsSaved = 8;

// Holds the context's limit between 0 and kGcDirtyLights, so that markLights never goes past the
// lights the dirty state has room for.
inline int lightCount(const GlContext* gc) {
  const int n = gc->limits.maxLights;
  return n < 0 ? 0 : n > kGcDirtyLights ? kGcDirtyLights : n;
}

// Pending-word bits x: both words get the saved applied value of those bits.
void restorePendingBits(GlContext* gc, const AttribEntry& e, uint32_t bits) {
  // With bits 0x6, a current pending word of 0x9 and a saved applied word of 0x5 the result is
  // (0x9 & ~0x6) | (0x5 & 0x6) = 0xD. Both words agree on the chosen bits afterwards, so none of
  // these is left waiting to be applied; the other bits keep their present values.
  gc->pendingFragmentEnables = (gc->pendingFragmentEnables & ~bits) | (e.appliedFragmentEnables & bits);
  gc->appliedFragmentEnables = (gc->appliedFragmentEnables & ~bits) | (e.appliedFragmentEnables & bits);
}

// GL_ENABLE_BIT has no branch of its own here because the enables are copied for every mask. Each
// field saved for a group has its counterpart in restoreGroups, so a new field has to be added in
// both places.
void saveGroups(GlContext* gc, AttribEntry& e, uint32_t mask) {
  // Needed for nearly any mask, since many groups carry switches of their own: a restore of
  // GL_FOG_BIT, for one, takes the fog switch from this copy.
  std::memcpy(&e.enables, &gc->enables, sizeof e.enables);
  e.appliedFragmentEnables = gc->appliedFragmentEnables;
  e.pendingFragmentEnables = gc->pendingFragmentEnables;
  e.appliedColorMasks = gc->fragment.appliedColorMasks;
  e.pendingColorMasks = gc->fragment.pendingColorMasks;
  const FragmentState& f = gc->fragment;
  if (mask & GL_CURRENT_BIT) {
    // The vertex path can hold newer current values than the context fields. Without this step the
    // entry would keep the older ones.
    if (gc->batch.pendingStateFlags) vcApplyPendingCurrentValues(gc);
    std::memcpy(e.currentNormal, gc->currentNormal, sizeof e.currentNormal);
    std::memcpy(e.currentColor, gc->currentColor, sizeof e.currentColor);
    std::memcpy(e.currentSecondaryColor, gc->currentSecondaryColor, sizeof e.currentSecondaryColor);
    e.currentIndex = gc->currentIndex;
    e.currentFogCoord = gc->currentFogCoord;
    e.currentEdgeFlag = gc->currentEdgeFlag;
    std::memcpy(e.currentTexCoords, gc->currentTexCoords, sizeof e.currentTexCoords);
    std::memcpy(e.currentGenericAttribs, gc->currentGenericAttribs, sizeof e.currentGenericAttribs);
    e.rasterPos = gc->rasterPos;
  }
  if (mask & GL_POINT_BIT) {
    e.pointSize = gc->pointSize;
    e.pointSizeMin = gc->pointSizeMin;
    e.pointSizeMax = gc->pointSizeMax;
    e.pointFadeThreshold = gc->pointFadeThreshold;
    std::memcpy(e.pointDistanceAttenuation, gc->pointDistanceAttenuation, sizeof e.pointDistanceAttenuation);
    e.pointSpriteOrigin = gc->pointSpriteOrigin;
    e.pointSizeRounded = gc->pointSizeRounded;
  }
  if (mask & GL_LINE_BIT) {
    e.lineWidth = gc->lineWidth;
    e.lineWidthSmooth = gc->lineWidthSmooth;
    e.lineWidthInteger = gc->lineWidthInteger;
    e.lineStippleRepeat = gc->lineStippleRepeat;
    e.lineStipplePattern = gc->lineStipplePattern;
  }
  if (mask & GL_POLYGON_BIT) {
    e.polygonFrontMode = gc->polygonFrontMode;
    e.polygonBackMode = gc->polygonBackMode;
    e.bothFacesFilled = gc->bothFacesFilled;
    e.cullFaceMode = gc->cullFaceMode;
    e.frontFace = gc->frontFace;
    e.polygonOffsetFactor = gc->polygonOffsetFactor;
    e.polygonOffsetUnits = gc->polygonOffsetUnits;
    e.polygonOffsetExtra = gc->polygonOffsetExtra;
  }
  if (mask & GL_POLYGON_STIPPLE_BIT) std::memcpy(e.polygonStipple, gc->polygonStipple, sizeof e.polygonStipple);
  if (mask & GL_PIXEL_MODE_BIT) {
    e.readBuffer = gc->readBuffer;
    // The effective read buffer is saved beside the one set, so that a restore brings back the
    // pair as it was.
    e.effectiveReadBuffer = f.effectiveReadBuffer;
    e.pixelTransfer = gc->pixel.transfer;
    for (int i = 0; i < 3; ++i) {
      const ColorTableRecord& t = gc->pixel.colorTables[i];
      std::memcpy(e.colorTableScale[i], t.scale, sizeof t.scale);
      std::memcpy(e.colorTableBias[i], t.bias, sizeof t.bias);
      const ConvolutionFilterRecord& c = gc->pixel.filters[i];
      e.filterBorderMode[i] = c.borderMode;
      std::memcpy(e.filterBorderColor[i], c.borderColor, sizeof c.borderColor);
      std::memcpy(e.filterScale[i], c.scale, sizeof c.scale);
      std::memcpy(e.filterBias[i], c.bias, sizeof c.bias);
    }
  }
  if (mask & GL_LIGHTING_BIT) {
    e.lighting = gc->lighting;
    e.shadeModel = gc->shadeModel;
    e.vertexClamp = f.vertexClamp;
  }
  if (mask & GL_FOG_BIT) {
    e.fogMode = gc->fogMode;
    e.fogCoordSource = gc->fogCoordSource;
    std::memcpy(e.fogColor, gc->fogColor, sizeof e.fogColor);
    e.fogDensity = gc->fogDensity;
    e.fogStart = gc->fogStart;
    e.fogEnd = gc->fogEnd;
    e.fogIndex = gc->fogIndex;
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    e.depthFunc = gc->depthFunc;
    e.depthWriteMask = gc->depthWriteMask;
    e.depthClear = gc->depthClear;
    std::memcpy(e.depthBounds, gc->depthBounds, sizeof e.depthBounds);
  }
  if (mask & GL_ACCUM_BUFFER_BIT) std::memcpy(e.accumClear, gc->accumClear, sizeof e.accumClear);
  if (mask & GL_STENCIL_BUFFER_BIT) {
    // The index of each face is fixed: restoreGroups reads the six back by the same numbers.
    e.stencil[0] = f.effectiveStencil[0];
    e.stencil[1] = f.effectiveStencil[1];
    e.stencil[2] = f.stencilFront;
    e.stencil[3] = f.stencilBack;
    e.stencil[4] = f.twoSideFront;
    e.stencil[5] = f.twoSideBack;
    e.clearStencil = f.clearStencil;
    e.activeStencilFace = f.activeStencilFace;
  }
  if (mask & GL_VIEWPORT_BIT) {
    e.viewport = gc->viewport;
    std::memcpy(e.depthRange, gc->depthRange, sizeof e.depthRange);
  }
  if (mask & GL_TRANSFORM_BIT) {
    e.matrixMode = gc->transform.matrixMode;
    std::memcpy(e.clipPlanes, gc->clipPlanes, sizeof e.clipPlanes);
  }
  if (mask & GL_COLOR_BUFFER_BIT) {
    e.alphaFunc = f.alphaFunc;
    e.alphaRef = f.alphaRef;
    // The order is equation RGB, equation alpha, source RGB, destination RGB, source alpha,
    // destination alpha. restoreGroups unpacks by index, so both places have to change together.
    const uint32_t blend[6] = {f.blendEquationRgb, f.blendEquationAlpha, f.blendSrcRgb,
                               f.blendDstRgb,      f.blendSrcAlpha,      f.blendDstAlpha};
    std::memcpy(e.blend, blend, sizeof blend);
    std::memcpy(e.blendColor, f.blendColor, sizeof e.blendColor);
    e.logicOp = f.logicOp;
    // Copied as raw bits without conversion, so an integer clear colour survives as well as a
    // float one.
    std::memcpy(e.clearColor, &f.clearColor, sizeof e.clearColor);
    e.clearIndex = f.clearIndex;
    e.indexMask = gc->colorIndexWriteMask;
    std::memcpy(e.colorMasks, f.colorMasks, sizeof e.colorMasks);
    e.fragmentClamp = f.fragmentClamp;
    e.readClamp = f.readClamp;
    std::memcpy(e.drawBuffers, f.drawBuffers, sizeof e.drawBuffers);
    e.drawBuffer = gc->drawBuffer;
    // With a framebuffer object bound for drawing, its first draw buffer is
    // the one saved.
    if (gc->framebuffers.draw && gc->framebuffers.draw->name != 0)
      e.drawBuffers[0] = gc->framebuffers.draw->drawBuffers[0];
  }
  if (mask & GL_HINT_BIT) {
    std::memcpy(e.hints, gc->hints, sizeof e.hints);
    e.derivativeHint = gc->derivativeHint;
  }
  if (mask & GL_EVAL_BIT) {
    e.grid1 = gc->evaluators.grid1;
    e.grid2u = gc->evaluators.grid2u;
    e.grid2v = gc->evaluators.grid2v;
  }
  if (mask & GL_LIST_BIT) e.listBase = gc->dl.listBase;
  if (mask & GL_SCISSOR_BIT) e.scissor = gc->scissor;
  // These are saved for every caller, but only a pop puts them back.
  if (mask & GL_MULTISAMPLE_BIT) {
    e.sampleCoverageValue = f.sampleCoverageValue;
    e.sampleCoverageInvert = f.sampleCoverageInvert;
  }
  if (mask & GL_TEXTURE_BIT) {
    e.activeTextureUnit = gc->activeTextureUnit;
    // Saves the records of all units, although a pop puts back only the first eight; a context
    // copy uses the rest.
    std::memcpy(e.textureUnits, gc->textureUnits, sizeof e.textureUnits);
    e.textureBufferBinding = gc->textureBufferBinding;
  }
}

// The texture bindings of units 0 to 7 back to the saved names, then the
// unit records. A pop also writes the saved parameters into the objects now
// bound (a name deleted and created again gets them back); a copy leaves the
// objects' parameters alone and takes the records of all 48 units. Each
// unit keeps working slots that mirror what it binds: a name that could not
// be bound again (it now names an object of another target) leaves the
// binding, and the slot names the object actually bound.
void restoreTextureUnits(GlContext* gc, const AttribEntry& e, bool copy) {
  // The lock is held until the last slot name is written, because both loops look at the objects
  // the units bind.
  gcLockTextureNames(gc);
  for (uint32_t u = 0; u < kTextureUnitsSaved; ++u) {
    for (int k = 0; k < kTextureKinds; ++k) {
      const TextureUnitSlot& saved = e.textureUnits[u].slots[k];
      // Units that still bind the saved name are skipped, so a pop after no texture change makes
      // no binding call.
      if (saved.boundName != gc->textureUnits[u].slots[k].boundName) gcBindTextureObject(saved.boundName, gc, u, k);
      // Comes after the binding, so that the parameters go into the object bound now and not into
      // the one being replaced.
      if (!copy) gc->textureBindings[u].objects[k]->params = saved.params;
    }
  }
  const uint32_t units = copy ? kTextureUnits : kTextureUnitsSaved;
  for (uint32_t u = 0; u < units; ++u) {
    // Assigning the whole unit below overwrites its slots too, so the present ones are set aside
    // first. A copy puts them back, while a pop keeps the saved slots.
    TextureUnitSlot kept[kTextureKinds];
    std::memcpy(kept, gc->textureUnits[u].slots, sizeof kept);
    gc->textureUnits[u] = e.textureUnits[u];
    for (int k = 0; k < kTextureKinds; ++k) {
      TextureUnitSlot& slot = gc->textureUnits[u].slots[k];
      if (copy) slot = kept[k];
      // Taken from the binding itself in both cases, so the slot's name and the bound object
      // cannot disagree.
      slot.boundName = gc->textureBindings[u].objects[k]->name;
    }
  }
  gcUnlockTextureNames(gc);
}

void markLights(GlContext* gc, uint32_t bits) {
  for (int i = 0; i < lightCount(gc); ++i) gcDirtyMarkLight(gc->dirty.gl, i, bits);
}

// For use after the enables have been written, as the target of each unit is worked out again
// before the unit is marked.
void markUnitsEnabled(GlContext* gc, uint32_t word0) {
  for (int u = 0; u < kTextureUnitsSaved; ++u) {
    gcUpdateTextureUnitTarget(gc, static_cast<uint32_t>(u));
    gcDirtyMarkUnit(gc->dirty.gl, u, 0, word0);
  }
}

uint32_t clipPlaneMask(const GlContext* gc) {
  // One bit per supported plane, with the count capped at the size of the saved array: 6 planes
  // give (1 << 6) - 1 = 0x3F, and a limit of zero or less gives an empty mask.
  const int n = gc->limits.maxClipPlanes < kGcClipPlanes ? gc->limits.maxClipPlanes : kGcClipPlanes;
  return n <= 0 ? 0u : (1u << n) - 1u;
}

// Restores the groups of mask in their fixed order. copy: the rules of a
// context copy instead of a pop.
void restoreGroups(GlContext* gc, const AttribEntry& e, uint32_t mask, bool copy) {
  FragmentState& f = gc->fragment;
  EnableGroup& en = gc->enables;
  // Each group takes just its own switches out of the saved enables; GL_ENABLE_BIT takes them all.
  const EnableGroup& se = e.enables;
  if (mask & GL_ACCUM_BUFFER_BIT) {
    std::memcpy(gc->accumClear, e.accumClear, sizeof e.accumClear);
    // The fields are written directly and not through their GL entry points, so each group has to
    // mark its own dirty bits. State restored without a mark would not be noticed as changed.
    gcDirtyMark(gc->dirty.gl, 1, 0x8000000);
  }
  if (mask & GL_COLOR_BUFFER_BIT) {
    f.alphaFunc = e.alphaFunc;
    f.alphaRef = e.alphaRef;
    f.blendEquationRgb = e.blend[0];
    f.blendEquationAlpha = e.blend[1];
    f.blendSrcRgb = e.blend[2];
    f.blendDstRgb = e.blend[3];
    f.blendSrcAlpha = e.blend[4];
    f.blendDstAlpha = e.blend[5];
    std::memcpy(f.blendColor, e.blendColor, sizeof f.blendColor);
    f.logicOp = e.logicOp;
    std::memcpy(&f.clearColor, e.clearColor, sizeof e.clearColor);
    f.clearIndex = e.clearIndex;
    gc->colorIndexWriteMask = e.indexMask;
    std::memcpy(f.colorMasks, e.colorMasks, sizeof f.colorMasks);
    f.fragmentClamp = e.fragmentClamp;
    f.readClamp = e.readClamp;
    // Read before the array is overwritten, as the branch for a bound framebuffer object has to
    // put it back.
    const uint32_t windowFirst = f.drawBuffers[0];
    std::memcpy(f.drawBuffers, e.drawBuffers, sizeof f.drawBuffers);
    gc->drawBuffer = e.drawBuffer;
    // With a framebuffer object bound for drawing the saved first draw
    // buffer is the object's; the window's keeps its value.
    if (FramebufferObject* fbo = gc->framebuffers.draw; fbo && fbo->name != 0) {
      f.drawBuffers[0] = windowFirst;
      // The object is written and invalidated only when its first draw buffer really differs, so
      // an unchanged one keeps its state.
      if (fbo->drawBuffers[0] != e.drawBuffers[0]) {
        fbo->drawBuffers[0] = e.drawBuffers[0];
        gcInvalidateFramebuffer(fbo);
      }
    }
    en.alphaTest = se.alphaTest;
    std::memcpy(en.blend, se.blend, sizeof en.blend);
    en.dither = se.dither;
    en.logicOpActive = se.logicOpActive;
    en.colorLogicOp = se.colorLogicOp;
    en.indexLogicOp = se.indexLogicOp;
    // Both words get the saved applied masks. They are then equal, and syncPendingFlags clears the
    // flag for waiting colour masks.
    f.pendingColorMasks = f.appliedColorMasks = e.appliedColorMasks;
    gcDirtyMark(gc->dirty.gl, 1, 0x80001FFC);
    gcDirtyMark(gc->dirty.sw, 7, kGcSwDirty7DrawBuffer);
    // Called on a pop only, once the draw buffers of both the window and the object are in place.
    if (!copy) gc->hw.drawBuffer(gc);
  }
  if (mask & GL_CURRENT_BIT) {
    std::memcpy(gc->currentNormal, e.currentNormal, sizeof e.currentNormal);
    std::memcpy(gc->currentColor, e.currentColor, sizeof e.currentColor);
    std::memcpy(gc->currentSecondaryColor, e.currentSecondaryColor, sizeof e.currentSecondaryColor);
    gc->currentIndex = e.currentIndex;
    gc->currentFogCoord = e.currentFogCoord;
    gc->currentEdgeFlag = e.currentEdgeFlag;
    std::memcpy(gc->currentTexCoords, e.currentTexCoords, sizeof e.currentTexCoords);
    std::memcpy(gc->currentGenericAttribs, e.currentGenericAttribs, sizeof e.currentGenericAttribs);
    gc->rasterPos = e.rasterPos;
    // What the vertex path still holds back is the restored value now.
    std::memcpy(gc->batch.pendingNormal, e.currentNormal, sizeof e.currentNormal);
    std::memcpy(gc->batch.pendingColor, e.currentColor, sizeof e.currentColor);
    // Without clearing these two flags, a normal or colour set before the pop would still count as
    // waiting to be applied. The cast is there because ~ widens its operand to int, while the
    // flags have 16 bits.
    gc->batch.pendingStateFlags &= static_cast<uint16_t>(~(kGcPendingCurrentNormal | kGcPendingCurrentColor));
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    gc->depthFunc = e.depthFunc;
    gc->depthWriteMask = e.depthWriteMask;
    gc->depthClear = e.depthClear;
    // A copy leaves the receiving context its own depth bounds.
    if (!copy) std::memcpy(gc->depthBounds, e.depthBounds, sizeof e.depthBounds);
    en.depthTest = se.depthTest;
    // The depth test and the depth write mask are also held as bits of the fragment words, which
    // have to follow the two fields set above.
    restorePendingBits(gc, e, kGcFragDepthTest | kGcFragDepthWriteMask);
    gcDirtyMark(gc->dirty.gl, 1, 0x3001E000);
  }
  if (mask & GL_ENABLE_BIT) {
    // Replaces every switch at once. Groups named in the same mask write their switches from the
    // same saved copy, so the order between them does not change the result.
    en = se;
    restorePendingBits(gc, e, kGcFragPolygonOffsetFill | kGcFragDepthTest | kGcFragLineStipple);
    // Called after the switches are written, so that the hook sees the restored ones; the lighting
    // group does the same.
    gc->hw.enableChangedA(gc);
    gcDirtyMark(gc->dirty.gl, 1, 0x24809288);
    gcDirtyMark(gc->dirty.gl, 2, 0x155E480);
    gcDirtyMark(gc->dirty.gl, 3, 0x1BFD8);
    gcDirtyMark(gc->dirty.gl, 4, 0x80002);
    // Marks only the planes the context supports, moved up to the place of the clip enables in
    // this word.
    gcDirtyMark(gc->dirty.gl, 6, clipPlaneMask(gc) << kGcDirty6ClipEnableShift);
    markLights(gc, kGcDirtyLightEnable);
    markUnitsEnabled(gc, 0x1E1);
    // Follows the update of the units' targets, here as in the texture group.
    gcRevalidateProgramState(gc);
    gcDirtyMark(gc->dirty.gl, 8, 0x280F);
  }
  if (mask & GL_EVAL_BIT) {
    // The switches of the maps and the grids come back, but not the maps' control points, which an
    // entry does not hold.
    std::memcpy(en.map1, se.map1, sizeof en.map1);
    std::memcpy(en.map2, se.map2, sizeof en.map2);
    en.autoNormal = se.autoNormal;
    gc->evaluators.grid1 = e.grid1;
    gc->evaluators.grid2u = e.grid2u;
    gc->evaluators.grid2v = e.grid2v;
    gcDirtyMark(gc->dirty.gl, 3, 0x1C00);
  }
  if (mask & GL_FOG_BIT) {
    gc->fogMode = e.fogMode;
    gc->fogCoordSource = e.fogCoordSource;
    std::memcpy(gc->fogColor, e.fogColor, sizeof e.fogColor);
    gc->fogDensity = e.fogDensity;
    gc->fogStart = e.fogStart;
    gc->fogEnd = e.fogEnd;
    gc->fogIndex = e.fogIndex;
    en.fog = se.fog;
    gcDirtyMark(gc->dirty.gl, 2, 0xFF);
  }
  if (mask & GL_HINT_BIT) {
    std::memcpy(gc->hints, e.hints, sizeof e.hints);
    gc->derivativeHint = e.derivativeHint;
    gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Hints);
  }
  if (mask & GL_LIGHTING_BIT) {
    gc->lighting = e.lighting;
    gc->shadeModel = e.shadeModel;
    f.vertexClamp = e.vertexClamp;
    en.lighting = se.lighting;
    en.colorMaterial = se.colorMaterial;
    std::memcpy(en.lights, se.lights, sizeof en.lights);
    gc->hw.enableChangedA(gc);
    gcDirtyMark(gc->dirty.gl, 4, 0xFFFFF);
    // For each light a pop marks a wider set of bits than a copy does.
    markLights(gc, copy ? 0x1u : 0x7FFu);
  }
  if (mask & GL_LINE_BIT) {
    gc->lineWidth = e.lineWidth;
    gc->lineWidthSmooth = e.lineWidthSmooth;
    gc->lineWidthInteger = e.lineWidthInteger;
    gc->lineStippleRepeat = e.lineStippleRepeat;
    gc->lineStipplePattern = e.lineStipplePattern;
    en.lineSmooth = se.lineSmooth;
    en.lineStippleActive = se.lineStippleActive;
    en.lineStipple = se.lineStipple;
    // The stipple switch also exists as a bit of the fragment words, so it is restored there too.
    restorePendingBits(gc, e, kGcFragLineStipple);
    gcDirtyMark(gc->dirty.gl, 2, 0x780000);
  }
  if (mask & GL_LIST_BIT) gc->dl.listBase = e.listBase;
  if (mask & GL_PIXEL_MODE_BIT) {
    gc->readBuffer = e.readBuffer;
    f.effectiveReadBuffer = e.effectiveReadBuffer;
    gc->pixel.transfer = e.pixelTransfer;
    for (int i = 0; i < 3; ++i) {
      ColorTableRecord& t = gc->pixel.colorTables[i];
      std::memcpy(t.scale, e.colorTableScale[i], sizeof t.scale);
      std::memcpy(t.bias, e.colorTableBias[i], sizeof t.bias);
      ConvolutionFilterRecord& c = gc->pixel.filters[i];
      c.borderMode = e.filterBorderMode[i];
      std::memcpy(c.borderColor, e.filterBorderColor[i], sizeof c.borderColor);
      std::memcpy(c.scale, e.filterScale[i], sizeof c.scale);
      std::memcpy(c.bias, e.filterBias[i], sizeof c.bias);
    }
    gcDirtyMark(gc->dirty.sw, 7, 0x1A);
    // Only a pop selects the read buffer again; the transfer and zoom hooks run for a copy as
    // well.
    if (!copy) gc->hw.readBuffer(gc);
    gc->hw.pixelTransferChanged(gc);
    gc->hw.pixelZoomChanged(gc);
  }
  if (mask & GL_POINT_BIT) {
    gc->pointSize = e.pointSize;
    gc->pointSizeMin = e.pointSizeMin;
    gc->pointSizeMax = e.pointSizeMax;
    gc->pointFadeThreshold = e.pointFadeThreshold;
    std::memcpy(gc->pointDistanceAttenuation, e.pointDistanceAttenuation, sizeof e.pointDistanceAttenuation);
    gc->pointSpriteOrigin = e.pointSpriteOrigin;
    gc->pointSizeRounded = e.pointSizeRounded;
    en.pointSmooth = se.pointSmooth;
    gcDirtyMark(gc->dirty.gl, 2, 0x7F800000);
  }
  if (mask & GL_POLYGON_BIT) {
    gc->polygonFrontMode = e.polygonFrontMode;
    gc->polygonBackMode = e.polygonBackMode;
    gc->bothFacesFilled = e.bothFacesFilled;
    gc->cullFaceMode = e.cullFaceMode;
    gc->frontFace = e.frontFace;
    gc->polygonOffsetFactor = e.polygonOffsetFactor;
    gc->polygonOffsetUnits = e.polygonOffsetUnits;
    gc->polygonOffsetExtra = e.polygonOffsetExtra;
    en.polygonSmooth = se.polygonSmooth;
    // The stipple switch belongs to this group, whereas the pattern comes back only with
    // GL_POLYGON_STIPPLE_BIT.
    en.polygonStipple = se.polygonStipple;
    en.cullFace = se.cullFace;
    en.polygonOffsetPoint = se.polygonOffsetPoint;
    en.polygonOffsetLine = se.polygonOffsetLine;
    en.polygonOffsetFill = se.polygonOffsetFill;
    restorePendingBits(gc, e, kGcFragPolygonOffsetFill);
    gcDirtyMark(gc->dirty.gl, 2, 0x5FF00);
  }
  if (mask & GL_POLYGON_STIPPLE_BIT) {
    std::memcpy(gc->polygonStipple, e.polygonStipple, sizeof e.polygonStipple);
    // A copy brings over the pattern without the switch and therefore marks fewer bits.
    if (!copy) en.polygonStipple = se.polygonStipple;
    gcDirtyMark(gc->dirty.gl, 2, copy ? 0x20000 : 0x60000);
  }
  if (mask & GL_SCISSOR_BIT) {
    gc->scissor = e.scissor;
    // As with the stipple, a copy takes the rectangle and leaves the receiver's switch alone.
    if (!copy) en.scissorTest = se.scissorTest;
    gcDirtyMark(gc->dirty.gl, 1, copy ? 0x2000000 : 0x6000000);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    f.effectiveStencil[0] = e.stencil[0];
    f.effectiveStencil[1] = e.stencil[1];
    f.stencilFront = e.stencil[2];
    f.stencilBack = e.stencil[3];
    f.twoSideFront = e.stencil[4];
    f.twoSideBack = e.stencil[5];
    f.clearStencil = e.clearStencil;
    f.activeStencilFace = e.activeStencilFace;
    en.stencilTest = se.stencilTest;
    gcDirtyMark(gc->dirty.gl, 1, 0x1FE0000);
  }
  if (mask & GL_TEXTURE_BIT) {
    // The bindings come first, then the active unit and the enables, so that everything is in
    // place when the loop works out each unit's target.
    restoreTextureUnits(gc, e, copy);
    gc->activeTextureUnit = e.activeTextureUnit;
    // Covers the first eight units. For a copy, gcCopyContextState has already carried over the
    // enables of the others.
    std::memcpy(en.units, se.units, sizeof(TextureUnitEnables) * kTextureUnitsSaved);
    for (int u = 0; u < kTextureUnitsSaved; ++u) {
      gcUpdateTextureUnitTarget(gc, static_cast<uint32_t>(u));
      gcDirtyMarkUnit(gc->dirty.gl, u, 0, 0xFFFFFFF6u);
      gcDirtyMarkUnit(gc->dirty.gl, u, 1, 0x3FFFF);
    }
    gcRevalidateProgramState(gc);
    // Runs after the field is set, and so passes on the restored unit.
    gc->hw.activeTextureChanged(gc, gc->activeTextureUnit);
    // A copy sets the binding name directly. A pop goes through the binding call, and only when
    // the name has changed.
    if (copy) gc->textureBufferBinding = e.textureBufferBinding;
    else if (e.textureBufferBinding != gc->textureBufferBinding)
      gcBindBufferObject(gc, kGcBindingTextureBuffer, e.textureBufferBinding);
  }
  if (mask & GL_TRANSFORM_BIT) {
    std::memcpy(gc->clipPlanes, e.clipPlanes, sizeof e.clipPlanes);
    en.normalize = se.normalize;
    en.rescaleNormal = se.rescaleNormal;
    en.clipPlanes = se.clipPlanes;
    const uint32_t m = clipPlaneMask(gc);
    gcDirtyMark(gc->dirty.gl, 3, 0x18);
    // Marks each supported plane twice, once for its switch and once for its equation: with 6
    // planes, 0x3F in the low bits and 0x3F again at the shift.
    gcDirtyMark(gc->dirty.gl, 6, (m << kGcDirty6ClipEnableShift) | m);
    // The mode is set through a function and not by writing the field. imMatrixMode takes no
    // context and so suits a pop, which works on the current one; a copy has to name the receiving
    // context.
    if (copy) gcSelectMatrixMode(gc, e.matrixMode);
    else imMatrixMode(e.matrixMode);
  }
  if (mask & GL_VIEWPORT_BIT) {
    gc->viewport = e.viewport;
    std::memcpy(gc->depthRange, e.depthRange, sizeof e.depthRange);
    gcDirtyMark(gc->dirty.gl, 1, 0x3);
  }
  // A copy leaves the whole multisample group of the receiver as it is.
  if ((mask & GL_MULTISAMPLE_BIT) && !copy) {
    f.sampleCoverageValue = e.sampleCoverageValue;
    f.sampleCoverageInvert = e.sampleCoverageInvert;
    en.multisample = se.multisample;
    en.sampleAlphaToCoverage = se.sampleAlphaToCoverage;
    en.sampleAlphaToOne = se.sampleAlphaToOne;
    en.sampleCoverage = se.sampleCoverage;
    gcDirtyMark(gc->dirty.gl, 3, 0x3E0);
  }
}

void syncPendingFlags(GlContext* gc) {
  // Run after a restore because the words may have changed in some bits and not in others. The
  // colour mask flag is worked out from the words themselves: it is set when they differ and
  // cleared when they agree.
  gcSyncPendingFragmentEnables(gc);
  if (gc->fragment.pendingColorMasks != gc->fragment.appliedColorMasks)
    gc->batch.pendingStateFlags |= kGcPendingColorMasks;
  else
    gc->batch.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingColorMasks);
}

}  // namespace

// Nothing is saved for a mask bit that no group tests, so such a bit passes through push and pop
// without effect.
void imPushAttrib(GLbitfield mask) {
  GlContext* gc = enter();
  if (!gc) return;
  // Deferred work and held-back current values belong to the state before the push, so they are
  // dealt with before anything is copied.
  gcFlushDeferred(gc);
  if (gc->batch.pendingStateFlags) vcApplyPendingCurrentValues(gc);
  AttribStack& s = gc->attribStack;
  // The base is null when gcInitAttribStacks got no memory or the stacks have been freed.
  if (!s.base) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  // The top points at the next free slot, so exactly kGcAttribStackDepth entries fit and the push
  // after them fails without changing the stack.
  if (s.top >= s.base + kGcAttribStackDepth) return gcSetContextError(gc, GL_STACK_OVERFLOW);
  // An entry is allocated the first time its depth is reached and reused from then on. The slots
  // therefore fill from the bottom without a gap, which gcFreeAttribStacks relies on.
  if (!*s.top) {
    *s.top = static_cast<AttribEntry*>(gc->services.calloc(gc, 1, sizeof(AttribEntry)));
    // The top has not been moved yet, so a failed push leaves the stack as it was.
    if (!*s.top) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  }
  AttribEntry& e = **s.top;
  ++s.top;
  e.mask = mask;
  saveGroups(gc, e, mask);
}

void imPopAttrib() {
  GlContext* gc = enter();
  if (!gc) return;
  // Has to come before the restore, while the state that the deferred work was issued under is
  // still in place.
  gcFlushDeferred(gc);
  AttribStack& s = gc->attribStack;
  // Covers a missing stack as well as an empty one, and changes no state in either case.
  if (!s.base || s.top == s.base) return gcSetContextError(gc, GL_STACK_UNDERFLOW);
  --s.top;
  AttribEntry& e = **s.top;
  const uint32_t mask = e.mask;
  restoreGroups(gc, e, mask, false);
  // The steps from here on depend on the restored state and so come after all groups are back.
  gcInvalidateArrayPaths(gc);
  syncPendingFlags(gc);
  // The rectangle comes back with one bit and its switch with either of them, so both lead to an
  // update.
  if (mask & (GL_SCISSOR_BIT | GL_ENABLE_BIT)) gcUpdateScissorRect(gc);
  // The entry stays allocated for the next push at this depth; only its mask is cleared.
  e.mask = 0;
}

// Leaves the attribute stacks of both contexts alone. Both are brought up to date first: the
// source so that its newest values are saved, the receiver so that nothing held back is applied
// over the copied state later.
int32_t gcCopyContextState(GlContext* gc, GlContext* source, uint32_t mask) {
  gcFlushDeferred(source);
  gcFlushDeferred(gc);
  if (source->batch.pendingStateFlags) vcApplyPendingCurrentValues(source);
  if (gc->batch.pendingStateFlags) vcApplyPendingCurrentValues(gc);
  // A scratch entry on the stack: a copy allocates nothing.
  AttribEntry e;
  // Groups outside the mask stay zero and are never read, because the same mask steers both the
  // save and the restore.
  std::memset(&e, 0, sizeof e);
  saveGroups(source, e, mask);
  // Done here because restoreGroups writes the enables of the first eight units only.
  if (mask & GL_TEXTURE_BIT) {
    // All 48 units' enables travel with a copy.
    std::memcpy(gc->enables.units + kTextureUnitsSaved, source->enables.units + kTextureUnitsSaved,
                sizeof(TextureUnitEnables) * (kGcEnableTextureUnits - kTextureUnitsSaved));
  }
  restoreGroups(gc, e, mask, true);
  gcInvalidateArrayPaths(gc);
  syncPendingFlags(gc);
  return 1;
}

// Allocates just the table of entry pointers. It has to be zeroed, since a null slot tells
// imPushAttrib to allocate the entry. On failure the error is recorded and the result is still 1;
// a later push then reports GL_OUT_OF_MEMORY and a pop GL_STACK_UNDERFLOW.
int32_t gcInitAttribStacks(GlContext* gc) {
  gc->attribStack.base =
      static_cast<AttribEntry**>(gc->services.calloc(gc, kGcAttribStackDepth, sizeof(AttribEntry*)));
  gc->attribStack.top = gc->attribStack.base;
  if (!gc->attribStack.base) gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 1;
}

void gcFreeAttribStacks(GlContext* gc) {
  AttribStack& s = gc->attribStack;
  if (s.base) {
    // Goes by the slots and not by the top, so entries kept for reuse after a pop are freed too.
    // The first null slot ends the walk, as none above it was ever filled.
    for (int i = 0; i < kGcAttribStackDepth && s.base[i]; ++i) gc->services.free(gc, s.base[i]);
    gc->services.free(gc, s.base);
  }
  // With both pointers null a second call does nothing.
  s.base = s.top = nullptr;
}

}  // namespace zticd

/*
 * Turns glEnable, glDisable and their indexed forms into writes of the context's capability flags
 * plus the dirty bits that make validation pick the change up, and answers the enable queries from
 * the same state. The entry points at the end check for glBegin/glEnd and then go through
 * setCapability, which maps a capability to one of the small setters above it. The flag setters
 * flush deferred drawing before they write, so queued vertices keep the state they were issued
 * under. Depth test, polygon offset fill and line stipple take another route: they edit a pending
 * mask, which is compared with the applied mask to raise or drop a pending flag.
 */
#include "glcore/enables.h"

#include <GL/glext.h>

#include <cstring>
#include <initializer_list>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/state_neighbours.h"
#include "globjects/client_arrays.h"

namespace zticd {

namespace {

constexpr GLenum kGlCapabilityUnknownA = 0;
constexpr GLenum kGlCapabilityUnknownB = 0xF99999A0u;
constexpr uint32_t kHwInfoDisableAsCubeMap = 0x40;
constexpr GLenum kGlPointSprite = 0x8861;

// Flush by DeferredMode: a pending list batch or an open immediate batch.
inline void flush(GlContext* gc) { gcFlushDeferred(gc); }

// The common shape: no-op test, flush, write, dirty bits, array step.
inline void setFlag(GlContext* gc, uint8_t& flag, uint8_t value, int word, uint32_t bits, bool arraysStale = false) {
  // The test comes before the flush, so a redundant glEnable neither breaks up a batch nor marks
  // anything dirty.
  if (flag == value) return;
  // The flush has to precede the write: what is queued was issued under the old value and would
  // otherwise be drawn with the new one.
  flush(gc);
  flag = value;
  gcDirtyMark(gc->dirty.gl, word, bits);
  if (arraysStale) gcInvalidateArrayPaths(gc);
}

// Pixel-path flags: the back-end slot runs before the software dirty bit.
inline void setPixelFlag(GlContext* gc, uint8_t& flag, uint8_t value, HwProc slot, uint32_t bits) {
  if (flag == value) return;
  flush(gc);
  flag = value;
  // The slot runs after the flag is stored, so a back end that reads the flag finds the new value.
  // Callers pass the slot out of gc->hw, a different one for each pixel-path capability.
  slot(gc);
  gcDirtyMark(gc->dirty.sw, 7, bits);
}

// Depth test, polygon offset fill and line stipple go through the pending
// fragment enables: no no-op test, and an open immediate batch stays open.
inline void setPendingFragmentBit(GlContext* gc, uint32_t bit, bool on) {
  // Only the pending mask changes here and the applied mask is left alone, which is why an open
  // immediate batch need not be closed. A list batch is still flushed first.
  if (gc->batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if (on) gc->pendingFragmentEnables |= bit;
  else gc->pendingFragmentEnables &= ~bit;
  // Comparing the whole masks lets opposite changes cancel. If the two masks agree with the depth
  // bit clear, glEnable(GL_DEPTH_TEST) makes them differ and raises the pending flag; a glDisable
  // before anything is applied makes them equal again and drops it.
  gcSyncPendingFragmentEnables(gc);
}

// Switching colour material on copies the current colour into the material straight away;
// switching it off leaves the material with the values it last received. Both directions then mark
// the state, tell the back end and make the array paths stale.
void setColorMaterial(GlContext* gc, uint8_t value) {
  if (gc->enables.colorMaterial == value) return;
  flush(gc);
  if (gc->enables.colorMaterial == 0) {
    // A colour that is still pending must reach gc->currentColor before gcSetMaterial reads it
    // below, or the material would take an outdated colour. The pending bit is then dropped
    // because that colour has been dealt with.
    if (gc->batch.pendingStateFlags & kGcPendingCurrentColor) vcApplyPendingCurrentValues(gc);
    gc->batch.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentColor);
    // The current colour goes to the material at once, with the
    // colour-material face and mode of the lighting state.
    gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
  }
  gc->enables.colorMaterial = value;
  gcDirtyMark(gc->dirty.gl, 4, kGcDirty4ColorMaterialEnable);
  gc->hw.enableChangedA(gc);
  gcInvalidateArrayPaths(gc);
}

// Plain glEnable and glDisable of GL_BLEND act on all eight draw buffers, while setBlendOne
// changes a single one.
void setBlendAll(GlContext* gc, uint8_t value) {
  static_assert(kGcBlendEnables == 8, "the eight flags are compared and written as one word");
  uint8_t* blend = gc->enables.blend;
  // The multiplication repeats the value in each of the eight bytes: 1 becomes 0x0101010101010101
  // and 0 stays 0. Value must therefore be a single byte of 0 or 1, and since all bytes are equal
  // the byte order of the machine does not matter.
  const uint64_t all = value * 0x0101010101010101ull;
  uint64_t now;
  std::memcpy(&now, blend, sizeof(now));
  // The early return needs all eight flags to match. With only buffer 0 enabled, the word differs
  // from both patterns, so either glEnable or glDisable goes on to rewrite the whole set.
  if (now == all) return;
  flush(gc);
  std::memcpy(blend, &all, sizeof(all));
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendEnables);
}

// GL_INDEX_LOGIC_OP (colourIndexOp) and GL_COLOR_LOGIC_OP: each writes its
// own flag, and the logic op in force only for the visual it applies to.
void setLogicOp(GlContext* gc, bool colourIndexOp, uint8_t value) {
  EnableGroup& e = gc->enables;
  if (e.logicOpActive == value) return;
  flush(gc);
  const bool rgba = gc->visual.rgbaMode != 0;
  if (colourIndexOp) e.indexLogicOp = value;
  else e.colorLogicOp = value;
  // The two booleans differ exactly when the operation fits the visual: the index operation with
  // rgba false, or the colour operation with rgba true. Otherwise the flag is only remembered, and
  // neither logicOpActive nor the dirty word changes.
  if (colourIndexOp != rgba) {
    e.logicOpActive = value;
    gcDirtyMark(gc->dirty.gl, 1, kGcDirty1LogicOpInForce);
  }
}

void setTexGen(GlContext* gc, int coord, uint8_t value) {
  const uint32_t unit = gc->activeTextureUnit;
  // Coordinate generation exists only on the units with texture
  // coordinates.
  if (unit >= static_cast<uint32_t>(gc->limits.maxTextureCoords)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The unit was checked above against the texture coordinate limit, which can be smaller than the
  // number of units that can be made active.
  uint8_t& flag = gc->enables.units[unit].texGen[coord];
  if (flag == value) return;
  flush(gc);
  flag = value;
  // The four generation bits must stay next to each other in S, T, R, Q order, because coord is
  // used as a shift: R is coordinate 2 and marks the S bit moved up by two.
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(unit), 0, kGcDirtyUnitTexGenS << coord);
  if (coord != 3) gcInvalidateArrayPaths(gc);
}

// Returns a pointer so the caller can both compare and write the flag. The default branch stands
// for the rectangle target, so callers must pass one of the five texture targets and nothing else.
uint8_t* textureTargetFlag(TextureUnitEnables& u, GLenum cap) {
  switch (cap) {
    case GL_TEXTURE_1D: return &u.texture1D;
    case GL_TEXTURE_2D: return &u.texture2D;
    case GL_TEXTURE_3D: return &u.texture3D;
    case GL_TEXTURE_CUBE_MAP: return &u.textureCubeMap;
    default: return &u.textureRectangle;
  }
}

void setTextureTarget(GlContext* gc, GLenum cap, uint8_t value) {
  if (!gc->visual.rgbaMode) return;  // colour-index visuals have no texturing
  const uint32_t unit = gc->activeTextureUnit;
  // The five target flags of a unit are independent and several can be on at once; which one takes
  // effect is settled by gcUpdateTextureUnitTarget.
  uint8_t* flag = textureTargetFlag(gc->enables.units[unit], cap);
  if (*flag == value) return;
  flush(gc);
  *flag = value;
  // This has to follow the flag write, since the effective target is derived again from all five
  // flags. It also does the dirty marking, and does so only if the effective target really
  // changed.
  gcUpdateTextureUnitTarget(gc, unit);
  gcInvalidateArrayPaths(gc);
}

// Unlike the light and blend setters, this has no test for an unchanged value, so a repeated
// glEnable of the same plane still flushes and marks it. The planes are bits of one word, so plane
// 2 is bit 0x4.
void setClipPlane(GlContext* gc, uint32_t plane, uint8_t value) {
  flush(gc);
  if (value) gc->enables.clipPlanes |= 1u << plane;
  else gc->enables.clipPlanes &= ~(1u << plane);
  gcDirtyMarkClipEnable(gc->dirty.gl, static_cast<int>(plane));
}

// Lights are stored as one byte each, and the mark goes to the light's own word, so validation can
// tell which light was switched.
void setLight(GlContext* gc, uint32_t light, uint8_t value) {
  uint8_t& flag = gc->enables.lights[light];
  if (flag == value) return;
  flush(gc);
  flag = value;
  gcDirtyMarkLight(gc->dirty.gl, static_cast<int>(light), kGcDirtyLightEnable);
}

void setLineStipple(GlContext* gc, uint8_t value) {
  gc->enables.lineStipple = value;
  // A pattern of 0xFFFF has every bit set and draws a solid line, so stippling is then left out of
  // the fragment enables. The flag above still records what the application asked for, and
  // glIsEnabled reports that. Code that changes the pattern has to work this bit out again.
  setPendingFragmentBit(gc, kGcFragLineStipple, value && gc->lineStipplePattern != 0xFFFF);
}

// One capability change; false for a capability this does not know.
bool setCapability(GlContext* gc, GLenum cap, uint8_t v) {
  EnableGroup& e = gc->enables;
  HwFunctionTable& hw = gc->hw;
  // A true result means the capability was recognised, not that it changed or succeeded. Setting
  // texture generation on a unit without coordinates records its own GL_INVALID_OPERATION and
  // still ends in true, so callers add GL_INVALID_ENUM only on false.
  switch (cap) {
    case GL_POINT_SMOOTH: setFlag(gc, e.pointSmooth, v, 2, kGcDirty2PointSmoothEnable); return true;
    case GL_LINE_SMOOTH: setFlag(gc, e.lineSmooth, v, 2, kGcDirty2LineSmoothEnable); return true;
    case GL_LINE_STIPPLE: setLineStipple(gc, v); return true;
    case GL_POLYGON_SMOOTH: setFlag(gc, e.polygonSmooth, v, 2, kGcDirty2PolygonSmoothEnable); return true;
    case GL_POLYGON_STIPPLE: setFlag(gc, e.polygonStipple, v, 2, kGcDirty2PolygonStippleEnable); return true;
    case GL_CULL_FACE: setFlag(gc, e.cullFace, v, 2, kGcDirty2CullFaceEnable); return true;
    case GL_LIGHTING: setFlag(gc, e.lighting, v, 4, kGcDirty4LightingEnable, true); return true;
    case GL_COLOR_MATERIAL: setColorMaterial(gc, v); return true;
    case GL_FOG: setFlag(gc, e.fog, v, 2, kGcDirty2FogEnable, true); return true;
    case GL_DEPTH_TEST: setPendingFragmentBit(gc, kGcFragDepthTest, v != 0); return true;
    case GL_STENCIL_TEST: setFlag(gc, e.stencilTest, v, 1, kGcDirty1StencilTestEnable); return true;
    case GL_NORMALIZE: setFlag(gc, e.normalize, v, 3, kGcDirty3NormalizeEnable); return true;
    case GL_ALPHA_TEST: setFlag(gc, e.alphaTest, v, 1, kGcDirty1AlphaTestEnable); return true;
    case GL_DITHER: setFlag(gc, e.dither, v, 1, kGcDirty1DitherEnable); return true;
    case GL_BLEND: setBlendAll(gc, v); return true;
    case GL_INDEX_LOGIC_OP: setLogicOp(gc, true, v); return true;
    case GL_COLOR_LOGIC_OP: setLogicOp(gc, false, v); return true;
    case GL_SCISSOR_TEST: setFlag(gc, e.scissorTest, v, 1, kGcDirty1ScissorTestEnable); return true;
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    // The four enumerants are consecutive, so the difference is the coordinate index: S gives 0
    // and Q gives 3.
    case GL_TEXTURE_GEN_Q: setTexGen(gc, static_cast<int>(cap - GL_TEXTURE_GEN_S), v); return true;
    case GL_AUTO_NORMAL: setFlag(gc, e.autoNormal, v, 3, kGcDirty3AutoNormal); return true;
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_RECTANGLE_ARB: setTextureTarget(gc, cap, v); return true;
    case GL_POLYGON_OFFSET_POINT: setFlag(gc, e.polygonOffsetPoint, v, 2, kGcDirty2PolygonOffsetPointEnable); return true;
    case GL_POLYGON_OFFSET_LINE: setFlag(gc, e.polygonOffsetLine, v, 2, kGcDirty2PolygonOffsetLineEnable); return true;
    case GL_CONVOLUTION_1D: setPixelFlag(gc, e.convolution1D, v, hw.enableChangedE, kGcSwDirty7Convolution1DEnable); return true;
    case GL_CONVOLUTION_2D: setPixelFlag(gc, e.convolution2D, v, hw.enableChangedF, kGcSwDirty7Convolution2DEnable); return true;
    case GL_SEPARABLE_2D: setPixelFlag(gc, e.separable2D, v, hw.enableChangedI, kGcSwDirty7Separable2DEnable); return true;
    case GL_HISTOGRAM: setPixelFlag(gc, e.histogram, v, hw.enableChangedH, kGcSwDirty7HistogramEnable); return true;
    case GL_MINMAX: setPixelFlag(gc, e.minmax, v, hw.enableChangedG, kGcSwDirty7MinmaxEnable); return true;
    case GL_POLYGON_OFFSET_FILL: setPendingFragmentBit(gc, kGcFragPolygonOffsetFill, v != 0); return true;
    case GL_RESCALE_NORMAL: setFlag(gc, e.rescaleNormal, v, 3, kGcDirty3RescaleNormalEnable); return true;
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_INDEX_ARRAY:
    case GL_TEXTURE_COORD_ARRAY:
    case GL_EDGE_FLAG_ARRAY:
      // Client arrays are not kept in EnableGroup, so the request is handed to the client-state
      // entry points, which also deal with any error.
      if (v) imEnableClientState(cap);
      else imDisableClientState(cap);
      return true;
    case GL_MULTISAMPLE: setFlag(gc, e.multisample, v, 3, kGcDirty3MultisampleGroup); return true;
    case GL_SAMPLE_ALPHA_TO_COVERAGE: setFlag(gc, e.sampleAlphaToCoverage, v, 3, kGcDirty3SampleAlphaToCoverage); return true;
    case GL_SAMPLE_ALPHA_TO_ONE: setFlag(gc, e.sampleAlphaToOne, v, 3, kGcDirty3SampleAlphaToOne); return true;
    case GL_SAMPLE_COVERAGE: setFlag(gc, e.sampleCoverage, v, 3, kGcDirty3SampleCoverageEnable); return true;
    case GL_COLOR_TABLE: setPixelFlag(gc, e.colorTable, v, hw.enableChangedB, kGcSwDirty7ColorTableEnable); return true;
    case GL_POST_CONVOLUTION_COLOR_TABLE:
      setPixelFlag(gc, e.postConvolutionColorTable, v, hw.enableChangedC, kGcSwDirty7PostConvolutionColorTableEnable);
      return true;
    case GL_POST_COLOR_MATRIX_COLOR_TABLE:
      setPixelFlag(gc, e.postColorMatrixColorTable, v, hw.enableChangedD, kGcSwDirty7PostColorMatrixColorTableEnable);
      return true;
    case GL_COLOR_SUM: setFlag(gc, e.colorSum, v, 3, kGcDirty3ColorSum, true); return true;
    case GL_VERTEX_PROGRAM_ARB:
      // Disabling marks the EXT vertex shader binding as well as the program enable, so validation
      // looks at both groups when the program is switched off.
      setFlag(gc, e.vertexProgram, v, 8,
              v ? kGcDirty8VertexProgramEnable : kGcDirty8VertexProgramEnable | kGcDirty8VertexShaderExtBinding, true);
      return true;
    case GL_VERTEX_PROGRAM_POINT_SIZE: setFlag(gc, e.vertexProgramPointSize, v, 8, kGcDirty8VertexProgramPointSize); return true;
    case GL_VERTEX_PROGRAM_TWO_SIDE: setFlag(gc, e.vertexProgramTwoSide, v, 8, kGcDirty8VertexProgramTwoSide); return true;
    case GL_VERTEX_SHADER_EXT: setFlag(gc, e.vertexShaderExt, v, 8, kGcDirty8VertexShaderExtEnable, true); return true;
    case GL_FRAGMENT_PROGRAM_ARB:
      // As with vertex programs, the disable also marks the binding of the other shader kind, here
      // the ATI fragment shader.
      setFlag(gc, e.fragmentProgram, v, 8,
              v ? kGcDirty8FragmentProgramEnable : kGcDirty8FragmentProgramEnable | kGcDirty8FragmentShaderAtiBinding);
      return true;
    case kGlPointSprite: setFlag(gc, e.pointSprite, v, 2, kGcDirty2PointSpriteEnable); return true;
    case GL_DEPTH_BOUNDS_TEST_EXT: setFlag(gc, e.depthBoundsTest, v, 1, kGcDirty1DepthBoundsTestEnable); return true;
    case GL_STENCIL_TEST_TWO_SIDE_EXT: setFlag(gc, e.stencilTestTwoSide, v, 1, 0x1FE0000u); return true;
    case GL_FRAGMENT_SHADER_ATI: setFlag(gc, e.fragmentShaderAti, v, 8, kGcDirty8FragmentShaderAtiEnable); return true;
    case GL_RASTERIZER_DISCARD: setFlag(gc, e.rasterizerDiscard, v, 3, kGcDirty3RasterizerDiscard); return true;
    case GL_FRAMEBUFFER_SRGB: setFlag(gc, e.framebufferSrgb, v, 3, kGcDirty3FramebufferSrgb); return true;
    case GL_PRIMITIVE_RESTART:
      // The array draws choose the routine that splits indexed draws.
      if (gc->primitiveRestart == v) return true;
      flush(gc);
      gc->primitiveRestart = v;
      // Primitive restart marks no GL dirty word; it asks the client arrays to select their draw
      // routine again, and stale array paths make the next array draw go through validation.
      gc->clientArrays.dirty |= kArrayDirtyReselect;
      gcInvalidateArrayPaths(gc);
      return true;
    default: break;
  }
  // The lower bound is tested first because the subtraction is unsigned and would wrap for smaller
  // values. The index must then pass both the limit this context reports and the fixed capacity of
  // the storage. GL_CLIP_PLANE0 is 0x3000, so 0x3002 selects plane 2 if at least three planes are
  // available.
  if (cap >= GL_CLIP_PLANE0 && cap - GL_CLIP_PLANE0 < static_cast<uint32_t>(gc->limits.maxClipPlanes) &&
      cap - GL_CLIP_PLANE0 < kGcClipPlanes) {
    setClipPlane(gc, cap - GL_CLIP_PLANE0, v);
    return true;
  }
  if (cap >= GL_LIGHT0 && cap - GL_LIGHT0 < static_cast<uint32_t>(gc->limits.maxLights) &&
      cap - GL_LIGHT0 < kGcDirtyLights) {
    setLight(gc, cap - GL_LIGHT0, v);
    return true;
  }
  // The evaluator targets are consecutive too: GL_MAP1_COLOR_4 is 0x0D90 and GL_MAP1_VERTEX_3 is
  // 0x0D97, which gives index 7. The evaluators read these arrays with the same index, so the
  // order must not change.
  if (cap >= GL_MAP1_COLOR_4 && cap - GL_MAP1_COLOR_4 < kGcMapEnables) {
    setFlag(gc, e.map1[cap - GL_MAP1_COLOR_4], v, 3, kGcDirty3Map1Enables);
    return true;
  }
  if (cap >= GL_MAP2_COLOR_4 && cap - GL_MAP2_COLOR_4 < kGcMapEnables) {
    setFlag(gc, e.map2[cap - GL_MAP2_COLOR_4], v, 3, kGcDirty3Map2Enables);
    return true;
  }
  return false;
}

// Shared by glDisable and glDisablei. The ordinary capabilities are tried first, so the back end
// is asked only about the two special values and not on normal calls.
void disable(GlContext* gc, GLenum cap) {
  if (setCapability(gc, cap, 0)) return;
  if (cap == kGlCapabilityUnknownA || cap == kGlCapabilityUnknownB) {
    // The back end may ask for these to act as the cube-map disable.
    uint32_t info[2] = {0, 0};
    // The array starts at zero, so a back end that writes nothing into it counts as not asking for
    // the special handling, and the call ends in GL_INVALID_ENUM.
    gc->hw.getAdapterInfo(gc, info);
    if (info[0] & kHwInfoDisableAsCubeMap) {
      setCapability(gc, GL_TEXTURE_CUBE_MAP, 0);
      return;
    }
  }
  gcSetContextError(gc, GL_INVALID_ENUM);
}

// The indexed forms: refused inside glBegin/glEnd, then for an index past
// the eight draw buffers.
bool indexedAllowed(GlContext* gc, GLuint index) {
  if (!gcOutsideBegin(gc)) return false;
  if (index < kGcBlendEnables) return true;
  gcSetContextError(gc, GL_INVALID_ENUM);
  return false;
}

// The dirty bit is the one setBlendAll uses and does not say which draw buffer changed, so
// validation has to look at all eight flags.
void setBlendOne(GlContext* gc, GLuint index, uint8_t value) {
  uint8_t& flag = gc->enables.blend[index];
  if (flag == value) return;
  flush(gc);
  flag = value;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendEnables);
}

}  // namespace

// The depth write mask must already have its starting value when this runs. Pending and applied
// enables are set to the same value, so a new context starts with nothing waiting to be applied.
int32_t gcInitEnableState(GlContext* gc) {
  gc->enables.multisample = 1;
  gc->enables.dither = 1;
  if (gc->depthWriteMask) gc->pendingFragmentEnables = gc->appliedFragmentEnables = kGcFragDepthWriteMask;
  return 1;
}

void gcSyncPendingFragmentEnables(GlContext* gc) {
  // This must be called after each change to the pending mask. It touches a single bit of
  // pendingStateFlags and keeps the others, such as a waiting current colour.
  if (gc->pendingFragmentEnables != gc->appliedFragmentEnables) gc->batch.pendingStateFlags |= kGcPendingFragmentEnables;
  else gc->batch.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingFragmentEnables);
}

void gcInvalidateArrayPaths(GlContext* gc) {
  // The flag acts as a latch: many state changes in a row install the validating entries once, and
  // later calls return here at little cost. Whatever validates the arrays must clear it, or later
  // changes would go unnoticed.
  if (gc->consumedAttributesStale) return;
  gc->consumedAttributesStale = 1;
  const GlProc arrayElement = reinterpret_cast<GlProc>(&gcValidateArraysArrayElement);
  // All three dispatch copies are patched, so glArrayElement reaches the validating entry
  // whichever of them is in use. The draw entries are replaced by the call that follows.
  for (int copy : {kDispatchA, kDispatchB, kDispatchC}) gc->dispatch[copy].slots[kGlSlotArrayElement] = arrayElement;
  gcInstallValidatingDrawEntries(gc);
}

void gcUpdateTextureUnitTarget(GlContext* gc, uint32_t unit) {
  TextureUnitEnables& u = gc->enables.units[unit];
  uint32_t kind = 0;
  // The order of these tests is the GL precedence of texture targets. With cube map and 2D both
  // enabled the kind is 4; disabling 2D leaves it at 4 and marks nothing, whereas disabling the
  // cube map drops it to 2 and marks the unit.
  if (u.textureCubeMap) kind = 4;
  else if (u.texture3D) kind = 3;
  else if (u.textureRectangle) kind = 5;
  else if (u.texture2D) kind = 2;
  else if (u.texture1D) kind = 1;
  // The mask needs a 64-bit one, because a plain int shift would not reach the higher units.
  if (kind) gc->enabledUnitsMask |= uint64_t{1} << unit;
  else gc->enabledUnitsMask &= ~(uint64_t{1} << unit);
  if (kind == u.enabledTargetKind) return;
  u.enabledTargetKind = kind;
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(unit), 0, kGcDirtyUnitTargetEnable);
}

// Reads state without flushing or applying anything, so a caller that wants current answers must
// first bring pending values up to date, as imIsEnabled does. Texture targets and generation flags
// are taken from the active unit.
bool gcCapabilityEnabled(const GlContext* gc, GLenum cap, bool* known) {
  const EnableGroup& e = gc->enables;
  const TextureUnitEnables& unit = e.units[gc->activeTextureUnit];
  *known = true;
  switch (cap) {
    case GL_ALPHA_TEST: return e.alphaTest;
    case GL_AUTO_NORMAL: return e.autoNormal;
    case GL_COLOR_LOGIC_OP: return e.colorLogicOp;
    case GL_COLOR_MATERIAL: return e.colorMaterial;
    case GL_COLOR_SUM: return e.colorSum;
    case GL_COLOR_TABLE: return e.colorTable;
    case GL_CONVOLUTION_1D: return e.convolution1D;
    case GL_CONVOLUTION_2D: return e.convolution2D;
    case GL_CULL_FACE: return e.cullFace;
    case GL_DEPTH_BOUNDS_TEST_EXT: return e.depthBoundsTest;
    // glEnable does not write this flag directly; it changes the pending fragment mask. The answer
    // is therefore right only once the pending enables have been applied, and the same holds for
    // polygon offset fill.
    case GL_DEPTH_TEST: return e.depthTest;
    case GL_DITHER: return e.dither;
    case GL_FOG: return e.fog;
    case GL_FRAGMENT_PROGRAM_ARB: return e.fragmentProgram;
    case GL_FRAGMENT_SHADER_ATI: return e.fragmentShaderAti;
    case GL_FRAMEBUFFER_SRGB: return e.framebufferSrgb;
    case GL_HISTOGRAM: return e.histogram;
    case GL_INDEX_LOGIC_OP: return e.indexLogicOp;
    case GL_LIGHTING: return e.lighting;
    case GL_LINE_SMOOTH: return e.lineSmooth;
    case GL_LINE_STIPPLE: return e.lineStipple;
    case GL_MINMAX: return e.minmax;
    case GL_MULTISAMPLE: return e.multisample;
    case GL_NORMALIZE: return e.normalize;
    case GL_POINT_SMOOTH: return e.pointSmooth;
    case kGlPointSprite: return e.pointSprite;
    case GL_POLYGON_OFFSET_FILL: return e.polygonOffsetFill;
    case GL_POLYGON_OFFSET_LINE: return e.polygonOffsetLine;
    case GL_POLYGON_OFFSET_POINT: return e.polygonOffsetPoint;
    case GL_POLYGON_SMOOTH: return e.polygonSmooth;
    case GL_POLYGON_STIPPLE: return e.polygonStipple;
    case GL_POST_COLOR_MATRIX_COLOR_TABLE: return e.postColorMatrixColorTable;
    case GL_POST_CONVOLUTION_COLOR_TABLE: return e.postConvolutionColorTable;
    case GL_RESCALE_NORMAL: return e.rescaleNormal;
    case GL_SAMPLE_ALPHA_TO_COVERAGE: return e.sampleAlphaToCoverage;
    case GL_SAMPLE_ALPHA_TO_ONE: return e.sampleAlphaToOne;
    case GL_SAMPLE_COVERAGE: return e.sampleCoverage;
    case GL_SCISSOR_TEST: return e.scissorTest;
    case GL_SEPARABLE_2D: return e.separable2D;
    case GL_STENCIL_TEST: return e.stencilTest;
    case GL_VERTEX_PROGRAM_ARB: return e.vertexProgram;
    case GL_VERTEX_PROGRAM_POINT_SIZE: return e.vertexProgramPointSize;
    case GL_VERTEX_PROGRAM_TWO_SIDE: return e.vertexProgramTwoSide;
    case GL_VERTEX_SHADER_EXT: return e.vertexShaderExt;
    // glEnable keeps these two as well; the query answers what it keeps.
    case GL_STENCIL_TEST_TWO_SIDE_EXT: return e.stencilTestTwoSide;
    case GL_RASTERIZER_DISCARD: return e.rasterizerDiscard;
    case GL_PRIMITIVE_RESTART: return gc->primitiveRestart;
    // The query without an index answers for draw buffer 0, although the eight flags may differ.
    case GL_BLEND: return e.blend[0];
    case GL_TEXTURE_GEN_S: return unit.texGen[0];
    case GL_TEXTURE_GEN_T: return unit.texGen[1];
    case GL_TEXTURE_GEN_R: return unit.texGen[2];
    case GL_TEXTURE_GEN_Q: return unit.texGen[3];
    case GL_TEXTURE_1D: return unit.texture1D;
    case GL_TEXTURE_2D: return unit.texture2D;
    case GL_TEXTURE_3D: return unit.texture3D;
    case GL_TEXTURE_CUBE_MAP: return unit.textureCubeMap;
    case GL_TEXTURE_RECTANGLE_ARB: return unit.textureRectangle;
    // The client arrays are bits of the vertex array object in force.
    case GL_VERTEX_ARRAY:
    case GL_WEIGHT_ARRAY_ARB:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_SECONDARY_COLOR_ARRAY:
    case GL_FOG_COORD_ARRAY:
    case GL_EDGE_FLAG_ARRAY:
    case GL_INDEX_ARRAY:
    case GL_TEXTURE_COORD_ARRAY:
    // The callee receives known as well, so it can turn down an array name and make the query
    // report an unknown capability.
    case GL_ELEMENT_ARRAY_ATI: return gcClientArrayEnabled(gc, cap, known);
    default: break;
  }
  if (cap >= GL_CLIP_PLANE0 && cap - GL_CLIP_PLANE0 < kGcClipPlanes) return (e.clipPlanes >> (cap - GL_CLIP_PLANE0)) & 1;
  if (cap >= GL_LIGHT0 && cap - GL_LIGHT0 < kGcDirtyLights) return e.lights[cap - GL_LIGHT0];
  if (cap >= GL_MAP1_COLOR_4 && cap - GL_MAP1_COLOR_4 < kGcMapEnables) return e.map1[cap - GL_MAP1_COLOR_4];
  if (cap >= GL_MAP2_COLOR_4 && cap - GL_MAP2_COLOR_4 < kGcMapEnables) return e.map2[cap - GL_MAP2_COLOR_4];
  *known = false;
  return false;
}

// ---- entry points ----

void imEnable(GLenum cap) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // A capability that setCapability does not recognise becomes an error here; there is no back-end
  // fallback on the enable side as there is in disable.
  if (!setCapability(gc, cap, 1)) gcSetContextError(gc, GL_INVALID_ENUM);
}

void imDisable(GLenum cap) {
  GlContext* gc = gcCurrent();
  if (gcOutsideBegin(gc)) disable(gc, cap);
}

void imEnablei(GLenum cap, GLuint index) {
  GlContext* gc = gcCurrent();
  if (!indexedAllowed(gc, index)) return;
  // Blending is the one capability kept per draw buffer. For others the index has passed the range
  // test and plays no further part, so the call acts like plain glEnable.
  if (cap == GL_BLEND) setBlendOne(gc, index, 1);
  else if (!setCapability(gc, cap, 1)) gcSetContextError(gc, GL_INVALID_ENUM);
}

void imDisablei(GLenum cap, GLuint index) {
  GlContext* gc = gcCurrent();
  if (!indexedAllowed(gc, index)) return;
  if (cap == GL_BLEND) setBlendOne(gc, index, 0);
  else disable(gc, cap);
}

GLboolean imIsEnabled(GLenum cap) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  flush(gc);
  // Depth test and polygon offset fill may still wait in the pending mask, so pending state is
  // applied before the flags are read. This makes a query more than a plain read: it can end a
  // batch.
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  // The same limit as in setTexGen applies: a unit without texture coordinates has no generation
  // state to report, so the query records an error instead of returning a stored flag.
  if (cap >= GL_TEXTURE_GEN_S && cap <= GL_TEXTURE_GEN_Q &&
      gc->activeTextureUnit >= static_cast<uint32_t>(gc->limits.maxTextureCoords)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return GL_FALSE;
  }
  bool known = false;
  // The result is false for an unknown capability as well, so known is needed to tell a disabled
  // one from an invalid one.
  bool on = gcCapabilityEnabled(gc, cap, &known);
  if (!known) gcSetContextError(gc, GL_INVALID_ENUM);
  return on ? GL_TRUE : GL_FALSE;
}

GLboolean imIsEnabledi(GLenum cap, GLuint index) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  // Other capabilities have no indexed state, so the index is ignored and the plain query does the
  // flushing and error handling.
  if (cap != GL_BLEND) return imIsEnabled(cap);
  // Only eight blend flags exist: a larger index reads nothing.
  if (index >= kGcBlendEnables) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return GL_FALSE;
  }
  return gc->enables.blend[index] ? GL_TRUE : GL_FALSE;
}

}  // namespace zticd

// glBegin and glEnd: opening, continuing and closing primitives in the
// batch, the primitive start with the attributes the pipeline consumes, the
// trimming of incomplete primitives and the index lists of the modes drawn
// indexed.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "glcore/state_neighbours.h"
#include "hw/device/hw_driver.h"
#include "immediate/stub_immediate_neighbours.h"
#include "globjects/array_draw_fast_paths.h"
#include "globjects/client_arrays.h"
#include "immediate/vc_vertex_cache.h"
#include "immediate/vertex_batch.h"

namespace zticd {

bool vcLatchedNormalDiffers(const GlContext* gc) {
  for (int i = 0; i < 3; ++i)
    if (gc->batch.pendingNormal[i] != gc->currentNormal[i]) return true;
  return false;
}
bool vcLatchedColourDiffers(const GlContext* gc) {
  for (int i = 0; i < 4; ++i)
    if (gc->batch.pendingColor[i] != gc->currentColor[i]) return true;
  return false;
}

// Turns the batch's list primitives into indices so that a strip mode can
// join them.
void vcIndexListPrimitives(GlContext* gc, uint32_t listMode) {
  VertexBatch& b = gc->batch;
  const uint32_t mode = b.primitiveMode;
  const uint32_t first = b.primitiveFirst;
  b.primitiveMode = listMode;
  b.indexed = 1;
  b.primitiveFirst = 0;
  vcBuildPrimitiveIndices(gc);
  b.primitiveMode = mode;
  b.primitiveFirst = first;
}

namespace {

constexpr uint32_t kLastMode = 13;
constexpr uint32_t kMergeVertexLimit = 199;  // vertices of a list mode turned into indices
constexpr uint32_t kIndexCapacity = kVcIndexBytes / 2;
constexpr uint32_t kTexCoordAttributes = 0xFFu << kVcAttrTexCoord0;  // units 0-7

void append(VertexBatch& b, uint32_t i0, uint32_t i1) {
  if (b.indexCount + 2 > kIndexCapacity) return;
  b.indexList[b.indexCount++] = static_cast<uint16_t>(i0);
  b.indexList[b.indexCount++] = static_cast<uint16_t>(i1);
}
void append(VertexBatch& b, uint32_t i0, uint32_t i1, uint32_t i2) {
  if (b.indexCount + 3 > kIndexCapacity) return;
  b.indexList[b.indexCount++] = static_cast<uint16_t>(i0);
  b.indexList[b.indexCount++] = static_cast<uint16_t>(i1);
  b.indexList[b.indexCount++] = static_cast<uint16_t>(i2);
}

// A strip or a loop starts its line pattern once and carries it from
// segment to segment: under the line stipple, and in feedback, where only
// its first line is written with the reset token, it must reach the
// rasteriser as one primitive, not as a list of independent lines.
bool keepsLineStripsWhole(const GlContext* gc) {
  return gc->enables.lineStippleActive || gc->renderMode == GL_FEEDBACK;
}

// Records curBegin's glBegin record.
void recordBegin(VertexBatch& b, uint32_t mode) {
  vcAppendRecord(b, vcBeginOpcode(mode), static_cast<uint32_t>(b.vertexWrite - b.vertexStart), nullptr);
}

// Step 2 of glBegin on a kept-open batch: true when the new primitive may
// join it.
bool mayContinue(GlContext* gc, uint32_t m) {
  VertexBatch& b = gc->batch;
  if (b.pendingStateFlags & 0x11) {
    vcFlushBatch(gc);
    gcCommitWriteMasks(gc);
    return false;
  }
  const uint32_t layoutAttributes = [&] {
    uint32_t mask = 0;
    for (int bit = 0; bit < kVcLayoutBitCount; ++bit)
      if (b.layoutMask & (uint64_t{1} << bit)) mask |= 1u << kVcBitAttribute[bit];
    return mask;
  }();
  if ((b.pendingStateFlags & kGcPendingCurrentNormal) && !(layoutAttributes & (1u << kVcAttrNormal))) {
    if (vcLatchedNormalDiffers(gc)) {
      vcFlushBatch(gc);
      return false;
    }
    b.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentNormal);
  }
  if ((b.pendingStateFlags & kGcPendingCurrentColor) && !(layoutAttributes & (1u << kVcAttrColor))) {
    if (vcLatchedColourDiffers(gc)) {
      vcFlushBatch(gc);
      return false;
    }
    b.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentColor);
  }
  // A strip or a loop kept whole joins no batch and none joins it.
  const auto stripOrLoop = [](uint32_t mode) { return mode == GL_LINE_LOOP || mode == GL_LINE_STRIP; };
  if (keepsLineStripsWhole(gc) && (stripOrLoop(m) || stripOrLoop(b.batchMode))) {
    vcFlushBatch(gc);
    return false;
  }
  if (m == b.batchMode) return true;
  const uint32_t vertices = vcVertexCount(b);
  const bool filled = gc->bothFacesFilled != 0;
  if (vcRedundantVerticesCheck() && b.batchMode >= GL_LINES && b.batchMode <= GL_POLYGON) {
    if (b.batchMode == GL_LINES && (m == GL_LINE_LOOP || m == GL_LINE_STRIP) && vertices <= kMergeVertexLimit &&
        b.indexBuffer) {
      vcIndexListPrimitives(gc, GL_LINES);
      b.batchMode = GL_LINE_STRIP;
      return true;
    }
    if ((b.batchMode == GL_LINE_LOOP || b.batchMode == GL_LINE_STRIP) && m >= GL_LINES && m <= GL_LINE_STRIP)
      return true;
    // Only triangle-family modes join a triangle-family batch: a line batch
    // drawn as triangles (or an adjacency mode in a triangle list) would draw
    // the wrong primitives.
    if (m >= GL_TRIANGLES && m <= GL_POLYGON && filled) {
      if (b.batchMode == GL_TRIANGLES || b.batchMode == GL_QUADS) {
        if (vertices <= kMergeVertexLimit && b.indexBuffer) {
          vcIndexListPrimitives(gc, b.batchMode);
          b.batchMode = GL_TRIANGLE_STRIP;
          return true;
        }
      } else if (b.batchMode >= GL_TRIANGLE_STRIP) {
        return true;
      }
    }
  }
  vcFlushBatch(gc);
  return false;
}

void beginPrimitive(GLenum m, bool recorded) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (m > kLastMode) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  bool fresh = true;
  const bool wasComparing = b.comparing != 0;
  switch (b.DeferredMode) {
    case kDeferredInBegin:
      gcSetError(GL_INVALID_OPERATION);
      return;
    case kDeferredListBatch:
      dlFlushPendingBatch(gc);
      break;
    case kDeferredImmediateOpen:
      fresh = !mayContinue(gc, m);
      break;
    default:
      if (b.pendingStateFlags) vcApplyPendingCurrentValues(gc);
      break;
  }
  // A flush that began the replay of a recorded batch: the replay's glBegin
  // compares this primitive from the entry's first record.
  if (recorded && fresh && !wasComparing && b.comparing) {
    vcBeginReplay(m);
    return;
  }
  // A context whose storage failed to bind has nowhere to put vertices.
  if (!b.vertexBuffer) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  if (fresh) {
    b.batchMode = m;
    b.pendingLayout = 0;
    b.primitiveLayout = 0;
    if (recorded) b.signature = 0;
  } else {
    b.primitiveLayout = b.layoutMask;
    if (recorded) b.pendingLayout = 0;
  }
  b.primitiveMode = m;
  b.DeferredMode = kDeferredInBegin;
  b.layoutBase = b.vertexWrite;
  if (recorded) recordBegin(b, m);
  if (fresh) vcSetPrimitiveMode(gc, m);
  vcPutBeginTargetInForce(gc);
}

void endPrimitive(bool recorded) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (!b.layoutFixed) {
    b.layoutMask = b.primitiveLayout;
    b.primitiveLayout = 0;
  }
  const uint32_t mode = b.primitiveMode;
  bool flush = true;
  if (vcRedundantVerticesCheck()) {
    const uint32_t count = vcVertexCount(b);
    const uint32_t n = count - b.primitiveFirst;
    uint32_t dropped = 0;
    if (n < kVcModeMinimum[mode]) {
      dropped = n;
    } else if (mode == GL_LINES || mode == GL_QUAD_STRIP) {
      dropped = n % 2;
    } else if (mode == GL_TRIANGLES) {
      dropped = n % 3;
    } else if (mode == GL_QUADS) {
      dropped = n % 4;
    }
    if (dropped) {
      b.streams[kVcAttrPosition].count = count - dropped;
      vcUpdateAttributeMask(gc);
      for (int a = 0; a < kVcAttributeCount; ++a) {
        if (a == kVcAttrEdgeFlag || !(b.attributeMask & (1u << a))) continue;
        b.streams[a].last -= dropped * b.stride;
        if (b.streams[a].count > count - dropped) b.streams[a].count = count - dropped;
      }
    }
    if (b.indexed) {
      vcBuildPrimitiveIndices(gc);
      flush = false;
    } else {
      flush = kVcModeFlushAtEnd[b.batchMode] != 0;
    }
  } else if (b.indexed) {
    vcBuildPrimitiveIndices(gc);
  }
  if (recorded) vcAppendRecord(b, kVcOpcodeEnd, vcVertexCount(b) * b.stride, nullptr);
  if (b.layoutFixed || b.pendingLayout != 0) flush = true;
  if (flush) vcFlushBatch(gc);

  const uint32_t count = vcVertexCount(b);
  b.vertexWrite = b.vertexStart + count * b.stride;
  b.layoutBase = nullptr;
  b.layoutFixed = 0;
  b.primitiveFirst = count;
  if (count == 0 && !b.comparing) {
    // An emptied batch carries nothing any more.
    b.signature = 0;
    b.heldBack = b.carriedCount = b.carriedMode = 0;
  }
  vcPutOutsideCopyInForce(gc);
  b.DeferredMode = b.DeferredMode == kDeferredInBegin && count != 0 ? kDeferredImmediateOpen : kDeferredNone;
}

}  // namespace

bool vcRedundantVerticesCheck() { return hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK != 0; }

void vcPutBeginTargetInForce(GlContext* gc) {
  gc->batch.currentTableHeader = gc->batch.beginDispatchHeader;
  gcSwitchToInBeginDispatch(gc);
}

void vcPutOutsideCopyInForce(GlContext* gc) {
  gc->batch.currentTableHeader = gc->dispatch[kDispatchA].slots;
  gcSwitchToOutsideDispatch(gc);
}

void imBegin(GLenum mode) { beginPrimitive(mode, false); }
void curBegin(GLenum mode) { beginPrimitive(mode, true); }
void imEnd() { endPrimitive(false); }
void recEnd() { endPrimitive(true); }

void curEnd() {
  GlContext* gc = gcCurrent();
  if (gc->batch.DeferredMode != kDeferredInBegin) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  endPrimitive(false);
}

uint32_t vcGetConsumedAttributes(GlContext* gc) {
  const EnableGroup& e = gc->enables;
  const bool glslVertex = gc->glslInUse.program && gc->glslInUse.hasVertexShader;
  const bool glslFragment = gc->glslInUse.program && gc->glslInUse.hasFragmentShader;
  const bool programVertex = glslVertex || e.vertexProgram || e.vertexShaderExt;
  // A bound ARB program's inputs are the bits its assembly left (0 before
  // one); a bound EXT_vertex_shader's those its last ended definition reads.
  const ArbProgramObject* arbVertex = gc->arb.current[kArbTargetVertex];
  const ArbProgramObject* arbFragment = gc->arb.current[kArbTargetFragment];
  const GlslProgramObject* glsl = gc->glslInUse.program;
  uint32_t v = 0;
  if (glslVertex) {
    // The attribute slots the linked vertex stage reads are attribute
    // numbers: conventional 0-15, generic 16-31 (generic 0 is the position).
    v = glsl->attributeSlotMask;
  } else if (e.vertexProgram) {
    v = arbVertex ? arbVertex->inputUsage : 0;
  } else if (e.vertexShaderExt) {
    v = gc->evs.current ? gc->evs.current->usedInputMask : 0;
  } else if (!programVertex) {
    if (e.lighting) {
      v = (1u << kVcAttrPosition) | (1u << kVcAttrNormal);
      if (e.colorMaterial) v |= 1u << kVcAttrColor;
    } else {
      v = (1u << kVcAttrPosition) | (1u << kVcAttrColor);
      if (e.colorSum) v |= 1u << kVcAttrSecondaryColor;
    }
    if (e.fog && gc->fogCoordSource == GL_FOG_COORDINATE) v |= 1u << kVcAttrFogCoord;
  }
  uint32_t t = 0;
  if (glslFragment) {
    // The texture-coordinate sets among the fragment stage's inputs.
    t = glsl->inputMask & kTexCoordAttributes;
  } else if (e.fragmentProgram) {
    t = arbFragment ? arbFragment->inputUsage : 0;
  } else {
    for (int u = 0; u < 8; ++u)
      if (gc->enabledUnitsMask & (uint64_t{1} << u)) t |= 1u << (kVcAttrTexCoord0 + u);
  }
  uint32_t x = 0;
  // Coordinates generated from the normal need it at every vertex.
  for (int u = 0; u < 8; ++u) {
    if (!(t & (1u << (kVcAttrTexCoord0 + u)))) continue;
    const uint8_t* on = e.units[u].texGen;
    const TexGenCoord* gen = gc->textureUnits[u].texGen;
    auto fromNormal = [&](int c, bool sphere) {
      const uint32_t m = gen[c].mode;
      return on[c] && ((sphere && m == GL_SPHERE_MAP) || m == GL_NORMAL_MAP || m == GL_REFLECTION_MAP);
    };
    if (fromNormal(0, true) || fromNormal(1, true) || fromNormal(2, false)) x |= 1u << kVcAttrNormal;
  }
  if (!gc->bothFacesFilled) x |= 1u << kVcAttrEdgeFlag;
  uint32_t mask = programVertex ? (v | x) : (v | t | x);
  if (gc->renderMode == GL_FEEDBACK && (gc->feedback.type == GL_3D_COLOR_TEXTURE || gc->feedback.type == GL_4D_COLOR_TEXTURE))
    mask |= 1u << kVcAttrTexCoord0;
  if (gc->batch.consumedOverride == 0) gc->batch.consumedMask = mask;
  else if (gc->batch.consumedOverride == 1) gc->batch.consumedMask = gc->batch.consumedOverrideMask;
  return gc->batch.consumedOverride == 1 ? gc->batch.consumedOverrideMask : mask;
}

void vcComputeConsumedAttributes(GlContext* gc) {
  const uint32_t mask = vcGetConsumedAttributes(gc);
  // A forward-compatible context keeps its refusing entries.
  if (!(mask & (1u << kVcAttrNormal)) && !gc->forwardCompatible) {
    // Without a consumed normal the normal-and-vertex pairing is undone.
    gc->dispatch[kDispatchC].slots[kGlSlotVertex3fv] = reinterpret_cast<GlProc>(&cmpVertex3fv);
    gc->dispatch[kDispatchB].slots[kGlSlotVertex3fv] = gc->batch.vertexCacheOn
                                                           ? reinterpret_cast<GlProc>(&recVertex3fv)
                                                           : reinterpret_cast<GlProc>(&imVertex3fv);
  }
  // A current-value array fast path whose value is no longer consumed gives
  // way to the fast-path selector, in the slot and as the chosen routine.
  const bool normal = (mask & (1u << kVcAttrNormal)) != 0;
  const bool colour = (mask & (1u << kVcAttrColor)) != 0;
  auto stale = [normal, colour](GlProc p) {
    return (!normal && (p == reinterpret_cast<GlProc>(&gcDrawArraysVertex3Normal) ||
                        p == reinterpret_cast<GlProc>(&gcCompareDrawArraysVertex3Normal))) ||
           (!colour && (p == reinterpret_cast<GlProc>(&gcDrawArraysVertex3Colour) ||
                        p == reinterpret_cast<GlProc>(&gcCompareDrawArraysVertex3Colour)));
  };
  GlProc& slot = gc->dispatch[kDispatchA].slots[kGlSlotDrawArrays];
  if (stale(slot)) slot = reinterpret_cast<GlProc>(&gcDrawArraysVertex3Select);
  DrawArraysProc& chosen = gc->clientArrays.chosen.drawArrays;
  if (stale(reinterpret_cast<GlProc>(chosen))) chosen = &gcDrawArraysVertex3Select;
}

void vcSetPrimitiveMode(GlContext* gc, uint32_t mode) {
  VertexBatch& b = gc->batch;
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  b.completeMask = b.consumedMask & kVcModeAttributeMask[mode];
  b.indexed = 0;
  if (vcRedundantVerticesCheck()) {
    if ((mode == GL_LINE_LOOP || mode == GL_LINE_STRIP) && !keepsLineStripsWhole(gc)) b.indexed = 1;
    if (gc->bothFacesFilled && (mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUAD_STRIP ||
                                mode == GL_POLYGON))
      b.indexed = 1;
  }
}

// The indices of vertices b .. b + n - 1 of one primitive. A line loop whose
// first vertex was carried in front of the previous piece's last vertex
// (two carried vertices) starts its edges at b + 1; close adds the edge back
// to the first vertex.
void vcBuildIndices(GlContext* gc, uint32_t mode, uint32_t first, uint32_t n, bool close) {
  VertexBatch& gb = gc->batch;
  const uint32_t b = first;
  if (n == 0) return;
  switch (mode) {
    case GL_LINES:
      for (uint32_t k = 0; k + 1 < n; k += 2) append(gb, b + k, b + k + 1);
      break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP: {
      if (n < 2) break;
      const bool carriedLoop =
          mode == GL_LINE_LOOP && gb.carriedMode == GL_LINE_LOOP && gb.carriedCount == 2 && b == 0;
      for (uint32_t c = b + (carriedLoop ? 1 : 0); c + 1 < b + n; ++c) append(gb, c, c + 1);
      if (mode == GL_LINE_LOOP && close) append(gb, b + n - 1, b);
      break;
    }
    case GL_TRIANGLES:
      for (uint32_t k = 0; k + 2 < n; k += 3) append(gb, b + k, b + k + 1, b + k + 2);
      break;
    case GL_TRIANGLE_STRIP:
      if (n < 3) break;
      append(gb, b, b + 1, b + 2);
      for (uint32_t c = b + 3; c < b + n; ++c) {
        if ((c - b) % 2 == 1) append(gb, c - 1, c - 2, c);
        else append(gb, c - 2, c - 1, c);
      }
      break;
    case GL_TRIANGLE_FAN:
      if (n < 3) break;
      append(gb, b, b + 1, b + 2);
      for (uint32_t c = b + 3; c < b + n; ++c) append(gb, b, c - 1, c);
      break;
    case GL_QUADS:
      for (uint32_t k = 0; k + 3 < n; k += 4) {
        const uint32_t q = b + k;
        append(gb, q, q + 1, q + 3);
        append(gb, q + 1, q + 2, q + 3);
      }
      break;
    case GL_QUAD_STRIP:
      for (uint32_t k = 0; k + 3 < n; k += 2) {
        const uint32_t q = b + k;
        append(gb, q, q + 1, q + 3);
        append(gb, q + 2, q, q + 3);
      }
      break;
    case GL_POLYGON:
      if (n < 3) break;
      append(gb, b + 1, b + 2, b);
      for (uint32_t c = b + 3; c < b + n; ++c) append(gb, c - 1, c, b);
      break;
    default:
      break;
  }
}

void vcBuildPrimitiveIndices(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint32_t count = vcVertexCount(b);
  if (count <= b.primitiveFirst) return;
  vcBuildIndices(gc, b.primitiveMode, b.primitiveFirst, count - b.primitiveFirst, true);
}

}  // namespace zticd

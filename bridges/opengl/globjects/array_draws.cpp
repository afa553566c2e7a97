// Array draws: the five validators that the array changes put into the
// array draw slots, the generic routines that hand any array layout to the
// draw path, the range and multi-draws, and the per-vertex fallback through
// glBegin, glArrayElement and glEnd.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"
#include "globjects/primitive_restart.h"
#include "globjects/array_draw_fast_paths.h"
#include "immediate/vc_array_element_fetch.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kLastMode = 13;  // GL_TRIANGLE_STRIP_ADJACENCY
// Room of the merged multi-draw's index list.
constexpr uint64_t kMergedIndexLimit = 1048320;

GlProc* slotsInForce(GlContext* gc) {
  return reinterpret_cast<GlProc*>(reinterpret_cast<char*>(gc) + gc->activeDispatchOffset);
}
GlProc* outsideSlots(GlContext* gc) { return gc->dispatch[kDispatchA].slots; }

template <typename Fn>
Fn slotAs(GlProc* slots, int k) {
  return reinterpret_cast<Fn>(slots[k]);
}

// Steps 3 to 5 of array validation: the active mask against the mode mask.
void computeActive(GlContext* gc, uint32_t m) {
  ClientArrayState& s = gc->clientArrays;
  VertexArrayObject* v = s.inForce;
  const uint32_t complete = gc->batch.consumedMask & kVcModeAttributeMask[m];
  gc->batch.completeMask = complete;
  uint32_t active = v->enabledMask & complete;
  if ((complete & (1u << kArrayPosition)) && (v->enabledMask & (1u << kArrayGeneric0))) active |= 1u << kArrayGeneric0;
  if (active != v->activeMask) {
    s.dirty |= kArrayDirtyActive;
    v->activeMask = active;
  } else {
    s.dirty &= ~kArrayDirtyActive;
  }
}

// True when an active array outside any buffer has a null pointer.
bool activeArrayWithoutData(const VertexArrayObject* v) {
  for (uint32_t m = v->activeMask & ~v->bufferMask; m; m &= m - 1)
    if (!v->arrays[__builtin_ctz(m)].pointer) return true;
  return false;
}

// Steps 1 to 7 of array validation; a mode above 13 leaves the mask out.
// Arrays without data leave the generic routines chosen, which then draw
// nothing.
void validateArrays(GlContext* gc, uint32_t m) {
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  ClientArrayState& s = gc->clientArrays;
  if (m <= kLastMode) computeActive(gc, m);
  if (s.dirty & (kArrayDirtyActive | kArrayDirtyLayout | kArrayDirtyReselect)) {
    gcSelectArrayPaths(gc);
    s.unreadable = activeArrayWithoutData(s.inForce) ? 1 : 0;
    if (s.unreadable)
      s.chosen = {imDrawArrays, imDrawElements, imArrayElement, imDrawArraysInstancedARB, imDrawElementsInstancedARB};
    s.dirty &= ~kArrayDirtyReselect;
  }
  s.dirtySeen = s.dirty;
  s.dirty &= kArrayDirtyReselect;
}

// The validators write the chosen routines into the outside copy, except in
// a forward-compatible context, whose refusing entries stay in those slots.
void writeOutside(GlContext* gc, int slot, GlProc routine) {
  if (!gc->forwardCompatible) outsideSlots(gc)[slot] = routine;
}
void writeChosenDraws(GlContext* gc) {
  const ChosenArrayRoutines& c = gc->clientArrays.chosen;
  writeOutside(gc, kGlSlotDrawArrays, reinterpret_cast<GlProc>(c.drawArrays));
  writeOutside(gc, kGlSlotDrawElements, reinterpret_cast<GlProc>(c.drawElements));
  writeOutside(gc, kGlSlotDrawArraysInstancedARB, reinterpret_cast<GlProc>(c.drawArraysInstanced));
  writeOutside(gc, kGlSlotDrawElementsInstancedARB, reinterpret_cast<GlProc>(c.drawElementsInstanced));
}

// The entry check of the draws after their argument checks: flush a pending
// batch and apply held-back current values.
void flushForDraw(GlContext* gc) {
  if (gc->batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  else if (gc->batch.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
}

// The count after the minimum check, rounded for the mode; 0 when nothing
// is drawn.
GLsizei roundedCount(uint32_t mode, GLsizei count) {
  if (count < kVcModeMinimum[mode]) return 0;
  switch (mode) {
    case GL_LINES:
    case GL_QUAD_STRIP: return count & ~1;
    case GL_TRIANGLES: return count - count % 3;
    case GL_QUADS: return count - count % 4;
    default: return count;
  }
}

bool indexTypeValid(GLenum type) {
  return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
}

uint32_t indexBytes(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }

void setDrawFields(GlContext* gc, uint32_t indexCount, uint32_t first, uint32_t end, const void* indices,
                   uint32_t indexType) {
  ClientArrayState& s = gc->clientArrays;
  s.draw.indexCount = indexCount;
  s.draw.first = first;
  s.draw.end = end;
  s.draw.indices = indices;
  s.draw.indexType = indexType;
}

// The per-vertex fallback of a non-indexed draw.
void arraysByVertex(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  ClientArrayState& s = gc->clientArrays;
  if (!s.draw.fallback) return;
  s.draw.fallback = 0;
  imBegin(mode);
  for (GLsizei k = 0; k < count; ++k) imArrayElement(first + k);
  imEnd();
}

// The index data of an indexed draw: the client pointer, or the element
// buffer's system-memory copy when an element buffer is bound and its copy
// covers the indices; null when the indices cannot be read here.
const uint8_t* readableIndices(GlContext* gc, GLsizei count, GLenum type, const void* indices) {
  const BufferBindingPoint& e = gc->bufferObjects.bindings[kBufferBindingElementArray];
  if (e.name == 0) return static_cast<const uint8_t*>(indices);
  const BufferObject* b = e.object;
  const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * indexBytes(type);
  if (!b || !b->shadow || !b->shadowCurrent || offset + bytes > static_cast<uint64_t>(b->size > 0 ? b->size : 0))
    return nullptr;
  return b->shadow + offset;
}

// The per-vertex fallback of an indexed draw.
void elementsByVertex(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ClientArrayState& s = gc->clientArrays;
  if (!s.draw.fallback) return;
  s.draw.fallback = 0;
  const uint8_t* data = readableIndices(gc, count, type, indices);
  if (!data) return;
  imBegin(mode);
  for (GLsizei k = 0; k < count; ++k) {
    GLint i;
    if (type == GL_UNSIGNED_BYTE) i = data[k];
    else if (type == GL_UNSIGNED_SHORT) i = reinterpret_cast<const uint16_t*>(data)[k];
    else i = static_cast<GLint>(reinterpret_cast<const uint32_t*>(data)[k]);
    imArrayElement(i);
  }
  imEnd();
}

// Indexed array-draw fields: the lock's range, or an unknown one.
void setElementFields(GlContext* gc, GLsizei count, GLenum type, const void* indices) {
  const ClientArrayState& s = gc->clientArrays;
  uint32_t first = 0, end = 0;
  if (s.locked) {
    first = static_cast<uint32_t>(s.lockFirst);
    end = static_cast<uint32_t>(s.lockFirst + s.lockCount);
  }
  setDrawFields(gc, static_cast<uint32_t>(count), first, end, indices, type);
}

// Indices one merged multi-draw appends for a sub-draw of c vertices.
uint64_t mergedIndexCount(GLenum mode, int64_t c) {
  switch (mode) {
    case GL_POINTS: return c > 0 ? c : 0;
    case GL_LINES: return c > 1 ? (c & ~int64_t{1}) : 0;
    case GL_LINE_LOOP: return c > 1 ? 2 * c : 0;
    case GL_LINE_STRIP: return c > 1 ? 2 * (c - 1) : 0;
    case GL_TRIANGLES: return c > 2 ? c - c % 3 : 0;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return c > 2 ? 3 * (c - 2) : 0;
    case GL_QUADS: return c > 3 ? c - c % 4 : 0;
    case GL_QUAD_STRIP: return c > 3 ? 4 * ((c & ~int64_t{1}) / 2 - 1) : 0;
    default: return 0;
  }
}

GLenum mergedMode(GLenum mode) {
  switch (mode) {
    case GL_POINTS: return GL_POINTS;
    case GL_LINES:
    case GL_LINE_LOOP:
    case GL_LINE_STRIP: return GL_LINES;
    case GL_QUADS:
    case GL_QUAD_STRIP: return GL_QUADS;
    default: return GL_TRIANGLES;
  }
}

uint32_t* appendMerged(uint32_t* out, GLenum mode, uint32_t f, uint32_t c) {
  switch (mode) {
    case GL_POINTS:
      for (uint32_t k = 0; k < c; ++k) *out++ = f + k;
      break;
    case GL_LINES:
      for (uint32_t k = 0; k < (c & ~1u); ++k) *out++ = f + k;
      break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
      for (uint32_t k = 0; k + 1 < c; ++k) *out++ = f + k, *out++ = f + k + 1;
      if (mode == GL_LINE_LOOP) *out++ = f + c - 1, *out++ = f;
      break;
    case GL_TRIANGLES:
      for (uint32_t k = 0; k < c - c % 3; ++k) *out++ = f + k;
      break;
    case GL_TRIANGLE_STRIP:
      for (uint32_t k = 0; k + 2 < c; ++k) {
        *out++ = f + k;
        *out++ = f + k + ((k & 1) ? 2 : 1);
        *out++ = f + k + ((k & 1) ? 1 : 2);
      }
      break;
    case GL_TRIANGLE_FAN:
      for (uint32_t k = 1; k + 1 < c; ++k) *out++ = f, *out++ = f + k, *out++ = f + k + 1;
      break;
    case GL_QUADS:
      for (uint32_t k = 0; k < c - c % 4; ++k) *out++ = f + k;
      break;
    case GL_QUAD_STRIP:
      for (uint32_t j = 0; j + 1 < (c & ~1u) / 2; ++j) {
        *out++ = f + 2 * j;
        *out++ = f + 2 * j + 1;
        *out++ = f + 2 * j + 3;
        *out++ = f + 2 * j + 2;
      }
      break;
    default: break;
  }
  return out;
}

void drawArraysThroughSlot(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  slotAs<DrawArraysProc>(outsideSlots(gc), kGlSlotDrawArrays)(mode, first, count);
}

// The sub-draws one by one through the DrawArrays slot.
void multiDrawSeparately(GlContext* gc, GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
  for (GLsizei i = 0; i < primcount; ++i)
    if (count[i] > 0) drawArraysThroughSlot(gc, mode, first[i], count[i]);
}

}  // namespace

// ---- validators ----

void gcValidateArraysArrayElement(GLint i) {
  GlContext* gc = gcCurrent();
  validateArrays(gc, gc->batch.batchMode);
  writeChosenDraws(gc);
  slotsInForce(gc)[kGlSlotArrayElement] = reinterpret_cast<GlProc>(gc->clientArrays.chosen.arrayElement);
  gc->clientArrays.chosen.arrayElement(i);
}

void gcValidateArraysDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  validateArrays(gc, gc->batch.batchMode);
  writeChosenDraws(gc);
  gc->clientArrays.chosen.drawArrays(mode, first, count);
}

void gcValidateArraysDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  GlContext* gc = gcCurrent();
  validateArrays(gc, mode);
  writeChosenDraws(gc);
  gc->clientArrays.chosen.drawElements(mode, count, type, indices);
}

void gcValidateArraysDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei primcount) {
  GlContext* gc = gcCurrent();
  validateArrays(gc, gc->batch.batchMode);
  writeChosenDraws(gc);
  gc->clientArrays.chosen.drawArraysInstanced(mode, first, count, primcount);
}

void gcValidateArraysDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                           GLsizei primcount) {
  GlContext* gc = gcCurrent();
  validateArrays(gc, mode);
  writeChosenDraws(gc);
  gc->clientArrays.chosen.drawElementsInstanced(mode, count, type, indices, primcount);
}

// ---- generic routines ----

void imArrayElement(GLint i) {
  GlContext* gc = gcCurrent();
  if (gc->clientArrays.unreadable) return;
  float values[128];
  float* valueCursor = values;
  uint8_t edgeFlag = 0;
  uint8_t* edgeFlagCursor = &edgeFlag;
  uint32_t opcodes[32] = {};
  const uint32_t error = vcFetchArrayElement(gc, i, nullptr, &valueCursor, &edgeFlagCursor, opcodes);
  if (error) return gcSetContextError(gc, error);
  const float* v = values;
  for (uint32_t op : opcodes) {
    GlProc* slots = slotsInForce(gc);
    using Fv = void (*)(const GLfloat*);
    using MultiFv = void (*)(GLenum, const GLfloat*);
    if (op >= 0x400 && op <= 0x402) {
      const int slot = op == 0x400 ? kGlSlotVertex2fv : op == 0x401 ? kGlSlotVertex3fv : kGlSlotVertex4fv;
      slotAs<Fv>(slots, slot)(v);
      return;
    }
    if (op == 0x403) slotAs<Fv>(slots, kGlSlotColor3fv)(v), v += 3;
    else if (op == 0x404) slotAs<Fv>(slots, kGlSlotColor4fv)(v), v += 4;
    else if (op == 0x405) slotAs<void (*)(const GLubyte*)>(slots, kGlSlotColor4ubv)(reinterpret_cast<const GLubyte*>(v)), v += 1;
    else if (op == 0x406) slotAs<Fv>(slots, kGlSlotNormal3fv)(v), v += 3;
    else if (op == 0x407) slotAs<Fv>(slots, kGlSlotTexCoord2fv)(v), v += 2;
    else if (op == 0x40F) slotAs<Fv>(slots, kGlSlotTexCoord3fv)(v), v += 3;
    else if (op == 0x417) slotAs<Fv>(slots, kGlSlotTexCoord4fv)(v), v += 4;
    else if (op >= 0x408 && op <= 0x40E) slotAs<MultiFv>(slots, kGlSlotMultiTexCoord2fv)(GL_TEXTURE1 + (op - 0x408), v), v += 2;
    else if (op >= 0x410 && op <= 0x416) slotAs<MultiFv>(slots, kGlSlotMultiTexCoord3fv)(GL_TEXTURE1 + (op - 0x410), v), v += 3;
    else if (op >= 0x418 && op <= 0x41E) slotAs<MultiFv>(slots, kGlSlotMultiTexCoord4fv)(GL_TEXTURE1 + (op - 0x418), v), v += 4;
    else if (op == 0x41F) slotAs<void (*)(GLboolean)>(slots, kGlSlotEdgeFlag)(edgeFlag);
    else if (op == 0x420) slotAs<Fv>(slots, kGlSlotSecondaryColor3fv)(v), v += 3;
    else if (op == 0x421) slotAs<Fv>(slots, kGlSlotFogCoordfv)(v), v += 1;
    else if (op >= 0x422 && op <= 0x431) slotAs<void (*)(GLuint, const GLfloat*)>(slots, kGlSlotVertexAttrib4fv)(op - 0x422, v), v += 4;
    else return;
  }
}

namespace {

// A buffer behind an enabled array, or behind the indices, that the
// application has mapped: nothing may be drawn from it.
bool drawSourceMapped(const GlContext* gc, bool indexed) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  for (uint32_t m = v->enabledMask & v->bufferMask; m; m &= m - 1) {
    const BufferObject* b = v->buffers[__builtin_ctz(m)];
    if (b && b->mapped) return true;
  }
  if (!indexed) return false;
  const BufferObject* e = gc->bufferObjects.bindings[kBufferBindingElementArray].object;
  return e && e->mapped;
}

// Indices in the element buffer that run past its end: the draw would read
// memory the buffer does not own, so it is refused.
bool indicesPastElementBuffer(const GlContext* gc, GLsizei count, GLenum type, const void* indices) {
  const BufferObject* e = gc->bufferObjects.bindings[kBufferBindingElementArray].object;
  if (!e || count <= 0) return false;
  const uint64_t bytes = uint64_t(count) * indexBytes(type);
  const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
  const uint64_t size = e->size > 0 ? static_cast<uint64_t>(e->size) : 0;
  return offset > size || bytes > size - offset;
}

// The context whose shared objects a draw locks, or null. A draw that reads
// buffer objects (an enabled array's, or the element buffer) holds the
// shared-object lock from its checks to its last use of their storage:
// another context of the share group may re-specify, map or delete them
// meanwhile. A draw from client memory only takes no lock.
GlContext* bufferReader(GlContext* gc, bool indexed) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  if (v->enabledMask & v->bufferMask) return gc;
  return indexed && gc->bufferObjects.bindings[kBufferBindingElementArray].object ? gc : nullptr;
}

// With primitive restart on, an indexed draw is drawn as the runs of its
// index stream between restart indices, each by `draw` (runs of no index
// draw nothing) with restart off meanwhile. True when restart is on: the
// caller draws nothing more.
template <typename Draw>
bool drawRestartRuns(GlContext* gc, GLsizei count, GLenum type, const void* indices, Draw draw) {
  if (!gc->primitiveRestart) return false;
  if (count <= 0) return true;
  const uint8_t* data = gcRestartIndexData(gc, count, type, indices);
  if (!data) return true;
  const uint32_t size = indexBytes(type);
  const auto* base = static_cast<const uint8_t*>(indices);
  gc->primitiveRestart = 0;
  GLsizei at = 0, first = 0, n = 0;
  while (gcNextRestartRun(data, type, gc->primitiveRestartIndex, count, &at, &first, &n))
    if (n > 0) draw(n, base + static_cast<size_t>(first) * size);
  gc->primitiveRestart = 1;
  return true;
}

}  // namespace

void imDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  SharedObjectsGuard shared(bufferReader(gc, false));
  if (first < 0 || count < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawSourceMapped(gc, false)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  flushForDraw(gc);
  count = roundedCount(mode, count);
  if (count == 0 || gc->clientArrays.unreadable) return;
  setDrawFields(gc, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(first) + static_cast<uint32_t>(count),
                nullptr, 0);
  gcCheckArrayStreamsReusable(gc);
  vcDrawClientArrays(mode, gc);
  arraysByVertex(gc, mode, first, count);
}

void imDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  SharedObjectsGuard shared(bufferReader(gc, true));
  if (!indexTypeValid(type)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (count < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawSourceMapped(gc, true)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (indicesPastElementBuffer(gc, count, type, indices)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (drawRestartRuns(gc, count, type, indices,
                      [&](GLsizei n, const void* run) { imDrawElements(mode, n, type, run); }))
    return;
  flushForDraw(gc);
  count = roundedCount(mode, count);
  if (count == 0 || gc->clientArrays.unreadable) return;
  gcCheckArrayStreamsReusable(gc);
  setElementFields(gc, count, type, indices);
  vcDrawClientArrays(mode, gc);
  elementsByVertex(gc, mode, count, type, indices);
}

void imDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  SharedObjectsGuard shared(bufferReader(gc, true));
  if (!indexTypeValid(type)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (count < 0 || start > end) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawSourceMapped(gc, true)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (indicesPastElementBuffer(gc, count, type, indices)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (drawRestartRuns(gc, count, type, indices,
                      [&](GLsizei n, const void* run) { imDrawRangeElements(mode, start, end, n, type, run); }))
    return;
  flushForDraw(gc);
  count = roundedCount(mode, count);
  if (count == 0) return;
  GlProc* outside = outsideSlots(gc);
  if (outside[kGlSlotDrawElements] == reinterpret_cast<GlProc>(&gcValidateArraysDrawElements)) {
    validateArrays(gc, mode);
    outside[kGlSlotDrawElements] = reinterpret_cast<GlProc>(gc->clientArrays.chosen.drawElements);
  }
  DrawElementsProc chosen = gc->clientArrays.chosen.drawElements;
  // The specialised routines read client indices; indices in an element
  // buffer keep the range for the draw path.
  const bool clientIndices = gc->bufferObjects.bindings[kBufferBindingElementArray].name == 0;
  if (chosen && chosen != &imDrawElements && clientIndices) return chosen(mode, count, type, indices);
  if (gc->clientArrays.unreadable) return;
  gcCheckArrayStreamsReusable(gc);
  setDrawFields(gc, static_cast<uint32_t>(count), start, end + 1, indices, type);
  vcDrawClientArrays(mode, gc);
  elementsByVertex(gc, mode, count, type, indices);
}

void imDrawArraysInstancedARB(GLenum mode, GLint first, GLsizei count, GLsizei primcount) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  SharedObjectsGuard shared(bufferReader(gc, false));
  if (gc->consumedAttributesStale) {
    vcGetConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  ClientArrayState& s = gc->clientArrays;
  if (gc->batch.batchMode <= kLastMode) computeActive(gc, gc->batch.batchMode);
  s.unreadable = activeArrayWithoutData(s.inForce) ? 1 : 0;
  s.dirtySeen = s.dirty;
  s.dirty &= kArrayDirtyReselect;
  if (first < 0 || count < 0 || primcount < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawSourceMapped(gc, false)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  flushForDraw(gc);
  count = roundedCount(mode, count);
  if (count == 0 || primcount < 1 || s.unreadable) return;
  setDrawFields(gc, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(first) + static_cast<uint32_t>(count),
                nullptr, 0);
  gc->instanceCount = static_cast<uint32_t>(primcount);
  gcCheckArrayStreamsReusable(gc);
  vcDrawClientArrays(mode, gc);
  if (s.draw.fallback) gc->instanceCount = 1;
  arraysByVertex(gc, mode, first, count);
}

void imDrawElementsInstancedARB(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei primcount) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  SharedObjectsGuard shared(bufferReader(gc, true));
  if (gc->consumedAttributesStale) {
    vcGetConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  ClientArrayState& s = gc->clientArrays;
  if (mode <= kLastMode) computeActive(gc, mode);
  s.unreadable = activeArrayWithoutData(s.inForce) ? 1 : 0;
  s.dirtySeen = s.dirty;
  s.dirty &= kArrayDirtyReselect;
  if (!indexTypeValid(type)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (count < 0 || primcount < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawSourceMapped(gc, true)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (indicesPastElementBuffer(gc, count, type, indices)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (drawRestartRuns(gc, count, type, indices, [&](GLsizei n, const void* run) {
        imDrawElementsInstancedARB(mode, n, type, run, primcount);
      }))
    return;
  flushForDraw(gc);
  count = roundedCount(mode, count);
  if (count == 0 || primcount < 1 || s.unreadable) return;
  gc->instanceCount = static_cast<uint32_t>(primcount);
  gcCheckArrayStreamsReusable(gc);
  setElementFields(gc, count, type, indices);
  vcDrawClientArrays(mode, gc);
  if (s.draw.fallback) gc->instanceCount = 1;
  elementsByVertex(gc, mode, count, type, indices);
}

void gcCheckArrayStreamsReusable(GlContext* gc) {
  ClientArrayState& s = gc->clientArrays;
  const uint32_t f = s.dirty | s.dirtySeen;
  gc->arrayStreamsReusable = 1;
  if (f & (kArrayDirtyActive | kArrayDirtyLayout)) {
    gc->arrayStreamsReusable = 0;
  } else if (f & kArrayDirtyPointer) {
    const DrawDescription& d = gc->drawDescription;
    const VertexArrayObject* v = s.inForce;
    const uint32_t buffers = d.bufferCount < kDrawMaxBuffers ? d.bufferCount : kDrawMaxBuffers;
    for (uint32_t r = 0; r < buffers && gc->arrayStreamsReusable; ++r) {
      const DrawBufferRecord& record = d.buffers[r];
      const uint32_t streams = record.streamCount < kDrawMaxStreams ? record.streamCount : kDrawMaxStreams;
      if (streams == 0) continue;
      const uint32_t b = v->arrays[record.streams[0].attribute & 31].bufferName;
      for (uint32_t k = 0; k < streams; ++k) {
        const ClientArray& a = v->arrays[record.streams[k].attribute & 31];
        if (a.bufferName != b ||
            reinterpret_cast<uintptr_t>(a.pointer) != static_cast<uintptr_t>(static_cast<intptr_t>(record.streams[k].offset))) {
          gc->arrayStreamsReusable = 0;
          break;
        }
      }
    }
  }
  s.dirtySeen = 0;
}

namespace {

// The checks of the multi-draws before anything is drawn: a negative
// primcount or count is GL_INVALID_VALUE, an unknown mode GL_INVALID_ENUM.
bool multiDrawAccepted(GlContext* gc, GLenum mode, const GLsizei* count, GLsizei primcount) {
  if (primcount < 0) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  if (mode > kLastMode) return gcSetContextError(gc, GL_INVALID_ENUM), false;
  for (GLsizei i = 0; count && i < primcount; ++i)
    if (count[i] < 0) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  return primcount > 0 && count;
}

// Edge flags belong to independent triangles, quads and polygons: strips and
// fans merged into independent primitives would take them, so an enabled
// edge-flag array keeps these sub-draws apart.
bool edgeFlagsForbidMerging(const GlContext* gc, GLenum mode) {
  if (!(gc->clientArrays.inForce->enabledMask & (1u << kArrayEdgeFlag))) return false;
  return mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUAD_STRIP;
}

}  // namespace

void imMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!multiDrawAccepted(gc, mode, count, primcount) || !first) return;
  // A merged draw is indexed: its indices must not meet the restart index.
  if (primcount > 1 && mode <= GL_QUAD_STRIP && !edgeFlagsForbidMerging(gc, mode) && !gc->primitiveRestart)
    return gcMultiDrawArraysMerged(gc, mode, first, count, primcount);
  multiDrawSeparately(gc, mode, first, count, primcount);
}

void gcMultiDrawArraysMerged(GlContext* gc, GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
  // The list holds at most kMergedIndexLimit indices and only what the
  // sub-draws need; sub-draws that need more, or a negative first vertex
  // (which the single draw refuses), go one by one through the slot.
  uint64_t needed = 0;
  for (GLsizei i = 0; i < primcount; ++i) {
    const uint64_t n = mergedIndexCount(mode, count[i]);
    if (n && first[i] < 0) return multiDrawSeparately(gc, mode, first, count, primcount);
    needed += n;
    if (needed > kMergedIndexLimit) return multiDrawSeparately(gc, mode, first, count, primcount);
  }
  const GLenum drawn = mergedMode(mode);
  DrawElementsProc drawElements = slotAs<DrawElementsProc>(outsideSlots(gc), kGlSlotDrawElements);
  if (needed == 0) return drawElements(drawn, 0, GL_UNSIGNED_INT, nullptr);
  auto* list = static_cast<uint32_t*>(gc->services.alloc(gc, static_cast<uint32_t>(needed * sizeof(uint32_t))));
  if (!list) return multiDrawSeparately(gc, mode, first, count, primcount);
  uint32_t* out = list;
  for (GLsizei i = 0; i < primcount; ++i)
    if (mergedIndexCount(mode, count[i]))
      out = appendMerged(out, mode, static_cast<uint32_t>(first[i]), static_cast<uint32_t>(count[i]));
  drawElements(drawn, static_cast<GLsizei>(out - list), GL_UNSIGNED_INT, list);
  gc->services.free(gc, list);
}

void imMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices,
                         GLsizei primcount) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (primcount >= 0 && !indexTypeValid(type)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (!multiDrawAccepted(gc, mode, count, primcount) || !indices) return;
  for (GLsizei i = 0; i < primcount; ++i)
    if (count[i] > 0) slotAs<DrawElementsProc>(outsideSlots(gc), kGlSlotDrawElements)(mode, count[i], type, indices[i]);
}

}  // namespace zticd

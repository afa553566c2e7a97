// The vertex batch of a GL context: the layout-bit tables, the thread-slot
// storage, Begin/End and the flushes, the layout changes inside a batch and
// the shared attribute-write protocol of the attribute entry points.
#pragma once

#include <cstdint>

#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "context/gl_context.h"
#include "immediate/vc_vertex_cache.h"

namespace zticd {

// ---- constant tables over the layout bits and the attributes ----
extern const uint8_t kVcBitAttribute[kVcLayoutBitCount];  // layout bit -> attribute
extern const uint8_t kVcBitWords[kVcLayoutBitCount];      // layout bit -> words in the vertex
// (attribute, words) -> layout bit, -1 when the attribute has no such form.
int32_t vcLayoutBit(int attribute, int words);
extern const uint8_t kVcDefaultWidth[kVcAttributeCount];  // words when a layout is widened
extern const int8_t kVcWidestBit[kVcAttributeCount];      // -1: none
extern const uint64_t kVcAttributeBits[kVcAttributeCount];  // every layout bit of the attribute

// Per-mode tables, modes 0 (GL_POINTS) to 13 (GL_TRIANGLE_STRIP_ADJACENCY).
constexpr int kVcModeCount = 14;
extern const uint8_t kVcModeMinimum[kVcModeCount];
extern const uint32_t kVcModeAttributeMask[kVcModeCount];
extern const uint8_t kVcModeFlushAtEnd[kVcModeCount];
extern const uint8_t kVcModeIndexedDraw[kVcModeCount];

inline uint32_t vcVertexCount(const VertexBatch& b) { return b.streams[kVcAttrPosition].count; }
inline uint8_t* vcEdgeFlags(const VertexBatch& b) {
  return reinterpret_cast<uint8_t*>(b.streams[kVcAttrEdgeFlag].first);
}

// The current value of an attribute as four floats, and its write-back.
void vcReadCurrent(const GlContext* gc, int attribute, float out[4]);
// Completes the vertex being built from the previous one (or the current
// values before the first): every layout bit in `missing`, the edge flag
// among them.
void vcCompleteFromPrevious(GlContext* gc, uint64_t missing);
// Whether a held-back normal or colour differs from the current one.
bool vcLatchedNormalDiffers(const GlContext* gc);
bool vcLatchedColourDiffers(const GlContext* gc);
// Turns the batch's list primitives of `listMode` into indices so that a
// strip mode can join them.
void vcIndexListPrimitives(GlContext* gc, uint32_t listMode);
void vcWriteCurrent(GlContext* gc, int attribute, const float value[4]);
// A float colour packed as four bytes: each component clamped to [0, 1],
// then (x * 255 + 0.5) truncated, R lowest.
uint32_t vcPackColor(const float color[4]);

// ---- thread-slot storage ----
// Five buffers per thread slot, allocated at the first make-current.
struct VertexSlotStorage {
  uint32_t* vertexData;          // 0xFFF00 bytes
  uint16_t* indexList;           // 0xBFF4 bytes
  uint8_t* edgeFlags;            // one byte per vertex
  VcStreamRecord* records;       // 0xEFF10 bytes, with the cache only
  VcCacheBlock* firstCacheBlock;  // zero-filled, with the cache only
};
extern VertexSlotStorage* vcSlotStorage[kVcThreadSlots];

int32_t vcAllocSlotBuffers(int32_t threadSlot, GlContext* gc);
int32_t vcBindSlotBuffers(int32_t threadSlot, GlContext* gc);
void vcUnbindSlotBuffers(GlContext* gc);
int32_t vcFreeSlotBuffers(int32_t threadSlot);

// ---- batch life ----
void vcUpdateAttributeMask(GlContext* gc);
void vcStartBatch(GlContext* gc, uint8_t useCache);
void vcFlushBatch(GlContext* gc);
void vcFlushAndCarryOver(GlContext* gc);
// Which of the d gathered vertices of an open primitive of `mode` starting at
// vertex `first` a flush draws now (counted from first) and which it
// carries into the next batch (vertex numbers, in order).
struct VcCarryPlan {
  uint32_t drawn;
  uint32_t carried;
  uint32_t vertex[4];
};
VcCarryPlan vcPlanCarry(uint32_t mode, uint32_t first, uint32_t d);
void vcFlushDeferredBatch(GlContext* gc);
// Inside glBegin/glEnd, once the batch's vertices are drawn: an empty batch
// whose next vertex is the open primitive's next one.
void vcRestartBatchInPrimitive(GlContext* gc);
void vcCopyLastVertexToCurrent(GlContext* gc);
void vcBuildPrimitiveIndices(GlContext* gc);
// Appends the indices of the primitive of `mode` over vertices first ..
// first + n - 1; close adds a line loop's closing edge.
void vcBuildIndices(GlContext* gc, uint32_t mode, uint32_t first, uint32_t n, bool close);
void vcSetPrimitiveMode(GlContext* gc, uint32_t mode);
void vcComputeConsumedAttributes(GlContext* gc);
uint32_t vcGetConsumedAttributes(GlContext* gc);
// The copy in force: the glBegin target, or the outside copy.
void vcPutBeginTargetInForce(GlContext* gc);
void vcPutOutsideCopyInForce(GlContext* gc);
// The setting that keeps batches open across glBegin/glEnd pairs.
bool vcRedundantVerticesCheck();

// ---- layout changes ----
void vcRestartWithNewLayout(GlContext* gc);
void vcAddAttributeMidPrimitive(GlContext* gc, int layoutBit);
void vcRebuildLayoutMidPrimitive(GlContext* gc);
void vcFillMissingAttributes(GlContext* gc);
void vcPadStreamsToVertexCount(GlContext* gc);
void vcAddAttributeDeferred(GlContext* gc, int layoutBit);
void vcWidenLayoutDeferred(GlContext* gc);

// ---- attribute writes ----
// The immediate attribute-write protocol: attribute a given as its form bit
// b with k stored words, its full four-float value, the other form bits O
// and the widest bit w.
// With compareWords the unchanged-value test of a primitive without layout
// compares bit patterns (generic attributes) instead of floats.
// True when the value went into the stream of its own form bit (laid out, or
// laid out anew before the primitive's first vertex): the case a recording
// entry records.
bool vcWriteAttribute(GlContext* gc, int attribute, int formBit, const uint32_t* stored, int storedWords,
                      const float full[4], uint64_t otherBits, int widestBit, bool compareWords = false);

// Step 1 of the protocol, the per-vertex path: a value of a form the layout
// holds goes to its stream. False when the layout does not hold the form.
template <int K>
inline bool vcWriteLaidOut(VertexBatch& b, int attribute, int formBit, const uint32_t* stored) {
  const uint64_t bit = uint64_t{1} << formBit;
  if (!(b.primitiveLayout & bit)) return false;
  AttributeStream& s = b.streams[attribute];
  if (!(b.pendingLayout & bit)) s.last += b.stride;
  for (int i = 0; i < K; ++i) s.last[i] = stored[i];
  b.pendingLayout |= bit;
  return true;
}

// Appends one record at recordCursor. The last record of the area is kept
// for the end record: a record that would not fit is dropped and the batch
// is no longer offered to the cache.
inline void vcAppendRecord(VertexBatch& b, uint32_t opcode, uint32_t offset, const void* pointer) {
  if (!b.recordCursor) return;
  const VcStreamRecord* end = b.recordBuffer + (opcode == kVcOpcodeEndOfBatch ? kVcRecordCapacity : kVcRecordCapacity - 1);
  if (b.recordCursor >= end) {
    b.recording = 0;
    return;
  }
  *b.recordCursor++ = VcStreamRecord{static_cast<uint16_t>(opcode), static_cast<uint16_t>(offset), pointer, 0};
}
// True when the batch's records leave less than the reserve of a vertex.
inline bool vcRecordsNearlyFull(const VertexBatch& b) {
  return b.recordCursor && b.recordCursor >= b.recordBuffer + (kVcRecordCapacity - kVcRecordReserve);
}

// ---- normal-and-vertex pairing ----
// After a normal latched between primitives, glVertex3fv of the in-Begin
// (recording) copy and of the comparing copy writes or compares the latched
// normal with the position: one fused record per vertex. Each installation
// acts only while its copy's glVertex3fv slot holds the plain entry.
void vcInstallNormalVertexPairing(GlContext* gc);
void vcInstallComparingNormalVertexPairing(GlContext* gc);
void vcRecNormalVertex3fv(const GLfloat* p);
void vcCmpNormalVertex3fv(const GLfloat* p);
// The guards of the other glNormal3 and glVertex3 slots of a paired copy:
// they undo the pairing and pass the call to the plain entry.
#define ZT_PAIRING_GUARD_DECL(Name, params, args) \
  void recGuard##Name params;                      \
  void cmpGuard##Name params;
#define ZT_PAIRING_GUARDS(X)                                         \
  X(Normal3b, (GLbyte x, GLbyte y, GLbyte z), (x, y, z))             \
  X(Normal3bv, (const GLbyte* v), (v))                               \
  X(Normal3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))       \
  X(Normal3dv, (const GLdouble* v), (v))                             \
  X(Normal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))          \
  X(Normal3fv, (const GLfloat* v), (v))                              \
  X(Normal3i, (GLint x, GLint y, GLint z), (x, y, z))                \
  X(Normal3iv, (const GLint* v), (v))                                \
  X(Normal3s, (GLshort x, GLshort y, GLshort z), (x, y, z))          \
  X(Normal3sv, (const GLshort* v), (v))                              \
  X(Vertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))       \
  X(Vertex3dv, (const GLdouble* v), (v))                             \
  X(Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))          \
  X(Vertex3i, (GLint x, GLint y, GLint z), (x, y, z))                \
  X(Vertex3iv, (const GLint* v), (v))                                \
  X(Vertex3s, (GLshort x, GLshort y, GLshort z), (x, y, z))          \
  X(Vertex3sv, (const GLshort* v), (v))
ZT_PAIRING_GUARDS(ZT_PAIRING_GUARD_DECL)
#undef ZT_PAIRING_GUARD_DECL

// ---- replay state of the vertex cache (process-wide) ----
extern const VcStreamRecord* volatile vcReplayCursor;
extern const uint32_t* volatile vcRecordedVertexData;

// The calling thread's current context, or null.
GlContext* gcCurrentContext();

}  // namespace zticd

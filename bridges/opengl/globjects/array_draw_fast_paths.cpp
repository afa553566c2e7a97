// Specialised array routines: the choice of the array routines for the
// active arrays, the glArrayElement routines that hand each array's element
// to the per-attribute entries, and the glDrawArrays/glDrawElements routines
// that copy float client arrays straight into the immediate batch. A copied
// draw writes a begin record, pointer records standing for the client data
// it read, an end record and, where the batch filled up, a split record; in
// a later frame the comparing twin checks those records and the client data
// against the replayed batch instead of copying again.
#include "globjects/array_draw_fast_paths.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/state_neighbours.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kLastMode = 13;
constexpr uint32_t kMergeVertexLimit = 1000;  // fewer vertices than this: list primitives become indices
constexpr uint32_t kBlockShift = 12;          // 4096-byte blocks of client memory
constexpr uint32_t kBlockBytes = 1u << kBlockShift;

constexpr uint32_t bit(int n) { return 1u << n; }

// One fixed vertex layout of the copied draws.
struct FastLayout {
  uint64_t signature;
  uint64_t layoutMask;
  uint32_t stride;
  uint32_t attributeMask;
  uint16_t current;         // latched value put into every vertex: 0, normal (4) or colour (8)
  uint8_t normalArray;      // the normal comes from its array
  uint8_t texArray;         // texture set 0 comes from its array
  uint16_t positionRecord;  // opcode of the position array's pointer record
};

constexpr uint64_t kLayoutPosition = uint64_t{1} << kVcBitPosition3;
constexpr uint64_t kLayoutColour = uint64_t{1} << kVcBitColor4;
constexpr uint64_t kLayoutNormal = uint64_t{1} << kVcBitNormal;
constexpr uint64_t kLayoutTex = uint64_t{1} << kVcBitTexCoord2;

const FastLayout kP = {0x1, kLayoutPosition, 3, bit(kArrayPosition), 0, 0, 0, kVcOpcodeArrayPosition};
const FastLayout kCP = {0x101, kLayoutPosition | kLayoutColour, 7, bit(kArrayPosition) | bit(kArrayColor),
                        kFastPathCurrentColour, 0, 0, kVcOpcodeArrayPositionCurrentColour};
const FastLayout kNPCurrent = {0x181, kLayoutPosition | kLayoutNormal, 6, bit(kArrayPosition) | bit(kArrayNormal),
                               kFastPathCurrentNormal, 0, 0, kVcOpcodeArrayPositionCurrentNormal};
const FastLayout kNP = {0x181, kLayoutPosition | kLayoutNormal, 6, bit(kArrayPosition) | bit(kArrayNormal),
                        0, 1, 0, kVcOpcodeArrayPosition};
const FastLayout kTNP = {0x7181, kLayoutPosition | kLayoutNormal | kLayoutTex, 8,
                         bit(kArrayPosition) | bit(kArrayNormal) | bit(kArrayTexCoord0), 0, 1, 1,
                         kVcOpcodeArrayPosition};

// Word offsets and widths of each layout's attributes inside its vertex.
struct LayoutPlace {
  int attribute;
  uint32_t offset;
  uint32_t components;
};
struct LayoutPlaces {
  const FastLayout* layout;
  LayoutPlace places[3];
  int count;
};
const LayoutPlaces kPlaces[] = {
    {&kP, {{kVcAttrPosition, 0, 3}}, 1},
    {&kCP, {{kVcAttrColor, 0, 4}, {kVcAttrPosition, 4, 3}}, 2},
    {&kNPCurrent, {{kVcAttrNormal, 0, 3}, {kVcAttrPosition, 3, 3}}, 2},
    {&kNP, {{kVcAttrNormal, 0, 3}, {kVcAttrPosition, 3, 3}}, 2},
    {&kTNP, {{kVcAttrTexCoord0, 0, 2}, {kVcAttrNormal, 2, 3}, {kVcAttrPosition, 5, 3}}, 3},
};

const LayoutPlaces& placesOf(const FastLayout& L) {
  for (const LayoutPlaces& p : kPlaces)
    if (p.layout == &L) return p;
  return kPlaces[0];
}

// Where one draw reads its elements.
struct Source {
  const uint8_t* position;
  uint32_t positionStride;
  const uint8_t* normal;
  uint32_t normalStride;
  const uint8_t* tex;
  uint32_t texStride;
  const void* indices;  // null for glDrawArrays
  uint32_t indexType;
  int32_t first;
};

// The offsets of the attributes in the batch's vertex, as its streams hold them.
struct Offsets {
  uint32_t position;
  uint32_t normal;
  uint32_t colour;
  uint32_t tex;
};

Source sourceOf(const GlContext* gc, int32_t first, const void* indices, uint32_t indexType) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  const ClientArray& p = v->arrays[kArrayPosition];
  const ClientArray& n = v->arrays[kArrayNormal];
  const ClientArray& t = v->arrays[kArrayTexCoord0];
  return {static_cast<const uint8_t*>(p.pointer), p.effectiveStride,  static_cast<const uint8_t*>(n.pointer),
          n.effectiveStride,                       static_cast<const uint8_t*>(t.pointer), t.effectiveStride,
          indices,                                 indexType,                              first};
}

Offsets offsetsOf(const VertexBatch& b) {
  return {b.streams[kVcAttrPosition].offset, b.streams[kVcAttrNormal].offset, b.streams[kVcAttrColor].offset,
          b.streams[kVcAttrTexCoord0].offset};
}

// The element of draw position k.
uint32_t elementAt(const Source& s, uint32_t k) {
  if (!s.indices) return static_cast<uint32_t>(s.first) + k;
  switch (s.indexType) {
    case GL_UNSIGNED_BYTE: return static_cast<const uint8_t*>(s.indices)[k];
    case GL_UNSIGNED_SHORT: return static_cast<const uint16_t*>(s.indices)[k];
    default: return static_cast<const uint32_t*>(s.indices)[k];
  }
}

uint32_t indexSize(uint32_t type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }

// The words of element e's vertex, at the batch's offsets.
void vertexWords(const VertexBatch& b, const FastLayout& L, const Offsets& o, const Source& s, uint32_t e,
                 uint32_t* v) {
  std::memcpy(v + o.position, s.position + uint64_t{e} * s.positionStride, 12);
  if (L.normalArray) std::memcpy(v + o.normal, s.normal + uint64_t{e} * s.normalStride, 12);
  if (L.texArray) std::memcpy(v + o.tex, s.tex + uint64_t{e} * s.texStride, 8);
  if (L.current == kFastPathCurrentColour) std::memcpy(v + o.colour, b.pendingColor, 16);
  if (L.current == kFastPathCurrentNormal) std::memcpy(v + o.normal, b.pendingNormal, 12);
}

void appendRecord(VertexBatch& b, uint32_t opcode, uint32_t offset, const void* pointer, uint32_t extra) {
  const VcStreamRecord* before = b.recordCursor;
  vcAppendRecord(b, opcode, offset, pointer);
  if (b.recordCursor != before) b.recordCursor[-1].extra = extra;
}

const void* wordPointer(uint64_t w) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(w)); }

uint32_t writePosition(const VertexBatch& b) { return static_cast<uint32_t>(b.vertexWrite - b.vertexStart); }

const GlProc* tableInForce(const GlContext* gc) { return gc->activeDispatch; }

// The count after the mode's minimum, rounded down to whole primitives; 0
// when nothing is drawn.
uint32_t roundedCount(uint32_t mode, GLsizei count) {
  if (count < kVcModeMinimum[mode]) return 0;
  const uint32_t n = static_cast<uint32_t>(count);
  switch (mode) {
    case GL_LINES:
    case GL_QUAD_STRIP: return n & ~1u;
    case GL_TRIANGLES: return n - n % 3;
    case GL_QUADS: return n - n % 4;
    default: return n;
  }
}

// The current-value step: the latched value goes into every vertex. A value
// not held back is the current one, which the latched copy then takes.
void takeCurrentValue(GlContext* gc, const FastLayout& L) {
  VertexBatch& b = gc->batch;
  if (!L.current) return;
  if (!(b.pendingStateFlags & L.current)) {
    if (L.current == kFastPathCurrentColour) std::memcpy(b.pendingColor, gc->currentColor, sizeof b.pendingColor);
    else std::memcpy(b.pendingNormal, gc->currentNormal, sizeof b.pendingNormal);
  }
  b.fastPathCurrent = static_cast<uint16_t>(b.fastPathCurrent | L.current);
  b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~L.current);
}

// The latched-value comparisons of a kept-open batch: true when the batch
// was flushed because a held-back value differs from the current one.
bool latchedValuesFlush(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const bool hasNormal = (b.layoutMask & kLayoutNormal) != 0;
  const bool hasColour = (b.layoutMask & (uint64_t{0x7} << kVcBitColor3)) != 0;
  if ((b.pendingStateFlags & kGcPendingCurrentNormal) && !hasNormal) {
    if (vcLatchedNormalDiffers(gc)) {
      vcFlushBatch(gc);
      return true;
    }
    b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~kGcPendingCurrentNormal);
  }
  if ((b.pendingStateFlags & kGcPendingCurrentColor) && !hasColour) {
    if (vcLatchedColourDiffers(gc)) {
      vcFlushBatch(gc);
      return true;
    }
    b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~kGcPendingCurrentColor);
  }
  return false;
}

// A kept-open batch: true when the draw may append to it.
bool mayAppend(GlContext* gc, const FastLayout& L, uint32_t mode, uint32_t count) {
  VertexBatch& b = gc->batch;
  if (b.pendingStateFlags & 0x11) {
    vcFlushBatch(gc);
    gcCommitWriteMasks(gc);
    return false;
  }
  if (latchedValuesFlush(gc)) return false;
  const uint32_t vertices = vcVertexCount(b);
  if (b.signature == L.signature && vertices + count <= kVcMaxVertices) {
    if (b.batchMode == mode) return true;
    if (vcRedundantVerticesCheck()) {
      const bool filled = gc->bothFacesFilled != 0;
      const bool small = vertices < kMergeVertexLimit && b.indexBuffer;
      if (b.batchMode == GL_LINES && (mode == GL_LINE_LOOP || mode == GL_LINE_STRIP) && small) {
        vcIndexListPrimitives(gc, GL_LINES);
        b.batchMode = GL_LINE_STRIP;
        return true;
      }
      if ((b.batchMode == GL_LINE_LOOP || b.batchMode == GL_LINE_STRIP) && mode >= GL_LINES && mode <= GL_LINE_STRIP)
        return true;
      if ((b.batchMode == GL_TRIANGLES || b.batchMode == GL_QUADS) && mode >= GL_TRIANGLES && filled && small) {
        vcIndexListPrimitives(gc, b.batchMode);
        b.batchMode = GL_TRIANGLE_STRIP;
        return true;
      }
      if ((b.batchMode == GL_TRIANGLE_STRIP || b.batchMode == GL_TRIANGLE_FAN || b.batchMode == GL_QUAD_STRIP ||
           b.batchMode == GL_POLYGON) &&
          mode >= GL_TRIANGLES && filled)
        return true;
    }
  }
  vcFlushBatch(gc);
  return false;
}

void installLayout(VertexBatch& b, const FastLayout& L) {
  b.layoutMask = b.primitiveLayout = L.layoutMask;
  b.pendingLayout = 0;
  b.signature = L.signature;
  b.stride = L.stride;
  b.attributeMask = L.attributeMask;
  b.streamCount = static_cast<uint32_t>(__builtin_popcount(L.attributeMask));
  const LayoutPlaces& p = placesOf(L);
  for (int i = 0; i < p.count; ++i) {
    AttributeStream& s = b.streams[p.places[i].attribute];
    s.first = b.vertexWrite + p.places[i].offset;
    s.last = s.first - L.stride;
    s.offset = p.places[i].offset;
    s.components = p.places[i].components;
    s.count = 0;
  }
}

// The streams after n vertices in the batch.
void syncStreams(VertexBatch& b, const FastLayout& L, uint32_t n) {
  const LayoutPlaces& p = placesOf(L);
  for (int i = 0; i < p.count; ++i) {
    AttributeStream& s = b.streams[p.places[i].attribute];
    s.last = s.first + (static_cast<int64_t>(n) - 1) * b.stride;
    s.count = n;
  }
}

// Blocks of client memory this draw has named in its pointer records.
struct BlockSet {
  static constexpr int kSlots = 256;
  uintptr_t blocks[kSlots];
  int used;
  // True when the block was not named yet (it is then added).
  bool add(uintptr_t block) {
    for (int i = 0; i < used; ++i)
      if (blocks[i] == block) return false;
    if (used < kSlots) blocks[used++] = block;
    return true;
  }
};

struct ArrayRecord {
  uint32_t opcode;
  const uint8_t* base;
  uint32_t stride;
};

// The pointer records of a layout, in record order (texture, normal, position).
int arrayRecords(const GlContext* gc, const FastLayout& L, ArrayRecord out[3]) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  int n = 0;
  if (L.texArray) {
    const ClientArray& a = v->arrays[kArrayTexCoord0];
    out[n++] = {kVcOpcodeArrayTexCoord0, static_cast<const uint8_t*>(a.pointer), a.effectiveStride};
  }
  if (L.normalArray) {
    const ClientArray& a = v->arrays[kArrayNormal];
    out[n++] = {kVcOpcodeArrayNormal, static_cast<const uint8_t*>(a.pointer), a.effectiveStride};
  }
  const ClientArray& a = v->arrays[kArrayPosition];
  out[n++] = {L.positionRecord, static_cast<const uint8_t*>(a.pointer), a.effectiveStride};
  return n;
}

// The redirect of a recording routine that finds a replay in progress: the
// routine in force, or the comparing twin when the slot still holds the
// recording routine itself.
struct Redirect {
  DrawArraysProc self;
  DrawArraysProc twin;
};
struct RedirectElements {
  DrawElementsProc self;
  DrawElementsProc twin;
};

// The batch the draw goes into: a new one, the open one, none
// (no vertex storage), or the draw is to be handed to the routine in force
// (a replay started).
enum class Opened { kHanded, kFailed, kNew, kAppend };
Opened openBatch(GlContext* gc, const FastLayout& L, uint32_t mode, uint32_t count) {
  VertexBatch& b = gc->batch;
  // A replay in progress is never written into.
  if (b.comparing) return Opened::kHanded;
  bool fresh = true;
  switch (b.DeferredMode) {
    case kDeferredListBatch:
      dlFlushPendingBatch(gc);
      break;
    case kDeferredImmediateOpen:
      fresh = !mayAppend(gc, L, mode, count);
      break;
    default:
      if (b.pendingStateFlags) vcApplyPendingCurrentValues(gc);
      break;
  }
  // A context whose storage failed to bind has nowhere to put vertices.
  if (!b.vertexBuffer) {
    gcSetError(GL_OUT_OF_MEMORY);
    return Opened::kFailed;
  }
  if (fresh) {
    if (b.comparing) return Opened::kHanded;
    vcSetPrimitiveMode(gc, mode);
    b.batchMode = mode;
  } else {
    b.primitiveLayout = b.layoutMask;
    b.pendingLayout = 0;
  }
  b.primitiveMode = mode;
  b.DeferredMode = kDeferredInBegin;
  if (fresh) installLayout(b, L);
  return fresh ? Opened::kNew : Opened::kAppend;
}

// The end of a copied draw.
void closeDraw(GlContext* gc, uint32_t n) {
  VertexBatch& b = gc->batch;
  b.vertexWrite = b.vertexStart + n * b.stride;
  appendRecord(b, kVcOpcodeArrayEnd, writePosition(b), nullptr, 0);
  b.DeferredMode = kDeferredImmediateOpen;
  if (vcRedundantVerticesCheck()) {
    if (b.indexed) {
      vcBuildPrimitiveIndices(gc);
    } else if (kVcModeFlushAtEnd[b.batchMode]) {
      vcFlushBatch(gc);
    }
  } else {
    vcFlushBatch(gc);
  }
  b.primitiveFirst = vcVertexCount(b);
  if (b.comparing) vcPointFastEntriesAtComparing(gc);
  b.DeferredMode = kDeferredImmediateOpen;
}

// Flushes the full batch inside a draw and carries the open primitive's
// vertices into the next one, which is an ordinary batch: a replay never
// starts in the middle of a copied draw.
void splitDraw(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint8_t allowed = b.vertexCacheAllowed;
  b.DeferredMode = kDeferredImmediateOpen;
  b.vertexCacheAllowed = 0;
  vcFlushAndCarryOver(gc);
  b.vertexCacheAllowed = allowed;
  b.recording = allowed;
  b.DeferredMode = kDeferredInBegin;
}

// The begin record and the vertices of draw positions 0 ..
// count - 1, with their pointer and split records. `beginWord` is the
// begin record's third word.
void copyVertices(GlContext* gc, const FastLayout& L, uint32_t mode, const Source& s, uint32_t count,
                  uint64_t beginWord, uint32_t passedCount) {
  VertexBatch& b = gc->batch;
  appendRecord(b, kVcOpcodeArrayBeginBase + mode, writePosition(b), wordPointer(beginWord), count);
  ArrayRecord records[3];
  const int arrays = arrayRecords(gc, L, records);
  const bool indexed = s.indices != nullptr;
  if (indexed && b.recordCursor) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(s.indices);
    const uintptr_t end = start + uint64_t{passedCount} * indexSize(s.indexType);
    for (uintptr_t a = start; a < end; a += kBlockBytes)
      appendRecord(b, kVcOpcodeArrayIndexStretch, writePosition(b), wordPointer(a), 0);
  }
  BlockSet named;
  named.used = 0;
  uintptr_t lastBlock[3] = {};
  bool haveBlock[3] = {};
  Offsets o = offsetsOf(b);
  uint32_t n = vcVertexCount(b);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t e = elementAt(s, k);
    vertexWords(b, L, o, s, e, b.vertexStart + n * b.stride);
    if (b.recordCursor) {
      for (int i = 0; i < arrays; ++i) {
        const uintptr_t block = reinterpret_cast<uintptr_t>(records[i].base + uint64_t{e} * records[i].stride) >> kBlockShift;
        bool fresh;
        if (indexed) {
          fresh = named.add(block);
        } else {
          fresh = !haveBlock[i] || lastBlock[i] != block;
          haveBlock[i] = true;
          lastBlock[i] = block;
        }
        if (fresh) appendRecord(b, records[i].opcode, records[i].stride & 0xFFFF, records[i].base, 0);
      }
    }
    ++n;
    if (n > kVcMaxVertices) {
      const uint64_t next = indexed ? k + 1 : uint64_t{static_cast<uint32_t>(s.first)} + k + 1;
      appendRecord(b, kVcOpcodeEndOfBatch, n * b.stride, wordPointer(next), count - k - 1);
      b.streams[kVcAttrPosition].count = n;
      syncStreams(b, L, n);
      splitDraw(gc);
      n = vcVertexCount(b);
      o = offsetsOf(b);
      for (bool& h : haveBlock) h = false;
      named.used = 0;
    }
  }
  b.streams[kVcAttrPosition].count = n;
  syncStreams(b, L, n);
}

// The argument checks and the rounding of glDrawArrays; false when nothing
// is drawn.
bool checkArrays(GlContext* gc, GLenum mode, GLint first, GLsizei count, uint32_t* rounded) {
  if (gc->batch.DeferredMode == kDeferredInBegin) {
    gcSetError(GL_INVALID_OPERATION);
    return false;
  }
  if (first < 0 || count < 0) {
    gcSetError(GL_INVALID_VALUE);
    return false;
  }
  if (mode > kLastMode) {
    gcSetError(GL_INVALID_ENUM);
    return false;
  }
  *rounded = roundedCount(mode, count);
  return *rounded != 0;
}

bool checkElements(GlContext* gc, GLenum mode, GLsizei count, GLenum type, uint32_t* rounded) {
  if (gc->batch.DeferredMode == kDeferredInBegin) {
    gcSetError(GL_INVALID_OPERATION);
    return false;
  }
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
    gcSetError(GL_INVALID_ENUM);
    return false;
  }
  if (count < 0) {
    gcSetError(GL_INVALID_VALUE);
    return false;
  }
  if (mode > kLastMode) {
    gcSetError(GL_INVALID_ENUM);
    return false;
  }
  *rounded = roundedCount(mode, count);
  return *rounded != 0;
}

// The normal of the last element drawn becomes the latched normal once a
// fast path has put the latched normal into vertices.
void latchLastNormal(GlContext* gc, const Source& s, uint32_t last) {
  VertexBatch& b = gc->batch;
  if (!(b.fastPathCurrent & kFastPathCurrentNormal)) return;
  std::memcpy(b.pendingNormal, s.normal + uint64_t{last} * s.normalStride, 12);
}

void recordArrays(const FastLayout& L, Redirect r, GLenum mode, GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  uint32_t n = 0;
  if (!checkArrays(gc, mode, first, count, &n)) return;
  takeCurrentValue(gc, L);
  const Opened opened = openBatch(gc, L, mode, n);
  if (opened == Opened::kFailed) return;
  if (opened == Opened::kHanded) {
    DrawArraysProc p = reinterpret_cast<DrawArraysProc>(tableInForce(gc)[kGlSlotDrawArrays]);
    (p == r.self ? r.twin : p)(mode, first, count);
    return;
  }
  const Source s = sourceOf(gc, first, nullptr, 0);
  copyVertices(gc, L, mode, s, n, static_cast<uint32_t>(first), n);
  closeDraw(gc, vcVertexCount(gc->batch));
  if (L.normalArray) latchLastNormal(gc, s, static_cast<uint32_t>(first) + n - 1);
}

// Indices in an element buffer are an offset into it, never client memory:
// such a draw takes the generic routine.
bool indicesInBuffer(const GlContext* gc) {
  return gc->bufferObjects.bindings[kBufferBindingElementArray].name != 0;
}

void recordElements(const FastLayout& L, RedirectElements r, GLenum mode, GLsizei count, GLenum type,
                    const void* indices) {
  GlContext* gc = gcCurrent();
  if (indicesInBuffer(gc)) return imDrawElements(mode, count, type, indices);
  uint32_t n = 0;
  if (!checkElements(gc, mode, count, type, &n)) return;
  const Opened opened = openBatch(gc, L, mode, n);
  if (opened == Opened::kFailed) return;
  if (opened == Opened::kHanded) {
    DrawElementsProc p = reinterpret_cast<DrawElementsProc>(tableInForce(gc)[kGlSlotDrawElements]);
    (p == r.self ? r.twin : p)(mode, count, type, indices);
    return;
  }
  const Source s = sourceOf(gc, 0, indices, type);
  copyVertices(gc, L, mode, s, n, reinterpret_cast<uintptr_t>(indices), static_cast<uint32_t>(count));
  closeDraw(gc, vcVertexCount(gc->batch));
}

// ---- comparing ----

// The words element e would get compared with the replayed vertex at word w.
bool vertexMatches(const VertexBatch& b, const FastLayout& L, const Source& s, uint32_t e, uint32_t w) {
  uint32_t v[8];
  const Offsets o = offsetsOf(b);
  vertexWords(b, L, o, s, e, v);
  const uint32_t* recorded = vcRecordedVertexData + w;
  const LayoutPlaces& p = placesOf(L);
  for (int i = 0; i < p.count; ++i) {
    const uint32_t off = b.streams[p.places[i].attribute].offset;
    if (std::memcmp(v + off, recorded + off, p.places[i].components * 4) != 0) return false;
  }
  return true;
}

bool isPointerRecordOf(const VcStreamRecord& r, const ArrayRecord* records, int arrays) {
  for (int i = 0; i < arrays; ++i)
    if (r.opcode == records[i].opcode)
      return r.offset == (records[i].stride & 0xFFFF) && r.pointer == records[i].base;
  return false;
}

// The result of a compared draw: done, or the part still to record.
struct CompareResult {
  bool hit;
  uint32_t from;   // draw position where recording starts
  uint32_t count;  // positions still to record
};

// A comparing routine's walk over its records and the data behind them,
// for draw positions 0 .. count - 1.
CompareResult compareDraw(GlContext* gc, const FastLayout& L, uint32_t mode, const Source& s, uint32_t count,
                          uint64_t beginWord) {
  VertexBatch& b = gc->batch;
  const uint32_t opcode = kVcOpcodeArrayBeginBase + mode;
  const VcStreamRecord* r = vcReplayCursor;
  CompareResult miss = {false, 0, count};
  if (b.signature != L.signature || b.stride != L.stride) goto missed;
  if (r->opcode != opcode || r->pointer != wordPointer(beginWord) || r->extra != count) goto missed;
  if (L.current) {
    const void* latched = L.current == kFastPathCurrentColour ? static_cast<const void*>(b.pendingColor)
                                                              : static_cast<const void*>(b.pendingNormal);
    const uint32_t at = L.current == kFastPathCurrentColour ? b.streams[kVcAttrColor].offset
                                                            : b.streams[kVcAttrNormal].offset;
    if (std::memcmp(latched, vcRecordedVertexData + r->offset + at, L.current == kFastPathCurrentColour ? 16 : 12) != 0)
      goto missed;
  }
  {
    ArrayRecord records[3];
    const int arrays = arrayRecords(gc, L, records);
    uint32_t vertexWord = r->offset;     // where the segment's first vertex was written
    uint32_t primitiveWord = r->offset;  // where the draw's vertices in this batch begin
    uint32_t segmentFirst = 0;           // draw position of the segment's first vertex
    ++r;
    if (s.indices) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(s.indices);
      for (uintptr_t k = 0; r->opcode == kVcOpcodeArrayIndexStretch; ++r, ++k)
        if (r->pointer != wordPointer(start + k * kBlockBytes)) goto missed;
    }
    for (;;) {
      if (isPointerRecordOf(*r, records, arrays)) {
        ++r;
        continue;
      }
      if (r->opcode != kVcOpcodeEndOfBatch && r->opcode != kVcOpcodeArrayEnd) goto missed;
      // The segment's data is checked before its closing record is acted on.
      uint32_t end;
      if (r->opcode == kVcOpcodeEndOfBatch) {
        // A split record names the next element and what is left; the
        // batch's own end record (no element) ends the entry mid-draw.
        const uint64_t next = reinterpret_cast<uintptr_t>(r->pointer);
        if (next == 0) goto missed;
        end = static_cast<uint32_t>(s.indices ? next : next - static_cast<uint32_t>(s.first));
        if (end <= count && r->extra != count - end) goto missed;
      } else {
        end = segmentFirst + (r->offset - vertexWord) / b.stride;
      }
      if (end > count || end < segmentFirst) goto missed;
      for (uint32_t k = segmentFirst; k < end; ++k)
        if (!vertexMatches(b, L, s, elementAt(s, k), vertexWord + (k - segmentFirst) * b.stride)) goto missed;
      if (r->opcode == kVcOpcodeArrayEnd) {
        vcReplayCursor = r + 1;
        b.DeferredMode = kDeferredImmediateOpen;
        if (vcReplayCursor->opcode == kVcOpcodeEndOfBatch) vcFinishReplay(gc, opcode);
        return {true, 0, 0};
      }
      // The draw goes on in the next cache entry, after the vertices the
      // split carried into it; recording again starts with those.
      const uint32_t stride = b.stride;
      const uint32_t c = vcPlanCarry(mode, 0, (r->offset - primitiveWord) / stride).carried;
      const uint32_t from = end >= c ? end - c : 0;
      miss = {false, from, count - from};
      vcReplayCursor = r;
      vcFinishReplay(gc, opcode);
      if (!b.comparing) return miss;
      if (b.signature != L.signature || b.stride != L.stride) goto missed;
      segmentFirst = end;
      vertexWord = c * stride;
      primitiveWord = 0;
      r = vcReplayCursor;
    }
  }
missed:
  vcHandleCacheMiss(gc, opcode);
  b.DeferredMode = b.vertexWrite > b.vertexStart ? kDeferredImmediateOpen : kDeferredNone;
  return miss;
}

// A comparing routine's current values; false when no replay compares.
bool prepareCompare(GlContext* gc, const FastLayout& L) {
  VertexBatch& b = gc->batch;
  takeCurrentValue(gc, L);
  if (b.pendingStateFlags) {
    if (b.DeferredMode == kDeferredImmediateOpen) latchedValuesFlush(gc);
    else vcApplyPendingCurrentValues(gc);
  }
  return b.comparing != 0;
}

void compareArrays(const FastLayout& L, DrawArraysProc recorder, GLenum mode, GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  uint32_t n = 0;
  if (!checkArrays(gc, mode, first, count, &n)) return;
  if (!prepareCompare(gc, L)) return recorder(mode, first, count);
  const Source s = sourceOf(gc, first, nullptr, 0);
  const CompareResult c = compareDraw(gc, L, mode, s, n, static_cast<uint32_t>(first));
  if (c.hit) return;
  recorder(mode, first + static_cast<GLint>(c.from), static_cast<GLsizei>(c.count));
}

void compareElements(const FastLayout& L, DrawElementsProc recorder, GLenum mode, GLsizei count, GLenum type,
                     const void* indices) {
  GlContext* gc = gcCurrent();
  if (indicesInBuffer(gc)) return imDrawElements(mode, count, type, indices);
  uint32_t n = 0;
  if (!checkElements(gc, mode, count, type, &n)) return;
  if (!prepareCompare(gc, L)) return recorder(mode, count, type, indices);
  const Source s = sourceOf(gc, 0, indices, type);
  const CompareResult c = compareDraw(gc, L, mode, s, n, reinterpret_cast<uintptr_t>(indices));
  if (c.hit) return;
  if (c.from == 0) return recorder(mode, count, type, indices);
  recorder(mode, static_cast<GLsizei>(c.count), type,
           static_cast<const uint8_t*>(indices) + uint64_t{c.from} * indexSize(type));
}

// ---- glArrayElement ----

template <int Slot>
void call(const GlContext* gc, int array, GLint i) {
  const ClientArray& a = gc->clientArrays.inForce->arrays[array];
  const void* at = static_cast<const uint8_t*>(a.pointer) + static_cast<int64_t>(i) * a.effectiveStride;
  // The entry points read whole floats: an element at an address that is
  // not a multiple of four (an odd stride) goes through an aligned copy.
  float copy[4];
  if ((reinterpret_cast<uintptr_t>(at) & 3u) != 0) {
    std::memcpy(copy, at, a.elementBytes < sizeof copy ? a.elementBytes : sizeof copy);
    at = copy;
  }
  reinterpret_cast<void (*)(const void*)>(gc->activeDispatch[Slot])(at);
}

}  // namespace

// ---- the choice ----

void gcSelectArrayPaths(GlContext* gc) {
  ClientArrayState& cs = gc->clientArrays;
  ChosenArrayRoutines& c = cs.chosen;
  c = {imDrawArrays, imDrawElements, imArrayElement, imDrawArraysInstancedARB, imDrawElementsInstancedARB};
  const VertexArrayObject* v = cs.inForce;
  const bool comparing = gc->batch.comparing != 0;
  auto is = [&](int array, int size, uint32_t type) {
    return v->arrays[array].size == size && v->arrays[array].type == type;
  };
  auto isFloat = [&](int array, int size) { return is(array, size, GL_FLOAT); };
  const bool pos3 = isFloat(kArrayPosition, 3);
  switch (v->activeMask) {
    case 0x1:
      if (isFloat(kArrayPosition, 2)) {
        c.arrayElement = gcArrayElementVertex2;
      } else if (pos3) {
        c.drawArrays = gcDrawArraysVertex3Select;
        c.drawElements = comparing ? gcCompareDrawElementsVertex3 : gcDrawElementsVertex3;
        c.arrayElement = gcArrayElementVertex3;
      }
      break;
    case 0x5:
      if (pos3 && isFloat(kArrayNormal, 3)) {
        c.drawArrays = comparing ? gcCompareDrawArraysVertex3Normal3 : gcDrawArraysVertex3Normal3;
        c.drawElements = comparing ? gcCompareDrawElementsVertex3Normal3 : gcDrawElementsVertex3Normal3;
        c.arrayElement = gcArrayElementNormal3Vertex3;
      }
      break;
    case 0x9:
      if (v->arrays[kArrayPosition].type == GL_FLOAT && is(kArrayColor, 4, GL_UNSIGNED_BYTE)) {
        if (v->arrays[kArrayPosition].size == 2) c.arrayElement = gcArrayElementColour4ubVertex2;
        else if (pos3) c.arrayElement = gcArrayElementColour4ubVertex3;
      } else if (pos3 && isFloat(kArrayColor, 3)) {
        c.arrayElement = gcArrayElementColour3Vertex3;
      }
      break;
    case 0xD:
      if (pos3 && isFloat(kArrayColor, 4) && isFloat(kArrayNormal, 3)) c.arrayElement = gcArrayElementColour4Normal3Vertex3;
      break;
    case 0x101:
      if (pos3 && isFloat(kArrayTexCoord0, 2)) c.arrayElement = gcArrayElementTexCoord2Vertex3;
      else if (isFloat(kArrayPosition, 4) && isFloat(kArrayTexCoord0, 4)) c.arrayElement = gcArrayElementTexCoord4Vertex4;
      break;
    case 0x105:
      if (pos3 && isFloat(kArrayTexCoord0, 2) && isFloat(kArrayNormal, 3)) {
        c.drawArrays = comparing ? gcCompareDrawArraysVertex3Normal3TexCoord2 : gcDrawArraysVertex3Normal3TexCoord2;
        c.drawElements =
            comparing ? gcCompareDrawElementsVertex3Normal3TexCoord2 : gcDrawElementsVertex3Normal3TexCoord2;
        c.arrayElement = gcArrayElementTexCoord2Normal3Vertex3;
      }
      break;
    case 0x109:
      if (pos3 && isFloat(kArrayTexCoord0, 2)) {
        if (is(kArrayColor, 4, GL_UNSIGNED_BYTE)) c.arrayElement = gcArrayElementTexCoord2Colour4ubVertex3;
        else if (isFloat(kArrayColor, 3)) c.arrayElement = gcArrayElementTexCoord2Colour3Vertex3;
      }
      break;
    case 0x10D:
      if (isFloat(kArrayColor, 4) && isFloat(kArrayNormal, 3)) {
        if (pos3 && isFloat(kArrayTexCoord0, 2)) c.arrayElement = gcArrayElementTexCoord2Colour4Normal3Vertex3;
        else if (isFloat(kArrayPosition, 4) && isFloat(kArrayTexCoord0, 4))
          c.arrayElement = gcArrayElementTexCoord4Colour4Normal3Vertex4;
      }
      break;
    default:
      break;
  }
  if (v->activeMask & v->bufferMask) {
    c.drawArrays = imDrawArrays;
    c.drawElements = imDrawElements;
    c.arrayElement = imArrayElement;
  } else if (!gc->batch.vertexCacheAllowed) {
    c.drawArrays = imDrawArrays;
    c.drawElements = imDrawElements;
  }
  // Only the generic routine splits an index stream at its restart indices.
  if (gc->primitiveRestart) c.drawElements = imDrawElements;
}

// ---- glDrawArrays ----

void gcDrawArraysVertex3Select(GLenum mode, GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  // The attributes the draw's primitives consume, as they stand now.
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  if (mode <= kLastMode) b.completeMask = b.consumedMask & kVcModeAttributeMask[mode];
  const uint32_t c = (b.fastPathCurrent | b.pendingStateFlags) & b.completeMask &
                     (kFastPathCurrentNormal | kFastPathCurrentColour);
  const bool comparing = b.comparing != 0;
  DrawArraysProc routine;
  if (c == kFastPathCurrentNormal) routine = comparing ? gcCompareDrawArraysVertex3Normal : gcDrawArraysVertex3Normal;
  else if (c == kFastPathCurrentColour) routine = comparing ? gcCompareDrawArraysVertex3Colour : gcDrawArraysVertex3Colour;
  else routine = comparing ? gcCompareDrawArraysVertex3 : gcDrawArraysVertex3;
  gc->clientArrays.chosen.drawArrays = routine;
  if (!gc->forwardCompatible) gc->dispatch[kDispatchA].slots[kGlSlotDrawArrays] = reinterpret_cast<GlProc>(routine);
  routine(mode, first, count);
}

void gcDrawArraysVertex3(GLenum mode, GLint first, GLsizei count) {
  recordArrays(kP, {gcDrawArraysVertex3, gcCompareDrawArraysVertex3}, mode, first, count);
}
void gcCompareDrawArraysVertex3(GLenum mode, GLint first, GLsizei count) {
  compareArrays(kP, gcDrawArraysVertex3, mode, first, count);
}
void gcDrawArraysVertex3Colour(GLenum mode, GLint first, GLsizei count) {
  recordArrays(kCP, {gcDrawArraysVertex3Colour, gcCompareDrawArraysVertex3Colour}, mode, first, count);
}
void gcCompareDrawArraysVertex3Colour(GLenum mode, GLint first, GLsizei count) {
  compareArrays(kCP, gcDrawArraysVertex3Colour, mode, first, count);
}
void gcDrawArraysVertex3Normal(GLenum mode, GLint first, GLsizei count) {
  recordArrays(kNPCurrent, {gcDrawArraysVertex3Normal, gcCompareDrawArraysVertex3Normal}, mode, first, count);
}
void gcCompareDrawArraysVertex3Normal(GLenum mode, GLint first, GLsizei count) {
  compareArrays(kNPCurrent, gcDrawArraysVertex3Normal, mode, first, count);
}
void gcDrawArraysVertex3Normal3(GLenum mode, GLint first, GLsizei count) {
  recordArrays(kNP, {gcDrawArraysVertex3Normal3, gcCompareDrawArraysVertex3Normal3}, mode, first, count);
}
void gcCompareDrawArraysVertex3Normal3(GLenum mode, GLint first, GLsizei count) {
  compareArrays(kNP, gcDrawArraysVertex3Normal3, mode, first, count);
}
void gcDrawArraysVertex3Normal3TexCoord2(GLenum mode, GLint first, GLsizei count) {
  recordArrays(kTNP, {gcDrawArraysVertex3Normal3TexCoord2, gcCompareDrawArraysVertex3Normal3TexCoord2}, mode, first,
               count);
}
void gcCompareDrawArraysVertex3Normal3TexCoord2(GLenum mode, GLint first, GLsizei count) {
  compareArrays(kTNP, gcDrawArraysVertex3Normal3TexCoord2, mode, first, count);
}

// ---- glDrawElements ----

void gcDrawElementsVertex3(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  recordElements(kP, {gcDrawElementsVertex3, gcCompareDrawElementsVertex3}, mode, count, type, indices);
}
void gcCompareDrawElementsVertex3(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  compareElements(kP, gcDrawElementsVertex3, mode, count, type, indices);
}
void gcDrawElementsVertex3Normal3(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  recordElements(kNP, {gcDrawElementsVertex3Normal3, gcCompareDrawElementsVertex3Normal3}, mode, count, type, indices);
}
void gcCompareDrawElementsVertex3Normal3(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  compareElements(kNP, gcDrawElementsVertex3Normal3, mode, count, type, indices);
}
void gcDrawElementsVertex3Normal3TexCoord2(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  recordElements(kTNP, {gcDrawElementsVertex3Normal3TexCoord2, gcCompareDrawElementsVertex3Normal3TexCoord2}, mode,
                 count, type, indices);
}
void gcCompareDrawElementsVertex3Normal3TexCoord2(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  compareElements(kTNP, gcDrawElementsVertex3Normal3TexCoord2, mode, count, type, indices);
}

// ---- glArrayElement ----

void gcArrayElementVertex2(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotVertex2fv>(gc, kArrayPosition, i);
}
void gcArrayElementVertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementColour4ubVertex2(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotColor4ubv>(gc, kArrayColor, i);
  call<kGlSlotVertex2fv>(gc, kArrayPosition, i);
}
void gcArrayElementColour4ubVertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotColor4ubv>(gc, kArrayColor, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementColour3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotColor3fv>(gc, kArrayColor, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementNormal3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotNormal3fv>(gc, kArrayNormal, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementColour4Normal3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotColor4fv>(gc, kArrayColor, i);
  call<kGlSlotNormal3fv>(gc, kArrayNormal, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord2Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord2fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord4Vertex4(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord4fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotVertex4fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord2Colour4ubVertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord2fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotColor4ubv>(gc, kArrayColor, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord2Colour3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord2fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotColor3fv>(gc, kArrayColor, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord2Normal3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord2fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotNormal3fv>(gc, kArrayNormal, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord2Colour4Normal3Vertex3(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord2fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotColor4fv>(gc, kArrayColor, i);
  call<kGlSlotNormal3fv>(gc, kArrayNormal, i);
  call<kGlSlotVertex3fv>(gc, kArrayPosition, i);
}
void gcArrayElementTexCoord4Colour4Normal3Vertex4(GLint i) {
  const GlContext* gc = gcCurrent();
  call<kGlSlotTexCoord4fv>(gc, kArrayTexCoord0, i);
  call<kGlSlotColor4fv>(gc, kArrayColor, i);
  call<kGlSlotNormal3fv>(gc, kArrayNormal, i);
  call<kGlSlotVertex4fv>(gc, kArrayPosition, i);
}

}  // namespace zticd

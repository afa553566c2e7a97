// The 24 position calls (glVertex2d .. glVertex4sv) in their immediate,
// recording and comparing variants. A position call closes the vertex being
// built: it stores the position, completes the vertex from the values not
// given since the previous vertex, counts it and flushes a full batch.
#include <cstring>

#include "context/gc_vertex_families.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_layout_changes.h"
#include "immediate/vertex_batch.h"

namespace zticd {

// The next record a comparing call is expected to match. It and vcRecordedVertexData form one pair
// for the whole process, not one per context, so the comparing path reads them without touching a
// context. While either is null, no comparing call can hit.
const VcStreamRecord* volatile vcReplayCursor = nullptr;
// Base address for the word offsets kept in the records: record r describes the floats at
// vcRecordedVertexData + r->offset.
const uint32_t* volatile vcRecordedVertexData = nullptr;

GlContext* gcCurrentContext() { return gcCurrent(); }

namespace {

// Chosen at compile time as a template argument of storeVertex. Comparing has no value here
// because compareVertex shares none of the storing code.
enum Variant { kImmediate, kRecording };

// The shift is done in 64 bits because layout masks are 64 bits wide; shifting a plain int 1 would
// be undefined for high bit numbers.
constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }

}  // namespace

// Fills the attributes in missing for the vertex being built, whose index is the current count. It
// must therefore run before the position call increments pos.count, as storeVertex does. Each
// stream it fills is moved on by one stride, so a bit may be passed only for an attribute whose
// stream has not yet advanced for this vertex.
void vcCompleteFromPrevious(GlContext* gc, uint64_t missing) {
  VertexBatch& b = gc->batch;
  const uint32_t count = vcVertexCount(b);
  // Edge flags are one byte per vertex in their own array, outside the interleaved streams, so
  // they are handled here and their bit is removed before the loop. Without an array there is
  // nothing to store. Vertex 0 has no predecessor and takes the context's current flag.
  if (missing & bit64(kVcBitEdgeFlag)) {
    uint8_t* flags = vcEdgeFlags(b);
    if (flags) flags[count] = count ? flags[count - 1] : gc->currentEdgeFlag;
    missing &= ~bit64(kVcBitEdgeFlag);
  }
  // Takes the lowest set bit on each pass and clears it, so the loop runs once per missing
  // attribute.
  while (missing) {
    const int layoutBit = __builtin_ctzll(missing);
    missing &= missing - 1;
    const int a = kVcBitAttribute[layoutBit];
    AttributeStream& s = b.streams[a];
    uint32_t* from = s.last;
    s.last += b.stride;
    // A last pointer below the vertex buffer means the stream has no earlier value to copy, so the
    // value comes from the context's current state instead.
    if (from >= b.vertexBuffer) {
      std::memcpy(s.last, from, s.components * 4);
    } else {
      float value[4];
      vcReadCurrent(gc, a, value);
      // A packed colour takes a single word in the vertex, so the four floats must be packed
      // before they are stored.
      if (layoutBit == kVcBitColorPacked) {
        *s.last = vcPackColor(value);
      } else {
        std::memcpy(s.last, value, s.components * 4);
      }
    }
  }
}

namespace {

// True when the vertex after the last one would not fit in the slot's
// vertex data: the limit test alone leaves too little room for wide strides.
inline bool nextVertexPassesEnd(const VertexBatch& b) {
  // pos.last - pos.offset is the start of the last vertex, and two strides on is the end of the
  // one after it. With offset 3, stride 6 and last at word 63, the last vertex starts at 60 and
  // the next would end at 72; the test is true if vertexEnd lies below word 72.
  const AttributeStream& pos = b.streams[kVcAttrPosition];
  return pos.last - pos.offset + 2 * b.stride > b.vertexEnd;
}

// Must run after pos.last has moved to the new vertex, since the stored offset is the distance in
// words from vertexStart to that position. compareVertex later reads the recorded floats through
// it. For the immediate variant the body reduces to nothing.
template <Variant V>
inline void record(VertexBatch& b, uint32_t opcode, const void* pointer) {
  if (V != kRecording) return;
  vcAppendRecord(b, opcode, static_cast<uint32_t>(b.streams[kVcAttrPosition].last - b.vertexStart), pointer);
}

// Takes one of three paths: the vertex gave exactly the attributes of the layout, it gave a subset
// of them, or the layout has to change. v holds the converted floats; pointer is used only for the
// record.
template <int N, Variant V>
void storeVertex(const float* v, const void* pointer) {
  constexpr int P = N - 2;
  constexpr uint32_t opcode = kVcOpcodeAttributeBase + P;
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  AttributeStream& pos = b.streams[kVcAttrPosition];
  // The position size is part of the layout: 2, 3 and 4 components set bits 0, 1 and 2. A
  // glVertex2f in a primitive laid out for glVertex3f thus sets a bit the layout lacks and cannot
  // take either of the first two paths.
  b.pendingLayout |= bit64(P);
  bool recorded = true;
  if (b.pendingLayout == b.primitiveLayout) {
    pos.last += b.stride;
    std::memcpy(pos.last, v, N * 4);
    // Nothing new was given, only something left out, so the gaps can be filled from the previous
    // vertex. A pending current normal or colour rules this out.
    ++pos.count;
  } else if ((b.pendingLayout & ~b.primitiveLayout) == 0 &&
             !(b.pendingStateFlags & (kGcPendingCurrentNormal | kGcPendingCurrentColor))) {
    // The mask is what the layout has and this vertex did not give. If the layout is normal plus
    // 3-component position and only glVertex3f was called, just the normal is copied forward.
    vcCompleteFromPrevious(gc, b.primitiveLayout & ~b.pendingLayout);
    pos.last += b.stride;
    std::memcpy(pos.last, v, N * 4);
    ++pos.count;
  } else {
    bool fixed = b.layoutFixed != 0;
    // primitiveFirst differing from pos.count means the primitive already has vertices in the old
    // layout. The result decides whether the vertex goes through the fixed layout below or starts
    // a new one.
    if (!fixed && b.primitiveFirst != pos.count) fixed = vcRebuildLayoutMidPrimitiveChecked(gc);
    if (!fixed) {
      // Earlier primitives in the batch use another layout, so the batch is restarted before this
      // one is laid out.
      if (b.primitiveFirst != 0) vcRestartWithNewLayout(gc);
      // The position goes behind the attributes already written for this vertex, which makes it
      // the last part of the layout and lets it settle the stride. After a 3-float normal,
      // glVertex3f gets offset 3 and stride 6.
      pos.first = pos.last = b.vertexWrite;
      pos.offset = static_cast<uint32_t>(b.vertexWrite - b.layoutBase);
      pos.components = N;
      b.vertexWrite += N;
      b.stride = pos.offset + N;
      b.primitiveLayout = b.pendingLayout;
      std::memcpy(pos.first, v, N * 4);
      ++pos.count;
      // The signature grows by six bits per entry, so it depends on the order of attributes as
      // well as on which were given. A signature of 5 followed by a 3-component position becomes 5
      // * 64 + 1 = 321.
      b.signature = (b.signature << 6) | P;
    } else {
      // On this path no record is appended, and a recording call falls through to the immediate
      // variant's flush test at the end.
      recorded = false;
      // The fixed layout stores four position components, so a shorter call is entered under the
      // 4-component bit before the masks are compared.
      if (N < 4) b.pendingLayout = (b.pendingLayout & ~bit64(P)) | bit64(kVcBitPosition4);
      if (b.pendingLayout != b.layoutMask) vcFillMissingAttributes(gc);
      // Computed from the count, not by adding a stride to last. pos.count is not yet incremented
      // and is the new vertex's index: with count 5 and stride 12 it lands 60 words after first.
      pos.last = pos.first + pos.count * b.stride;
      // Components not given take the OpenGL defaults z = 0 and w = 1, so glVertex2f(3, 4) is
      // stored as 3, 4, 0, 1.
      float full[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      std::memcpy(full, v, N * 4);
      std::memcpy(pos.last, full, sizeof full);
      ++pos.count;
    }
  }
  b.pendingLayout = 0;
  if (V == kRecording && recorded) {
    // Appended before the limits are tested, so that the record-space test counts this call too.
    record<V>(b, opcode, pointer);
    if (pos.count > kVcMaxVertices || static_cast<uint32_t>(pos.last - b.vertexStart) > kVcMaxRecordOffset ||
        vcRecordsNearlyFull(b) || nextVertexPassesEnd(b))
      vcFlushAndCarryOver(gc);
    return;
  }
  if (pos.count > kVcMaxVertices || pos.last > b.vertexLimit || nextVertexPassesEnd(b)) vcFlushAndCarryOver(gc);
}

// The comparing variant: a hit only moves the replay cursor on.
template <int N>
void compareVertex(const float* v) {
  // Built the same way as in storeVertex, so a call matches only a record of the same component
  // count. The argument type does not matter: glVertex3d(1, 2, 3) matches a record left by
  // glVertex3f(1, 2, 3).
  constexpr uint32_t opcode = kVcOpcodeAttributeBase + (N - 2);
  const VcStreamRecord* r = vcReplayCursor;
  const uint32_t* base = vcRecordedVertexData;
  // The comparison is bitwise: 0.0 and -0.0 differ, while a NaN with the same bits matches. On a
  // hit nothing is stored, because the recorded vertex data already holds the value.
  if (r && base && r->opcode == opcode && std::memcmp(base + r->offset, v, N * 4) == 0) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  // The recorded batch has been matched to its end and the application goes on with more vertices,
  // which is not the same as a mismatch inside it.
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, opcode);
  } else {
    vcHandleCacheMiss(gc, opcode);
  }
  // Read only after the handler has returned, because the handler may have changed the table in
  // force.
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
  constexpr int slot = N == 2 ? kGlSlotVertex2fv : N == 3 ? kGlSlotVertex3fv : kGlSlotVertex4fv;
  // The call is issued again in its float vector form whatever form the application used, since v
  // already holds the converted components.
  reinterpret_cast<void (*)(const GLfloat*)>(table[slot])(v);
}

// Integers are converted by value, without normalization. Above 2^24 a GLint may be rounded:
// 16777217 becomes 16777216. Recording and comparing share these conversions, so equal arguments
// give equal bits.
inline float cv(GLdouble x) { return static_cast<float>(x); }
inline float cv(GLfloat x) { return x; }
inline float cv(GLint x) { return static_cast<float>(x); }
inline float cv(GLshort x) { return static_cast<float>(x); }

}  // namespace

// The forms of one variant: conversion at entry, then the shared body.
#define ZT_VERTEX_FORMS(prefix, call2, call3, call4)                                                     \
  void prefix##Vertex2d(GLdouble x, GLdouble y) { const float v[2] = {cv(x), cv(y)}; call2(v, v); }      \
  void prefix##Vertex2dv(const GLdouble* p) { const float v[2] = {cv(p[0]), cv(p[1])}; call2(v, v); }    \
  void prefix##Vertex2f(GLfloat x, GLfloat y) { const float v[2] = {x, y}; call2(v, v); }                \
  void prefix##Vertex2fv(const GLfloat* p) { const float v[2] = {p[0], p[1]}; call2(v, p); }             \
  void prefix##Vertex2i(GLint x, GLint y) { const float v[2] = {cv(x), cv(y)}; call2(v, v); }            \
  void prefix##Vertex2iv(const GLint* p) { const float v[2] = {cv(p[0]), cv(p[1])}; call2(v, v); }       \
  void prefix##Vertex2s(GLshort x, GLshort y) { const float v[2] = {cv(x), cv(y)}; call2(v, v); }        \
  void prefix##Vertex2sv(const GLshort* p) { const float v[2] = {cv(p[0]), cv(p[1])}; call2(v, v); }     \
  void prefix##Vertex3d(GLdouble x, GLdouble y, GLdouble z) {                                            \
    const float v[3] = {cv(x), cv(y), cv(z)};                                                            \
    call3(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex3dv(const GLdouble* p) {                                                            \
    const float v[3] = {cv(p[0]), cv(p[1]), cv(p[2])};                                                   \
    call3(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex3f(GLfloat x, GLfloat y, GLfloat z) { const float v[3] = {x, y, z}; call3(v, v); }  \
  void prefix##Vertex3fv(const GLfloat* p) { const float v[3] = {p[0], p[1], p[2]}; call3(v, p); }       \
  void prefix##Vertex3i(GLint x, GLint y, GLint z) { const float v[3] = {cv(x), cv(y), cv(z)}; call3(v, v); } \
  void prefix##Vertex3iv(const GLint* p) {                                                               \
    const float v[3] = {cv(p[0]), cv(p[1]), cv(p[2])};                                                   \
    call3(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex3s(GLshort x, GLshort y, GLshort z) {                                               \
    const float v[3] = {cv(x), cv(y), cv(z)};                                                            \
    call3(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex3sv(const GLshort* p) {                                                             \
    const float v[3] = {cv(p[0]), cv(p[1]), cv(p[2])};                                                   \
    call3(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) {                                \
    const float v[4] = {cv(x), cv(y), cv(z), cv(w)};                                                     \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4dv(const GLdouble* p) {                                                            \
    const float v[4] = {cv(p[0]), cv(p[1]), cv(p[2]), cv(p[3])};                                         \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {                                    \
    const float v[4] = {x, y, z, w};                                                                     \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4fv(const GLfloat* p) { const float v[4] = {p[0], p[1], p[2], p[3]}; call4(v, p); } \
  void prefix##Vertex4i(GLint x, GLint y, GLint z, GLint w) {                                            \
    const float v[4] = {cv(x), cv(y), cv(z), cv(w)};                                                     \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4iv(const GLint* p) {                                                               \
    const float v[4] = {cv(p[0]), cv(p[1]), cv(p[2]), cv(p[3])};                                         \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4s(GLshort x, GLshort y, GLshort z, GLshort w) {                                    \
    const float v[4] = {cv(x), cv(y), cv(z), cv(w)};                                                     \
    call4(v, v);                                                                                         \
  }                                                                                                      \
  void prefix##Vertex4sv(const GLshort* p) {                                                             \
    const float v[4] = {cv(p[0]), cv(p[1]), cv(p[2]), cv(p[3])};                                         \
    call4(v, v);                                                                                         \
  }

#define ZT_IM2(v, p) storeVertex<2, kImmediate>(v, p)
#define ZT_IM3(v, p) storeVertex<3, kImmediate>(v, p)
#define ZT_IM4(v, p) storeVertex<4, kImmediate>(v, p)
// In each variant only the 2fv, 3fv and 4fv forms pass the application's own pointer as the second
// argument; the others pass the local converted array. Here, in the immediate variant, that
// argument has no effect.
ZT_VERTEX_FORMS(im, ZT_IM2, ZT_IM3, ZT_IM4)

#define ZT_REC2(v, p) storeVertex<2, kRecording>(v, p)
#define ZT_REC3(v, p) storeVertex<3, kRecording>(v, p)
#define ZT_REC4(v, p) storeVertex<4, kRecording>(v, p)
ZT_VERTEX_FORMS(rec, ZT_REC2, ZT_REC3, ZT_REC4)

#define ZT_CMP2(v, p) compareVertex<2>(v)
#define ZT_CMP3(v, p) compareVertex<3>(v)
#define ZT_CMP4(v, p) compareVertex<4>(v)
ZT_VERTEX_FORMS(cmp, ZT_CMP2, ZT_CMP3, ZT_CMP4)

}  // namespace zticd

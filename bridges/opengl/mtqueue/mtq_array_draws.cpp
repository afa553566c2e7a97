// Array draws of a running queue. A draw whose enabled arrays all live in
// buffer objects goes as its own packet (client-memory indices copied into
// a payload). A draw from client arrays alone copies the vertices it reads
// into a payload in packed layout on the calling thread, aims the render
// thread's arrays at the copy, draws it from vertex 0 and aims the arrays
// back; glArrayElement from client arrays is sent as immediate-mode calls.
// Mixed arrays, and arrays the copy cannot carry, run in place: the
// application thread waits until the render thread has run the draw. Either
// way the arrays may change as soon as the call returns.
#include <cstring>


#include "dispatch/gl_entry_decls.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "mtqueue/mtq_shadows.h"

namespace zticd {

namespace {

// Every enabled array is in a buffer object (or none is enabled), and no
// array outside the shadows reads client memory.
bool arraysInBuffers(const MtCommandQueue* q) {
  const MtVertexArrayShadow* s = q->currentVertexArray;
  return (s->enabledMask & s->bufferSourcedMask) == s->enabledMask && q->unshadowedClientArrays == 0;
}

uint32_t indexBytes(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_UNSIGNED_SHORT:
      return 2;
    case GL_UNSIGNED_INT:
      return 4;
    default:
      return 0;
  }
}

// An in-place draw: the packet, then the wait until it has run.
template <typename... A>
void inPlace(MtCommandQueue* q, uint16_t op, A... a) {
  using L = MtLayout<A...>;
  uint8_t* p = mtqPacketAt(q);
  mtqPutHeader(p, op, L::kSize);
  mtqPutArgs(p, std::index_sequence_for<A...>{}, a...);
  *q->producerCursor = p + L::kSize;
  mtqSubmitAndSync(q, op);
}

// A packet of the call's own opcode, then a wait for the render thread.
template <int Slot, typename... A>
void queueAndWait(MtCommandQueue* q, A... a) {
  mtqEncode<opcodeOf(Slot)>(q, a...);
  uint8_t* p = mtqPacketAt(q);
  mtqPutHeader(p, kMtqOpSync, 8);
  *q->producerCursor = p + 8;
  mtqSubmitAndSync(q, kMtqOpSync);
}

// The draw packets: mustFree (u16) at 4, the mode (u16) at 6, then the
// arguments; the data field at 16.
void putDrawHead(uint8_t* p, uint16_t op, uint16_t size, uint32_t mustFree, GLenum mode) {
  mtqPutHeader(p, op, size);
  mtqPut<uint16_t>(p, 4, static_cast<uint16_t>(mustFree));
  mtqPut<uint16_t>(p, 6, static_cast<uint16_t>(mode));
}

// ---- client arrays copied into the command stream ----

// Component types an array may hold, as an index into the emit tables:
// GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT,
// GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE; -1 for any other.
int typeIndex(GLenum type) {
  switch (type) {
    case GL_BYTE:
      return 0;
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
      return 2;
    case GL_UNSIGNED_SHORT:
      return 3;
    case GL_INT:
      return 4;
    case GL_UNSIGNED_INT:
      return 5;
    case GL_FLOAT:
      return 6;
    case GL_DOUBLE:
      return 7;
    default:
      return -1;
  }
}

// Types of the arrays that take GL_SHORT, GL_INT, GL_FLOAT and GL_DOUBLE
// only (texture coordinates, positions), as 0 to 3; -1 for any other.
int wideTypeIndex(GLenum type) {
  switch (type) {
    case GL_SHORT:
      return 0;
    case GL_INT:
      return 1;
    case GL_FLOAT:
      return 2;
    case GL_DOUBLE:
      return 3;
    default:
      return -1;
  }
}

// The arrays of a packed vertex in their order; the position (generic
// attribute 0, else the vertex array) follows them.
constexpr int8_t kPackOrder[] = {kMtArrayNormal,        kMtArrayColor,        kMtArraySecondaryColor,
                                 kMtArrayFogCoord,      kMtArrayTexCoord0,    kMtArrayTexCoord0 + 1,
                                 kMtArrayTexCoord0 + 2, kMtArrayTexCoord0 + 3, kMtArrayTexCoord0 + 4,
                                 kMtArrayTexCoord0 + 5, kMtArrayTexCoord0 + 6, kMtArrayTexCoord0 + 7,
                                 kMtArrayEdgeFlag,      kMtArrayAttrib0 + 1,  kMtArrayAttrib0 + 2,
                                 kMtArrayAttrib0 + 3,   kMtArrayAttrib0 + 4,  kMtArrayAttrib0 + 5,
                                 kMtArrayAttrib0 + 6,   kMtArrayAttrib0 + 7,  kMtArrayAttrib0 + 8,
                                 kMtArrayAttrib0 + 9,   kMtArrayAttrib0 + 10, kMtArrayAttrib0 + 11,
                                 kMtArrayAttrib0 + 12,  kMtArrayAttrib0 + 13, kMtArrayAttrib0 + 14,
                                 kMtArrayAttrib0 + 15};
constexpr int kPackSlots = sizeof kPackOrder + 1;

inline int positionArray(const MtVertexArrayShadow* s) {
  return (s->enabledMask >> kMtArrayAttrib0) & 1u ? kMtArrayAttrib0 : kMtArrayVertex;
}

// Array n of a packed vertex's order.
inline int packSlot(const MtVertexArrayShadow* s, int n) {
  return n < kPackSlots - 1 ? kPackOrder[n] : positionArray(s);
}

inline bool enabled(const MtVertexArrayShadow* s, int index) { return (s->enabledMask >> index) & 1u; }

// The array's place in a packed vertex: the next multiple of 8 for doubles,
// of 4 otherwise.
inline uint32_t placeOf(uint32_t end, const MtArrayShadow& a) {
  return static_cast<uint32_t>(mtqAlignUp(end, a.type == GL_DOUBLE ? 8 : 4));
}

// The combinations of size and type a packed vertex copies.
bool packable(int index, const MtArrayShadow& a) {
  const int t = typeIndex(a.type);
  if (index == kMtArrayNormal) return a.size == 3 && t >= 0 && t != 1 && t != 3 && t != 5;
  if (index == kMtArrayColor) return (a.size == 3 || a.size == 4) && t >= 0;
  if (index == kMtArraySecondaryColor) return a.size == 3 && t >= 0;
  if (index == kMtArrayFogCoord) return a.size == 1 && (a.type == GL_FLOAT || a.type == GL_DOUBLE);
  if (index == kMtArrayEdgeFlag) return true;
  if (index >= kMtArrayTexCoord0 && index < kMtArrayTexCoord0 + kMtTextureUnits)
    return a.size >= 1 && a.size <= 4 && wideTypeIndex(a.type) >= 0;
  if (index >= kMtArrayAttrib0) return a.size >= 1 && a.size <= 4 && t >= 0;
  if (index == kMtArrayVertex) return a.size >= 2 && a.size <= 4 && wideTypeIndex(a.type) >= 0;
  return false;
}

// Queues the pointer call of array `index` with the given values, without
// touching the shadows. A texture unit other than the client active one is
// framed by glClientActiveTexture packets.
void queuePointer(MtCommandQueue* q, int index, const MtArrayShadow& a, GLsizei stride, const void* pointer) {
  switch (index) {
    case kMtArrayNormal:
      return mtqEncode<opcodeOf(kGlSlotNormalPointer)>(q, static_cast<GLenum>(a.type), stride, pointer);
    case kMtArrayColor:
      return mtqEncode<opcodeOf(kGlSlotColorPointer)>(q, GLint{a.size}, static_cast<GLenum>(a.type), stride, pointer);
    case kMtArraySecondaryColor:
      return mtqEncode<opcodeOf(kGlSlotSecondaryColorPointer)>(q, GLint{a.size}, static_cast<GLenum>(a.type), stride,
                                                                pointer);
    case kMtArrayFogCoord:
      return mtqEncode<opcodeOf(kGlSlotFogCoordPointer)>(q, static_cast<GLenum>(a.type), stride, pointer);
    case kMtArrayEdgeFlag:
      return mtqEncode<opcodeOf(kGlSlotEdgeFlagPointer)>(q, stride, pointer);
    case kMtArrayVertex:
      return mtqEncode<opcodeOf(kGlSlotVertexPointer)>(q, GLint{a.size}, static_cast<GLenum>(a.type), stride, pointer);
    default:
      break;
  }
  if (index >= kMtArrayAttrib0)
    return mtqEncode<opcodeOf(kGlSlotVertexAttribPointer)>(q, static_cast<GLuint>(index - kMtArrayAttrib0),
                                                            GLint{a.size}, static_cast<GLenum>(a.type),
                                                            static_cast<GLboolean>(a.normalized), stride, pointer);
  const uint32_t unit = static_cast<uint32_t>(index - kMtArrayTexCoord0);
  const uint32_t active = q->defaultVertexArray.clientActiveTexture;
  if (unit != active) mtqEncode<opcodeOf(kGlSlotClientActiveTexture)>(q, static_cast<GLenum>(GL_TEXTURE0 + unit));
  mtqEncode<opcodeOf(kGlSlotTexCoordPointer)>(q, GLint{a.size}, static_cast<GLenum>(a.type), stride, pointer);
  if (unit != active) mtqEncode<opcodeOf(kGlSlotClientActiveTexture)>(q, static_cast<GLenum>(GL_TEXTURE0 + active));
}

// A draw can copy its vertices: every enabled array is a client array the
// GL holds as the shadow says, of a combination the packed vertex copies.
// Arrays it would not copy (the colour index, a vertex array beside
// generic attribute 0, integer attributes, a type the layout does not
// take) would leave the render thread reading client memory after the call
// returned, so such draws run in place.
bool repackable(const MtCommandQueue* q) {
  const MtVertexArrayShadow* s = q->currentVertexArray;
  const uint32_t on = s->enabledMask;
  if (on == 0 || (on & s->bufferSourcedMask) != 0 || q->unshadowedClientArrays != 0) return false;
  if ((on & (1u << kMtArrayIndex)) || (on & s->integerMask)) return false;
  if ((on & (1u << kMtArrayAttrib0)) && (on & (1u << kMtArrayVertex))) return false;
  for (int index = 0; index < kMtArrayCount; ++index) {
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    if (a.buffer != 0 || a.pointer == 0 || a.stride < 0 || a.elementBytes <= 0 || !packable(index, a)) return false;
  }
  return true;
}

}  // namespace

uint32_t mtqPackedVertexSize(const MtVertexArrayShadow* s) {
  uint32_t end = 0;
  for (int n = 0; n < kPackSlots; ++n) {
    const int index = packSlot(s, n);
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    end = placeOf(end, a) + static_cast<uint32_t>(a.elementBytes);
  }
  return static_cast<uint32_t>(mtqAlignUp(end, 8));
}

void mtqPackVertex(MtCommandQueue* q, uint8_t* target, const MtVertexArrayShadow* s, uint32_t element,
                   uint32_t vertexSize, bool emit) {
  uint32_t end = 0;
  for (int n = 0; n < kPackSlots; ++n) {
    const int index = packSlot(s, n);
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    const uint32_t at = placeOf(end, a);
    if (emit) queuePointer(q, index, a, static_cast<GLsizei>(vertexSize), target + at);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(a.pointer) +
                         static_cast<size_t>(element) * static_cast<size_t>(a.effectiveStride);
    std::memcpy(target + at, src, static_cast<size_t>(a.elementBytes));
    end = at + static_cast<uint32_t>(a.elementBytes);
  }
}

void mtqRestoreArrayPointers(MtCommandQueue* q, const MtVertexArrayShadow* s) {
  for (int n = 0; n < kPackSlots; ++n) {
    const int index = packSlot(s, n);
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    queuePointer(q, index, a, a.stride, reinterpret_cast<const void*>(a.pointer));
  }
}

// ---- array elements as immediate-mode calls ----

namespace {

// Queues one immediate-mode call of the element at `src`; `lead` is the
// texture unit's enum or the attribute's index for the calls that take one.
using MtEmitFn = void (*)(MtCommandQueue* q, const uint8_t* src, GLuint lead);

template <int Slot, typename T, uint32_t N>
void emitPlain(MtCommandQueue* q, const uint8_t* src, GLuint) {
  mtqEncodeVector<opcodeOf(Slot), T>(q, reinterpret_cast<const T*>(src), N);
}
template <int Slot, typename T, uint32_t N, typename L>
void emitLead(MtCommandQueue* q, const uint8_t* src, GLuint lead) {
  mtqEncodeVector<opcodeOf(Slot), T, L>(q, reinterpret_cast<const T*>(src), N, static_cast<L>(lead));
}

#define MT_P(Name, T, N) &emitPlain<kGlSlot##Name, T, N>
#define MT_L(Name, T, N, L) &emitLead<kGlSlot##Name, T, N, L>

// By typeIndex.
constexpr MtEmitFn kNormalEmit[8] = {MT_P(Normal3bv, GLbyte, 3), nullptr, MT_P(Normal3sv, GLshort, 3), nullptr,
                                     MT_P(Normal3iv, GLint, 3),  nullptr, MT_P(Normal3fv, GLfloat, 3),
                                     MT_P(Normal3dv, GLdouble, 3)};
// By size 3 or 4, then typeIndex.
constexpr MtEmitFn kColorEmit[2][8] = {
    {MT_P(Color3bv, GLbyte, 3), MT_P(Color3ubv, GLubyte, 3), MT_P(Color3sv, GLshort, 3),
     MT_P(Color3usv, GLushort, 3), MT_P(Color3iv, GLint, 3), MT_P(Color3uiv, GLuint, 3), MT_P(Color3fv, GLfloat, 3),
     MT_P(Color3dv, GLdouble, 3)},
    {MT_P(Color4bv, GLbyte, 4), MT_P(Color4ubv, GLubyte, 4), MT_P(Color4sv, GLshort, 4),
     MT_P(Color4usv, GLushort, 4), MT_P(Color4iv, GLint, 4), MT_P(Color4uiv, GLuint, 4), MT_P(Color4fv, GLfloat, 4),
     MT_P(Color4dv, GLdouble, 4)}};
constexpr MtEmitFn kSecondaryColorEmit[8] = {
    MT_P(SecondaryColor3bv, GLbyte, 3), MT_P(SecondaryColor3ubv, GLubyte, 3), MT_P(SecondaryColor3sv, GLshort, 3),
    MT_P(SecondaryColor3usv, GLushort, 3), MT_P(SecondaryColor3iv, GLint, 3), MT_P(SecondaryColor3uiv, GLuint, 3),
    MT_P(SecondaryColor3fv, GLfloat, 3), MT_P(SecondaryColor3dv, GLdouble, 3)};
// By size 1 to 4, then wideTypeIndex.
constexpr MtEmitFn kTexCoordEmit[4][4] = {
    {MT_L(MultiTexCoord1sv, GLshort, 1, GLenum), MT_L(MultiTexCoord1iv, GLint, 1, GLenum),
     MT_L(MultiTexCoord1fv, GLfloat, 1, GLenum), MT_L(MultiTexCoord1dv, GLdouble, 1, GLenum)},
    {MT_L(MultiTexCoord2sv, GLshort, 2, GLenum), MT_L(MultiTexCoord2iv, GLint, 2, GLenum),
     MT_L(MultiTexCoord2fv, GLfloat, 2, GLenum), MT_L(MultiTexCoord2dv, GLdouble, 2, GLenum)},
    {MT_L(MultiTexCoord3sv, GLshort, 3, GLenum), MT_L(MultiTexCoord3iv, GLint, 3, GLenum),
     MT_L(MultiTexCoord3fv, GLfloat, 3, GLenum), MT_L(MultiTexCoord3dv, GLdouble, 3, GLenum)},
    {MT_L(MultiTexCoord4sv, GLshort, 4, GLenum), MT_L(MultiTexCoord4iv, GLint, 4, GLenum),
     MT_L(MultiTexCoord4fv, GLfloat, 4, GLenum), MT_L(MultiTexCoord4dv, GLdouble, 4, GLenum)}};
// By size 2 to 4, then wideTypeIndex.
constexpr MtEmitFn kVertexEmit[3][4] = {
    {MT_P(Vertex2sv, GLshort, 2), MT_P(Vertex2iv, GLint, 2), MT_P(Vertex2fv, GLfloat, 2),
     MT_P(Vertex2dv, GLdouble, 2)},
    {MT_P(Vertex3sv, GLshort, 3), MT_P(Vertex3iv, GLint, 3), MT_P(Vertex3fv, GLfloat, 3),
     MT_P(Vertex3dv, GLdouble, 3)},
    {MT_P(Vertex4sv, GLshort, 4), MT_P(Vertex4iv, GLint, 4), MT_P(Vertex4fv, GLfloat, 4),
     MT_P(Vertex4dv, GLdouble, 4)}};
// Generic attributes of any size: GL_SHORT (not normalised), GL_FLOAT and
// GL_DOUBLE, by size 1 to 4.
constexpr MtEmitFn kAttribShortEmit[4] = {
    MT_L(VertexAttrib1sv, GLshort, 1, GLuint), MT_L(VertexAttrib2sv, GLshort, 2, GLuint),
    MT_L(VertexAttrib3sv, GLshort, 3, GLuint), MT_L(VertexAttrib4sv, GLshort, 4, GLuint)};
constexpr MtEmitFn kAttribFloatEmit[4] = {
    MT_L(VertexAttrib1fv, GLfloat, 1, GLuint), MT_L(VertexAttrib2fv, GLfloat, 2, GLuint),
    MT_L(VertexAttrib3fv, GLfloat, 3, GLuint), MT_L(VertexAttrib4fv, GLfloat, 4, GLuint)};
constexpr MtEmitFn kAttribDoubleEmit[4] = {
    MT_L(VertexAttrib1dv, GLdouble, 1, GLuint), MT_L(VertexAttrib2dv, GLdouble, 2, GLuint),
    MT_L(VertexAttrib3dv, GLdouble, 3, GLuint), MT_L(VertexAttrib4dv, GLdouble, 4, GLuint)};
// Size 4 of the other types, by typeIndex: as given, and normalised.
constexpr MtEmitFn kAttrib4Emit[2][8] = {
    {MT_L(VertexAttrib4bv, GLbyte, 4, GLuint), MT_L(VertexAttrib4ubv, GLubyte, 4, GLuint), nullptr,
     MT_L(VertexAttrib4usv, GLushort, 4, GLuint), MT_L(VertexAttrib4iv, GLint, 4, GLuint),
     MT_L(VertexAttrib4uiv, GLuint, 4, GLuint), nullptr, nullptr},
    {MT_L(VertexAttrib4Nbv, GLbyte, 4, GLuint), MT_L(VertexAttrib4Nubv, GLubyte, 4, GLuint),
     MT_L(VertexAttrib4Nsv, GLshort, 4, GLuint), MT_L(VertexAttrib4Nusv, GLushort, 4, GLuint),
     MT_L(VertexAttrib4Niv, GLint, 4, GLuint), MT_L(VertexAttrib4Nuiv, GLuint, 4, GLuint), nullptr, nullptr}};

#undef MT_P
#undef MT_L

MtEmitFn attribEmitter(const MtArrayShadow& a) {
  if (a.size < 1 || a.size > 4) return nullptr;
  const int n = a.size - 1;
  if (a.type == GL_FLOAT) return kAttribFloatEmit[n];
  if (a.type == GL_DOUBLE) return kAttribDoubleEmit[n];
  if (a.type == GL_SHORT && !a.normalized) return kAttribShortEmit[n];
  const int t = typeIndex(a.type);
  return a.size == 4 && t >= 0 ? kAttrib4Emit[a.normalized ? 1 : 0][t] : nullptr;
}

// The immediate-mode call that sends one element of array `index`; null
// when its size and type have none.
MtEmitFn emitterOf(int index, const MtArrayShadow& a) {
  const int t = typeIndex(a.type);
  const int w = wideTypeIndex(a.type);
  switch (index) {
    case kMtArrayNormal:
      return a.size == 3 && t >= 0 ? kNormalEmit[t] : nullptr;
    case kMtArrayColor:
      return (a.size == 3 || a.size == 4) && t >= 0 ? kColorEmit[a.size - 3][t] : nullptr;
    case kMtArraySecondaryColor:
      return a.size == 3 && t >= 0 ? kSecondaryColorEmit[t] : nullptr;
    case kMtArrayFogCoord:
      if (a.type == GL_FLOAT) return &emitPlain<kGlSlotFogCoordfv, GLfloat, 1>;
      return a.type == GL_DOUBLE ? &emitPlain<kGlSlotFogCoorddv, GLdouble, 1> : nullptr;
    case kMtArrayEdgeFlag:
      return &emitPlain<kGlSlotEdgeFlagv, GLboolean, 1>;
    case kMtArrayVertex:
      return a.size >= 2 && a.size <= 4 && w >= 0 ? kVertexEmit[a.size - 2][w] : nullptr;
    case kMtArrayIndex:
      return nullptr;
    default:
      break;
  }
  if (index >= kMtArrayAttrib0) return attribEmitter(a);
  return a.size >= 1 && a.size <= 4 && w >= 0 ? kTexCoordEmit[a.size - 1][w] : nullptr;
}

inline GLuint leadOf(int index) {
  if (index >= kMtArrayAttrib0) return static_cast<GLuint>(index - kMtArrayAttrib0);
  if (index >= kMtArrayTexCoord0) return static_cast<GLuint>(GL_TEXTURE0 + (index - kMtArrayTexCoord0));
  return 0;
}

// glArrayElement can be sent as immediate-mode calls: every enabled array
// is a client array with a call of its own (an array without one would be
// lost, or read by the render thread later).
bool emittable(const MtCommandQueue* q) {
  const MtVertexArrayShadow* s = q->currentVertexArray;
  const uint32_t on = s->enabledMask;
  if ((on & s->bufferSourcedMask) != 0 || q->unshadowedClientArrays != 0 || (on & s->integerMask)) return false;
  if ((on & (1u << kMtArrayAttrib0)) && (on & (1u << kMtArrayVertex))) return false;
  for (int index = 0; index < kMtArrayCount; ++index) {
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    if (a.buffer != 0 || a.pointer == 0 || a.stride < 0 || !emitterOf(index, a)) return false;
  }
  return true;
}

}  // namespace

void mtqEmitArrayElement(MtCommandQueue* q, const MtVertexArrayShadow* s, GLint i) {
  for (int n = 0; n < kPackSlots; ++n) {
    const int index = packSlot(s, n);
    if (!enabled(s, index)) continue;
    const MtArrayShadow& a = s->arrays[index];
    MtEmitFn emit = emitterOf(index, a);
    if (!emit) continue;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(a.pointer) +
                         static_cast<size_t>(static_cast<uint32_t>(i)) * static_cast<size_t>(a.effectiveStride);
    emit(q, src, leadOf(index));
  }
}

namespace {

// Bytes the packets of one copied draw can take: per array its aiming and
// restoring pointer packets (32 bytes at most, 16 more for the texture
// unit's framing), the array-buffer bindings around them and the draw.
inline size_t copiedDrawBytes() { return 28 * 2 * (32 + 16) + 2 * 2 * 16 + 32; }

// A draw whose vertices are copied: the pointer packets aimed into the
// first copied vertex, the draw of `count` vertices from 0, and the packets
// that aim the arrays back at the application's memory. `elements` names
// the array element of each vertex (null: first, first + 1, ...). Every
// packet of the draw goes into one command buffer, so that its payload
// stays valid until the draw has run. False when no payload could be had.
template <typename Index>
bool copiedDraw(MtCommandQueue* q, GLenum mode, GLint first, GLsizei count, const Index* elements, GLsizei primcount,
                bool instanced) {
  if (static_cast<size_t>(*q->producerLimit - *q->producerCursor) <= copiedDrawBytes()) mtqSubmitBuffer(q);
  const MtVertexArrayShadow* s = q->currentVertexArray;
  const uint32_t v = mtqPackedVertexSize(s);
  MtPayload payload = mtqAllocPayload(q, static_cast<size_t>(count) * v);
  if (!payload.data) return false;
  // Client arrays are set with no array buffer bound.
  const uint32_t arrayBuffer = q->bufferBindings[0];
  if (arrayBuffer) mtqEncode<opcodeOf(kGlSlotBindBuffer)>(q, static_cast<GLenum>(GL_ARRAY_BUFFER), GLuint{0});
  uint8_t* to = static_cast<uint8_t*>(payload.data);
  for (GLsizei k = 0; k < count; ++k, to += v) {
    const uint32_t element = elements ? static_cast<uint32_t>(elements[k]) : static_cast<uint32_t>(first + k);
    mtqPackVertex(q, to, s, element, v, k == 0);
  }
  uint8_t* p = mtqPacketAt(q);
  const uint16_t size = instanced ? 32 : 24;
  putDrawHead(p, instanced ? opcodeOf(kGlSlotDrawArraysInstancedARB) : opcodeOf(kGlSlotDrawArrays), size,
              payload.mustFree, mode);
  mtqPut<GLint>(p, 8, 0);
  mtqPut<GLsizei>(p, 12, count);
  mtqPut<const void*>(p, 16, payload.data);
  if (instanced) mtqPut<GLsizei>(p, 24, primcount);
  mtqCommitPacket(q, p, size);
  mtqRestoreArrayPointers(q, s);
  if (arrayBuffer) mtqEncode<opcodeOf(kGlSlotBindBuffer)>(q, static_cast<GLenum>(GL_ARRAY_BUFFER), GLuint{arrayBuffer});
  return true;
}

void directArrays(MtCommandQueue* q, GLenum mode, GLint first, GLsizei count, GLsizei primcount, bool instanced) {
  uint8_t* p = mtqPacketAt(q);
  const uint16_t size = instanced ? 32 : 24;
  putDrawHead(p, instanced ? opcodeOf(kGlSlotDrawArraysInstancedARB) : opcodeOf(kGlSlotDrawArrays), size, 0, mode);
  mtqPut<GLint>(p, 8, first);
  mtqPut<GLsizei>(p, 12, count);
  mtqPut<const void*>(p, 16, nullptr);
  if (instanced) mtqPut<GLsizei>(p, 24, primcount);
  mtqCommitPacket(q, p, size);
}

void drawArrays(GLenum mode, GLint first, GLsizei count, GLsizei primcount, bool instanced) {
  MtCommandQueue* q = mtqRunningQueue();
  if (!q) {
    if (instanced)
      glDrawArraysInstancedARB(mode, first, count, primcount);
    else
      glDrawArrays(mode, first, count);
    return;
  }
  // A negative count reads nothing: the GL reports it. A mode too wide for
  // the packet's 16-bit field goes whole, in place.
  if ((arraysInBuffers(q) || count <= 0) && mode <= 0x7FFF) return directArrays(q, mode, first, count, primcount, instanced);
  if (mode <= 0x7FFF && first >= 0 && repackable(q) &&
      copiedDraw<GLuint>(q, mode, first, count, nullptr, primcount, instanced))
    return;
  if (instanced)
    inPlace(q, kMtqOpDrawArraysInstancedInPlace, mode, first, count, primcount);
  else
    inPlace(q, kMtqOpDrawArraysInPlace, mode, first, count);
}

// Copies an element draw's vertices: vertex k is the element index k names.
bool copiedElements(MtCommandQueue* q, GLenum mode, GLsizei count, GLenum type, const void* indices,
                    GLsizei primcount, bool instanced) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      return copiedDraw(q, mode, 0, count, static_cast<const GLubyte*>(indices), primcount, instanced);
    case GL_UNSIGNED_SHORT:
      return copiedDraw(q, mode, 0, count, static_cast<const GLushort*>(indices), primcount, instanced);
    default:
      return copiedDraw(q, mode, 0, count, static_cast<const GLuint*>(indices), primcount, instanced);
  }
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei primcount, bool instanced) {
  MtCommandQueue* q = mtqRunningQueue();
  if (!q) {
    if (instanced)
      glDrawElementsInstancedARB(mode, count, type, indices, primcount);
    else
      glDrawElements(mode, count, type, indices);
    return;
  }
  const bool elementBuffer = q->currentVertexArray->elementArrayBuffer != 0;
  const bool clientArrays = !arraysInBuffers(q) && count > 0 && indexBytes(type) != 0;
  if (clientArrays && mode <= 0x7FFF && !elementBuffer && indices && repackable(q) &&
      copiedElements(q, mode, count, type, indices, primcount, instanced))
    return;
  if (clientArrays || mode > 0x7FFF) {
    if (instanced)
      inPlace(q, kMtqOpDrawElementsInstancedInPlace, mode, count, type, indices, primcount);
    else
      inPlace(q, kMtqOpDrawElementsInPlace, mode, count, type, indices);
    return;
  }
  // Direct: indices in a bound element buffer travel as their offset;
  // client-memory indices are copied. A negative count or a type the GL
  // refuses copies nothing.
  MtPayload payload{const_cast<void*>(indices), 0};
  if (!elementBuffer) {
    payload = {nullptr, 0};
    const uint32_t each = indexBytes(type);
    if (indices && count > 0 && each) {
      const size_t bytes = static_cast<size_t>(count) * each;
      payload = mtqAllocPayload(q, bytes);
      if (!payload.data) {
        // No room for the copy anywhere: the draw runs in place.
        if (instanced)
          inPlace(q, kMtqOpDrawElementsInstancedInPlace, mode, count, type, indices, primcount);
        else
          inPlace(q, kMtqOpDrawElementsInPlace, mode, count, type, indices);
        return;
      }
      std::memcpy(payload.data, indices, bytes);
    }
  }
  uint8_t* p = mtqPacketAt(q);
  const uint16_t size = instanced ? 32 : 24;
  putDrawHead(p, instanced ? opcodeOf(kGlSlotDrawElementsInstancedARB) : opcodeOf(kGlSlotDrawElements), size,
              payload.mustFree, mode);
  mtqPut<GLsizei>(p, 8, count);
  mtqPut<GLenum>(p, 12, type);
  mtqPut<const void*>(p, 16, payload.data);
  if (instanced) mtqPut<GLsizei>(p, 24, primcount);
  mtqCommitPacket(q, p, size);
}

}  // namespace

void mtDrawArrays(GLenum mode, GLint first, GLsizei count) { drawArrays(mode, first, count, 0, false); }

void mtDrawArraysInstancedARB(GLenum mode, GLint first, GLsizei count, GLsizei primcount) {
  drawArrays(mode, first, count, primcount, true);
}

void mtDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  drawElements(mode, count, type, indices, 0, false);
}

void mtDrawElementsInstancedARB(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei primcount) {
  drawElements(mode, count, type, indices, primcount, true);
}

void mtDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
  if (!mtqRunningQueue()) return glDrawRangeElements(mode, start, end, count, type, indices);
  drawElements(mode, count, type, indices, 0, false);
}

void mtMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
  if (!mtqRunningQueue()) return glMultiDrawArrays(mode, first, count, primcount);
  for (GLsizei i = 0; i < primcount; ++i)
    if (count[i] > 0) drawArrays(mode, first[i], count[i], 0, false);
}

void mtMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices,
                         GLsizei primcount) {
  if (!mtqRunningQueue()) return glMultiDrawElements(mode, count, type, indices, primcount);
  for (GLsizei i = 0; i < primcount; ++i)
    if (count[i] > 0) drawElements(mode, count[i], type, indices[i], 0, false);
}

void mtArrayElement(GLint i) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // No array enabled: the element sends nothing.
    if (q->currentVertexArray->enabledMask == 0 && q->unshadowedClientArrays == 0) return;
    if (arraysInBuffers(q)) return mtqEncode<opcodeOf(kGlSlotArrayElement)>(q, i);
    if (i >= 0 && emittable(q)) return mtqEmitArrayElement(q, q->currentVertexArray, i);
    return inPlace(q, kMtqOpArrayElementInPlace, i);
  }
  glArrayElement(i);
}

// The element-array draws read the element array and the vertex arrays
// when they run: with any of them in client memory the caller waits.
void mtDrawElementArrayATI(GLenum mode, GLsizei count) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    if (arraysInBuffers(q)) return mtqEncode<opcodeOf(kGlSlotDrawElementArrayATI)>(q, mode, count);
    return queueAndWait<kGlSlotDrawElementArrayATI>(q, mode, count);
  }
  glDrawElementArrayATI(mode, count);
}

void mtDrawRangeElementArrayATI(GLenum mode, GLuint start, GLuint end, GLsizei count) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    if (arraysInBuffers(q)) return mtqEncode<opcodeOf(kGlSlotDrawRangeElementArrayATI)>(q, mode, start, end, count);
    return queueAndWait<kGlSlotDrawRangeElementArrayATI>(q, mode, start, end, count);
  }
  glDrawRangeElementArrayATI(mode, start, end, count);
}

// Locked arrays may be copied by the GL when it locks them.
void mtLockArraysEXT(GLint first, GLsizei count) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    if (arraysInBuffers(q)) return mtqEncode<opcodeOf(kGlSlotLockArraysEXT)>(q, first, count);
    return queueAndWait<kGlSlotLockArraysEXT>(q, first, count);
  }
  glLockArraysEXT(first, count);
}

}  // namespace zticd

// Array draws of a running queue. A draw whose enabled arrays all live in
// buffer objects goes as its own packet (client-memory indices copied into
// a payload); a draw that reads any client array goes as an in-place draw,
// and the application thread waits until the render thread has run it, so
// the arrays may change as soon as the call returns.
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
  if ((arraysInBuffers(q) || count < 0) && mode <= 0x7FFF) return directArrays(q, mode, first, count, primcount, instanced);
  if (instanced)
    inPlace(q, kMtqOpDrawArraysInstancedInPlace, mode, first, count, primcount);
  else
    inPlace(q, kMtqOpDrawArraysInPlace, mode, first, count);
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
  if ((!arraysInBuffers(q) && count >= 0 && indexBytes(type) != 0) || mode > 0x7FFF) {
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
    if (arraysInBuffers(q)) return mtqEncode<opcodeOf(kGlSlotArrayElement)>(q, i);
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

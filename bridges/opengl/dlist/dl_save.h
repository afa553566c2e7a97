// What every save function shares: the list mode test, the dispatch table in
// force for the commands that execute through it, and the writer of a node's
// payload, which goes straight into the node taken from the arena.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_arena.h"

namespace zticd {

inline bool dlCompileAndExecute(const GlContext* gc) { return gc->listMode == GL_COMPILE_AND_EXECUTE; }

// The slot of the table a compile-and-execute call goes through: the
// immediate table the context has in force, never the compile copy.
template <typename Fn>
inline Fn* dlInForce(const GlContext* gc, int slot) {
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->dispatch[kDispatchA].slots;
  return reinterpret_cast<Fn*>(table[slot]);
}

// Normalised integers, computed in double precision.
inline GLfloat dlNorm(GLbyte c) { return static_cast<GLfloat>((2.0 * c + 1.0) * static_cast<double>(1.0f / 255.0f)); }
inline GLfloat dlNorm(GLshort c) {
  return static_cast<GLfloat>((2.0 * c + 1.0) * static_cast<double>(1.0f / 65535.0f));
}
inline GLfloat dlNorm(GLushort c) { return static_cast<GLfloat>(c * static_cast<double>(1.0f / 65535.0f)); }
inline GLfloat dlNorm(GLint c) { return static_cast<GLfloat>((2.0 * c + 1.0) * (1.0 / 4294967295.0)); }
inline GLfloat dlNorm(GLuint c) { return static_cast<GLfloat>(c * (1.0 / 4294967295.0)); }
// The byte-to-float table's entry: c times the single-precision 1/255.
inline GLfloat dlNormUnsignedByte(GLubyte c) { return static_cast<GLfloat>(c * static_cast<double>(1.0f / 255.0f)); }
// A signed colour byte in the unsigned encoding the colour commands use.
inline uint32_t dlColorByte(GLbyte c) { return static_cast<uint8_t>(2 * c + 1); }

// The payload of the node being recorded, written field by field in 32-bit
// words (doubles take two).
struct DlPayload {
  DlNode* node = nullptr;
  uint8_t* p = nullptr;

  template <typename T>
  void u(T v) {
    const uint32_t x = static_cast<uint32_t>(v);
    std::memcpy(p, &x, 4);
    p += 4;
  }
  void f(GLfloat v) {
    std::memcpy(p, &v, 4);
    p += 4;
  }
  void d(GLdouble v) {
    std::memcpy(p, &v, 8);
    p += 8;
  }
  // Four bytes in one word (a boolean is the first byte of its word).
  void bytes(uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    p[0] = static_cast<uint8_t>(a);
    p[1] = static_cast<uint8_t>(b);
    p[2] = static_cast<uint8_t>(c);
    p[3] = static_cast<uint8_t>(e);
    p += 4;
  }
  template <int N, typename T>
  void floats(const T* v) {
    for (int i = 0; i < N; ++i) f(static_cast<GLfloat>(v[i]));
  }
  template <int N>
  void doubles(const GLdouble* v) {
    std::memcpy(p, v, 8 * N);
    p += 8 * N;
  }
};

// A node of the opcode and payload size; false, with GL_OUT_OF_MEMORY
// latched and nothing recorded, when the arena cannot supply it.
inline bool dlSaveBegin(GlContext* gc, uint16_t opcode, uint32_t payloadBytes, DlPayload& o) {
  o.node = dlNodeNew(gc, opcode, payloadBytes);
  if (!o.node) return false;
  o.p = dlNodePayload(o.node);
  return true;
}
inline void dlSaveEnd(GlContext* gc, DlPayload& o) { dlNodeAppend(gc, o.node); }

}  // namespace zticd

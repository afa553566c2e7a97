// Client arrays and vertex array objects: the 32 array records of a vertex
// array object, the application objects behind vertex array names, the
// context's array-draw fields through which an array draw hands its request
// to the draw path, and the array dirty bits that make the next array draw
// choose its routines again.
//
// Array state is never validated when it is set: a change that can alter the
// drawing routine writes the array validators into the array draw slots, and
// the next array draw chooses the routines (array_draws.cpp).
// The records the GL context holds; the functions are declared in
// "globjects/client_arrays.h".
#pragma once

#include <cstdint>
#include <GL/gl.h>

namespace zticd {

struct GlContext;
struct BufferObject;

// Array numbers: also the bits of the masks and the attribute numbers of
// the vertex path.
constexpr int kArrayPosition = 0;
constexpr int kArrayWeight = 1;
constexpr int kArrayNormal = 2;
constexpr int kArrayColor = 3;
constexpr int kArraySecondaryColor = 4;
constexpr int kArrayFogCoord = 5;
constexpr int kArrayEdgeFlag = 6;
constexpr int kArrayColorIndex = 7;
constexpr int kArrayTexCoord0 = 8;   // 8 to 15: texture-coordinate sets 0 to 7
constexpr int kArrayGeneric0 = 16;   // 16 to 31: generic attributes 0 to 15
constexpr int kClientArrays = 32;

struct ClientArray {
  int32_t size;             // components per element (1 to 4)
  uint32_t elementBytes;    // size x bytes of one component; 0 for an unknown type
  uint32_t type;            // GL component type
  int32_t stride;           // as passed (0 = tightly packed)
  uint32_t effectiveStride; // stride, or element bytes when stride is 0
  uint8_t normalized;
  uint8_t integer;
  const void* pointer;      // client address, or byte offset into the buffer object
  uint32_t bufferName;      // GL_ARRAY_BUFFER name when the pointer was given; 0 = client memory
};

struct VertexArrayObject {
  ClientArray arrays[kClientArrays];
  uint32_t enabledMask;
  uint32_t activeMask;  // enabled and in use at the last array validation
  uint32_t bufferMask;  // bit n: array n has a buffer name
  BufferObject* buffers[kClientArrays];
  // The ATI element array.
  uint8_t elementArrayEnabled;
  const void* elementArrayPointer;
  uint32_t elementArrayType;  // GL_UNSIGNED_INT initially
  uint32_t elementArrayBufferName;
};

// An application vertex array object: allocated zeroed as one record.
struct AppVertexArray {
  uint32_t name;
  VertexArrayObject object;
  uint32_t elementBufferName;
  BufferObject* elementBuffer;  // holds one reference
};

// Array dirty bits.
constexpr uint32_t kArrayDirtyActive = 0x1;   // the active mask changed
constexpr uint32_t kArrayDirtyLayout = 0x2;   // size, type, flags or stride; client/buffer move
constexpr uint32_t kArrayDirtyBuffer = 0x4;   // the buffer object of an array changed
constexpr uint32_t kArrayDirtyPointer = 0x8;  // the pointer changed; client/buffer move
constexpr uint32_t kArrayDirtyReselect = 0x10;  // the cache mode changed: choose again

// The array draw in progress, as the array draws hand it to the draw path.
struct ArrayDrawFields {
  uint32_t indexCount;  // 0 for a non-indexed draw
  uint32_t first;
  uint32_t end;         // one past the last vertex; 0 with first for an unknown range
  const void* indices;  // client pointer, or byte offset into the element buffer
  uint32_t indexType;
  uint8_t fallback;     // set by the draw path: submit vertex by vertex
};

// The five routines the validators install.
using ArrayElementProc = void (*)(GLint);
using DrawArraysProc = void (*)(GLenum, GLint, GLsizei);
using DrawElementsProc = void (*)(GLenum, GLsizei, GLenum, const void*);
using DrawArraysInstancedProc = void (*)(GLenum, GLint, GLsizei, GLsizei);
using DrawElementsInstancedProc = void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei);

struct ChosenArrayRoutines {
  DrawArraysProc drawArrays;
  DrawElementsProc drawElements;
  ArrayElementProc arrayElement;
  DrawArraysInstancedProc drawArraysInstanced;
  DrawElementsInstancedProc drawElementsInstanced;
};

// The context's client-array state (GlContext::clientArrays). The
// array-state-changed flag is GlContext::clientArraysChanged, the
// array-streams-reusable flag GlContext::arrayStreamsReusable and the
// instance count GlContext::instanceCount.
struct ClientArrayState {
  VertexArrayObject defaultArray;  // the object of name 0
  uint32_t boundName;              // GL_VERTEX_ARRAY_BINDING
  AppVertexArray* bound;           // null for name 0
  VertexArrayObject* inForce;      // the bound object's, or the default one
  ArrayDrawFields draw;             // the array draw in progress
  uint32_t dirty;
  uint32_t dirtySeen;  // the dirty bits as the last validation found them
  ChosenArrayRoutines chosen;
  uint8_t locked;
  // An active array reads client memory through a null pointer (one whose
  // buffer was deleted, say): the array draws then draw nothing.
  uint8_t unreadable;
  int32_t lockFirst;
  int32_t lockCount;
  // The element buffer belongs to the vertex array object: while an
  // application object is bound, the default object's element buffer waits
  // here (holding one reference) and comes back to the GL_ELEMENT_ARRAY_BUFFER
  // binding when the default object is bound again.
  uint32_t defaultElementBufferName;
  BufferObject* defaultElementBuffer;
};

}  // namespace zticd

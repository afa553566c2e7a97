// What the client-array draw path reads of the client arrays: the array
// records of the vertex array object in force, the array-draw fields, the
// element buffer in force, the back end's storage handle of a buffer
// object and the types the chip does not fetch. Until the client arrays
// land, stub_client_arrays.cpp keeps one vertex array object and one set of
// array-draw fields for every context.
#pragma once

#include <cstdint>

namespace zticd {

struct BufferObject;
struct GlContext;
struct HwBuffer;

constexpr int kClientArrays = 32;

struct ClientArray {
  int32_t size;
  uint32_t elementBytes;
  uint32_t type;
  int32_t stride;
  uint32_t effectiveStride;
  uint8_t normalized;
  uint8_t integer;
  const void* pointer;  // client address, or byte offset into the buffer object
  uint32_t bufferName;
};

struct VertexArrayObject {
  ClientArray arrays[kClientArrays];
  uint32_t enabledMask;
  uint32_t activeMask;
  uint32_t bufferMask;
  BufferObject* buffers[kClientArrays];
  uint8_t elementArrayEnabled;
  const void* elementArrayPointer;
  uint32_t elementArrayType;
  uint32_t elementArrayBufferName;
};

// The array-draw fields of the draw in progress.
struct ArrayDrawFields {
  uint32_t indexCount;
  uint32_t first;
  uint32_t end;
  const void* indices;  // client pointer, or byte offset into the element buffer
  uint32_t indexType;
  uint8_t fallback;     // the draw path could not describe the arrays
};

VertexArrayObject* vcVertexArrayInForce(GlContext* gc);
ArrayDrawFields* vcArrayDraw(GlContext* gc);
BufferObject* vcElementBufferInForce(GlContext* gc);
// The back end's storage handle of a buffer object; 0 without storage.
HwBuffer** vcBufferStorage(BufferObject* buffer);
// Whether the context marks a vertex type as one the chip does not fetch.
bool vcTypeNotFetched(GlContext* gc, uint32_t type);

extern VertexArrayObject vcVertexArrayStandIn;
extern ArrayDrawFields vcArrayDrawStandIn;
extern BufferObject* vcElementBufferStandIn;

}  // namespace zticd

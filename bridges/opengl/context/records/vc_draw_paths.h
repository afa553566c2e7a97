// The draw paths that hand vertices to the hardware back end: the context's
// immediate batch, client arrays and display-list batches. Each describes
// its vertex streams in the context's DrawDescription, which the back end's
// draw slots read, and calls the draw slots.
// The records the GL context holds; the functions are declared in
// "immediate/vc_draw_paths.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwBuffer;
struct DlVertexBatch;

constexpr int kDrawMaxBuffers = 32;
constexpr int kDrawMaxStreams = 32;

// What a description holds.
constexpr uint32_t kDrawKindImmediate = 0;
constexpr uint32_t kDrawKindListBatch = 1;
constexpr uint32_t kDrawKindClientArrays = 2;  // stays valid while the array state is unchanged

// One attribute inside a vertex buffer.
struct StreamDescriptor {
  uint8_t buffer;     // index of its DrawBufferRecord
  uint8_t attribute;  // attribute number (0 position ... 16 + generic index)
  int32_t offset;     // bytes inside the vertex
  int32_t components;
  int32_t elementBytes;  // components x bytes of the type (0 for an unknown type)
  uint32_t type;         // GL type
  uint8_t normalized;
  uint8_t integer;
};

// One vertex buffer: its attributes sorted by offset, its stride, where its
// data lies and the back end's handle of an uploaded copy.
struct DrawBufferRecord {
  StreamDescriptor streams[kDrawMaxStreams];
  uint32_t streamCount;
  uint32_t stride;      // bytes
  const void* data;     // client data, or the byte offset inside the buffer object
  HwBuffer** vertexBuffer;  // address of the back-end vertex-buffer handle, 0 when none
};

// The draw in progress, as the draw paths describe it to the back end.
struct DrawDescription {
  uint32_t bufferCount;  // 1 for immediate and list batches
  DrawBufferRecord buffers[kDrawMaxBuffers];
  uint32_t indexType;        // GL_UNSIGNED_SHORT for immediate and list batches
  const void* indexPointer;  // client indices; 0 when they lie in a buffer
  HwBuffer** indexBuffer;    // address of the back-end index-buffer handle, 0 when none
  uint32_t indexOffset;      // bytes into the element buffer
  const uint8_t* edgeFlags;  // one byte per vertex; 0 when the vertices carry none
  uint64_t signature;        // layout signature of the described vertices
  uint32_t constantMask;     // consumed attributes the vertices lack: the back end takes current values
  uint32_t attributeMask;    // attributes the vertices hold
  uint32_t indexCount;       // 0: a draw without indices
  uint32_t firstVertex;
  uint32_t vertexCount;      // for client arrays the end vertex
  uint32_t kind;             // kDrawKind*
  void** drawObject;         // back-end draw-object handle of a batch drawn as a whole, 0 otherwise
  uint32_t allInBuffers;     // every array lies in a buffer object of a type the chip fetches
  uint32_t edgeFlagStride;   // bytes from one vertex's edge flag to the next; 0 reads as 1
};

}  // namespace zticd

// The GL context's description of the draw in progress, written by the GL
// side's draw paths before the preparation slot and read by the back end's
// draw preparation, vertex streams and draw encoders.
#pragma once

#include <cstdint>

namespace zticd {

struct DrawRequest {
  uint32_t indexType;        // GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
  const void* indexPointer;  // client address of the indices; null when they lie in a buffer
  void** indexBufferSlot;    // the slot holding the HwBuffer of the indices; null for client indices
  uint32_t indexOffset;      // byte offset of the first index in that buffer (0 with client indices)
  const uint8_t* edgeFlags;  // one edge-flag byte per draw position, or null
  uint32_t currentAttribMask;  // attributes whose current values apply
  uint32_t indexCount;       // 0: a draw without indices
  uint32_t firstVertex;
  uint32_t endVertex;        // one past the last vertex
  uint32_t vertexSourceKind;  // 2 client arrays, 1 the other batches
  void** cachedBufferSlot;   // a replayed cache batch's marker slot; null otherwise
  uint8_t allInBuffers;      // every array group lies in a video-memory buffer
  uint8_t pad[3];
};

}  // namespace zticd

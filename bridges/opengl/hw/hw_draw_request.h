// The GL side's description of the draw in progress, written by the draw
// paths (client arrays, immediate batches, display-list batches) before the
// back end's preparation slot and read by the preparation, the encoders and
// the vertex streams.
#pragma once

#include <cstdint>

namespace zticd {

struct HwBuffer;

constexpr int kHwMaxArrayGroups = 16;
constexpr int kHwMaxGroupAttributes = 16;

// Vertex source kinds.
constexpr uint32_t kHwSourceBatch = 1;
constexpr uint32_t kHwSourceClientArrays = 2;

struct DrawAttribute {
  uint32_t size;  // components, 1-4
  uint32_t type;  // GL type
  uint8_t normalized;
  uint8_t integer;
  uint8_t pad[2];
  uint32_t attribute;  // attribute number, 0-16
  uint32_t offset;     // bytes into the vertex
};

struct DrawArrayGroup {
  uint32_t attributeCount;
  DrawAttribute attributes[kHwMaxGroupAttributes];
  uint32_t stride;
  // The client data; for a group whose slot holds a buffer, the byte offset
  // of its data inside that buffer.
  const void* data;
  HwBuffer** bufferSlot;  // null: the group has no slot
};

struct DrawRequest {
  uint32_t indexType;           // GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
  const void* indexPointer;     // null when the indices lie in a buffer
  HwBuffer** indexBufferSlot;   // null for plain client indices
  uint32_t indexOffset;         // bytes into that buffer
  const uint8_t* edgeFlags;     // one byte per draw position, or null
  uint32_t currentAttribMask;   // vertex-array bits whose current values apply
  uint32_t indexCount;          // 0: a draw without indices
  uint32_t firstVertex;
  uint32_t endVertex;
  uint32_t vertexSourceKind;    // kHwSourceClientArrays or kHwSourceBatch
  void** cachedBufferSlot;      // a replayed cache batch's marker slot, else null
  uint8_t allInBuffers;
  uint8_t arraysUnchanged;      // the GL core saw no array change since the last draw
  uint8_t pad[2];
  uint32_t groupCount;
  DrawArrayGroup groups[kHwMaxArrayGroups];
};

}  // namespace zticd

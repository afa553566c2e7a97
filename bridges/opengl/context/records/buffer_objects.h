// Buffer objects of a GL context: the object record, the ten binding points
// with their mirrors in the client and texture state, the two indexed
// binding arrays, and the calls other modules make into them.
// The records the GL context holds; the functions are declared in
// "globjects/buffer_objects.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct TextureObject;

// One range handed to glFlushMappedBufferRange, relative to the buffer start.
struct BufferFlushedRange {
  int32_t offset;
  int32_t length;
};

// A bindable uniform that reads the buffer: its record (byte 1 is the
// user's buffer-changed flag) and what to call when the buffer dies.
struct BufferUniformUserNode {
  uint8_t* user;
  void (*release)(GlContext* gc, uint8_t* user);
  BufferUniformUserNode* next;
};

// The shader front end's uniform-user record: one byte per 16-byte block
// of the buffer (1 = unchanged since last read) and the users.
struct BufferUniformUsers {
  uint8_t* dirtyMap;
  BufferUniformUserNode* users;
};

// An application vertex array object that holds the buffer.
struct BufferVertexArrayUser {
  void* vertexArray;
  BufferVertexArrayUser* next;
};

constexpr uint32_t kBufferDeletePending = 0x1;

struct BufferObject {
  int32_t refCount;
  uint32_t flags;  // kBufferDeletePending
  uint8_t storageValid;
  void* backEnd;
  uint32_t name;
  int32_t size;
  uint32_t usage;
  uint32_t access;  // GL_BUFFER_ACCESS
  uint8_t mapped;
  void* mapPointer;
  uint32_t mapAccess;  // GL_MAP_*_BIT of the mapping
  int32_t mapOffset;
  int32_t mapLength;
  BufferFlushedRange* flushedRanges;
  int32_t flushedRangeCount;
  uint8_t* shadow;
  int32_t shadowCapacity;
  uint8_t shadowCurrent;
  uint8_t mapThroughShadow;
  BufferUniformUsers* uniformUsers;
  BufferVertexArrayUser* vertexArrayUsers;
};

// An indexed binding point: {buffer name, buffer object, offset, size}; a
// size of -1 is the whole buffer.
struct IndexedBufferBinding {
  uint32_t name;
  BufferObject* object;
  int32_t offset;
  int32_t size;
};

struct BufferBindingPoint {
  uint32_t name;
  BufferObject* object;
};

// Binding indices; the index is also what the back end receives.
enum BufferBindingIndex : uint32_t {
  kBufferBindingArray = 0,
  kBufferBindingElementArray = 1,
  kBufferBindingPixelPack = 2,
  kBufferBindingPixelUnpack = 3,
  kBufferBindingBindableUniform = 4,
  kBufferBindingTexture = 5,
  kBufferBindingTransformFeedback = 6,
  kBufferBindingUniform = 7,
  kBufferBindingCopyRead = 8,
  kBufferBindingCopyWrite = 9,
  kBufferBindingCount = 10,
};

struct BufferObjectState {
  BufferObject bufferTemplate;  // what every new object starts as
  BufferBindingPoint bindings[kBufferBindingCount];
  uint32_t indexedCounts[kBufferBindingCount];
  IndexedBufferBinding* indexed[kBufferBindingCount];
};

}  // namespace zticd

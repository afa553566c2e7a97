// The GPU buffers behind a linked GLSL program's private uniform storage:
// created and destroyed with the storage, and the changed 16-byte blocks of
// its system copy copied in before the program's constant buffers are bound.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwResource;
struct UniformStorageHandle;

// The back end's record of one storage (the storage buffer object's backEnd
// word): the buffer resource and its size in bytes. Both are 0 when the
// buffer could not be created.
struct HwUniformStorage {
  HwResource* resource;
  uint32_t size;
  uint32_t pad;
};

// A buffer of `bytes` bytes; null when the record cannot be allocated.
void* hwCreateUniformStorage(GlContext* gc, uint32_t bytes);
// Destroys the buffer and frees the record; nothing for null.
void hwReleaseUniformStorage(GlContext* gc, void* record);
// Copies every run of dirty 16-byte blocks of the storage's system copy into
// its buffer and clears their dirty bytes.
void hwUpdateUniformStorage(GlContext* gc, UniformStorageHandle* handle);

}  // namespace zticd

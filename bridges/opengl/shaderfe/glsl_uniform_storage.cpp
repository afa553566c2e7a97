// Uniform storage of linked GLSL programs: one handle per stage and
// constant-buffer slot over a nameless buffer object that holds the values
// in 16-byte registers (system copy), one dirty byte per register and the
// back end's hardware record; and the GL types of the library's type codes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

// Builds and releases the memory that uniform values live in, and turns type codes into GL enums.
// gcCreateUniformStorage allocates a handle, its buffer, the system copy, the dirty map and the
// back end's record, and gives a partial result to gcFreeUniformStorage, which therefore has to
// cope with half-built storage. The setters and queries work on the system copy made here. The
// handle's bound flag settles ownership: a handle that is not bound owns everything below it.
UniformStorageHandle* gcCreateUniformStorage(GlContext* gc, uint32_t words) {
  auto* handle = static_cast<UniformStorageHandle*>(gc->services.calloc(gc, 1, sizeof(UniformStorageHandle)));
  if (!handle) return nullptr;
  // Rounds up to whole registers: 5 words are 20 bytes, so 2 registers and 32 bytes.
  const uint64_t registers = (uint64_t{words} * 4 + 15) / 16;
  const uint64_t bytes = registers * 16;
  handle->bound = 0;
  // size is a signed 32-bit field, so the largest multiple of 16 that fits is the limit. The
  // handle has no storage yet, so only the handle itself is released.
  if (bytes > 0x7FFFFFF0u) {
    gcFreeUniformStorage(gc, handle);
    return nullptr;
  }
  auto* storage = static_cast<BufferObject*>(gc->services.calloc(gc, 1, sizeof(BufferObject)));
  auto* users = static_cast<BufferUniformUsers*>(gc->services.calloc(gc, 1, sizeof(BufferUniformUsers)));
  if (storage) {
    storage->size = static_cast<int32_t>(bytes);
    storage->shadow = static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes)));
    storage->uniformUsers = users;
    if (users) {
      users->dirtyMap = static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(registers)));
      users->users = nullptr;
    }
    storage->backEnd = gc->hw.createUniformStorage(gc, static_cast<uint32_t>(bytes));
  }
  handle->storage = storage;
  // Checked in one place after all attempts. This relies on calloc leaving pointers that were not
  // reached at null.
  if (!storage || !users || !storage->shadow || !users->dirtyMap || !storage->backEnd) {
    // Without a buffer, users cannot be reached from the handle and would leak; otherwise
    // gcFreeUniformStorage finds it through the buffer.
    if (!storage) gc->services.free(gc, users);
    gcFreeUniformStorage(gc, handle);
    return nullptr;
  }
  std::memset(storage->shadow, 0, static_cast<size_t>(bytes));
  // Every register starts dirty, and so does the handle, so that the initial zeros count as
  // changes still to be passed on.
  std::memset(users->dirtyMap, 1, static_cast<size_t>(registers));
  handle->dirty = 1;
  return handle;
}

void gcFreeUniformStorage(GlContext* gc, UniformStorageHandle* handle) {
  if (!handle) return;
  // The parts go before the buffer that points to them. A bound handle is only unlinked, leaving
  // the buffer's memory alone.
  if (!handle->bound) {
    if (BufferObject* storage = handle->storage) {
      gc->services.free(gc, storage->shadow);
      if (BufferUniformUsers* users = storage->uniformUsers) {
        gc->services.free(gc, users->dirtyMap);
        gc->services.free(gc, users);
      }
      if (storage->backEnd) gc->hw.releaseUniformStorage(gc, storage->backEnd);
      gc->services.free(gc, storage);
    }
  } else {
    gcUnlinkUniformStorage(gc, handle);
  }
  gc->services.free(gc, handle);
}

GLenum gcShaderTypeEnum(uint32_t typeCode) {
  // The position is the type code, so the order has to match the code ranges in the setters and
  // queries: 12 to 20 are the matrices, with 15 as 2x3, and 21 to 24 the unsigned types. Codes
  // past the table give 0, as a struct does.
  static const GLenum kTypes[] = {
      GL_INT, GL_INT_VEC2, GL_INT_VEC3, GL_INT_VEC4,
      GL_BOOL, GL_BOOL_VEC2, GL_BOOL_VEC3, GL_BOOL_VEC4,
      GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4,
      GL_FLOAT_MAT2, GL_FLOAT_MAT3, GL_FLOAT_MAT4,
      GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x2, GL_FLOAT_MAT3x4, GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3,
      GL_UNSIGNED_INT, GL_UNSIGNED_INT_VEC2, GL_UNSIGNED_INT_VEC3, GL_UNSIGNED_INT_VEC4,
      GL_SAMPLER_1D, GL_SAMPLER_2D, GL_SAMPLER_3D, GL_SAMPLER_CUBE, GL_SAMPLER_2D_RECT, GL_SAMPLER_2D_RECT_SHADOW,
      GL_SAMPLER_1D_SHADOW, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_1D_ARRAY, GL_SAMPLER_2D_ARRAY,
      GL_SAMPLER_1D_ARRAY_SHADOW, GL_SAMPLER_2D_ARRAY_SHADOW, GL_SAMPLER_CUBE_SHADOW, GL_SAMPLER_BUFFER,
      GL_INT_SAMPLER_1D, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_3D, GL_INT_SAMPLER_CUBE, GL_INT_SAMPLER_2D_RECT,
      GL_INT_SAMPLER_1D_ARRAY, GL_INT_SAMPLER_2D_ARRAY, GL_INT_SAMPLER_BUFFER,
      GL_UNSIGNED_INT_SAMPLER_1D, GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_3D,
      GL_UNSIGNED_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_2D_RECT, GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,
      GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, GL_UNSIGNED_INT_SAMPLER_BUFFER,
      0,  // a struct
  };
  static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == 56, "codes 0 to 55");
  return typeCode < 56 ? kTypes[typeCode] : 0;
}

}  // namespace zticd

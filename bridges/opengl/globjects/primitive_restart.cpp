// Primitive restart: glPrimitiveRestartIndex and the scan that splits an
// index stream at its restart indices. The chip has no restart index, so an
// indexed draw with restart on is drawn as one draw per run.
#include "globjects/primitive_restart.h"

#include <GL/glext.h>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/buffer_objects.h"

namespace zticd {

namespace {

uint32_t indexAt(const uint8_t* data, GLenum type, GLsizei k) {
  if (type == GL_UNSIGNED_BYTE) return data[k];
  if (type == GL_UNSIGNED_SHORT) return reinterpret_cast<const uint16_t*>(data)[k];
  return reinterpret_cast<const uint32_t*>(data)[k];
}

}  // namespace

const uint8_t* gcRestartIndexData(GlContext* gc, GLsizei count, GLenum type, const void* indices) {
  const BufferBindingPoint& e = gc->bufferObjects.bindings[kBufferBindingElementArray];
  if (e.name == 0) return static_cast<const uint8_t*>(indices);
  BufferObject* b = e.object;
  const uint32_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
  const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
  if (!b || b->size <= 0 || offset + uint64_t{static_cast<uint32_t>(count)} * size > static_cast<uint64_t>(b->size))
    return nullptr;
  const uint8_t* shadow = gcBufferShadow(gc, b);
  if (!shadow) return nullptr;
  return b->shadowCurrent ? shadow + offset : nullptr;
}

bool gcNextRestartRun(const uint8_t* data, GLenum type, uint32_t restartIndex, GLsizei count, GLsizei* at,
                      GLsizei* runFirst, GLsizei* runCount) {
  if (*at >= count) return false;
  GLsizei k = *at;
  *runFirst = k;
  while (k < count && indexAt(data, type, k) != restartIndex) ++k;
  *runCount = k - *runFirst;
  *at = k + 1;
  return true;
}

void imPrimitiveRestartIndex(GLuint index) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  gcFlushDeferred(gc);
  gc->primitiveRestartIndex = index;
}

}  // namespace zticd

// Primitive restart: the restart index, and the runs of an index stream
// between the indices that equal it.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace zticd {

struct GlContext;

// The index data of an indexed draw for the restart scan: the client
// pointer, or the element buffer's system-memory copy, brought up to date
// when it is not. Null when it cannot be read (GL_OUT_OF_MEMORY recorded
// when the copy could not be made).
const uint8_t* gcRestartIndexData(GlContext* gc, GLsizei count, GLenum type, const void* indices);

// The next run of indices from *at that holds no restart index: its first
// position and its length (0 for two restart indices in a row or one at
// the start). *at moves past the run and the restart index that ends it.
// False when *at reached count.
bool gcNextRestartRun(const uint8_t* data, GLenum type, uint32_t restartIndex, GLsizei count, GLsizei* at,
                      GLsizei* runFirst, GLsizei* runCount);

}  // namespace zticd

// Stand-ins for the neighbouring services of stub_globject_neighbours.h.
#include "globjects/stub_globject_neighbours.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "globjects/framebuffer_objects.h"

namespace zticd {

// Records present hints in one global record, where a new hint overwrites the last rectangle and
// count while the call counter keeps growing, and answers storage-format queries from constant
// tables that depend on nothing but the internal format.
StandInNeighbours gcStandInNeighbours = {};

void gcPresentSwapHint(GlContext*, DrawableDevice*, const RECT* bound, uint32_t count) {
  ++gcStandInNeighbours.presentHints;
  // The rectangle is read without a test, so the caller must pass a valid one.
  gcStandInNeighbours.lastHintBound = *bound;
  gcStandInNeighbours.lastHintCount = count;
}

// Bit counts of the formats the stand-in knows; others have none.
const StorageFormatBits* gcChooseStorageFormat(GlContext*, uint32_t internalFormat) {
  static const StorageFormatBits kRgba8 = {8, 8, 8, 8, 0, 0};
  static const StorageFormatBits kRgb8 = {8, 8, 8, 0, 0, 0};
  static const StorageFormatBits kRgb565 = {5, 6, 5, 0, 0, 0};
  static const StorageFormatBits kDepth16 = {0, 0, 0, 0, 16, 0};
  static const StorageFormatBits kDepth24Stencil8 = {0, 0, 0, 0, 24, 8};
  static const StorageFormatBits kStencil8 = {0, 0, 0, 0, 0, 8};
  static const StorageFormatBits kNone = {};
  switch (internalFormat) {
    case GL_RGBA: case GL_RGBA8: return &kRgba8;
    case GL_RGB: case GL_RGB8: return &kRgb8;
    case GL_RGB565: return &kRgb565;
    case GL_DEPTH_COMPONENT16: return &kDepth16;
    // Depth-only requests share the packed format, so GL_DEPTH_COMPONENT24 also reports 8 stencil
    // bits.
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT24: case GL_DEPTH24_STENCIL8: case GL_DEPTH_STENCIL:
      return &kDepth24Stencil8;
    case GL_STENCIL_INDEX8: case GL_STENCIL_INDEX: return &kStencil8;
    // An unknown format gets all-zero counts, not null, so the result can be read without a test.
    default: return &kNone;
  }
}

}  // namespace zticd

// Stand-ins for the neighbours of framebuffer objects and buffer regions
// (stub_globject_neighbours.h).
#include "globjects/stub_globject_neighbours.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "globjects/framebuffer_objects.h"

namespace zticd {

StandInNeighbours gcStandInNeighbours = {};

namespace {

StandInTexture* record(const void* texture) { return static_cast<StandInTexture*>(const_cast<void*>(texture)); }

}  // namespace

void* gcFindAttachableTexture(GlContext*, uint32_t name) {
  if (name == 0) return nullptr;
  for (StandInTexture& t : gcStandInNeighbours.textures)
    if (t.name == name) return &t;
  return nullptr;
}

uint32_t gcAttachableTextureName(const void* texture) { return record(texture)->name; }
uint32_t gcAttachableTextureTarget(const void* texture) { return record(texture)->target; }
int32_t gcAttachableTextureBaseLevel(const void* texture) { return record(texture)->baseLevel; }
int32_t gcAttachableTextureLayers(const void* texture) { return record(texture)->layers; }

bool gcAttachableTextureImage(const void* texture, int32_t face, int32_t level, AttachableImage* image) {
  const StandInTexture* t = record(texture);
  if (level != t->baseLevel || face < 0 || face >= 6) return false;
  *image = t->images[face];
  return true;
}

bool gcRetainAttachableTexture(GlContext*, void* texture, FramebufferObject*) {
  StandInTexture* t = record(texture);
  if (t->failUserAdd) return t->failUserAdd = 0, false;
  ++t->refCount;
  return true;
}

void gcReleaseAttachableTexture(GlContext*, void* texture, FramebufferObject*, bool) {
  StandInTexture* t = record(texture);
  --t->refCount;
}

void* gcBoundAttachableTexture(GlContext*, uint32_t) { return gcStandInNeighbours.bound; }

void gcGenerateMipmapLevels(GlContext*, void*, int32_t face, int32_t) {
  ++gcStandInNeighbours.mipmapCalls;
  gcStandInNeighbours.lastMipmapFace = face;
}

void gcPresentSwapHint(GlContext*, DrawableDevice*, const RECT* bound, uint32_t count) {
  ++gcStandInNeighbours.presentHints;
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
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT24: case GL_DEPTH24_STENCIL8: case GL_DEPTH_STENCIL:
      return &kDepth24Stencil8;
    case GL_STENCIL_INDEX8: case GL_STENCIL_INDEX: return &kStencil8;
    default: return &kNone;
  }
}

}  // namespace zticd

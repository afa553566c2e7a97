// Stand-ins for the neighbouring services of stub_texture_neighbours.h.
#include "globjects/stub_texture_neighbours.h"

#include <GL/glext.h>

namespace zticd {

GcTextureNeighbourCalls gcTextureNeighbourCalls = {};

// The integer internal formats of the texture-image Part.
bool gcIsIntegerInternalFormat(uint32_t internalFormat) {
  ++gcTextureNeighbourCalls.integerFormat;
  return (internalFormat >= GL_RGBA32UI && internalFormat <= GL_LUMINANCE_ALPHA8I_EXT) ||
         (internalFormat >= GL_R8I && internalFormat <= GL_RG32UI);
}

void gcReleasePbufferImages(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.releasePbufferImages; }
void gcDetachTextureFromBoundFramebuffers(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.detachFromFramebuffers; }
void gcRemoveTextureBufferUser(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.removeBufferUser; }
void swReleaseTextureCopy(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.releaseSoftwareCopy; }

}  // namespace zticd

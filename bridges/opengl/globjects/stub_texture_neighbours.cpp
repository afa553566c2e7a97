// Stand-ins for the neighbouring services of stub_texture_neighbours.h.
#include "globjects/stub_texture_neighbours.h"

#include <GL/glext.h>

namespace zticd {

// Each hook ignores its arguments and only raises its own counter in one shared record, so the
// context and texture stay untouched and the order of calls does not matter.
GcTextureNeighbourCalls gcTextureNeighbourCalls = {};

void gcReleasePbufferImages(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.releasePbufferImages; }
void gcDetachTextureFromBoundFramebuffers(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.detachFromFramebuffers; }
void gcRemoveTextureBufferUser(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.removeBufferUser; }
void swReleaseTextureCopy(GlContext*, TextureObject*) { ++gcTextureNeighbourCalls.releaseSoftwareCopy; }

}  // namespace zticd

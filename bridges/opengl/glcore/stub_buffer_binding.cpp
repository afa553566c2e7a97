// Stand-in for the buffer objects' binding of a name to a binding point,
// until the buffer-object module lands: it stores the name in the pixel
// buffer binding word that the pixel-store state keeps (or the context's
// GL_TEXTURE_BUFFER word) and counts its calls.
#include "glcore/client_attrib_stack.h"
#include "context/gl_context.h"

namespace zticd {

int32_t gcBindBufferObjectCalls = 0;

void gcBindBufferObject(GlContext* gc, uint32_t bindingPoint, uint32_t name) {
  ++gcBindBufferObjectCalls;
  if (bindingPoint == kGcBindingPixelPack) gc->pixel.store.packBufferBinding = name;
  if (bindingPoint == kGcBindingPixelUnpack) gc->pixel.store.unpackBufferBinding = name;
  if (bindingPoint == kGcBindingTextureBuffer) gc->textureBufferBinding = name;
}

}  // namespace zticd

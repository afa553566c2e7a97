// glPushClientAttrib and glPopClientAttrib.
#include "glcore/client_attrib_stack.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/buffer_objects.h"

namespace zticd {

void imPushClientAttrib(GLbitfield mask) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  gcFlushDeferred(gc);
  ClientAttribStack& s = gc->clientAttribStack;
  if (!s.base) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  // top points at the next free slot. At full depth it is one past the last slot and must not be
  // read, so this test comes before the dereference below.
  if (s.top >= s.base + kGcClientAttribStackDepth) return gcSetContextError(gc, GL_STACK_OVERFLOW);
  // A slot keeps its entry after a pop, so memory is allocated only the first time a depth is
  // reached.
  if (!*s.top) {
    *s.top = static_cast<ClientAttribEntry*>(gc->services.calloc(gc, 1, sizeof(ClientAttribEntry)));
    if (!*s.top) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  }
  ClientAttribEntry& e = **s.top;
  // Moves only once the entry exists, so a failed allocation leaves the stack as it was.
  ++s.top;
  // Tells the pop which groups to restore. A mask of 0 still takes up a level.
  e.mask = mask;
  if (mask & GL_CLIENT_PIXEL_STORE_BIT) e.pixelStore = gc->pixel.store;
  if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    e.vertexArrays = gc->clientArrays.defaultArray;
    e.arrayBufferBinding = gc->bufferObjects.bindings[kBufferBindingArray].name;
    e.elementArrayBufferBinding = gc->bufferObjects.bindings[kBufferBindingElementArray].name;
  }
}

void imPopClientAttrib() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  gcFlushDeferred(gc);
  ClientAttribStack& s = gc->clientAttribStack;
  if (!s.base || s.top == s.base) return gcSetContextError(gc, GL_STACK_UNDERFLOW);
  // The slot below top always holds an entry, because a push fills it before advancing.
  --s.top;
  ClientAttribEntry& e = **s.top;
  if (e.mask & GL_CLIENT_PIXEL_STORE_BIT) {
    PixelStoreState& store = gc->pixel.store;
    // Only pack and unpack are copied. Assigning the whole store would make the bindings below
    // compare equal, and the binds would be skipped.
    store.pack = e.pixelStore.pack;
    store.unpack = e.pixelStore.unpack;
    gc->hw.pixelStoreChanged(gc);
    if (e.pixelStore.packBufferBinding != store.packBufferBinding)
      gcBindBufferObject(gc, kGcBindingPixelPack, e.pixelStore.packBufferBinding);
    if (e.pixelStore.unpackBufferBinding != store.unpackBufferBinding)
      gcBindBufferObject(gc, kGcBindingPixelUnpack, e.pixelStore.unpackBufferBinding);
  }
  if (e.mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    // Each array takes the object its saved name now has, through a bind at
    // the array point; then the saved bindings come back.
    VertexArrayObject& v = gc->clientArrays.defaultArray;
    // This also brings back the object pointers from push time, which may be out of date until the
    // loop replaces them.
    v = e.vertexArrays;
    for (int n = 0; n < kClientArrays; ++n) {
      gcBindBufferObject(gc, kBufferBindingArray, v.arrays[n].bufferName);
      v.buffers[n] = gc->bufferObjects.bindings[kBufferBindingArray].object;
    }
    gc->clientArrays.dirty |= kArrayDirtyActive | kArrayDirtyLayout | kArrayDirtyBuffer;
    // The loop leaves the last array's buffer bound. If that is 0 and the saved name is 5, this
    // binds 5 again.
    if (e.arrayBufferBinding != gc->bufferObjects.bindings[kBufferBindingArray].name)
      gcBindBufferObject(gc, kBufferBindingArray, e.arrayBufferBinding);
    if (e.elementArrayBufferBinding != gc->bufferObjects.bindings[kBufferBindingElementArray].name)
      gcBindBufferObject(gc, kBufferBindingElementArray, e.elementArrayBufferBinding);
    gcInstallArrayValidators(gc);
    gc->hw.clientStateChanged(gc, gc->clientActiveTexture);
  }
  e.mask = 0;
}

int32_t gcInitClientAttribStack(GlContext* gc) {
  ClientAttribStack& s = gc->clientAttribStack;
  s.base = static_cast<ClientAttribEntry**>(
      gc->services.calloc(gc, kGcClientAttribStackDepth, sizeof(ClientAttribEntry*)));
  s.top = s.base;
  // Failure is recorded as a GL error while the result stays 1. With base null, a push reports
  // GL_OUT_OF_MEMORY and a pop GL_STACK_UNDERFLOW.
  if (!s.base) gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 1;
}

void gcFreeClientAttribStack(GlContext* gc) {
  ClientAttribStack& s = gc->clientAttribStack;
  if (s.base) {
    // Stopping at the first null slot is enough, since pushes fill slots from the bottom and pops
    // never empty them.
    for (int i = 0; i < kGcClientAttribStackDepth && s.base[i]; ++i) gc->services.free(gc, s.base[i]);
    gc->services.free(gc, s.base);
  }
  // With both pointers null, a later push or pop takes its error path instead of reading freed
  // memory.
  s.base = s.top = nullptr;
}

}  // namespace zticd

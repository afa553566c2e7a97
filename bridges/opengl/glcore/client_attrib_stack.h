// The client attribute stack (glPushClientAttrib / glPopClientAttrib). An
// entry holds the pixel-store group: the pack and unpack records and the two
// pixel buffer bindings. The vertex-array group has no state to save until
// vertex array objects exist; its bit is stored with the entry and ignored.
#pragma once

#include <cstdint>

#include "glcore/pixel_state.h"

namespace zticd {

struct GlContext;

constexpr int kGcClientAttribStackDepth = 16;

struct ClientAttribEntry {
  PixelStoreState pixelStore;
  uint32_t mask;
};

struct ClientAttribStack {
  ClientAttribEntry** base;  // kGcClientAttribStackDepth slots, each allocated on first use
  ClientAttribEntry** top;   // the next free slot
};

// Binding points of the buffer targets the client stack restores.
constexpr uint32_t kGcBindingPixelPack = 2;
constexpr uint32_t kGcBindingPixelUnpack = 3;
constexpr uint32_t kGcBindingTextureBuffer = 5;  // restored by the server stack's texture group

// Context creation (a failed allocation records GL_OUT_OF_MEMORY and leaves
// a context without a client stack) and destruction.
int32_t gcInitClientAttribStack(GlContext* gc);
void gcFreeClientAttribStack(GlContext* gc);

}  // namespace zticd

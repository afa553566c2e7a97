// The client attribute stack (glPushClientAttrib / glPopClientAttrib). An
// entry holds the pixel-store group (the pack and unpack records and the two
// pixel buffer bindings) and the vertex-array group (the default vertex
// array object with the array and element-array buffer bindings).
// The records the GL context holds; the functions are declared in
// "glcore/client_attrib_stack.h".
#pragma once

#include <cstdint>

#include "context/records/client_arrays.h"
#include "context/records/pixel_state.h"

namespace zticd {

struct GlContext;

constexpr int kGcClientAttribStackDepth = 16;

struct ClientAttribEntry {
  PixelStoreState pixelStore;
  uint32_t mask;
  VertexArrayObject vertexArrays;
  uint32_t arrayBufferBinding;
  uint32_t elementArrayBufferBinding;
};

struct ClientAttribStack {
  ClientAttribEntry** base;  // kGcClientAttribStackDepth slots, each allocated on first use
  ClientAttribEntry** top;   // the next free slot
};

// Binding points of the buffer targets the client stack restores.
constexpr uint32_t kGcBindingPixelPack = 2;
constexpr uint32_t kGcBindingPixelUnpack = 3;
constexpr uint32_t kGcBindingTextureBuffer = 5;  // restored by the server stack's texture group

}  // namespace zticd

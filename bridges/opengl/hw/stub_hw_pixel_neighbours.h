// Stand-ins for what the pixel operations call in modules not built yet:
// the storage handle of a buffer object (buffer objects on the chip), and
// the drawable code's written-since-present mark, accumulation surface pair
// and colour buffers as textures. Each records its call; the module
// that defines one deletes its stand-in here.
#pragma once

#include <cstdint>

namespace zticd {

struct BufferObject;
struct CilResource;
struct CilViewDesc;
struct GlContext;
struct HwBuffer;

// The draw drawable's accumulation surface (its resource and render-target
// view) and its twin (resource and texture view).
struct HwAccumSurfaces {
  CilResource* surface;
  CilViewDesc* target;
  CilResource* twin;
  CilViewDesc* twinTexture;
};

struct HwPixelStubControl {
  uint32_t drawableWritten;  // calls of hwMarkDrawableWritten
  HwAccumSurfaces accum;     // what hwAccumulationSurfaces answers (no surface: none)
  CilViewDesc* frontTexture;  // what hwDrawableColourTexture answers
  CilViewDesc* backTexture;
};
extern HwPixelStubControl hwPixelStubs;
void hwResetPixelStubs();

// The slot holding a buffer object's HwBuffer, or null when it has no
// storage. The stand-in takes the object's back-end word as that slot's
// contents.
HwBuffer** hwBufferObjectStorage(BufferObject* buffer);
// Marks the draw drawable as written since its last present.
void hwMarkDrawableWritten(GlContext* gc);
// The accumulation surface pair; false when the drawable has none.
bool hwAccumulationSurfaces(GlContext* gc, HwAccumSurfaces* out);
// The drawable's front or back colour buffer as a texture view.
CilViewDesc* hwDrawableColourTexture(GlContext* gc, bool front);

}  // namespace zticd

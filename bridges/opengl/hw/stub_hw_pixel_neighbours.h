// Stand-ins for what the pixel operations call in modules not built yet:
// the drawable code's written-since-present mark, accumulation surface pair
// and colour buffers as textures. Each records its call; the module
// that defines one deletes its stand-in here.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;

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

// Marks the draw drawable as written since its last present.
void hwMarkDrawableWritten(GlContext* gc);
// The accumulation surface pair; false when the drawable has none.
bool hwAccumulationSurfaces(GlContext* gc, HwAccumSurfaces* out);
// The drawable's front or back colour buffer as a texture view.
CilViewDesc* hwDrawableColourTexture(GlContext* gc, bool front);

}  // namespace zticd

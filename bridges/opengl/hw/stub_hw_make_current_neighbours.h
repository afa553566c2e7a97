// Stand-ins for the steps of make-current and lose-current that belong to
// modules not built yet: stream buffers, window drawables and their surfaces,
// the shader-state writer and the fixed-function constants (the device's
// post-open set-up is the adapter opening's stand-in). Each records its call by name in
// hwContextNeighbourCalls, in order with the context-creation steps.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct DrawableDevice;
struct GlContext;
struct HwContext;

// Test hooks of the stand-ins.
struct HwMakeCurrentStubControl {
  bool drawSurfacesMissing;   // the draw drawable's state is not valid
  bool shaderStatesWritten;   // the shader-state writer reports its state written
};
extern HwMakeCurrentStubControl hwMakeCurrentStubs;

// Binds the window drawable's draw buffers, and its read buffer.
void hwBindWindowDrawBuffers(GlContext* gc);
void hwBindWindowReadBuffer(GlContext* gc);
// True when the draw drawable's back-end state exists with its surfaces.
bool hwDrawableStateValid(GlContext* gc);
// Attaches the drawable's surfaces to the context's device, and detaches them.
void hwAttachDrawableSurfaces(GlContext* gc);
void hwDetachDrawableSurfaces(GlContext* gc);
// Binds colour, depth and stencil targets with their mode bytes; all null
// unbinds every target.
void hwSetRenderTargets(HwContext* hw, uint8_t noBlend, uint8_t noDither, uint8_t modeC, uint8_t modeD,
                        void* const colour[8], void* depth, void* stencil, uint32_t presentWord);
// Waits for and forgets the drawable's resources, then submits.
void hwFlushDrawable(GlContext* gc, DrawableDevice* drawable);
// Writes one shader state of the context at the cursor; true when written.
bool cilWriteShaderState(CilDevice* device, void* shaderState, uint32_t** cursor);
// The fixed-function emulation's constant set-up for a context new on the chip.
void ffeSetupChipConstants(GlContext* gc);

}  // namespace zticd

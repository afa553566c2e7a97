// Stand-ins for the steps of make-current and lose-current that belong to
// modules not built yet: the shader-state writer and the fixed-function constants (the device's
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
  bool shaderStatesWritten;   // the shader-state writer reports its state written
};
extern HwMakeCurrentStubControl hwMakeCurrentStubs;

// Writes one shader state of the context at the cursor; true when written.
bool cilWriteShaderState(CilDevice* device, void* shaderState, uint32_t** cursor);
// The fixed-function emulation's constant set-up for a context new on the chip.
void ffeSetupChipConstants(GlContext* gc);

}  // namespace zticd

// Recording stand-ins of the make-current neighbours; each later module
// replaces its function by deleting the definition here.
#include "hw/stub_hw_make_current_neighbours.h"

#include "cil/cil_device.h"
#include "cil/cm_context.h"
#include "hw/stub_hw_context_neighbours.h"

namespace zticd {

HwMakeCurrentStubControl hwMakeCurrentStubs = {false, false};

namespace {

void record(const char* name, const void* subject, uint32_t value = 0) {
  hwContextNeighbourCalls.push_back({name, subject, value});
}

}  // namespace


void hwBindWindowDrawBuffers(GlContext* gc) { record("hwBindWindowDrawBuffers", gc); }
void hwBindWindowReadBuffer(GlContext* gc) { record("hwBindWindowReadBuffer", gc); }

bool hwDrawableStateValid(GlContext* gc) {
  record("hwDrawableStateValid", gc);
  return !hwMakeCurrentStubs.drawSurfacesMissing;
}

void hwAttachDrawableSurfaces(GlContext* gc) { record("hwAttachDrawableSurfaces", gc); }
void hwDetachDrawableSurfaces(GlContext* gc) { record("hwDetachDrawableSurfaces", gc); }

void hwSetRenderTargets(HwContext* hw, uint8_t, uint8_t, uint8_t, uint8_t, void* const colour[8], void* depth,
                        void* stencil, uint32_t) {
  uint32_t bound = depth || stencil ? 1 : 0;
  for (int i = 0; i < 8 && colour; ++i) bound |= colour[i] ? 1 : 0;
  record("hwSetRenderTargets", hw, bound);
}

void hwFlushDrawable(GlContext* gc, DrawableDevice*) { record("hwFlushDrawable", gc); }

// Records the dwords still reserved when it is called.
bool cilWriteShaderState(CilDevice* device, void*, uint32_t**) {
  const CmContext* cm = device ? device->cmContext : nullptr;
  record("cilWriteShaderState", device, cm ? cm->engines[cm->currentEngine].lastRequest : 0);
  return hwMakeCurrentStubs.shaderStatesWritten;
}

void ffeSetupChipConstants(GlContext* gc) { record("ffeSetupChipConstants", gc); }

}  // namespace zticd

// Recording stand-ins of the make-current neighbours; each later module
// replaces its function by deleting the definition here.
#include "hw/stub_hw_make_current_neighbours.h"

#include "cil/cil_device.h"
#include "cil/cm_context.h"
#include "hw/stub_hw_context_neighbours.h"

namespace zticd {

HwMakeCurrentStubControl hwMakeCurrentStubs = {false};

namespace {

void record(const char* name, const void* subject, uint32_t value = 0) {
  hwContextNeighbourCalls.push_back({name, subject, value});
}

}  // namespace


// Records the dwords still reserved when it is called.
bool cilWriteShaderState(CilDevice* device, void*, uint32_t**) {
  const CmContext* cm = device ? device->cmContext : nullptr;
  record("cilWriteShaderState", device, cm ? cm->engines[cm->currentEngine].lastRequest : 0);
  return hwMakeCurrentStubs.shaderStatesWritten;
}

void ffeSetupChipConstants(GlContext* gc) { record("ffeSetupChipConstants", gc); }

}  // namespace zticd

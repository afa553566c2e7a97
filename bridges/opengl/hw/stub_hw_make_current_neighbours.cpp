// Recording stand-ins of the make-current neighbours; each later module
// replaces its function by deleting the definition here.
#include "hw/stub_hw_make_current_neighbours.h"

#include "cil/cil_device.h"
#include "cil/cm_context.h"
#include "hw/stub_hw_context_neighbours.h"

namespace zticd {

namespace {

void record(const char* name, const void* subject, uint32_t value = 0) {
  hwContextNeighbourCalls.push_back({name, subject, value});
}

}  // namespace


void ffeSetupChipConstants(GlContext* gc) { record("ffeSetupChipConstants", gc); }

}  // namespace zticd

// Destruction of a resource's linked resource: the staging or shadow copy
// that locks and copies hang on it.
#include <cstdint>

#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_neighbours.h"
#include "cil/os/os_memory.h"

namespace zticd {

namespace {

// A shadow's subresources live in heap copies made by the first lock that
// went through it: one block per subresource, its slices at steps of the
// slice size from the first.
void freeHeapCopies(CilResource* shadow) {
  if (!shadow->subresources) return;
  for (uint32_t i = 0; i < shadow->subresourceCount; ++i) {
    CilSubresource& s = shadow->subresources[i];
    if (!s.slices || !s.slices[0].cpuAddress) continue;
    osFreeMem(s.slices[0].cpuAddress);
    for (uint32_t z = 0; z < s.sliceCount; ++z) s.slices[z].cpuAddress = nullptr;
    s.slices[0].cpuAddress = nullptr;
  }
}

CilResource* sampleStorageOf(const CilResource* r) {
  if (r->colourGroup && r->colourGroup->samples) return r->colourGroup->samples;
  if (r->depthGroup && r->depthGroup->samples) return r->depthGroup->samples;
  return nullptr;
}

// Takes a resource's linked resource off it and destroys it.
void destroyLinkOf(CilDevice* device, CilResource* r) {
  if (!r || !r->linked) return;
  CilResource* linked = r->linked;
  r->linked = nullptr;
  cilDestroyLinkedResource(device, linked);
}

}  // namespace

HRESULT cilDestroyLinkedResource(CilDevice* device, CilResource* linked) {
  if (!linked) return 0;
  destroyLinkOf(device, linked);
  if (linked->state & kCilStateShadow) freeHeapCopies(linked);
  destroyLinkOf(device, sampleStorageOf(linked));
  const HRESULT status = cilDestroyResource(device, linked);
  osFreeMem(linked);
  return status;
}

}  // namespace zticd

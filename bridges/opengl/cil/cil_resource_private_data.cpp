// Private data of a laid-out resource through the allocation code.
#include "cil_resource_private_data.h"

#include <cstring>

#include "alloc_thunks.h"

namespace zticd {

// Copies the caller's plain values into a temporary resource record and an allocation description,
// has the allocation code build the private data in the caller's slot from them, and hands back
// the placement and creation flags. A table gives no record, so desc.resource stays null and
// nothing comes back.
void cilWriteLayoutPrivateData(CilDevice* device, CilLayoutPrivateData* data) {
  CilResource view = {};
  CilAllocDesc desc = {};
  desc.size = data->size;
  desc.placement = data->placement;
  desc.kind = data->kind;
  desc.keepPlacement = data->keepPlacement;
  desc.privateData = data->slot;
  desc.instanceCount = 1;
  if (data->hasResource) {
    view.usageFlags = data->usage;
    view.layoutFlags = data->layout;
    view.stateFlags = data->state;
    view.creationFlags = data->creation;
    view.placement = data->placement;
    view.format = data->format;
    view.width = data->width;
    view.height = data->height;
    view.levelSize = data->levelSize;
    view.bitsPerElement = data->bitsPerElement;
    std::memcpy(view.descriptor, data->descriptor, sizeof(view.descriptor));
    desc.resource = &view;
  }
  cilBuildAllocationPrivateData(device, &desc);
  // These two are the record's only fields that return to the caller.
  if (data->hasResource) {
    data->placement = view.placement;
    data->creation = view.creationFlags;
  }
}

}  // namespace zticd

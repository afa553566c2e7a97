// The chip-class-14 constant texture of a shader stage.
#include "cil/cil_stage_resource.h"

#include <cstdint>

#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

constexpr uint32_t kStagePlacement = 6;  // a stage constant resource

}  // namespace

HRESULT cilCreateStageResource(CilDevice* device, CilResource** resource) {
  // The record's size depends on the device and on this request, whose values must agree with the
  // fields filled in below.
  CilSizeRequest size = {};
  size.usage = kCilUsageTexture;
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  void* block = nullptr;
  if (osAllocMem(cilGetResourceSize(device, &size), kOsTagPool, &block) != kOsMemOk || !block)
    return kCilOutOfMemory;
  auto* r = static_cast<CilResource*>(block);
  r->placement = kStagePlacement;
  r->dimension = kCilDimTex2D;
  // 16 x 16 texels of 128 bits make 256 bytes a row and 4096 bytes in all.
  r->width = r->height = kCilStageResourceSize;
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->usage = kCilUsageTexture;
  r->format = kCilStageResourceFormat;
  r->bitsPerElement = kCilStageResourceBits;
  CilResourceCreateRequest create = {};
  // Creation takes its description from the record itself, so the fields above have to be set
  // first.
  create.resource = r;
  const HRESULT status = cilCreateResource(device, &create);
  if (status < 0) {
    // Only the record is freed here, as no resource was created to destroy.
    osFreeMem(block);
    return status;
  }
  *resource = r;
  return 0;
}

void cilDestroyStageResource(CilDevice* device, CilResource* resource) {
  if (!resource) return;
  // The record must outlive this call, which still works on it; its memory goes last.
  cilDestroyResource(device, resource);
  osFreeMem(resource);
}

}  // namespace zticd

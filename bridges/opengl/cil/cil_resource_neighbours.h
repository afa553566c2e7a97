// What resource locking needs of the resource-management code next to it and
// of the chip rendering layer: staging and shadow copies, CPU-access marks,
// copies between resources, resolves and surface synchronisation.
#pragma once
#include <cstdint>

#include <windows.h>

#include "cil_resource.h"

namespace zticd {

struct CilDevice;

// A request for the staging or shadow copy of a source resource.
struct CilStagingRequest {
  CilResource* resource;  // out: the staging resource
  CilResource* source;
  uint32_t subresource;
  uint32_t stagingKind;  // 1 CPU-side copy, 2 video-memory copy
  uint16_t flags;        // kCilRequest* bits
  uint32_t instanceCount;
};

struct CilBltBox {
  uint32_t left, top, right, bottom, front, back;
};

// Copy of one subresource into another.
struct CilBltRequest {
  CilResource* source;
  uint32_t sourceSubresource;
  CilResource* target;
  uint32_t targetSubresource;
  CilBltBox sourceBox;
  CilBltBox targetBox;
  uint32_t flags;
};
// The copy writes a staged subresource back into its resource.
constexpr uint32_t kCilBltWriteBack = 0x1;

HRESULT cilCreateStagingResource(CilDevice* device, CilStagingRequest* request, uint32_t copy);
HRESULT cilCreateShadowResource(CilDevice* device, CilStagingRequest* request);
void cilSetSubresourceBits(CilResource* resource, uint32_t mode, uint32_t first, uint32_t count);

HRESULT cilBltDispatch(CilDevice* device, const CilBltRequest* request);
HRESULT cilResolveSubresource(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t write);
void cilEmitSurfaceSync(CilDevice* device, CilResource* resource, uint32_t** cursor, uint32_t allGpus);
HRESULT cilUploadUserCopy(CilDevice* device, CilResource* resource, uint32_t subresource);

}  // namespace zticd

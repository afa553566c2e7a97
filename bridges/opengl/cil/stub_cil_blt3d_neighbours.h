// Calls the 3D-engine blit makes of other parts of the chip rendering layer
// (buffer copies, staging release, view clears). Until their code lands,
// stub_cil_blt3d_neighbours.cpp records the calls; tests read and clear the
// record and may make a call fail.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_resource.h"

namespace zticd {

struct CilDevice;
struct CilViewDesc;

// A range of elements between two buffer resources.
struct CilBufferCopyRequest {
  CilResource* source;
  CilResource* target;
  uint32_t sourceSubresource;
  uint32_t targetSubresource;
  uint32_t sourceElementOffset;
  uint32_t targetElementOffset;
  uint32_t elementCount;
};
int cilCopyBufferRegion(CilDevice* device, const CilBufferCopyRequest* request);
// Releases a staging resource made for one operation.
int cilDestroyStagingResource(CilDevice* device, CilResource* resource);
// Clears through views.
struct CilClearViewsDesc {
  const CilViewDesc* colourView;
  uint32_t flags;
};
HRESULT cilClearViews(CilDevice* device, const CilClearViewsDesc* desc);

struct CilBlt3dNeighbourCalls {
  struct BufferCopy {
    CilBufferCopyRequest request;
    CilAllocRecord* sourceRecord;  // the allocation each side was built over
    CilAllocRecord* targetRecord;
    uint32_t sourceFormat;
    uint32_t targetFormat;
    uint32_t sourceBits;  // bits per element of the source side
  };
  std::vector<BufferCopy> bufferCopies;
  std::vector<CilResource*> stagingReleased;
  struct Clear {
    CilResource* resource;
    uint32_t subresource;
    uint32_t flags;
  };
  std::vector<Clear> clears;
  int bufferCopyStatus = 0;
};
extern CilBlt3dNeighbourCalls cilBlt3dNeighbourCalls;

}  // namespace zticd

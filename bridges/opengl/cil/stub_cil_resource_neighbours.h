// What the stand-ins of staging and shadow creation, CPU-access marks and the
// chip rendering layer's copies, resolves and surface synchronisation were
// asked. Tests read and clear it, pick the results, and may hang a staging
// or shadow resource on a source beforehand: creation then reuses it.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_resource_neighbours.h"

namespace zticd {

struct CilResourceNeighbourCalls {
  std::vector<CilStagingRequest> stagings;  // cilCreateStagingResource
  std::vector<uint32_t> stagingCopies;      // its copy argument
  std::vector<CilStagingRequest> shadows;   // cilCreateShadowResource
  struct Bits {
    CilResource* resource;
    uint32_t mode, first, count;
  };
  std::vector<Bits> bits;
  std::vector<CilBltRequest> blts;
  struct Resolve {
    CilResource* resource;
    uint32_t subresource, write;
  };
  std::vector<Resolve> resolves;
  std::vector<CilResource*> surfaceSyncs;
  std::vector<uint32_t> userCopies;  // subresource index of each upload
  HRESULT stagingStatus = 0;  // also when no linked resource is hung: 0x80004005
  HRESULT shadowStatus = 0;
  HRESULT bltStatus = 0;
  HRESULT resolveStatus = 0;
};

extern CilResourceNeighbourCalls cilResourceNeighbourCalls;

}  // namespace zticd

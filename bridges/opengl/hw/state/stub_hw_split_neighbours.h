// Stand-in for the chip layer's preparation of a resource before a cross-GPU
// copy, which belongs to a module not built yet. It records its calls.
#pragma once

#include <vector>

namespace zticd {

struct CilDevice;
struct CilResource;

extern std::vector<const CilResource*> hwRefreshedResources;
void cilRefreshResource(CilDevice* device, CilResource* resource);

}  // namespace zticd

// Recording stand-in of the chip layer's resource preparation; the later
// module replaces it by deleting this file.
#include "hw/state/stub_hw_split_neighbours.h"

namespace zticd {

std::vector<const CilResource*> hwRefreshedResources;
// The first calls since the last reset, in storage taken once: a long
// program does not grow the list.
void cilRefreshResource(CilDevice*, CilResource* resource) {
  if (hwRefreshedResources.size() < 4096) {
    hwRefreshedResources.reserve(4096);
    hwRefreshedResources.push_back(resource);
  }
}

}  // namespace zticd

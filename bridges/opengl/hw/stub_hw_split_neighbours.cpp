// Recording stand-in of the chip layer's resource preparation; the later
// module replaces it by deleting this file.
#include "hw/stub_hw_split_neighbours.h"

namespace zticd {

std::vector<const CilResource*> hwRefreshedResources;
void cilRefreshResource(CilDevice*, CilResource* resource) { hwRefreshedResources.push_back(resource); }

}  // namespace zticd

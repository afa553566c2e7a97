// Stand-in of stub_fetch_entries.h.
#include "pixel/stub_fetch_entries.h"

namespace zticd {

void nopArgBytes24(const TextureLevel*, const TextureObject*, int32_t, int32_t, int32_t, uint8_t*) {}

}  // namespace zticd

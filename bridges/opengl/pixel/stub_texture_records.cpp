// Stand-ins of stub_texture_records.h.
#include "pixel/stub_texture_records.h"

namespace zticd {

void nopArgBytes24(const TextureLevel*, const TextureObject*, int32_t, int32_t, int32_t, uint8_t*) {}

}  // namespace zticd

// Stand-in for the vertex path's slot storage: no slot owns storage until the
// vertex path lands, so there is nothing to free.
#include "immediate/vc_slot_buffers.h"

namespace zticd {

void vcFreeSlotBuffers(int32_t) {}

}  // namespace zticd

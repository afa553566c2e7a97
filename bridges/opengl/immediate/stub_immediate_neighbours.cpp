// Stand-in for the fetched vertex types.
#include "immediate/stub_immediate_neighbours.h"

#include <GL/gl.h>

#include "globjects/buffer_objects.h"
#include "immediate/vertex_batch.h"

namespace zticd {

bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd

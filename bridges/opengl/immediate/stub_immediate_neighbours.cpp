// Stand-ins for the display lists' batch buffers and the fetched vertex
// types.
#include "immediate/stub_immediate_neighbours.h"

#include <GL/gl.h>

#include "globjects/buffer_objects.h"
#include "immediate/vertex_batch.h"

namespace zticd {

uint8_t dlListBuffers(GlContext*) { return 0; }

bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd

// Stand-ins for the vertex-shader variants and the fetched vertex types.
#include "immediate/stub_immediate_neighbours.h"

#include <GL/gl.h>

#include "globjects/buffer_objects.h"
#include "immediate/vertex_batch.h"

namespace zticd {


EvsVariantTable evsVariantTableStandIn = {};
GlContext* evsVariantTableAskedFor = nullptr;

const EvsVariantTable* evsVariantTable(GlContext* gc) {
  evsVariantTableAskedFor = gc;
  return &evsVariantTableStandIn;
}


bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd

// Stand-ins for the vertex-path services of vertex_batch_neighbours.h.
#include "glcore/vertex_batch_neighbours.h"

namespace zticd {

GcVertexBatchCalls gcVertexBatchCalls = {};

void vcUpdateAttributeMask(GlContext*) { ++gcVertexBatchCalls.updateAttributeMask; }
void vcCopyLastVertexToCurrent(GlContext*) { ++gcVertexBatchCalls.copyLastVertexToCurrent; }

}  // namespace zticd

// Vertex-path services that the split-primitive end calls. Until the vertex
// path lands, stub_vertex_batch.cpp stands in for them and counts its calls
// in gcVertexBatchCalls.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Derives the batch's attribute mask from its layout.
void vcUpdateAttributeMask(GlContext* gc);
// Copies each attribute of the batch's last vertex into the current values.
void vcCopyLastVertexToCurrent(GlContext* gc);

struct GcVertexBatchCalls {
  int32_t updateAttributeMask;
  int32_t copyLastVertexToCurrent;
};
extern GcVertexBatchCalls gcVertexBatchCalls;

}  // namespace zticd

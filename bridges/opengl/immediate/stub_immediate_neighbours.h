// What the draw paths call in the display lists and about the vertex types
// the chip fetches.
// Until those land, stub_immediate_neighbours.cpp stands in for them.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "context/records/dl_records.h"
#include "context/records/vertex_batch_records.h"
#include "immediate/vc_vertex_cache.h"

namespace zticd {

struct GlContext;
struct HwBuffer;

// Display lists: whether the context keeps back-end buffers for list
// batches (DlVertexBatch, in context/records/dl_records.h).
static_assert(kDlBatchSlots == kVcAttributeCount);
uint8_t dlListBuffers(GlContext* gc);

// Whether the context marks a vertex type as one the chip does not fetch
// (none yet).
bool vcTypeNotFetched(GlContext* gc, uint32_t type);

}  // namespace zticd

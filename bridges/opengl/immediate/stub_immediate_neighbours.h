// What the draw paths ask about the vertex types the chip fetches.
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

static_assert(kDlBatchSlots == kVcAttributeCount);

// Whether the context marks a vertex type as one the chip does not fetch
// (none yet).
bool vcTypeNotFetched(GlContext* gc, uint32_t type);

}  // namespace zticd

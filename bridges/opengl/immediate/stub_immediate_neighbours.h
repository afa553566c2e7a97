// What the vertex batch and the draw paths call in the vertex-shader
// variants and the fetched vertex types.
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

// The context's EXT_vertex_shader variant table (kept by the vertex-shader
// side, which fills an entry per generated variant): at most 15 entries and
// the count generated so far. Until it lands, one table stands in for every
// context and records the context it was last asked for.
constexpr uint32_t kEvsMaxVariants = 15;
constexpr uint32_t kEvsScalarComponents = 1;
constexpr uint32_t kEvsVectorComponents = 4;
constexpr uint32_t kEvsMatrixComponents = 16;  // four consecutive attributes
struct EvsVariantEntry {
  uint32_t flags;
  uint16_t firstAttribute;  // first generic vertex attribute bound
  uint32_t components;      // 1, 4 or 16
};
struct EvsVariantTable {
  EvsVariantEntry entries[kEvsMaxVariants];
  uint32_t count;  // variants generated: indices 0 to count - 1
};
const EvsVariantTable* evsVariantTable(GlContext* gc);
extern EvsVariantTable evsVariantTableStandIn;
extern GlContext* evsVariantTableAskedFor;

// Whether the context marks a vertex type as one the chip does not fetch
// (none yet).
bool vcTypeNotFetched(GlContext* gc, uint32_t type);

}  // namespace zticd

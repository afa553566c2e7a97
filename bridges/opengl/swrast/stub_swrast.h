// Stand-ins for the parts of the software rasteriser not built yet. None
// draws or reports work done. Each records its call in swStubCalls in call
// order; each goes when its module lands.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct SwVertex;


// The names of the stand-ins called, in order (at most 64 kept).
struct SwStubCalls {
  const char* names[64];
  int32_t count;
};
extern SwStubCalls swStubCalls;
void swStubRecord(const char* name);

}  // namespace zticd

namespace zticd {

// The pixel path's rebuild of its colour-index tables from the draw
// drawable's channel maxima (not built yet): records its call only.
void pxRebuildIndexTables(GlContext* gc);

}  // namespace zticd

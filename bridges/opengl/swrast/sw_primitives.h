// The primitive routines: one per GL primitive mode and indexed or plain
// batch, each cutting the bound batch into points, lines and triangles for
// the SwContext's point, line and polygon routines; the clipped table adds
// the trivial accept and reject of each primitive and hands the others to
// the clipper.
#pragma once

#include <cstdint>
#include <cstring>

#include "context/gl_context.h"
#include "swrast/sw_context.h"
#include "swrast/sw_vertex.h"

namespace zticd {

using SwPrimitiveFn = void (*)(GlContext* gc);

extern const SwPrimitiveFn swPrimitiveTable[20];
extern const SwPrimitiveFn swClipPrimitiveTable[40];

// The batch's primitive stream as the routines walk it.
template <bool Indexed>
struct SwStream {
  static uint32_t count(const SwContext* sw) { return Indexed ? sw->indexCount : sw->vertexCount; }
  // The batch vertex number at position j of the stream. An index outside
  // the batch reads the batch's last vertex instead of memory beyond it.
  static uint32_t vertex(const SwContext* sw, uint32_t j) {
    if (!Indexed) return j;
    uint32_t v;
    const uint8_t* p = sw->indices + static_cast<size_t>(j) * sw->indexSize;
    if (sw->indexSize == 1) {
      v = *p;
    } else if (sw->indexSize == 2) {
      uint16_t h;
      std::memcpy(&h, p, 2);
      v = h;
    } else {
      std::memcpy(&v, p, 4);
    }
    v -= sw->indexBias;
    return v < sw->vertexCount ? v : sw->vertexCount - 1;
  }
};

inline int32_t swEdgeFlagOf(const SwContext* sw, uint32_t k) {
  return sw->edgeFlags ? sw->edgeFlags[uint64_t{k} * sw->edgeFlagStride] : 1;
}

inline const uint8_t* swBatchVertex(const SwContext* sw, uint32_t k) {
  return sw->vertexData + static_cast<size_t>(k) * (sw->vertexStride & ~3u);
}

inline void swFetch(GlContext* gc, uint32_t k, SwVertex* v, int32_t edgeFlag) {
  swFetchVertex(gc, swBatchVertex(gc->swContext, k), v, edgeFlag);
}

inline bool swOutlineMode(const GlContext* gc) {
  return gc->polygonFrontMode == 0x1B01 || gc->polygonBackMode == 0x1B01;  // GL_LINE
}

}  // namespace zticd

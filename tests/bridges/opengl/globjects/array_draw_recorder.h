// Records what each array draw hands the back end, in the driver's
// array-draw record: the draw path's preparation slot takes the mode, the
// array-draw fields and the instance count, and the draw itself is
// dropped (the encoder and the finishing slot do nothing). When the record
// asks for it, the next draw sets the fallback flag instead.
#pragma once

#include <cstring>

#include <GL/gl.h>

#include "context/gl_context.h"
#include "globjects/stub_array_draw_paths.h"

namespace array_draw_recorder {

inline zticd::ArrayDrawStandIn* gRecord = nullptr;

inline void prepare(zticd::GlContext* gc, uint32_t mode) {
  zticd::ArrayDrawStandIn& s = *gRecord;
  zticd::ArrayDrawFields& f = gc->clientArrays.draw;
  if (s.fallbackNext) {
    s.fallbackNext = 0;
    f.fallback = 1;
    return;
  }
  s.calls[s.draws % zticd::kArrayDrawStandInLog] = {mode, f.indexCount, f.first, f.end, f.indices, f.indexType,
                                                   gc->instanceCount};
  if (f.indexType == GL_UNSIGNED_INT && f.indices && f.indexCount) {
    const uint32_t n = f.indexCount < 64 ? f.indexCount : 64;
    std::memcpy(s.indexCopy, f.indices, n * sizeof(uint32_t));
  }
  ++s.draws;
  gc->instanceCount = 1;  // as the back end's draw leaves it
}
inline void nothing(zticd::GlContext*) {}

inline void install(zticd::GlContext* gc, zticd::ArrayDrawStandIn* record) {
  gRecord = record;
  gc->hw.device.prepareDraw = prepare;
  gc->hw.device.drawEncoder = nothing;
  gc->hw.finishDraws = nothing;
}

}  // namespace array_draw_recorder

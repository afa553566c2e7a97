// Records what each array draw hands the back end: the draw path's
// preparation slot takes the mode, the array-draw fields and the instance
// count, and the draw itself is dropped (the encoder and the finishing slot do nothing). When the record
// asks for it, the next draw sets the fallback flag instead.
#pragma once

#include <cstring>

#include <GL/gl.h>

#include "context/gl_context.h"

namespace array_draw_recorder {

constexpr int kLog = 16;
struct Call {
  uint32_t mode;
  uint32_t indexCount;
  uint32_t first;
  uint32_t end;
  const void* indices;
  uint32_t indexType;
  uint32_t instanceCount;
};
struct Record {
  int32_t draws;           // array draws the back end was handed
  Call calls[kLog];        // call k at k % kLog
  uint32_t indexCopy[64];  // the first 32-bit indices of the last indexed draw of GL_UNSIGNED_INT
  uint8_t fallbackNext;    // the next draw sets the fallback flag instead of drawing
};

inline Record* gRecord = nullptr;

inline void prepare(zticd::GlContext* gc, uint32_t mode) {
  Record& s = *gRecord;
  zticd::ArrayDrawFields& f = gc->clientArrays.draw;
  if (s.fallbackNext) {
    s.fallbackNext = 0;
    f.fallback = 1;
    return;
  }
  s.calls[s.draws % kLog] = {mode, f.indexCount, f.first, f.end, f.indices, f.indexType, gc->instanceCount};
  if (f.indexType == GL_UNSIGNED_INT && f.indices && f.indexCount) {
    const uint32_t n = f.indexCount < 64 ? f.indexCount : 64;
    std::memcpy(s.indexCopy, f.indices, n * sizeof(uint32_t));
  }
  ++s.draws;
  gc->instanceCount = 1;  // as the back end's draw leaves it
}
inline void nothing(zticd::GlContext*) {}

inline void install(zticd::GlContext* gc, Record* record) {
  gRecord = record;
  gc->hw.device.prepareDraw = prepare;
  gc->hw.device.drawEncoder = nothing;
  gc->hw.finishDraws = nothing;
}

}  // namespace array_draw_recorder

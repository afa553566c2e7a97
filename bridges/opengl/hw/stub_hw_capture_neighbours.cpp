/*
 * Copies the context's software vertex input into a new list entry per call, so the record stays
 * valid after the input changes.
 */
#include "hw/stub_hw_capture_neighbours.h"

#include <cstring>

#include "context/gl_context.h"

namespace zticd {

std::vector<SwCapturedDrawCall> swCapturedDrawCalls;

void swDrawCapturedVertices(GlContext* gc, uint32_t mode) {
  const SwVertexInput& in = gc->swInput;
  SwCapturedDrawCall call{mode, in.count, in.layoutFlags, in.stride, in.clipAnd, in.clipOr, in.ready, {}, {}};
  if (in.ready && in.vertices && in.stride) {
    // Stride counts bytes: 3 vertices of 32 bytes give 24 floats.
    call.vertices.resize(in.count * in.stride / 4);
    std::memcpy(call.vertices.data(), in.vertices, call.vertices.size() * 4);
    call.clipCodes.assign(in.clipCodes, in.clipCodes + in.count);
  }
  swCapturedDrawCalls.push_back(std::move(call));
}

}  // namespace zticd

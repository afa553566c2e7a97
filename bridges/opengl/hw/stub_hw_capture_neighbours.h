// Stand-in for the software rasteriser's draw slot that feedback and
// selection hand the captured vertices to (slot 19 of its procedure set).
// Until the software rasteriser lands, a context's software set holds this
// entry where the tests install it: it records the software vertex input it
// finds, vertex by vertex, and draws nothing. The software rasteriser
// replaces it by deleting this file.
#pragma once

#include <cstdint>
#include <vector>

namespace zticd {

struct GlContext;

struct SwCapturedDrawCall {
  uint32_t mode;
  uint32_t count;
  uint32_t layoutFlags;
  uint32_t stride;
  uint32_t clipAnd;
  uint32_t clipOr;
  uint8_t ready;
  std::vector<float> vertices;  // count × stride / 4 words
  std::vector<uint32_t> clipCodes;
};
extern std::vector<SwCapturedDrawCall> swCapturedDrawCalls;

void swDrawCapturedVertices(GlContext* gc, uint32_t mode);

}  // namespace zticd

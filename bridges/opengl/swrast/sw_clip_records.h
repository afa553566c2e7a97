// The clipper's records: the clip code of a vertex and the clipper's
// working vertex, in a normalised clip space where the view volume is
// 0 <= X, Y, Z <= W.
#pragma once

#include <cstdint>

namespace zticd {

// ClipCode bits (vertex outside).
constexpr uint32_t kClipLeft = 0x1;
constexpr uint32_t kClipRight = 0x2;
constexpr uint32_t kClipTop = 0x4;
constexpr uint32_t kClipBottom = 0x8;
constexpr uint32_t kClipNear = 0x10;
constexpr uint32_t kClipFar = 0x20;
constexpr uint32_t kClipUserPlane0 = 0x40;  // << i for user plane i
constexpr uint32_t kClipNewVertex = 0x1000000;
constexpr uint32_t kClipPlaneBits = 0xFFF;

// Layout word bits of the batch vertex.
constexpr uint32_t kSwLayoutPosition = 0x4;
constexpr uint32_t kSwLayoutPointSize = 0x20;
constexpr uint32_t kSwLayoutColor = 0x40;
constexpr uint32_t kSwLayoutSecondaryColor = 0x80;
constexpr uint32_t kSwLayoutFog = 0x2000;

constexpr int kClipPoolVertices = 27;
constexpr int kClipInputVertices = 4;

struct ClipVertex {
  float X, Y, Z, W;
  float pointSize;
  float color[4];  // alpha, red, green, blue
  float secondaryColor[4];
  float backColor[4];
  float backSecondaryColor[4];
  float fogCoord;
  float texCoord[32];  // the sets packed one after another
  uint32_t code;
};
static_assert(sizeof(ClipVertex) == 55 * 4);

}  // namespace zticd

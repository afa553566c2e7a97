// Reads whose pixels the chip layer can write straight into the
// application's memory: 8-bit colour read as RGBA or BGRA bytes or as RGB
// floats, without pixel-transfer or imaging work and with plain pack
// addressing whose rows do not overlap.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

struct PxStraightRead {
  uint8_t* firstRow;          // the first pixel of the rectangle's bottom row
  int32_t rowStride;          // bytes from one row to the one above it
  uint8_t floats;             // R, G, B floats; else four bytes a pixel
  uint8_t redFirst;           // R, G, B (, A) order; else B, G, R, A
  uint8_t opaque;             // the read buffer has no alpha: it reads as its largest value
  const float* byteToFloat;   // the byte-to-float table of the float form
};

// True, with the plan, when a read of width x height pixels of `format` and
// `type` into `pixels` is such a read under the context's state.
bool pxPlanStraightRead(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels,
                        PxStraightRead* out);

}  // namespace zticd

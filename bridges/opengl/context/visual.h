// The description of a drawable's pixel format that contexts and drawables
// carry: one 32-bit word per property, in this order.
#pragma once

#include <cstdint>

namespace zticd {

struct Visual {
  uint32_t rgbaMode;
  uint32_t floatMode;
  uint32_t doubleBuffer;
  uint32_t extraColorBuffer;
  uint32_t stereo;
  uint32_t haveAccum;
  uint32_t haveDepth;
  uint32_t haveStencil;
  uint32_t swapCopy;
  uint32_t samples;
  uint32_t sampleBuffers;
  uint32_t redBits;
  uint32_t greenBits;
  uint32_t blueBits;
  uint32_t alphaBits;
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;
  uint32_t colorBits;
  uint32_t accumBits;
  uint32_t accumRedBits;
  uint32_t accumGreenBits;
  uint32_t accumBlueBits;
  uint32_t accumAlphaBits;
  uint32_t depthBits;
  uint32_t stencilBits;
  uint32_t auxBuffers;
  uint32_t srgbCapable;
  uint32_t layerPlane;
};
static_assert(sizeof(Visual) == 30 * 4);

}  // namespace zticd

// Texture format pairs and pixel-buffer transfers: which client (format,
// type) pairs the chip reads directly, and the paths of glDrawPixels from a
// bound pixel unpack buffer and glReadPixels into a bound pixel pack buffer,
// which keep the pixels on the chip.
#pragma once

#include <cstdint>

#include "chip/cil_blt.h"

namespace zticd {

struct CilResource;
struct GlContext;

// Channel-arrangement codes (the first answer of hwChooseTexFormatPair).
enum HwChannelArrangement : uint32_t {
  kHwArrangeAsIs = 0,
  kHwArrangeRgb = 1,
  kHwArrangeBgr = 2,
  kHwArrangeGreen = 3,
  kHwArrangeBlue = 4,
  kHwArrangeAlpha = 5,
  kHwArrangeLuminance = 6,
  kHwArrangeLuminanceAlpha = 7,
  // 8 to 11: the component reorderings of the packed types.
};

// The chooseTexFormatPair slot: true with the channel-arrangement code and
// the CIL format of a supported pair; false with CIL format 0 otherwise.
uint8_t hwChooseTexFormatPair(GlContext* gc, uint32_t format, uint32_t type, uint32_t* arrangement,
                              uint32_t* cilFormat);
// The code a CIL format of the pair tables is bound with as a chip texture:
// the single-channel luminance and alpha codes become the plain code of the
// same width.
uint32_t hwPairBindFormat(uint32_t cilFormat);
// Bytes one pixel of the pair takes in a tightly packed buffer image (0 for
// an unsupported pair).
uint32_t hwPairPixelBytes(uint32_t format, uint32_t type);
// Whether a tightly packed image of width x height pixels of the pair fits
// in a buffer of bufferSize bytes from offset on.
bool hwBufferImageFits(uint32_t format, uint32_t type, int32_t width, int32_t height, uint64_t offset,
                       uint64_t bufferSize);

// The drawPixels slot while a pixel unpack buffer is bound; false leaves the
// draw to the software path.
uint8_t hwDrawPixelsFromBuffer(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                               const void* offset);
// The readPixels slot while a pixel pack buffer is bound; false leaves the
// read to the software path.
uint8_t hwReadPixelsToBuffer(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                             uint32_t type, void* offset);

// Fills the box of a target subresource from the tightly packed image at
// `offset` in the unpack buffer named `buffer`; a box whose top exceeds its
// bottom is filled bottom-up. False when nothing was drawn.
bool hwDrawBufferRectangle(GlContext* gc, uint32_t buffer, uint32_t offset, uint32_t format, uint32_t type,
                           CilResource* target, uint32_t subresource, const CilBltBox* box);

}  // namespace zticd

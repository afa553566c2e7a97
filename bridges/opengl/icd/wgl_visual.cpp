// The visual that contexts and drawables carry, built from a pixel-format
// record, and the internal formats of a drawable's buffers.
#include <cstring>

#include "icd/wgl_registry.h"

namespace zticd {

// Both switches are read each time icdBuildVisual runs, so a change reaches only visuals built
// afterwards. This one has an effect on double-buffered formats only.
uint32_t icdVisualExtraColorBuffer = 0;
uint32_t icdVisualForceSwapCopy = 0;

namespace {

constexpr uint8_t kPixelTypeFloatRgba = 119;

// For example, 8 bits at shift 16 give 0x00FF0000, and 0 bits give an empty mask. The result keeps
// the low 32 bits, so a channel placed wholly above bit 31, such as 16 bits at shift 48, yields 0.
uint32_t channelMask(uint32_t bits, uint32_t shift) {
  // Computed in 64 bits so that 32-bit channels and large shifts stay defined.
  uint64_t mask = ((uint64_t{1} << (bits & 63)) - 1) << (shift & 63);
  return static_cast<uint32_t>(mask);
}

}  // namespace

// Overwrites the whole visual first, so nothing from an earlier use survives. The record must not
// be null; it supplies the sample and sRGB fields that the descriptor has no room for.
void icdBuildVisual(const ExtendedPixelFormat* record, Visual* visual) {
  *visual = Visual{};
  const PIXELFORMATDESCRIPTOR& pfd = record->descriptor;
  const bool colorIndex = pfd.iPixelType == PFD_TYPE_COLORINDEX;
  // A float format sets both rgbaMode and floatMode; a colour-index format sets neither.
  visual->rgbaMode = (pfd.iPixelType == PFD_TYPE_RGBA || pfd.iPixelType == kPixelTypeFloatRgba) ? 1 : 0;
  visual->floatMode = pfd.iPixelType == kPixelTypeFloatRgba ? 1 : 0;
  visual->doubleBuffer = pfd.dwFlags & PFD_DOUBLEBUFFER;
  visual->extraColorBuffer = (visual->doubleBuffer && icdVisualExtraColorBuffer) ? 1 : 0;
  // PFD_STEREO is 0x2, so the value assigned is 0 or 2, not 0 or 1; test it for non-zero.
  visual->stereo = pfd.dwFlags & PFD_STEREO;
  visual->haveAccum = pfd.cAccumBits != 0;
  visual->haveDepth = pfd.cDepthBits != 0;
  visual->haveStencil = pfd.cStencilBits != 0;
  // The force switch wins over the descriptor's PFD_SWAP_COPY flag.
  visual->swapCopy = icdVisualForceSwapCopy ? 1 : ((pfd.dwFlags & PFD_SWAP_COPY) ? 1 : 0);
  visual->samples = record->samples;
  visual->sampleBuffers = record->sampleBuffers;
  // Colour-index formats are described as four 8-bit channels, 32 bits in all, whatever the
  // descriptor says. icdSetBufferFormats then picks the 32-bit colour code for them. The shifts
  // used in the masks still come from the descriptor.
  visual->redBits = colorIndex ? 8 : pfd.cRedBits;
  visual->greenBits = colorIndex ? 8 : pfd.cGreenBits;
  visual->blueBits = colorIndex ? 8 : pfd.cBlueBits;
  visual->alphaBits = colorIndex ? 8 : pfd.cAlphaBits;
  visual->redMask = channelMask(visual->redBits, pfd.cRedShift);
  visual->greenMask = channelMask(visual->greenBits, pfd.cGreenShift);
  visual->blueMask = channelMask(visual->blueBits, pfd.cBlueShift);
  visual->alphaMask = channelMask(visual->alphaBits, pfd.cAlphaShift);
  visual->colorBits = colorIndex ? 32 : pfd.cColorBits;
  visual->accumBits = pfd.cAccumBits;
  visual->accumRedBits = pfd.cAccumRedBits;
  visual->accumGreenBits = pfd.cAccumGreenBits;
  visual->accumBlueBits = pfd.cAccumBlueBits;
  visual->accumAlphaBits = pfd.cAccumAlphaBits;
  visual->depthBits = pfd.cDepthBits;
  visual->stencilBits = pfd.cStencilBits;
  visual->auxBuffers = pfd.cAuxBuffers;
  visual->srgbCapable = record->srgbCapable;
  visual->layerPlane = pfd.iLayerType;
}

// Needs device->visual filled in beforehand. A bit count without a case leaves that format field
// as it was, so a drawable without depth, stencil or accumulation keeps its earlier values there.
void icdSetBufferFormats(DrawableDevice* device) {
  const Visual& v = device->visual;
  switch (v.colorBits) {
    case 8: device->colorFormat = 0x2A10; break;    // GL_R3_G3_B2
    case 16: device->colorFormat = 0x8050; break;   // GL_RGB5
    case 32: device->colorFormat = 0xAFFFF; break;  // the driver's own 8-8-8-8 code
    case 64: device->colorFormat = 0x881A; break;   // GL_RGBA16F
    case 96: device->colorFormat = 0x8815; break;   // GL_RGB32F
    case 128: device->colorFormat = 0x8814; break;  // GL_RGBA32F
    default: break;
  }
  switch (v.depthBits) {
    case 16: device->depthFormat = 0x81A5; break;  // GL_DEPTH_COMPONENT16
    case 24: device->depthFormat = 0x81A6; break;  // GL_DEPTH_COMPONENT24
    case 32: device->depthFormat = 0x81A7; break;  // GL_DEPTH_COMPONENT32
    default: break;
  }
  if (v.stencilBits == 8) device->stencilFormat = 0x1901;  // GL_STENCIL_INDEX
  switch (v.accumBits) {
    case 64: device->accumFormat = 0x881A; break;
    case 128: device->accumFormat = 0x8814; break;
    default: break;
  }
}

}  // namespace zticd

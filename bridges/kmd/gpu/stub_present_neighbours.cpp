// Stand-ins of the neighbours that present and scan-out call until they
// land: the packed-pixel conversion, its outputs (their registers, second
// outputs and surfaces) and gamma target, the software cursor. Each records
// its call; those that answer return what a test chose (default: nothing
// to do).
#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_2d.h"

// A packed-pixel device's look-up tables are loaded by the display-device
// code; until it keeps them in memory no device has one, and conversions
// run without a table, unless a test gives every device the same one.
const uint32_t* ZtgmPackedPixelDeviceLut(AdapterContext*, uint32_t, uint32_t, uint32_t) {
  ZtgmStubRecord("ZtgmPackedPixelDeviceLut");
  return reinterpret_cast<const uint32_t*>(static_cast<intptr_t>(ZtgmStubResult("ZtgmPackedPixelDeviceLut", 0)));
}
void ZtgmApplyPackedPixelSurface(AdapterContext*, KmdAllocation*) { ZtgmStubRecord("ZtgmApplyPackedPixelSurface"); }
// No packed-pixel output has registers until the conversion code sets them
// up; a test may give every output the same ones.
void ZtgmPackedPixelOutput(AdapterContext*, uint32_t, PackedPixelOutputRegs* regs) {
  regs->addressRegister = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputAddressRegister", 0));
  regs->strideRegister = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputStrideRegister", 0));
  regs->firstWord = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputFirstWord", 0));
  regs->secondWord = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputSecondWord", 0));
}

// Which sources drive a second output and what their packed-pixel surfaces
// are is the conversion code's; until it lands a test may choose them (the
// surface by its bits per pixel, format and width; 0 bits: none).
BOOLEAN ZtgmPackedPixelSecondOutput(AdapterContext*, uint32_t source) {
  return static_cast<BOOLEAN>((ZtgmStubResult("ZtgmPackedPixelSecondOutput", 0) >> source) & 1);
}
BOOLEAN ZtgmPackedPixelSurfaceOf(AdapterContext*, uint32_t, PackedPixelSurface* surface) {
  const auto bpp = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelSurfaceBpp", 0));
  if (!bpp) return FALSE;
  surface->bitsPerPixel = bpp;
  surface->format = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelSurfaceFormat", 0));
  surface->width = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelSurfaceWidth", 0));
  return TRUE;
}

// No packed-pixel block or device LUT exists until the surface-layout and
// display-device code land.
BOOLEAN ZtgmPackedPixelGammaTarget(AdapterContext*, uint32_t, const GammaLutEntry**, uint32_t**) {
  ZtgmStubRecord("ZtgmPackedPixelGammaTarget");
  return FALSE;
}


// No source is redirected to a packed-pixel surface until the surface
// layout lands: the pointer keeps rotation 1.
uint32_t ZtgmPackedPixelOrientation(AdapterContext*, uint32_t) {
  return static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOrientation", 1));
}


// Recording stand-ins of stub_hw_pixel_neighbours.h.
#include "hw/pixels/stub_hw_pixel_neighbours.h"

#include "globjects/buffer_objects.h"

namespace zticd {

// The counter accumulates across calls until hwResetPixelStubs assigns a value-initialised struct,
// which returns it to zero.
HwPixelStubControl hwPixelStubs = {};

void hwResetPixelStubs() { hwPixelStubs = {}; }

void hwMarkDrawableWritten(GlContext*) { ++hwPixelStubs.drawableWritten; }

}  // namespace zticd

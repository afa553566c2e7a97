// Recording stand-ins of stub_hw_pixel_neighbours.h.
#include "hw/stub_hw_pixel_neighbours.h"

#include "globjects/buffer_objects.h"

namespace zticd {

HwPixelStubControl hwPixelStubs = {};

void hwResetPixelStubs() { hwPixelStubs = {}; }

HwBuffer** hwBufferObjectStorage(BufferObject* buffer) {
  if (!buffer || !buffer->backEnd) return nullptr;
  return reinterpret_cast<HwBuffer**>(&buffer->backEnd);
}

void hwMarkDrawableWritten(GlContext*) { ++hwPixelStubs.drawableWritten; }

}  // namespace zticd

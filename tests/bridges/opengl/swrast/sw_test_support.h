// A GL context with its software rasteriser installed over one drawable
// whose surfaces are plain memory, handed out by a stand-in of the back
// end's software lock and unlock slots that logs every call.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "swrast/stub_swrast.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_validate.h"

namespace zticd {

struct SwLockEvent {
  bool lock;
  int surface;      // index into the drawable's surface records
  uint32_t format;  // 0 for an unlock
};

class SwFixture : public ::testing::Test {
 protected:
  // The drawable's size and the surfaces' row pitch; a fixture may widen
  // them before it makes its surfaces.
  int32_t kWidth = 4, kHeight = 2, kPitchPixels = 8;

  SwFixture() : gc(std::make_unique<GlContext>()), device(std::make_unique<DrawableDevice>()) {
    current = this;
    swStubCalls = {};
    // A process builds its shared tables at its first context creation.
    gcInitProcessTables();
    // The client driver's heaps, as its service tables hand them out.
    gc->services.alloc = [](GlContext*, uint32_t bytes) { return std::calloc(1, bytes); };
    gc->services.calloc = [](GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); };
    gc->services.free = [](GlContext*, void* block) { std::free(block); };
    device->services.alloc = [](uint32_t bytes) { return std::calloc(1, bytes); };
    device->services.calloc = [](uint32_t count, uint32_t size) { return std::calloc(count, size); };
    device->services.free = [](void* block) { std::free(block); };
    device->kind = kDrawableWindow;
    gc->hw.lockSurfaceForSoftware = lockSurface;
    gc->hw.unlockSurfaceForSoftware = unlockSurface;
    gc->renderMode = GL_RENDER;
    gc->drawBuffer = gc->readBuffer = GL_FRONT;
    gc->depthFunc = GL_LESS;
    gc->depthWriteMask = 1;
    for (int i = 0; i < 4; ++i) gc->fragment.colorMasks[0][i] = 1;
    device->lastWidth = kWidth, device->lastHeight = kHeight;
  }
  ~SwFixture() override {
    uninstall();
    current = nullptr;
  }
  // Frees what install() made, as drawable and context destruction do.
  void uninstall() {
    swFreeBufferObjects(device.get());
    swReleaseDrawable(device.get());
    swDestroyContext(gc.get());
    swFreeWorkArea(gc.get());
  }

  // The back end's part: the surface record of one buffer, `bytes` per pixel.
  void surface(int index, int32_t bitsPerPixel) {
    SurfaceBufferDesc& r = device->surfaceBuffers[index];
    r.width = kWidth, r.height = kHeight;
    r.bitsPerPixel = static_cast<uint32_t>(bitsPerPixel);
    r.bytesPerPixel = static_cast<uint32_t>(bitsPerPixel / 8);
    memory[index].assign(static_cast<size_t>(kPitchPixels) * kHeight * r.bytesPerPixel, 0);
  }
  // Creates the context's software side and makes it current on the drawable.
  void install() {
    ASSERT_EQ(swCreateWorkArea(gc.get()), 1);
    ASSERT_EQ(swInstallHooks(gc.get()), 1);
    gc->drawDevice = gc->readDevice = device.get();
    gcUpdateScissorRect(gc.get());
    ASSERT_EQ(gc->swHooks.makeCurrent(gc.get()), 1);
    gc->swHooks.attachDrawable(gc.get());
    sw = gc->swContext;
  }
  void colorVisual(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t floating) {
    Visual& v = device->visual;
    v.rgbaMode = 1;
    v.colorBits = bits;
    v.redMask = r, v.greenMask = g, v.blueMask = b, v.alphaMask = a;
    v.alphaBits = a ? 8 : 0;
    v.floatMode = floating;
    surface(kSurfFrontLeft, static_cast<int32_t>(bits));
  }
  // A double-buffered window of 32-bit colour (alpha in the top byte when
  // `alpha`) with a depth buffer of depthBits and an 8-bit stencil buffer,
  // each with its surface; stencilBytes is the stencil pixel's size.
  void windowVisual(uint32_t depthBits, bool alpha, int32_t stencilBytes) {
    device->visual.doubleBuffer = 1;
    device->visual.haveDepth = 1;
    device->visual.depthBits = depthBits;
    device->visual.haveStencil = 1;
    device->visual.stencilBits = 8;
    colorVisual(32, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0, 0);
    surface(kSurfBackLeft, 32);
    surface(kSurfDepth, depthBits == 16 ? 16 : 32);
    surface(kSurfStencil, 8 * stencilBytes);
  }
  // Bytes of pixel (x, y) of a surface.
  std::vector<uint8_t> pixel(int index, int32_t x, int32_t y) {
    const uint32_t bpp = device->surfaceBuffers[index].bytesPerPixel;
    const uint8_t* p = memory[index].data() + (static_cast<size_t>(y) * kPitchPixels + x) * bpp;
    return std::vector<uint8_t>(p, p + bpp);
  }
  void setPixel(int index, int32_t x, int32_t y, const std::vector<uint8_t>& bytes) {
    const uint32_t bpp = device->surfaceBuffers[index].bytesPerPixel;
    std::memcpy(memory[index].data() + (static_cast<size_t>(y) * kPitchPixels + x) * bpp, bytes.data(), bpp);
  }
  std::vector<const char*> stubCalls() const {
    return std::vector<const char*>(swStubCalls.names, swStubCalls.names + swStubCalls.count);
  }

  static int32_t lockSurface(GlContext*, SurfaceBufferDesc* r, uint32_t format, void** address, uint32_t* pitch) {
    const int index = static_cast<int>(r - current->device->surfaceBuffers);
    current->events.push_back({true, index, format});
    if (current->memory[index].empty()) return -1;
    *address = current->memory[index].data();
    *pitch = static_cast<uint32_t>(current->kPitchPixels) * r->bytesPerPixel;
    return 0;
  }
  static void unlockSurface(GlContext*, SurfaceBufferDesc* r) {
    current->events.push_back({false, static_cast<int>(r - current->device->surfaceBuffers), 0});
  }

  static inline SwFixture* current = nullptr;
  std::unique_ptr<GlContext> gc;
  std::unique_ptr<DrawableDevice> device;
  std::vector<uint8_t> memory[kSurfBufferCount];
  std::vector<SwLockEvent> events;
  SwContext* sw = nullptr;
};

inline bool operator==(const SwLockEvent& a, const SwLockEvent& b) {
  return a.lock == b.lock && a.surface == b.surface && a.format == b.format;
}
inline std::ostream& operator<<(std::ostream& o, const SwLockEvent& e) {
  return o << (e.lock ? "lock " : "unlock ") << e.surface << " " << std::hex << e.format;
}

}  // namespace zticd

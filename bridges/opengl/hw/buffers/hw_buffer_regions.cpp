// Buffer regions on the chip: each buffer a region keeps (the colour buffer
// being drawn, the back colour buffer, depth, stencil) is a render surface
// of its own, filled from and drawn back into the drawable's surfaces by
// surface copies.
#include "hw/buffers/hw_buffer_regions.h"

#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "globjects/buffer_regions.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/surfaces/stub_hw_surface_neighbours.h"

namespace zticd {

namespace {

// The surface kind of each region kind: colour, colour, depth, stencil.
constexpr uint32_t kRegionSurfaceKinds[kRegionBuffers] = {kSurfaceColor, kSurfaceColor, kSurfaceDepth,
                                                          kSurfaceStencil};
// The drawable descriptor each region kind takes its format from.
constexpr int kRegionFormatSources[kRegionBuffers] = {kSurfFrontLeft, kSurfBackLeft, kSurfDepth, kSurfStencil};

constexpr uint32_t kGcFrontRendering = 0x80;

// The back end keeps, in the four back-end words of a region buffer, the
// descriptor of the buffer's surface (words 0-1) and the adapter it was made
// on (words 2-3), so that a region released without a context is destroyed
// on its own adapter.
SurfaceBufferDesc* descOf(const RegionBuffer& b) {
  SurfaceBufferDesc* d;
  std::memcpy(&d, b.backEnd, sizeof d);
  return d;
}
AdapterRecord* adapterOf(const RegionBuffer& b) {
  AdapterRecord* a;
  std::memcpy(&a, b.backEnd + 2, sizeof a);
  return a;
}
void setDesc(RegionBuffer& b, SurfaceBufferDesc* d, AdapterRecord* a) {
  std::memcpy(b.backEnd, &d, sizeof d);
  std::memcpy(b.backEnd + 2, &a, sizeof a);
}
static_assert(sizeof(RegionBuffer::backEnd) >= 2 * sizeof(void*), "two pointers in the back-end words");

// The services of a region's context, or the template without one.
const IcdServiceTable& servicesOf(const GlContext* gc) { return gc ? gc->services : icdServiceTableTemplate; }

RenderSurfaceRequest requestFor(GlContext* gc, const RegionBuffer& b, SurfaceBufferDesc* desc, int kind) {
  RenderSurfaceRequest r = {};
  r.buffer = desc;
  r.kind = kRegionSurfaceKinds[kind];
  r.adapter = gc ? gc->services.adapter : adapterOf(b);
  r.displayOutput = gc ? gc->services.displaySource : 0;
  return r;
}

// The drawable surface a region kind copies from or into.
HwSurface* drawableSurface(GlContext* gc, int kind) {
  DrawableDevice* d = gc->drawDevice;
  if (!d) return nullptr;
  switch (kind) {
    case 0:
      return d->surfaceBuffers[(gc->flags & kGcFrontRendering) ? kSurfFrontLeft : kSurfBackLeft].surface;
    case 1:
      return d->surfaceBuffers[kSurfBackLeft].surface;
    case 2:
      return d->surfaceBuffers[kSurfDepth].surface;
    default:
      return d->surfaceBuffers[kSurfStencil].surface;
  }
}

RECT rectOf(const RegionRect* r) { return RECT{r->left, r->top, r->right, r->bottom}; }

}  // namespace

uint8_t hwNewBufferRegion(GlContext* gc, BufferRegion* region) {
  DrawableDevice* drawable = gc->drawDevice;
  for (int k = 0; k < kRegionBuffers; ++k) {
    if (!(region->typeMask & (1u << k))) continue;
    RegionBuffer& b = region->buffers[k];
    SurfaceBufferDesc* desc = descOf(b);
    if (!desc) {
      desc = static_cast<SurfaceBufferDesc*>(gc->services.calloc(gc, 1, sizeof(SurfaceBufferDesc)));
      if (!desc) return 0;
      setDesc(b, desc, gc->services.adapter);
    }
    desc->width = static_cast<uint32_t>(b.width);
    desc->height = static_cast<uint32_t>(b.height);
    desc->bitsPerPixel = b.layout;
    desc->bytesPerPixel = b.layout / 8;
    desc->format = drawable ? drawable->surfaceBuffers[kRegionFormatSources[k]].format : nullptr;
    RenderSurfaceRequest request = requestFor(gc, b, desc, k);
    if (!hwCreateRenderSurface(gc, &request, 0)) {
      // The GL side frees a region whose storage failed without deleting
      // it: what was made for it goes now, or nothing would ever free it.
      hwDeleteBufferRegion(gc, region);
      return 0;
    }
  }
  return 1;
}

void hwDeleteBufferRegion(GlContext* gc, BufferRegion* region) {
  for (int k = 0; k < kRegionBuffers; ++k) {
    RegionBuffer& b = region->buffers[k];
    SurfaceBufferDesc* desc = descOf(b);
    if (!desc) continue;
    if (region->typeMask & (1u << k)) {
      RenderSurfaceRequest request = requestFor(gc, b, desc, k);
      hwDestroyRenderSurface(gc, &request);
    }
    desc->surface = nullptr;
    servicesOf(gc).free(gc, desc);
    setDesc(b, nullptr, nullptr);
  }
}

void hwReadBufferRegion(GlContext* gc, const RegionRect* framebuffer, const RegionRect* regionRect,
                        BufferRegion* region) {
  HwContext* hw = gc->hw.device.hwContext;
  const RECT source = rectOf(framebuffer);
  const RECT target = rectOf(regionRect);
  for (int k = 0; k < kRegionBuffers; ++k) {
    if (!(region->typeMask & (1u << k))) continue;
    const SurfaceBufferDesc* desc = descOf(region->buffers[k]);
    if (desc && desc->surface) hwCopySurfaceRect(&target, &source, hw, drawableSurface(gc, k), desc->surface);
  }
}

void hwDrawBufferRegion(GlContext* gc, const RegionRect* regionRect, const RegionRect* framebuffer,
                        BufferRegion* region) {
  HwContext* hw = gc->hw.device.hwContext;
  const RECT source = rectOf(regionRect);
  const RECT target = rectOf(framebuffer);
  for (int k = 0; k < kRegionBuffers; ++k) {
    if (!(region->typeMask & (1u << k))) continue;
    const SurfaceBufferDesc* desc = descOf(region->buffers[k]);
    if (desc && desc->surface) hwCopySurfaceRect(&target, &source, hw, desc->surface, drawableSurface(gc, k));
    // The depth surface now holds data that no clear produced.
    if (k == 2 && hw) hw->depthContentsValid = 0;
  }
}

}  // namespace zticd

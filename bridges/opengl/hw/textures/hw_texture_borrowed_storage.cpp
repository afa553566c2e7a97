// Storage a texture borrows: a pbuffer's colour surface bound as its image
// (while bound the texture samples the surface's resource and holds every
// level of the drawable's image as current; given back, the texture has no
// resource and its levels are undefined), a buffer object's storage behind
// a buffer texture, and the surfaces of textures shared from another
// context.
#include <GL/gl.h>

#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "glcore/name_table.h"
#include "globjects/texture_objects.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/textures/hw_textures.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

// The surface behind one of the drawable's buffer records: the front is the
// pbuffer's own front; the other colour buffers keep their numbers.
HwSurface* surfaceOf(DrawableDevice* d, const DrawableBuffer* buffer) {
  const ptrdiff_t index = buffer - d->buffers;
  if (index < 0 || index >= kBufferFurtherColor) return nullptr;
  const int surface = index == kBufferFront ? (d->kind == kDrawablePbuffer ? kSurfPbufferFront : kSurfFrontLeft)
                                            : static_cast<int>(index);
  return d->surfaceBuffers[surface].surface;
}

uint32_t layersOf(const TextureObject* t) {
  const int32_t n = t->imageFaces < t->faceCount ? t->imageFaces : t->faceCount;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}
uint32_t levelsOf(const TextureObject* t) {
  const int32_t n = t->pbufferLevels < t->levelCount ? t->pbufferLevels : t->levelCount;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// The texture no longer borrows its surface; the image it had is undefined
// and no level is uploaded again.
void giveBack(HwTexture* h) {
  if (h->boundSurface && h->boundSurface->borrower == h) h->boundSurface->borrower = nullptr;
  const uint32_t layers = h->resourceLayers, levels = h->resourceLevels;
  h->boundSurface = nullptr;
  h->resource = nullptr;
  h->textureView = nullptr;
  h->resourceLevels = h->resourceLayers = 0;
  h->resourceFormat = kHwNoFormat;
  for (uint32_t layer = 0; layer < layers; ++layer) {
    for (uint32_t level = 0; level < levels; ++level) {
      HwTextureLevel& rec = h->levels[layer][level];
      rec.width = rec.height = rec.depth = rec.layerCount = rec.border = 0;
      rec.format = kHwNoFormat;
      h->validLevels |= 1u << level;
    }
  }
}

}  // namespace

int32_t hwBindTexImage(GlContext* gc, DrawableDevice* d, DrawableBuffer* buffer, TextureObject* t) {
  HwContext* hw = hwOf(gc);
  if (!hw || !d || !buffer || !t || !t->levels) return 0;
  if (!t->hwTexture) hwBindTexture(gc, t);
  HwTexture* h = hwTextureOf(t);
  if (!h) return 0;
  if (!h->boundSurface) hwReleaseTextureResource(gc, t, false);
  HwSurface* s = surfaceOf(d, buffer);
  if (!s || !s->resource || !s->resource->resource) return 0;
  // One texture borrows a surface at a time: one that still holds it (a
  // texture of another context's names) gives it back.
  if (s->borrower && s->borrower != h) giveBack(s->borrower);
  s->borrower = h;
  h->resource = s->resource;
  h->textureView = s->textureView;
  h->boundSurface = s;
  h->resourceLevels = levelsOf(t);
  h->resourceLayers = layersOf(t);
  const TextureLevel& base = t->levels[0][0];
  h->resourceFormat = base.formatInfo ? base.formatInfo->id : kHwNoFormat;
  cilBindSurfaceAsTexture(&hw->device, s->resource->resource);
  for (uint32_t layer = 0; layer < h->resourceLayers; ++layer) {
    for (uint32_t level = 0; level < h->resourceLevels; ++level) {
      const TextureLevel& g = t->levels[layer][level];
      HwTextureLevel& rec = h->levels[layer][level];
      rec.width = static_cast<uint32_t>(g.width);
      rec.height = static_cast<uint32_t>(g.height);
      rec.depth = static_cast<uint32_t>(g.depth);
      rec.layerCount = static_cast<uint32_t>(g.layerCount);
      rec.border = static_cast<uint32_t>(g.border);
      rec.format = g.formatInfo ? g.formatInfo->id : kHwNoFormat;
      h->validLevels |= 1u << level;
      hwReleaseClientCopy(gc, t, static_cast<int32_t>(layer), static_cast<int32_t>(level));
    }
  }
  return 1;
}

int32_t hwReleaseTexImage(GlContext* gc, TextureObject* t) {
  HwContext* hw = hwOf(gc);
  HwTexture* h = t ? hwTextureOf(t) : nullptr;
  if (!hw || !h) return 1;
  hwValidateTexture(gc, t);
  if (!h->boundSurface) return 1;
  if (h->resource && h->resource->resource) cilUnbindSurfaceAsTexture(&hw->device, h->resource->resource);
  const uint32_t layers = h->resourceLayers, levels = h->resourceLevels;
  // The image is undefined once given back: no level is uploaded again.
  giveBack(h);
  for (uint32_t layer = 0; layer < layers; ++layer)
    for (uint32_t level = 0; level < levels; ++level)
      hwReleaseClientCopy(gc, t, static_cast<int32_t>(layer), static_cast<int32_t>(level));
  return 1;
}

void hwTakeBackBorrowedSurface(HwSurface* surface) {
  if (!surface || !surface->borrower) return;
  HwTexture* h = surface->borrower;
  surface->borrower = nullptr;
  if (h->boundSurface == surface) giveBack(h);
}

namespace {

// The units of the context that sample the buffer texture's former view
// take its new one (or none) before the former is freed.
void replaceView(GlContext* gc, HwTexture* h, CilViewDesc* view) {
  CilViewDesc* former = h->textureView;
  h->textureView = view;
  HwContext* hw = hwOf(gc);
  for (uint32_t u = 0; hw && former && u < kHwTextureUnits; ++u) {
    if (hw->unitTextureView[u] != former) continue;
    cilAdjustUseCount(former->resource, 0);
    hw->unitTextureView[u] = view;
    if (view) cilAdjustUseCount(view->resource, 1);
    hw->dirty.textureViewDirty |= uint64_t{1} << u;
  }
  if (former) gc->services.free(gc, former);
}

}  // namespace

void hwTexBuffer(GlContext* gc, TextureObject* t, int32_t attach) {
  HwTexture* h = t ? hwTextureOf(t) : nullptr;
  if (!h || t->targetKind != kTextureBuffer || !t->levels) return;
  if (!attach) {
    // The GL side has already let go of the buffer, which keeps its storage.
    replaceView(gc, h, nullptr);
    h->resource = nullptr;
    return;
  }
  HwBuffer** slot = t->buffer ? hwBufferObjectStorage(t->buffer) : nullptr;
  if (!slot || !*slot || !(*slot)->resource) return replaceView(gc, h, nullptr);
  const TextureLevel& level = t->levels[0][0];
  const uint32_t id = level.formatInfo ? level.formatInfo->id : kHwNoFormat;
  HwContext* hw = hwOf(gc);
  const uint32_t cil = hwAdapterFormatEntry(hw && hw->adapter ? hw->adapter->info : nullptr, id);
  h->resource = (*slot)->resource;
  replaceView(gc, h, hwCreateBufferTextureView(gc, h->resource, cil, static_cast<uint32_t>(level.width)));
  HwTextureLevel& rec = h->levels[0][0];
  rec.width = static_cast<uint32_t>(level.width);
  rec.height = 1;
  rec.depth = 1;
  rec.format = id;
  h->resourceLevels = 1;
  h->resourceLayers = 1;
  h->resourceFormat = id;
  h->validLevels |= 1u;
  hwReleaseClientCopy(gc, t, 0, 0);
}

void hwShareLists(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  NameTable* names = gc->names[kNamesTextures];
  if (!hw || !names) return;
  auto attach = [hw](void* object) {
    const auto* t = static_cast<const TextureObject*>(object);
    const HwTexture* h = t ? hwTextureOf(t) : nullptr;
    if (h && h->boundSurface && h->resource && h->resource->resource)
      cilBindSurfaceAsTexture(&hw->device, h->resource->resource);
  };
  for (uint32_t name = 0; names->directObjects && name < names->directSize; ++name) attach(names->directObjects[name]);
  for (uint32_t b = 0; names->hashBuckets && b < names->bucketCount; ++b)
    for (const NameEntry* e = names->hashBuckets[b]; e; e = e->next) attach(e->object);
}

}  // namespace zticd

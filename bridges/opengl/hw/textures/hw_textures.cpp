// Hardware textures: the record per texture object, its chip resource and
// views, the definition and commit of levels, and the back-end slots the GL
// texture code calls for bindings, releases, residency and the compressed
// formats offered.
#include "hw/textures/hw_textures.h"

#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include "chip/cil_blt.h"
#include "chip/cil_surface_slots.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_views.h"
#include "context/gl_context.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_context.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_texture_formats.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// Keeps a chip-side record beside each texture object: one entry per face and level, plus at most
// one chip resource with its views. Defining a level compares it with its entry; a changed shape
// inside the chain drops the resource, and the commit that follows may upload at once or leave the
// work to the preparation for drawing. The resource is made for the whole mip chain, and
// validLevels tells which levels it really holds. Before a view is freed, the context's bindings
// to it are cleared. Entries are sized by the object's face and level counts, which therefore must
// not change while the record exists.
constexpr uint32_t kBindRenderTarget = 0x1;
constexpr uint32_t kBindDepth = 0x2;
constexpr uint32_t kBindStencil = 0x4;
constexpr uint32_t kBindSampled = 0x8;
constexpr uint32_t kUsageSampledOnly = 0x40;
constexpr uint32_t kCilD24S8 = 149;
constexpr uint32_t kCilD32S8 = 20;
constexpr uint32_t kCilD24 = 45;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

void* zeroBlock(GlContext* gc, uint32_t count, uint32_t size) { return gc->services.calloc(gc, count, size); }
void freeBlock(GlContext* gc, void* block) {
  if (block) gc->services.free(gc, block);
}
// Takes the pointer by reference and clears it, so a second release does nothing. The context must
// no longer have the view bound, since bindings are plain pointers to it.
void freeView(GlContext* gc, CilViewDesc*& view) {
  freeBlock(gc, view);
  view = nullptr;
}

// The chip resource structure sits directly behind its header in one allocation, so freeing the
// header releases both.
CilResource* resourceAfter(HwResource* header) {
  return reinterpret_cast<CilResource*>(reinterpret_cast<uint8_t*>(header) + sizeof(HwResource));
}

bool arrayKind(int32_t kind) { return kind == kTexture1DArray || kind == kTexture2DArray; }

// Falls back to mode 0 when the context, adapter or adapter information is absent.
uint32_t memoryKindOf(GlContext* gc) {
  const HwContext* hw = hwOf(gc);
  const AdapterInfo* info = hw && hw->adapter ? hw->adapter->info : nullptr;
  return hwMapSurfaceModeCode(info ? info->textureMode : 0);
}

const AdapterInfo* adapterInfoOf(GlContext* gc) {
  const HwContext* hw = hwOf(gc);
  return hw && hw->adapter ? hw->adapter->info : nullptr;
}

// Bind flags of a resource for the use flags.
uint32_t bindFlagsOf(uint32_t useFlags) {
  // Depth use wins over colour use, and the stencil bit counts only together with depth: depth
  // with stencil gives 0x8 | 0x2 | 0x4 = 0xE, colour gives 0x9.
  if (useFlags & kHwTextureDepthTarget)
    return kBindSampled | kBindDepth | (useFlags & kHwTextureStencilTarget ? kBindStencil : 0);
  if (useFlags & kHwTextureColorTarget) return kBindSampled | kBindRenderTarget;
  return kBindSampled;
}
uint32_t usageWordOf(uint32_t useFlags) {
  return useFlags & (kHwTextureColorTarget | kHwTextureDepthTarget) ? 0 : kUsageSampledOnly;
}

using ResourceDesc = HwResourceDesc;

// Allocates header and resource in one block and creates the resource in it. Null means that
// nothing is left allocated.
HwResource* createResource(GlContext* gc, const ResourceDesc& d) {
  HwContext* hw = hwOf(gc);
  CilSizeRequest size = {};
  // The names cross over here: the bind flags go into the chip's usage field and the usage word
  // into its state field. The resource below is filled the same way, so the size asked for fits
  // the resource created.
  size.usage = d.bind;
  size.state = d.usage;
  size.layout = d.layout;
  size.dimension = d.dimension;
  size.subresourceCount = d.levels * d.layers;
  size.depth = d.depth ? d.depth : 1;
  // Added in 64 bits, so a total above 32 bits is caught and not wrapped to a small allocation.
  const uint64_t total = uint64_t{sizeof(HwResource)} + cilGetResourceSize(&hw->device, &size);
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* header = static_cast<HwResource*>(zeroBlock(gc, 1, static_cast<uint32_t>(total)));
  if (!header) return nullptr;
  // Both links point at the list head itself, which is the empty state of a circular list.
  header->listHead[0] = header->listHead[1] = header->listHead;
  CilResource* r = resourceAfter(header);
  header->resource = r;
  r->placement = d.placement;
  r->dimension = d.dimension;
  r->width = d.width;
  r->height = d.height;
  r->depth = d.depth ? d.depth : 1;
  r->mipLevels = d.levels;
  r->arraySize = d.layers;
  r->subresourceCount = d.levels * d.layers;
  r->sampleCount = d.samples;
  r->sampleQuality = d.multisample;
  r->instanceCount = 1;
  r->usage = d.bind;
  r->state = d.usage;
  r->format = d.format;
  r->layout = d.layout;
  CilResourceCreateRequest create = {};
  create.resource = r;
  if (cilCreateResource(&hw->device, &create) < 0) {
    freeBlock(gc, header);
    return nullptr;
  }
  return header;
}

// Destroys the chip resource while its structure still exists, then frees the shared block. The
// caller's pointer is cleared, and null is accepted.
void destroyResource(GlContext* gc, HwResource*& header) {
  if (!header) return;
  if (header->resource) cilDestroyResource(&hwOf(gc)->device, header->resource);
  freeBlock(gc, header);
  header = nullptr;
}

// Depth alias view formats of a resource's chip format (slots 3 to 6).
bool aliasFormats(uint32_t cilFormat, uint32_t out[4]) {
  // Fills `out` only for the listed formats. On false the array is left unset and must not be
  // read.
  switch (cilFormat) {
    case 20: case 40: out[0] = 125, out[1] = 53, out[2] = 123, out[3] = 125; return true;
    case 45: case 149: out[0] = 124, out[1] = 60, out[2] = 122, out[3] = 124; return true;
    case 55: out[0] = 91, out[1] = 127, out[2] = 121, out[3] = 91; return true;
    default: return false;
  }
}

// Negative counts become 0, so converting to unsigned cannot turn them into huge loop limits.
uint32_t levelLimitOf(const TextureObject* t) { return t->levelCount > 0 ? static_cast<uint32_t>(t->levelCount) : 0; }
uint32_t faceLimitOf(const TextureObject* t) { return t->faceCount > 0 ? static_cast<uint32_t>(t->faceCount) : 0; }

// The texture view, the alias views, and the level and slice views the
// framebuffer code asked for.
void createViews(GlContext* gc, TextureObject* t, HwTexture* h) {
  // Reads the level and layer counts from the record, so those have to be set before the call.
  // Level and slice views are made only where they were asked for and do not exist yet.
  const uint32_t cil = h->resource->resource->format;
  h->textureView = hwCreateTextureView(gc, h->resource, cil == kCilD24S8 ? kCilD24 : cil,
                                       static_cast<uint32_t>(t->targetKind), h->resourceLayers, h->resourceLevels);
  uint32_t alias[4];
  if (aliasFormats(cil, alias))
    for (int i = 0; i < 4; ++i)
      h->aliasViews[i] = hwCreateTextureView(gc, h->resource, alias[i], static_cast<uint32_t>(t->targetKind),
                                             h->resourceLayers, h->resourceLevels);
  const bool depth = (h->useFlags & kHwTextureDepthTarget) != 0;
  const uint32_t layers = h->resourceLayers < faceLimitOf(t) ? h->resourceLayers : faceLimitOf(t);
  for (uint32_t level = 0; level < h->resourceLevels && level < levelLimitOf(t); ++level) {
    HwTextureLevel& first = h->levels[0][level];
    // A level view covers everything in the level: a cube map level of depth 1 spans 1 * 6 = 6
    // slices, a volume level of depth 8 spans 8 * 1 = 8.
    const uint32_t slices = (first.depth ? first.depth : 1) * h->resourceLayers;
    if (first.needsLevelView && !first.levelView)
      first.levelView = depth ? hwCreateDepthStencilView(gc, h->resource, cil, 0, level, 0, slices)
                              : hwCreateRenderTargetView(gc, h->resource, cil, 0, level, 0, slices);
    for (uint32_t layer = 0; layer < layers; ++layer) {
      HwTextureLevel& l = h->levels[layer][level];
      // An entry whose slice array could not be allocated is passed over. The request flags stay
      // set when a resource is released, so views return with the next one.
      for (uint32_t s = 0; l.slices && s < l.depth; ++s) {
        if (!l.slices[s].needsView || l.slices[s].view) continue;
        l.slices[s].view = depth ? hwCreateDepthStencilView(gc, h->resource, cil, layer, level, s, 1)
                                 : hwCreateRenderTargetView(gc, h->resource, cil, layer, level, s, 1);
      }
    }
  }
}

// Leaves the slice array in place but sets the depth to 0. The next definition uses a depth of at
// least 1, sees the difference and replaces the array.
void resetLevelRecord(HwTextureLevel& l) {
  l.width = l.height = l.depth = l.layerCount = l.border = 0;
  l.format = kHwNoFormat;
}

}  // namespace

HwResource* hwCreateResourceBlock(GlContext* gc, const HwResourceDesc& desc) { return createResource(gc, desc); }
void hwDestroyResourceBlock(GlContext* gc, HwResource*& header) { destroyResource(gc, header); }

// Arrays take their count from the base level; one with a bad base level or no layers there counts
// as a single layer.
uint32_t hwTextureLayerCount(const TextureObject* t) {
  if (t->targetKind == kTextureCubeMap) return 6;
  if (arrayKind(t->targetKind) && t->levels) {
    const int32_t base = t->params.baseLevel;
    if (base >= 0 && base < t->levelCount && t->levels[0][base].layerCount > 0)
      return static_cast<uint32_t>(t->levels[0][base].layerCount);
  }
  return 1;
}

// Creates the record on the first bind; later binds return at once. It is attached to the texture
// only when complete, so other code finds either a full record or none.
void hwBindTexture(GlContext* gc, TextureObject* texture) {
  if (texture->hwTexture) return;
  const uint32_t faces = faceLimitOf(texture), levels = levelLimitOf(texture);
  auto* h = static_cast<HwTexture*>(zeroBlock(gc, 1, sizeof(HwTexture)));
  if (!h) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  h->useFlags = kHwTextureCreated;
  h->resourceFormat = kHwNoFormat;
  // The pointer table is zeroed, so after a failure part-way the faces not reached are null and
  // the cleanup can walk all of them.
  h->levels = static_cast<HwTextureLevel**>(zeroBlock(gc, faces ? faces : 1, sizeof(HwTextureLevel*)));
  bool ok = h->levels != nullptr;
  for (uint32_t f = 0; ok && f < faces; ++f) {
    h->levels[f] = static_cast<HwTextureLevel*>(zeroBlock(gc, levels ? levels : 1, sizeof(HwTextureLevel)));
    ok = h->levels[f] != nullptr;
    for (uint32_t l = 0; ok && l < levels; ++l) h->levels[f][l].format = kHwNoFormat;
  }
  if (!ok) {
    // Nothing is kept: the texture has no record.
    for (uint32_t f = 0; h->levels && f < faces; ++f) freeBlock(gc, h->levels[f]);
    freeBlock(gc, h->levels);
    freeBlock(gc, h);
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  texture->hwTexture = h;
}

// The resource goes first, because releasing it needs the entries to find and unbind the level and
// slice views. Nothing is read back, so texels held only by the chip are lost.
void hwReleaseTexture(GlContext* gc, TextureObject* texture) {
  HwTexture* h = hwTextureOf(texture);
  if (!h) return;
  hwReleaseTextureResource(gc, texture, false);
  // The record was made with the object's face and level counts; those are
  // what is walked here.
  const uint32_t faces = faceLimitOf(texture), levels = levelLimitOf(texture);
  for (uint32_t f = 0; h->levels && f < faces; ++f) {
    for (uint32_t l = 0; h->levels[f] && l < levels; ++l) {
      HwTextureLevel& rec = h->levels[f][l];
      freeView(gc, rec.levelView);
      for (uint32_t s = 0; rec.slices && s < rec.depth; ++s) freeView(gc, rec.slices[s].view);
      freeBlock(gc, rec.slices);
    }
    freeBlock(gc, h->levels[f]);
  }
  freeBlock(gc, h->levels);
  freeBlock(gc, h);
  texture->hwTexture = nullptr;
}

namespace {

// Clears every binding of the context that holds `view`. The bindings are
// compared, never read: one may still name a view of a drawable surface
// destroyed since it was bound.
void unbindView(HwContext* hw, const CilViewDesc* view) {
  if (!view) return;
  auto unbind = [view](CilViewDesc*& slot) {
    if (slot == view) slot = nullptr;
  };
  // A view can be bound in several places at once, so every slot is checked without stopping at
  // the first match.
  for (CilViewDesc*& v : hw->colorTargetViews) unbind(v);
  unbind(hw->depthStencilView);
  unbind(hw->stencilView);
  unbind(hw->readColorView);
  unbind(hw->readDepthView);
  unbind(hw->readStencilView);
  // Units that sample the texture let go of its views before they are freed.
  for (uint32_t u = 0; u < kHwTextureUnits; ++u) {
    if (hw->unitTextureView[u] != view) continue;
    hw->unitTextureView[u] = nullptr;
    // Marks the unit as changed, so that the lost view is noticed. The one is 64 bits wide, so
    // that the shift also works for unit numbers from 32 up.
    hw->dirty.textureViewDirty |= uint64_t{1} << u;
  }
}

}  // namespace

// Detaches the texture from the context without freeing anything. It does nothing without a
// resource, so callers run it while the resource pointer is still set and before the views are
// freed.
void hwValidateTexture(GlContext* gc, TextureObject* texture) {
  HwTexture* h = hwTextureOf(texture);
  HwContext* hw = hwOf(gc);
  if (!h || !hw || !h->resource) return;
  // Every view of the texture: the whole-texture view, the alias views, and
  // the level and slice views of every layer and level of the resource.
  unbindView(hw, h->textureView);
  for (const CilViewDesc* v : h->aliasViews) unbindView(hw, v);
  const uint32_t faces = h->resourceLayers < faceLimitOf(texture) ? h->resourceLayers : faceLimitOf(texture);
  const uint32_t levels = h->resourceLevels < levelLimitOf(texture) ? h->resourceLevels : levelLimitOf(texture);
  for (uint32_t f = 0; h->levels && f < faces; ++f) {
    for (uint32_t l = 0; h->levels[f] && l < levels; ++l) {
      const HwTextureLevel& rec = h->levels[f][l];
      unbindView(hw, rec.levelView);
      for (uint32_t s = 0; rec.slices && s < rec.depth; ++s) unbindView(hw, rec.slices[s].view);
    }
  }
  cilReleaseResourceSlots(&hw->device, h->resource->resource);
}

// Returns 1 when the resource covers the needed chain in the base level's format: an effective
// maximum level of 4 needs at least 5 levels. It does not look at whether the levels have been
// uploaded.
int32_t hwGetTexParameter(GlContext*, TextureObject* texture) {
  const HwTexture* h = hwTextureOf(texture);
  if (!h || !h->resource || !texture->levels) return 0;
  const int32_t base = texture->params.baseLevel;
  if (base < 0 || base >= texture->levelCount) return 0;
  const TextureLevel& l = texture->levels[0][base];
  const uint32_t baseFormat = l.formatInfo ? l.formatInfo->id : kHwNoFormat;
  return static_cast<int32_t>(h->resourceLevels) >= texture->effectiveMaxLevel + 1 && h->resourceFormat == baseFormat
             ? 1
             : 0;
}

// With a null `formats` it only counts, so a caller can ask for the size first. Each enabled
// extension adds four consecutive values, the first group 0x83F0 to 0x83F3, so two enabled
// extensions give 8.
int32_t hwGetImplementationValue(GlContext*, uint32_t* formats) {
  static const struct {
    int extension;
    uint32_t first;
  } kGroups[] = {
      {kExt_GL_EXT_texture_compression_s3tc, 0x83F0},
      {kExt_GL_EXT_texture_compression_latc, 0x8C70},
      {kExt_GL_EXT_texture_compression_rgtc, 0x8DBB},
  };
  int32_t count = 0;
  for (const auto& g : kGroups) {
    if (!gcExtensionTable[g.extension].enabled) continue;
    for (uint32_t i = 0; i < 4; ++i, ++count)
      if (formats) formats[count] = g.first + i;
  }
  return count;
}

// Replaces the resource with one that has levels 0 to lastLevel and no valid contents. The old one
// is released early on, so a failure after that leaves the texture without any resource.
bool hwCreateTextureResource(GlContext* gc, TextureObject* t, uint32_t formatId, int32_t lastLevel) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !t->levels || lastLevel < 0 || lastLevel >= t->levelCount) return false;
  // Levels held only by the chip are read back into client copies first, since the new resource
  // starts empty and is filled from those copies.
  hwReleaseTextureResource(gc, t, true);
  const int32_t base = t->params.baseLevel;
  if (base < 0 || base >= t->levelCount) return false;
  const uint32_t cil = hwAdapterFormatEntry(adapterInfoOf(gc), formatId);
  // A layout the chip has no format for is not stored on the chip.
  if (cil == 0) return false;
  const TextureLevel& b = t->levels[0][base];
  ResourceDesc d = {};
  d.placement = memoryKindOf(gc);
  d.dimension = hwTextureDimensionCode(static_cast<uint32_t>(t->targetKind));
  // The chain is allocated from level 0 even when the base level is higher, so the base size is
  // scaled back up: a base level 2 that is 16 wide gives 16 << 2 = 64. Depth is scaled for volumes
  // only, as other kinds do not shrink in depth.
  d.width = static_cast<uint32_t>(b.width) << base;
  d.height = static_cast<uint32_t>(b.height) << base;
  d.depth = t->targetKind == kTexture3D ? static_cast<uint32_t>(b.depth) << base : static_cast<uint32_t>(b.depth);
  d.levels = static_cast<uint32_t>(lastLevel) + 1;
  d.layers = hwTextureLayerCount(t);
  d.bind = bindFlagsOf(h->useFlags);
  // These two formats get both bindings whatever the use flags say, so the resource can later
  // serve as a depth and stencil target.
  if (cil == kCilD24S8 || cil == kCilD32S8) d.bind |= kBindDepth | kBindStencil;
  d.usage = usageWordOf(h->useFlags);
  d.format = cil;
  // Bit 0 of the flag word: the levels are stored with their one-texel
  // border, which the texture views then name.
  d.multisample = b.border & 1;
  HwResource* header = createResource(gc, d);
  if (!header) return false;
  h->resource = header;
  h->resourceFormat = formatId;
  h->resourceLevels = d.levels;
  h->resourceLayers = d.layers;
  // Runs last because it takes format, level count and layer count from the fields just stored.
  createViews(gc, t, h);
  return true;
}

// Rebuilds the resource with bind flags for the present use flags, keeping size, format and
// texels. Until the new resource exists the old one is untouched, so a failed creation changes
// nothing.
bool hwRecreateTextureResource(GlContext* gc, TextureObject* t) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource) return false;
  const CilResource* old = h->resource->resource;
  ResourceDesc d = {};
  d.placement = old->placement;
  d.dimension = old->dimension;
  d.width = old->width;
  d.height = old->height;
  d.depth = old->depth;
  d.levels = old->mipLevels;
  d.layers = old->arraySize;
  d.samples = old->sampleCount;
  d.multisample = old->sampleQuality;
  d.bind = bindFlagsOf(h->useFlags);
  d.usage = 0;
  d.format = old->format;
  HwResource* header = createResource(gc, d);
  if (!header) return false;
  HwContext* hw = hwOf(gc);
  CilResource* fresh = header->resource;
  // Copied on the chip, subresource by subresource, while both resources exist. Levels that are
  // not valid are copied too, and their bits stay clear.
  for (uint32_t s = 0; s < old->subresourceCount && s < fresh->subresourceCount; ++s) {
    CilBltDesc blt = {};
    blt.source = const_cast<CilResource*>(old);
    blt.target = fresh;
    blt.sourceSubresource = blt.targetSubresource = s;
    const CilSubresource& sub = old->subresources[s];
    const int32_t w = static_cast<int32_t>(sub.width), ht = static_cast<int32_t>(sub.height);
    const int32_t dp = static_cast<int32_t>(sub.sliceCount ? sub.sliceCount : 1);
    blt.flags = 0x10;
    if (t->targetKind == kTexture3D) {
      blt.sourceBox = blt.targetBox = {0, 0, w, ht, 0, dp};
      cilBltSubresourceRegion(&blt, &hw->device);
    } else {
      blt.sourceBox = blt.targetBox = {0, 0, w, ht, 0, 1};
      cilBlt(&hw->device, &blt);
    }
  }
  // The release below resets the counts, format and valid mask, so they are saved first and put
  // back for the new resource.
  const HwTexture kept = *h;
  // No readback is needed: the texels are already in the new resource.
  hwReleaseTextureResource(gc, t, false);
  h->resourceLevels = kept.resourceLevels;
  h->resourceFormat = kept.resourceFormat;
  h->validLevels = kept.validLevels;
  h->resourceLayers = kept.resourceLayers;
  h->resource = header;
  createViews(gc, t, h);
  return true;
}

// Lets go of the resource and all its views, leaving the record ready for another. `refresh` asks
// for levels held by the chip to be read back into client copies first.
void hwReleaseTextureResource(GlContext* gc, TextureObject* t, bool refresh) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource) return;
  // A borrowed surface stays with its drawable: the texture only lets go.
  if (h->boundSurface) {
    // Runs while h->resource is still set, as the function returns early without one.
    hwValidateTexture(gc, t);
    // The surface may meanwhile name another borrower, and that link must stay.
    if (h->boundSurface->borrower == h) h->boundSurface->borrower = nullptr;
    h->boundSurface = nullptr;
    h->resource = nullptr;
    h->textureView = nullptr;
    h->resourceLevels = h->resourceLayers = 0;
    h->validLevels = 0;
    h->resourceFormat = kHwNoFormat;
    return;
  }
  // The readback copies from the resource, so it comes before anything is unbound or freed.
  if (refresh)
    for (uint32_t level = 0; level < h->resourceLevels && level < levelLimitOf(t); ++level)
      hwTexImageUpdateLevel(gc, t, static_cast<int32_t>(level));
  hwValidateTexture(gc, t);
  const uint32_t faces = faceLimitOf(t);
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t level = 0; level < h->resourceLevels && level < levelLimitOf(t); ++level) {
      HwTextureLevel& l = h->levels[f][level];
      freeView(gc, l.levelView);
      for (uint32_t s = 0; l.slices && s < l.depth; ++s) freeView(gc, l.slices[s].view);
      TextureLevel& g = t->levels[f][level];
      // The whole level becomes the update box, because the next resource starts without contents
      // and a partial box would leave the rest unfilled.
      g.updateBox[0] = 0, g.updateBox[1] = g.width;
      g.updateBox[2] = 0, g.updateBox[3] = g.height;
      g.updateBox[4] = 0, g.updateBox[5] = g.depth;
    }
  }
  freeView(gc, h->textureView);
  for (CilViewDesc*& v : h->aliasViews) freeView(gc, v);
  // For a buffer texture only the pointer is dropped; the resource itself is not destroyed here.
  if (t->targetKind != kTextureBuffer) {
    destroyResource(gc, h->resource);
  }
  h->resource = nullptr;
  h->resourceLevels = h->resourceLayers = 0;
  h->validLevels = 0;
  h->resourceFormat = kHwNoFormat;
}

// True if any level from base to the effective maximum lacks its valid bit; for a buffer texture
// level 0 alone counts. Without a record there is nothing to upload to, so the answer is false.
bool hwTextureNeedsUpload(HwContext*, TextureObject* t) {
  const HwTexture* h = hwTextureOf(t);
  if (!h) return false;
  int32_t first = t->params.baseLevel, last = t->effectiveMaxLevel;
  if (t->targetKind == kTextureBuffer) first = last = 0;
  for (int32_t level = first; level <= last && level < 32; ++level)
    if (level >= 0 && !(h->validLevels & (1u << level))) return true;
  return false;
}

// Takes over the shape of a level just specified. An unchanged shape keeps the resource and its
// views and goes straight to the commit, which makes repeated uploads of the same size cheap.
void hwDefineTextureLevel(GlContext* gc, TextureObject* t, int32_t face, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !t->levels || face < 0 || face >= t->faceCount || level < 0 || level >= t->levelCount) return;
  const TextureLevel& g = t->levels[face][level];
  HwTextureLevel& rec = h->levels[face][level];
  const uint32_t format = g.formatInfo ? g.formatInfo->id : kHwNoFormat;
  const bool same = rec.width == static_cast<uint32_t>(g.width) && rec.height == static_cast<uint32_t>(g.height) &&
                    rec.depth == static_cast<uint32_t>(g.depth) &&
                    rec.layerCount == static_cast<uint32_t>(g.layerCount) &&
                    rec.border == static_cast<uint32_t>(g.border) && rec.format == format;
  if (!same) {
    h->redefined = 0;
    // A level beyond the present chain leaves the resource alone; the chain length is compared
    // again when the texture is committed or prepared for drawing.
    if (static_cast<uint32_t>(level) < h->resourceLevels) {
      // A level of the chain changed shape or layout: the resource goes, and
      // the other levels count as undefined until they are specified again.
      // Every layer of an array level is the image just specified.
      const uint32_t levels = h->resourceLevels;
      hwReleaseTextureResource(gc, t, false);
      for (uint32_t f = 0; f < faceLimitOf(t); ++f) {
        for (uint32_t l = 0; l < levels && l < levelLimitOf(t); ++l) {
          resetLevelRecord(h->levels[f][l]);
          const bool defined = static_cast<int32_t>(f) == face || arrayKind(t->targetKind);
          if (defined && static_cast<int32_t>(l) == level) continue;
          TextureLevel& other = t->levels[f][l];
          other.width = other.height = other.depth = other.layerCount = other.border = 0;
          other.pendingFormat = kHwNoFormat;
        }
      }
      // Other levels have just lost their sizes, so an earlier completeness result no longer holds
      // and has to be worked out anew.
      t->flags &= ~(kTextureCompletenessKnown | kTextureComplete);
    }
    const uint32_t depth = g.depth > 0 ? static_cast<uint32_t>(g.depth) : 1;
    // The shape is written to every face, so when the remaining faces of a cube map follow with
    // the same size they match and do not drop the resource again.
    for (uint32_t f = 0; f < faceLimitOf(t); ++f) {
      HwTextureLevel& l = h->levels[f][level];
      if (l.slices && l.depth != depth) {
        // Runs to the old depth, the length the array was allocated with, before the new depth is
        // stored.
        for (uint32_t s = 0; s < l.depth; ++s) freeView(gc, l.slices[s].view);
        freeBlock(gc, l.slices);
        l.slices = nullptr;
      }
      l.width = static_cast<uint32_t>(g.width);
      l.height = static_cast<uint32_t>(g.height);
      l.depth = depth;
      l.layerCount = static_cast<uint32_t>(g.layerCount);
      l.border = static_cast<uint32_t>(g.border);
      l.format = format;
      if (!l.slices) l.slices = static_cast<HwTextureSlice*>(zeroBlock(gc, depth, sizeof(HwTextureSlice)));
      if (!l.slices) gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
  }
  hwCommitTextureLevel(gc, t, nullptr, face, level);
}

// Brings a defined level to the chip now or leaves it for later. Pixel unpack buffer data is
// consumed at once; client memory is uploaded here only if the setting asks for it and the texture
// is complete. True can therefore also mean that the upload is still to come.
bool hwCommitTextureLevel(GlContext* gc, TextureObject* t, const CilBltBox* region, int32_t face, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  HwContext* hw = hwOf(gc);
  if (!h || !hw || !t->levels || face < 0 || face >= t->faceCount || level < 0 || level >= t->levelCount) return false;
  HwTextureLevel& rec = h->levels[face][level];
  const int32_t base = t->params.baseLevel;
  const uint32_t bit = 1u << level;
  if (t->pendingUnpackBuffer != 0) {
    // The upload code reads the source from the level entry and not from the texture, so name and
    // offset are moved there first.
    rec.pendingSource = t->pendingUnpackBuffer;
    rec.pendingOffset = t->pendingUnpackOffset;
    bool ok = true;
    if (level == 0 && level == base) {
      const TextureLevel& b = t->levels[0][base];
      uint32_t depth = b.depth > 0 ? static_cast<uint32_t>(b.depth) : 1;
      for (int32_t l = base + 1; l <= t->effectiveMaxLevel && l < t->levelCount; ++l) {
        // Follows the mip chain of a volume: depth 8 gives 4, 2, 1 and then stays at 1. Levels
        // that already have a slice array keep it.
        if (t->targetKind == kTexture3D) depth = depth > 1 ? depth / 2 : 1;
        for (uint32_t f = 0; f < faceLimitOf(t); ++f) {
          HwTextureLevel& next = h->levels[f][l];
          const uint32_t d = t->targetKind == kTexture3D ? depth : next.depth ? next.depth : 1;
          if (!next.slices) {
            next.depth = d;
            next.slices = static_cast<HwTextureSlice*>(zeroBlock(gc, d, sizeof(HwTextureSlice)));
          }
        }
      }
      const uint32_t formatId = b.formatInfo ? b.formatInfo->id : kHwNoFormat;
      if (static_cast<int32_t>(h->resourceLevels) < t->effectiveMaxLevel + 1 || h->resourceFormat != formatId)
        ok = hwCreateTextureResource(gc, t, formatId, t->effectiveMaxLevel);
    }
    // Volume levels are copied from the buffer too, as a box of slices.
    // Without a resource (none yet, or none can be made from the base
    // level) the client copy keeps the image until the upload.
    if (ok && h->resource)
      ok = hwUploadLevelFromPixelBuffer(gc, level, t, region, face);
    else
      ok = hwStoreLevelFromPixelBuffer(gc, t, region, face, level);
    // Cleared on failure as well, so a later upload does not read from the buffer again.
    rec.pendingSource = 0;
    rec.pendingOffset = 0;
    if (ok && h->resource) {
      h->validLevels |= bit;
      hwReleaseClientCopy(gc, t, face, level);
    }
    t->pendingUnpackBuffer = 0;
    t->pendingUnpackOffset = 0;
    if (!ok) gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return ok;
  }
  HwTextureLevel& first = h->levels[0][level];
  // Faces are gathered as bits in face 0's entry; six faces make 0x3F, the 63 tested below. Until
  // then an immediate upload would send a cube map with faces missing.
  if (t->targetKind == kTextureCubeMap) first.definedFaces |= 1u << face;
  if (hw->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE == 0) return true;
  if (t->targetKind == kTextureCubeMap && first.definedFaces != 63) return true;
  // Returns without uploading here, which leaves the level stale for a later step.
  if (t->params.generateMipmap) return true;
  bool ok = true;
  if (gcIsTextureComplete(t) && base >= 0 && base < t->levelCount) {
    const TextureLevel& b = t->levels[0][base];
    const uint32_t formatId = b.formatInfo ? b.formatInfo->id : kHwNoFormat;
    if (static_cast<int32_t>(h->resourceLevels) < t->effectiveMaxLevel + 1 || h->resourceFormat != formatId)
      ok = hwCreateTextureResource(gc, t, formatId, t->effectiveMaxLevel);
    if (ok && hwTextureNeedsUpload(hw, t))
      ok = t->targetKind == kTexture3D ? hwUploadVolumeLevels(gc, t) : hwUploadTextureLevels(gc, t);
    // The client copies still hold the image: the next validation retries.
    if (!ok) gcSetContextError(gc, GL_OUT_OF_MEMORY);
  }
  // Starts the count anew, so the next immediate upload of a cube map level again waits for all
  // six faces.
  first.definedFaces = 0;
  return ok;
}

// Makes sure that a resource of the right length and format exists and that its levels are filled,
// then picks the view to sample. The order matters: creating a resource clears the valid mask,
// which the upload test then reads. Null means that the texture cannot be sampled.
CilViewDesc* hwPrepareTextureForDraw(GlContext* gc, TextureObject* t) {
  HwTexture* h = hwTextureOf(t);
  HwContext* hw = hwOf(gc);
  const int32_t base = t->params.baseLevel;
  if (!h || !hw || !t->levels || base < 0 || base >= t->levelCount) return nullptr;
  const TextureLevel& b = t->levels[0][base];
  const uint32_t formatId = b.formatInfo ? b.formatInfo->id : kHwNoFormat;
  if (static_cast<int32_t>(h->resourceLevels) < t->effectiveMaxLevel + 1 || h->resourceFormat != formatId) {
    if (!hwCreateTextureResource(gc, t, formatId, t->effectiveMaxLevel)) return nullptr;
  }
  if (hwTextureNeedsUpload(hw, t)) {
    const bool ok = t->targetKind == kTexture3D ? hwUploadVolumeLevels(gc, t) : hwUploadTextureLevels(gc, t);
    if (!ok) return nullptr;
  }
  switch (formatId) {
    // For these layouts the depth texture mode picks the view, so a mode without a view gives null
    // here too.
    case 51: case 52: case 54: case 60: case 111:
      return hwSelectDepthAliasView(t->params.depthTextureMode, t, hw);
    default:
      return h->textureView;
  }
}

CilViewDesc* hwSelectDepthAliasView(uint32_t depthMode, TextureObject* texture, HwContext* hw) {
  HwTexture* h = hwTextureOf(texture);
  if (!h) return nullptr;
  switch (depthMode) {
    case GL_LUMINANCE: return h->aliasViews[0];
    case GL_INTENSITY: return h->aliasViews[1];
    case GL_ALPHA: {
      // A missing context or missing capabilities count as not having the feature, which leads to
      // the third alias view. With the feature and a compare mode set, alpha shares the view that
      // intensity uses.
      const bool caps = hw && hw->device.caps && (hw->device.caps->flags & 0x300) != 0;
      return caps && texture->params.compareMode != GL_NONE ? h->aliasViews[1] : h->aliasViews[2];
    }
    // GL_RED reads the depth as red (depth, 0, 0, 1): the texture's own
    // view, whose one channel is the depth. No view would leave the unit
    // without a texture and its reads without a value.
    case GL_RED: return h->textureView;
    default: return nullptr;
  }
}

}  // namespace zticd

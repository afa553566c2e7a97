// Copies from the read surface into texture levels on the chip
// (glCopyTexImage and glCopyTexSubImage), and mipmap generation on the chip.
// Each slot answers true when the chip did the work; on false the GL side
// does it in software on the client images and the levels go up with the
// next upload.
#include "hw/textures/hw_texture_copies.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "chip/cil_blt.h"
#include "chip/cil_mipmaps.h"
#include "chip/cil_views.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "globjects/framebuffer_objects.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/state/hw_split_state.h"
#include "hw/textures/hw_textures.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

constexpr uint32_t kCopyFromSurface = 0x20;
// Chip formats whose stencil lives in a companion resource.
constexpr uint32_t kCilDepth24Stencil8 = 149;
constexpr uint32_t kCilDepth32Stencil8 = 20;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

bool levelInRange(const TextureObject* t, int32_t face, int32_t level) {
  return t && t->levels && face >= 0 && face < t->faceCount && level >= 0 && level < t->levelCount && level < 32;
}

uint32_t baseFormatOf(const TextureObject* t, int32_t face, int32_t level) {
  return t->levels[face][level].baseFormat;
}

bool isDepthBase(uint32_t base) { return base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL; }

bool imagingIdle(const GlContext* gc) {
  const EnableGroup& e = gc->enables;
  if (e.colorTable || e.postConvolutionColorTable || e.postColorMatrixColorTable) return false;
  if (e.convolution1D || e.convolution2D || e.separable2D || e.histogram || e.minmax) return false;
  const MatrixRecord* top = gc->transform.color.top;
  return !top || top->matrix.kind == MK_IDENTITY;
}

// The read surface of the level's base format.
CilViewDesc* readViewOf(HwContext* hw, uint32_t base) {
  return isDepthBase(base) ? hw->readDepthView : hw->readColorView;
}

bool readUpsideDown(const GlContext* gc) {
  return gc->readFramebufferName == 0 && gc->readDevice && gc->readDevice->yInverted;
}

uint32_t targetSubresource(const HwTexture* h, int32_t face, int32_t level) {
  return static_cast<uint32_t>(level) + static_cast<uint32_t>(face) * h->resourceLevels;
}

bool blitFrom(HwContext* hw, const CilViewDesc* view, CilResource* target, uint32_t targetSub,
              const CilBltBox& source, const CilBltBox& dest, bool volume) {
  if (!view || !view->resource || !target) return false;
  CilBltDesc d = {};
  d.source = view->resource;
  d.sourceSubresource = view->subresource;
  d.target = target;
  d.targetSubresource = targetSub;
  d.sourceBox = source;
  d.targetBox = dest;
  d.flags = kCopyFromSurface;
  const int status = volume ? cilBltSubresourceRegion(&d, &hw->device) : cilBlt(&hw->device, &d);
  return status >= 0;
}

// The stencil half of a copy into a texture whose stencil lives apart.
bool copyStencil(HwContext* hw, const HwTexture* h, const CilViewDesc* read, uint32_t targetSub,
                 const CilBltBox& source, const CilBltBox& dest) {
  const CilResource* r = h->resource->resource;
  const uint32_t readFormat = read ? read->format : 0;
  const bool apart = (r->format == kCilDepth24Stencil8 && readFormat != kCilDepth24Stencil8) ||
                     (r->format == kCilDepth32Stencil8 && readFormat != kCilDepth32Stencil8);
  if (!apart) return true;
  if (!r->depthGroup || !r->depthGroup->stencil || !hw->readStencilView) return true;
  return blitFrom(hw, hw->readStencilView, r->depthGroup->stencil, targetSub, source, dest, false);
}

// Creates level 0's resource when the texture has none or one of another
// layout.
bool ensureResource(GlContext* gc, TextureObject* t, int32_t face, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (level != 0) return true;
  const TextureLevel& l = t->levels[face][0];
  const uint32_t id = l.formatInfo ? l.formatInfo->id : h->resourceFormat;
  if (h->resource && h->resourceLevels != 0 && h->resourceFormat == id) return true;
  return hwCreateTextureResource(gc, t, id, 0);
}

// With two or more engines a copy from the read surface runs with the mask
// its access needs in force, and the read surface's level is stale on every
// engine outside the mask that was in force before; the mask is restored
// after the copy.
struct EngineScope {
  HwContext* hw;
  uint32_t saved;
  bool active;
};

EngineScope beginSurfaceCopy(HwContext* hw, const CilViewDesc* read, CilResource* target) {
  EngineScope scope = {hw, 0, false};
  if (hw->engineCount < 2 || !hw->cmContext) return scope;
  scope.saved = hw->cmContext->engineMask;
  scope.active = true;
  CilResource* source = read->resource;
  HwAccessRequest access = {source, target, 0, 0, kHwAccessSurfaceCopy, 0};
  hw->cmContext->engineMask = hwPrepareResourceAccess(hw, &access);
  if (hw->split.multiEngine) {
    const uint32_t levels = source->mipLevels ? source->mipLevels : 1;
    const HwStaleMarkRequest mark = {source, read->subresource % levels, hw->engineMask & ~scope.saved, 0};
    hwMarkStaleEngines(&mark);
  }
  return scope;
}

void endSurfaceCopy(const EngineScope& scope) {
  if (scope.active) scope.hw->cmContext->engineMask = scope.saved;
}

// Where the texture's views are bound as targets before its resource is
// made again: colour slots, the depth slot, and the read colour and depth
// views.
struct BoundViews {
  uint32_t colourSlots;
  bool depth;
  bool readColour;
  bool readDepth;
};

BoundViews findBoundViews(const HwContext* hw, const HwTexture* h) {
  BoundViews b = {0, false, false, false};
  const CilResource* r = h->resource ? h->resource->resource : nullptr;
  if (!r) return b;
  auto ofTexture = [r](const CilViewDesc* v) { return v && v->resource == r; };
  for (uint32_t t = 0; t < kHwColorTargets; ++t)
    if (ofTexture(hw->colorTargetViews[t])) b.colourSlots |= 1u << t;
  b.depth = ofTexture(hw->depthStencilView);
  b.readColour = ofTexture(hw->readColorView);
  b.readDepth = ofTexture(hw->readDepthView);
  return b;
}

// Binds the new view of the level and layer the draw framebuffer attaches
// in place of each old one.
void rebindViews(GlContext* gc, TextureObject* t, const BoundViews& b) {
  if (!b.colourSlots && !b.depth && !b.readColour && !b.readDepth) return;
  const FramebufferObject* f = gc->framebuffers.draw;
  if (!f || f->name == 0) return;
  const FramebufferAttachment* attached = nullptr;
  for (const FramebufferAttachment& a : f->attachments)
    if (a.type == GL_TEXTURE && a.name == t->name) {
      attached = &a;
      break;
    }
  if (!attached) return;
  HwContext* hw = hwOf(gc);
  CilViewDesc* view = hwAttachmentView(gc, *attached);
  for (uint32_t slot = 0; slot < kHwColorTargets; ++slot)
    if (b.colourSlots & (1u << slot)) hwBindColourTarget(hw, view, slot);
  if (b.depth) hwBindDepthTarget(hw, view);
  if (b.readColour) hw->readColorView = view;
  if (b.readDepth) hw->readDepthView = view;
}

struct CopyRequest {
  int32_t face;
  int32_t level;
  int32_t xoffset, yoffset, zoffset;
  int32_t x, y, width, height;
  bool volume;
};

// The blit of both halves of a copy. *nothing is set when the clipped
// rectangle is empty.
bool blitCopy(GlContext* gc, TextureObject* t, const CopyRequest& c, bool* nothing) {
  HwContext* hw = hwOf(gc);
  HwTexture* h = hwTextureOf(t);
  CilViewDesc* read = readViewOf(hw, baseFormatOf(t, c.face, c.level));
  *nothing = false;
  if (!read || !read->resource) return false;
  CilBltBox source = {};
  CilBltBox dest = {};
  if (!hwClipCopyRect(read, readUpsideDown(gc), c.xoffset, c.yoffset, c.x, c.y, c.width, c.height, &source,
                      &dest)) {
    *nothing = true;
    return true;
  }
  const uint32_t sub = c.volume ? static_cast<uint32_t>(c.level) : targetSubresource(h, c.face, c.level);
  if (c.volume) dest.front = c.zoffset, dest.back = c.zoffset + 1;
  const EngineScope engines = beginSurfaceCopy(hw, read, h->resource->resource);
  const bool ok = blitFrom(hw, read, h->resource->resource, sub, source, dest, c.volume) &&
                  copyStencil(hw, h, read, sub, source, dest);
  endSurfaceCopy(engines);
  return ok;
}

void clearValid(HwTexture* h, int32_t level) { h->validLevels &= ~(1u << level); }

bool copyImage(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y) {
  if (!levelInRange(t, face, level) || !hwTextureOf(t)) return false;
  HwTexture* h = hwTextureOf(t);
  hwDefineTextureLevel(gc, t, face, level);
  if (!hwCopyTransferIsIdentity(gc, t->levels[face][level].baseFormat, t->levels[face][level].internalFormat)) {
    clearValid(h, level);
    return false;
  }
  if (!ensureResource(gc, t, face, level)) {
    clearValid(h, 0);
    return false;
  }
  if (!h->resource || static_cast<uint32_t>(level) >= h->resourceLevels) {
    clearValid(h, level);
    return false;
  }
  const TextureLevel& l = t->levels[face][level];
  const CopyRequest c = {face, level, 0, 0, 0, x, y, l.width, l.height > 0 ? l.height : 1, false};
  bool nothing = false;
  if (!blitCopy(gc, t, c, &nothing)) {
    clearValid(h, level);
    return false;
  }
  h->validLevels |= 1u << level;
  hwReleaseClientCopy(gc, t, face, level);
  return true;
}

// A sub-image copy left to software writes into the client copy, so the
// chip's image of the level comes back into it before the level stops
// counting as current on the chip (else the rest of the level is lost).
bool refuseSubImage(GlContext* gc, TextureObject* t, int32_t level) {
  if (hwTexImageUpdateLevel(gc, t, level)) clearValid(hwTextureOf(t), level);
  return false;
}

bool copySubImage(GlContext* gc, TextureObject* t, const CopyRequest& c) {
  if (!levelInRange(t, c.face, c.level) || !hwTextureOf(t)) return false;
  HwTexture* h = hwTextureOf(t);
  const TextureLevel& l = t->levels[c.face][c.level];
  if (!hwCopyTransferIsIdentity(gc, l.baseFormat, l.internalFormat)) return refuseSubImage(gc, t, c.level);
  if (!ensureResource(gc, t, c.face, c.level)) {
    clearValid(h, 0);
    return false;
  }
  if (!h->resource || static_cast<uint32_t>(c.level) >= h->resourceLevels) return refuseSubImage(gc, t, c.level);
  const uint32_t bit = 1u << c.level;
  if (!(h->validLevels & bit)) {
    // The rest of the level must be on the chip before part of it is
    // overwritten there.
    const CilBltBox whole = {0, 0, l.width, l.height > 0 ? l.height : 1, 0, l.depth > 0 ? l.depth : 1};
    const bool up = c.volume ? hwUploadVolumeLevel(gc, t, &whole, c.level)
                             : hwUploadLevel(gc, t, &whole, c.face, c.level);
    if (!up) return false;
    h->validLevels |= bit;
    hwReleaseClientCopy(gc, t, c.face, c.level);
  }
  bool nothing = false;
  return blitCopy(gc, t, c, &nothing);
}

}  // namespace

bool hwCopyTransferIsIdentity(const GlContext* gc, uint32_t baseFormat, uint32_t internalFormat) {
  const PixelTransferState& p = gc->pixel.transfer;
  if (isDepthBase(baseFormat)) {
    if (p.scale[kPixelDepth] != 1.0f || p.bias[kPixelDepth] != 0.0f) return false;
    if (baseFormat == GL_DEPTH_STENCIL && (p.indexShift != 0 || p.indexOffset != 0 || p.mapStencil)) return false;
    return true;
  }
  bool identity = !p.mapColor && imagingIdle(gc);
  for (int c = kPixelRed; c <= kPixelAlpha; ++c) identity = identity && p.scale[c] == 1.0f && p.bias[c] == 0.0f;
  return identity || gcIsIntegerInternalFormat(internalFormat);
}

bool hwClipCopyRect(const CilViewDesc* read, bool flip, int32_t targetX, int32_t targetY, int32_t x, int32_t y,
                    int32_t width, int32_t height, CilBltBox* source, CilBltBox* target) {
  if (!read || !read->resource || !read->resource->subresources) return false;
  const CilSubresource& s = read->resource->subresources[read->subresource];
  const int64_t w = s.width;
  const int64_t hgt = s.height;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, w);
  const int64_t first = std::max<int64_t>(y, 0);
  const int64_t end = std::min<int64_t>(int64_t(y) + height, hgt);
  if (right - left < 1 || end - first < 1) return false;
  source->left = static_cast<int32_t>(left);
  source->right = static_cast<int32_t>(right);
  source->top = static_cast<int32_t>(flip ? hgt - first : first);
  source->bottom = static_cast<int32_t>(flip ? hgt - end : end);
  source->front = 0;
  source->back = 1;
  target->left = targetX + static_cast<int32_t>(left - x);
  target->top = targetY + static_cast<int32_t>(first - y);
  target->right = target->left + static_cast<int32_t>(right - left);
  target->bottom = target->top + static_cast<int32_t>(end - first);
  target->front = 0;
  target->back = 1;
  return true;
}

uint8_t hwCopyTexImage1D(GlContext* gc, TextureObject* t, int32_t level, int32_t x, int32_t y) {
  return copyImage(gc, t, 0, level, x, y) ? 1 : 0;
}

uint8_t hwCopyTexImage2D(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y) {
  return copyImage(gc, t, face, level, x, y) ? 1 : 0;
}

uint8_t hwCopyTexSubImage1D(GlContext* gc, TextureObject* t, int32_t level, int32_t x, int32_t y, int32_t width,
                            int32_t xoffset) {
  return copySubImage(gc, t, {0, level, xoffset, 0, 0, x, y, width, 1, false}) ? 1 : 0;
}

uint8_t hwCopyTexSubImage2D(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t xoffset, int32_t yoffset) {
  return copySubImage(gc, t, {face, level, xoffset, yoffset, 0, x, y, width, height, false}) ? 1 : 0;
}

uint8_t hwCopyTexSubImage3D(GlContext* gc, TextureObject* t, int32_t level, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t xoffset, int32_t yoffset, int32_t zoffset) {
  return copySubImage(gc, t, {0, level, xoffset, yoffset, zoffset, x, y, width, height, true}) ? 1 : 0;
}

uint8_t hwTexImagePrepare(GlContext* gc, TextureObject* t, int32_t face, int32_t lastLevel) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !t->levels) return 0;
  const int32_t base = t->params.baseLevel;
  if (!levelInRange(t, face, base) || lastLevel <= base || lastLevel >= t->levelCount || lastLevel >= 32) return 0;
  uint32_t above = 0;
  for (int32_t l = base + 1; l <= lastLevel; ++l) above |= 1u << l;
  const auto fail = [&]() -> uint8_t {
    h->validLevels &= ~above;
    return 0;
  };
  for (int32_t l = base + 1; l <= lastLevel; ++l) hwDefineTextureLevel(gc, t, face, l);
  const TextureLevel& given = t->levels[face][base];
  if (t->targetKind == kTextureCubeMap)
    for (int32_t f = 0; f < t->faceCount; ++f)
      if (t->levels[f][base].width != given.width || t->levels[f][base].height != given.height) return fail();
  if (!hwTexImageUpdateLevel(gc, t, base)) return fail();
  const uint32_t id = given.formatInfo ? given.formatInfo->id : h->resourceFormat;
  if (!h->resource || h->resourceLevels < static_cast<uint32_t>(lastLevel) + 1 || h->resourceFormat != id) {
    const BoundViews bound = findBoundViews(hwOf(gc), h);
    if (!hwCreateTextureResource(gc, t, id, lastLevel)) return fail();
    rebindViews(gc, t, bound);
  }
  if (!h->resource || !h->textureView) return fail();
  const uint32_t baseBit = 1u << base;
  if (!(h->validLevels & baseBit)) {
    const uint32_t layers = std::min<uint32_t>(hwTextureLayerCount(t), static_cast<uint32_t>(t->faceCount));
    for (uint32_t layer = 0; layer < layers; ++layer) {
      const TextureLevel& l = t->levels[layer][base];
      const CilBltBox whole = {0, 0, l.width, l.height > 0 ? l.height : 1, 0, l.depth > 0 ? l.depth : 1};
      const bool up = t->targetKind == kTexture3D ? hwUploadVolumeLevel(gc, t, &whole, base)
                                                  : hwUploadLevel(gc, t, &whole, static_cast<int32_t>(layer), base);
      if (!up) {
        h->validLevels &= ~baseBit;
        return fail();
      }
      hwReleaseClientCopy(gc, t, static_cast<int32_t>(layer), base);
    }
    h->validLevels |= baseBit;
  }
  // With two or more engines level 0 is made current everywhere first and
  // the generation below runs on every engine.
  HwContext* hw = hwOf(gc);
  uint32_t savedMask = 0;
  const bool engines = hw->engineCount >= 2 && hw->cmContext;
  if (engines) {
    savedMask = hw->cmContext->engineMask;
    CilResource* r = h->resource->resource;
    const HwSyncRequest sync = {r, 0, 0};  // nothing when level 0 is not tracked
    hwSyncResourceSlices(hw, &sync);
    hwClearStaleEngines(r, 0, 1);
  }
  // The chain below the base level, from a copy of the texture view that
  // starts there; a cube map's six faces count as six layers.
  CilViewDesc view = *h->textureView;
  view.subresource = static_cast<uint32_t>(base);
  view.mipCount = static_cast<uint32_t>(lastLevel - base + 1);
  if (t->targetKind == kTextureCubeMap && view.sliceCount < 6) view.sliceCount = 6 * std::max<uint32_t>(view.sliceCount, 1);
  const CilMipRequest request = {&view, 0};
  const bool generated = cilGenerateMips(&hw->device, &request) >= 0;
  if (engines) hw->cmContext->engineMask = savedMask;
  if (!generated) return fail();
  h->validLevels |= above;
  return 1;
}

}  // namespace zticd

// Texture upload and readback: stale levels, or the changed box of a level,
// go from the GL side's client copies into a texture's chip resource
// through staging resources over the client memory and blits; a level held
// only by the chip is read back into its client copy when the GL side needs
// it. Also the image slots the GL texture functions call after storing an
// image.
#include <cstring>

#include <GL/gl.h>

#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_images.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/pixels/hw_pixel_transfers.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_textures.h"
#include "pixel/memory_transfer.h"
#include "pixel/pixel_transfer.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// Moves texels between system memory and the chip by one pattern: client memory is wrapped in a
// short-lived resource, a blit copies the same box on both sides, and the wrapper is destroyed.
// The GL slots clear a level's bit in validLevels, the whole-chain uploads set it again, and a
// finished readback sets the level's bit in storedLevels. Data waiting in a pixel unpack buffer is
// first offered to a chip copy and, where that declines, converted on the CPU. Update boxes tell
// which part of a client copy has still to cross. The texture's chip resource must exist before a
// staging resource is made for it.
constexpr uint32_t kBltSameFormat = 0x10;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

// The limit of 32 comes from validLevels and storedLevels, which hold one bit per level: shifting
// a 32-bit one by 32 or more is undefined in C++.
bool levelOk(const TextureObject* t, int32_t layer, int32_t level) {
  return t->levels && layer >= 0 && layer < t->faceCount && level >= 0 && level < t->levelCount && level < 32;
}

// A level without a format yields 0, which makes both of its pitches and its image size 0.
uint32_t bitsOf(const TextureLevel& l) { return l.formatInfo ? l.formatInfo->bitsPerTexel : 0; }

// Computes tightly packed pitches from the level's size, with negative sizes counted as 0. For a
// compressed level the format's bit count is taken per 4x4 block: at 64 bits a 10x10 image has 3
// blocks across, so a row of 24 bytes, and 3 block rows, so a slice of 72. Uncompressed rows are
// rounded up to whole bytes without further padding: 5 texels of 24 bits take 15 bytes.
void pitchesOf(const TextureLevel& l, uint32_t* row, uint32_t* slice) {
  const uint32_t w = static_cast<uint32_t>(l.width > 0 ? l.width : 0);
  const uint32_t h = static_cast<uint32_t>(l.height > 0 ? l.height : 0);
  if (l.compressed) {
    *row = (w + 3) / 4 * bitsOf(l) / 8;
    *slice = (h + 3) / 4 * (*row & ~3u);
  } else {
    *row = (bitsOf(l) * w + 7) / 8;
    *slice = *row * h;
  }
}

// The record points at the level's client copy and does not own it, so the storage has to outlive
// any staging resource made from the record. A level without a client copy gives a null address.
CilUserMemory userRecordOf(const TextureLevel& l) {
  CilUserMemory u = {};
  u.width = static_cast<uint32_t>(l.width);
  u.height = static_cast<uint32_t>(l.height);
  u.sliceCount = l.depth > 1 ? static_cast<uint32_t>(l.depth) : 1;
  u.address = l.storage;
  pitchesOf(l, &u.rowPitch, &u.slicePitch);
  return u;
}

// A one-off resource whose subresources are the client blocks of `user`.
struct Staging {
  // The allocation that holds the resource structure; this is the pointer to free, after the
  // resource has been destroyed.
  void* block;
  CilResource* resource;
};

// Builds a resource over client memory that matches the texture's chip resource in format and
// sample count, so that a blit between them needs no conversion. It reads the texture's resource
// without a check, so callers test for it first. `user` holds one record per subresource, layer by
// layer: 3 levels and 6 layers need 18. On failure nothing stays allocated and *out is not
// written.
bool createStaging(GlContext* gc, const TextureObject* t, uint32_t dimension, uint32_t width, uint32_t height,
                   uint32_t depth, uint32_t levels, uint32_t layers, const CilUserMemory* user, uint32_t border,
                   Staging* out) {
  HwContext* hw = hwOf(gc);
  const HwTexture* h = hwTextureOf(t);
  const CilResource* texture = h->resource->resource;
  CilSizeRequest size = {};
  size.layout = kCilLayoutUserMemory;
  size.dimension = dimension;
  size.subresourceCount = levels * layers;
  size.depth = depth ? depth : 1;
  const uint32_t bytes = cilGetResourceSize(&hw->device, &size);
  // The block is zeroed, so the resource fields that are not assigned below start as 0.
  void* block = gc->services.calloc(gc, 1, bytes);
  if (!block) return false;
  auto* r = static_cast<CilResource*>(block);
  r->placement = 1;
  r->dimension = dimension;
  r->width = width;
  r->height = height;
  r->depth = depth ? depth : 1;
  r->mipLevels = levels;
  r->arraySize = layers;
  r->subresourceCount = levels * layers;
  r->sampleCount = texture->sampleCount;
  // Bit 0 tells whether the levels carry a border and comes from the level being staged; the other
  // bits are taken over from the texture's resource.
  r->sampleQuality = (texture->sampleQuality & ~1u) | (border & 1);
  r->instanceCount = 1;
  r->layout = kCilLayoutUserMemory;
  r->format = texture->format;
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = user;
  if (cilCreateResource(&hw->device, &create) < 0) {
    gc->services.free(gc, block);
    return false;
  }
  *out = {block, r};
  return true;
}

// The resource structure lies inside the block, so it is destroyed before the block is freed.
// Clearing the pair leaves no stale pointers with the caller.
void destroyStaging(GlContext* gc, Staging& s) {
  cilDestroyResource(&hwOf(gc)->device, s.resource);
  gc->services.free(gc, s.block);
  s = {};
}

// With the setting off, update boxes are not emptied after a copy, so the next upload of the level
// copies the same box again.
bool partialUpdate() { return hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE != 0; }

// Empty is written as start = size and end = 0 on each axis: a level 64 wide gets 64 and 0, which
// boxEmpty recognises because the start is not below the end.
void emptyBox(TextureLevel& l) {
  l.updateBox[0] = l.width, l.updateBox[1] = 0;
  l.updateBox[2] = l.height, l.updateBox[3] = 0;
  l.updateBox[4] = l.depth, l.updateBox[5] = 0;
}

// The depth range counts for volumes only, since 2D copies use the fixed slice range 0 to 1
// whatever the box holds there.
bool boxEmpty(const int32_t* b, bool volume) { return b[0] >= b[1] || b[2] >= b[3] || (volume && b[4] >= b[5]); }

// Source and target share one box, so there is no scaling or offset: a staging resource has to use
// the texel coordinates of the whole level even when a small region is copied. Callers treat a
// negative result as failure.
int blit(GlContext* gc, CilResource* source, uint32_t sourceSub, CilResource* target, uint32_t targetSub,
         const CilBltBox& box, bool volume) {
  CilBltDesc d = {};
  d.source = source;
  d.sourceSubresource = sourceSub;
  d.target = target;
  d.targetSubresource = targetSub;
  d.sourceBox = d.targetBox = box;
  d.flags = kBltSameFormat;
  HwContext* hw = hwOf(gc);
  return volume ? cilBltSubresourceRegion(&d, &hw->device) : cilBlt(&hw->device, &d);
}

// Update boxes are stored as pairs per axis, while a blit box lists left, top, right, bottom. The
// pairs 0, 64 and 16, 32 therefore become left 0, top 16, right 64, bottom 32.
CilBltBox boxOf(const int32_t* b, bool volume) {
  return {b[0], b[2], b[1], b[3], volume ? b[4] : 0, volume ? b[5] : 1};
}

// A cube map is staged as a plain 2D resource, with its faces taking the place of array layers.
uint32_t stagingDimensionOf(const TextureObject* t) {
  return t->targetKind == kTextureCubeMap ? kCilDimTex2D : hwTextureDimensionCode(static_cast<uint32_t>(t->targetKind));
}

// The whole of a level as a box.
CilBltBox fullBoxOf(const TextureLevel& l) { return {0, 0, l.width, l.height, 0, l.depth > 0 ? l.depth : 1}; }

// A box with its rows in ascending order.
CilBltBox ascending(const CilBltBox& b) {
  // Swapped edges are read from `b`, as `a` is already being overwritten. Top 8 and bottom 2
  // become 2 and 8; a box with no slices gets one.
  CilBltBox a = b;
  if (a.left > a.right) a.left = b.right, a.right = b.left;
  if (a.top > a.bottom) a.top = b.bottom, a.bottom = b.top;
  if (a.back <= a.front) a.back = a.front + 1;
  return a;
}

// An image laid out as a level's client copy.
struct LevelImage {
  // On entry to unpackFromBuffer this may be null, which asks for a new block; the caller then
  // frees that block. The two pitches are outputs in either case.
  uint8_t* bytes;
  uint32_t rowPitch;
  uint32_t slicePitch;
};

// Runs the pixel path over the bytes of the level's pending pixel unpack
// buffer at its offset (laid out by the unpack state, as client memory
// would be) into the region (none: the whole level) of `image`. With no
// bytes given, a zeroed block of the level's layout is allocated for the
// image. False when the buffer cannot be locked or the block allocated.
bool unpackFromBuffer(GlContext* gc, TextureObject* t, int32_t layer, int32_t level, const CilBltBox* region,
                      LevelImage* image) {
  // pendingSource is a buffer name, not a pointer, and is looked up at the time of the transfer. A
  // deleted buffer, or one without storage, therefore ends in a plain false.
  const HwTextureLevel& rec = hwTextureOf(t)->levels[layer][level];
  const TextureLevel& l = t->levels[layer][level];
  const CilBltBox box = ascending(region ? *region : fullBoxOf(l));
  auto* b = static_cast<BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], rec.pendingSource));
  HwBuffer** slot = b ? hwBufferObjectStorage(b) : nullptr;
  if (!slot || !*slot) return false;
  HwBufferLock lock = {*slot, kCilLockReadOnly, nullptr, 0};
  if (!hwLockBuffer(hwOf(gc), &lock)) return false;
  const HwBufferUnlock unlock = {*slot, 0};
  PixelTransfer* x = &gc->pixel.transferDescriptor;
  gcInitUploadSource(x, gc, box.right - box.left, box.bottom - box.top, box.back - box.front,
                     static_cast<int32_t>(l.pendingFormat), static_cast<int32_t>(l.pendingType),
                     static_cast<const uint8_t*>(lock.address) + rec.pendingOffset);
  // With a region, the target is set up as a part of the level at the region's offset, so
  // converted texels land where they would lie in the full image.
  if (region)
    gcInitTexSubLevelDest(&l, t, layer, x, box.left, box.top, box.front);
  else
    gcInitTexLevelDest(&l, t, layer, x);
  x->targetData = image->bytes;
  // Run once before there may be a target address, because the strides it yields determine how
  // large the new block has to be.
  pxComputeTargetAddressing(x);
  image->rowPitch = static_cast<uint32_t>(x->targetRowStride);
  image->slicePitch = static_cast<uint32_t>(x->targetImageStride);
  if (!image->bytes) {
    // The size covers the whole level even for a small region, as the region is written at its
    // offset. It is computed in 64 bits because the allocator is given a 32-bit size; a larger
    // image is refused instead of being cut short.
    const uint64_t bytes = uint64_t{image->slicePitch} * static_cast<uint32_t>(l.depth > 1 ? l.depth : 1);
    image->bytes = lock.address && bytes <= 0xFFFFFFFFu
                       ? static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(bytes ? bytes : 1)))
                       : nullptr;
    // The target address has changed from null to the new block, so the addressing is worked out a
    // second time.
    x->targetData = image->bytes;
    pxComputeTargetAddressing(x);
  }
  // The buffer is locked from here back to hwLockBuffer, so this early return has to unlock it
  // just as the normal end does.
  if (!lock.address || !image->bytes) {
    hwUnlockBuffer(hwOf(gc), &unlock);
    return false;
  }
  pxComputeSourceAddressing(x);
  pxTransferImage(x, gc, pxIsIntegerFormat(static_cast<int32_t>(l.pendingFormat)) ? 0 : 1);
  hwUnlockBuffer(hwOf(gc), &unlock);
  return true;
}

// A level, or a region of it, from a pixel unpack buffer when the chip's
// buffer copy cannot carry the (format, type) pair into the resource: the
// region is converted into a temporary image laid out as the level's client
// copy and goes into the subresource through a staging resource as client
// copies do. False when the buffer cannot be locked or an allocation
// fails; the subresource is then as it was.
bool unpackBufferOnTheCpu(GlContext* gc, TextureObject* t, int32_t layer, int32_t level, const CilBltBox* region,
                          uint32_t sub) {
  // The temporary image stands in for the client copy, so the level's own storage is neither read
  // nor changed.
  const TextureLevel& l = t->levels[layer][level];
  LevelImage image = {};
  if (!unpackFromBuffer(gc, t, layer, level, region, &image)) return false;
  const bool volume = t->targetKind == kTexture3D;
  const uint32_t slices = l.depth > 1 ? static_cast<uint32_t>(l.depth) : 1;
  // The pitches are those the pixel path actually wrote with, not the ones pitchesOf would
  // compute.
  const CilUserMemory user = {static_cast<uint32_t>(l.width), static_cast<uint32_t>(l.height), slices, image.bytes,
                              image.rowPitch, image.slicePitch};
  Staging s = {};
  bool ok = createStaging(gc, t, volume ? kCilDimVolume : stagingDimensionOf(t), user.width, user.height,
                          volume ? slices : 1, 1, 1, &user, static_cast<uint32_t>(l.border), &s);
  if (ok) {
    // The region is put in ascending order here as in unpackFromBuffer, so the blit covers exactly
    // the texels that were converted.
    ok = blit(gc, s.resource, 0, hwTextureOf(t)->resource->resource, sub, region ? ascending(*region) : fullBoxOf(l),
              volume) >= 0;
    destroyStaging(gc, s);
  }
  // Freed after the staging resource is gone, since that resource was created over these bytes.
  gc->services.free(gc, image.bytes);
  return ok;
}

}  // namespace

// ---- the image slots ----

void hwTexImage2D(GlContext* gc, TextureObject* t, int32_t face, int32_t level) {
  // The valid bit covers the level in all faces, so redefining one face makes the whole level
  // stale. It is cleared before the definition because that call may commit the image at once and
  // set the bit again.
  HwTexture* h = hwTextureOf(t);
  if (!h || level < 0 || level >= 32) return;
  h->validLevels &= ~(1u << level);
  hwDefineTextureLevel(gc, t, face, level);
}

void hwTexImage1D3D(GlContext* gc, TextureObject* t, int32_t level) { hwTexImage2D(gc, t, 0, level); }

namespace {
// Marks the level stale. Data from a pixel unpack buffer is committed right away, while for client
// memory nothing is copied here and the level waits for a later upload.
void subImage(GlContext* gc, TextureObject* t, int32_t face, int32_t level, const CilBltBox& region) {
  HwTexture* h = hwTextureOf(t);
  if (!h || level < 0 || level >= 32) return;
  h->validLevels &= ~(1u << level);
  if (t->pendingUnpackBuffer != 0) hwCommitTextureLevel(gc, t, &region, face, level);
}
}  // namespace

// Turns start and size into edges, with one row and one slice: x 4 and width 8 give left 4, right
// 12, top 0, bottom 1.
void hwTexSubImage1D(GlContext* gc, TextureObject* t, int32_t level, int32_t x, int32_t width) {
  subImage(gc, t, 0, level, {x, 0, x + width, 1, 0, 1});
}
void hwTexSubImage2D(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y,
                     int32_t width, int32_t height) {
  subImage(gc, t, face, level, {x, y, x + width, y + height, 0, 1});
}
void hwTexSubImage3D(GlContext* gc, TextureObject* t, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
                     int32_t height, int32_t depth) {
  subImage(gc, t, 0, level, {x, y, x + width, y + height, z, z + depth});
}
void hwCompressedTexSubImage(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t) {
  hwTexSubImage2D(gc, t, face, level, x, y, width, height);
}
void hwCompressedTexSubImage1D(GlContext*) {}

// A level the chip holds that cannot be brought into its client copy is
// reported: the GL side must not hand out an image it does not have.
void hwTexImageUpdate(GlContext* gc, TextureObject* t, int32_t level) {
  if (!hwTexImageUpdateLevel(gc, t, level)) gcSetContextError(gc, GL_OUT_OF_MEMORY);
}

// ---- uploads ----

bool hwUploadLevelFromPixelBuffer(GlContext* gc, int32_t level, TextureObject* t, const CilBltBox* region,
                                  int32_t layer) {
  // Tries the chip copy first and falls back to the CPU. It leaves pendingSource and the valid bit
  // alone, so clearing the one and setting the other is up to the caller.
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !levelOk(t, layer, level)) return false;
  const HwTextureLevel& rec = h->levels[layer][level];
  const TextureLevel& l = t->levels[layer][level];
  const CilBltBox box = region ? *region : fullBoxOf(l);
  // Subresources run through all levels of a layer before the next layer: with 5 levels in the
  // resource, level 2 of layer 3 is 2 + 3 * 5 = 17.
  const uint32_t sub = static_cast<uint32_t>(level) + static_cast<uint32_t>(layer) * h->resourceLevels;
  // The chip copies the pairs whose pixels the resource holds as they are;
  // every other pair is converted on the CPU.
  if (hwDrawBufferRectangle(gc, rec.pendingSource, rec.pendingOffset, l.pendingFormat, l.pendingType,
                            h->resource->resource, sub, &box))
    return true;
  return unpackBufferOnTheCpu(gc, t, layer, level, region, sub);
}

bool hwStoreLevelFromPixelBuffer(GlContext* gc, TextureObject* t, const CilBltBox* region, int32_t layer,
                                 int32_t level) {
  // The client copy has to exist already, since its address is handed in as the target and no
  // block is allocated. Success sets the stored bit, so a later hwTexImageUpdateLevel sees the
  // copy as current.
  if (!hwTextureOf(t) || !levelOk(t, layer, level) || !t->levels[layer][level].storage) return false;
  LevelImage image = {t->levels[layer][level].storage, 0, 0};
  if (!unpackFromBuffer(gc, t, layer, level, region, &image)) return false;
  t->storedLevels |= 1u << level;
  return true;
}

// One staging resource spans base to last for all layers, and each stale level is copied from it.
// An empty level range counts as success, as there is nothing to upload.
bool hwUploadTextureLevels(GlContext* gc, TextureObject* t) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !t->levels) return false;
  const int32_t base = t->params.baseLevel;
  int32_t last = t->targetKind == kTextureBuffer ? 0 : t->effectiveMaxLevel;
  // Levels beyond the resource's chain have no subresource to receive them, so the range is cut to
  // what was allocated.
  if (last >= static_cast<int32_t>(h->resourceLevels)) last = static_cast<int32_t>(h->resourceLevels) - 1;
  if (base < 0 || last < base) return true;
  const uint32_t levels = static_cast<uint32_t>(last - base + 1);
  // Bounded by the face count because the layer also indexes the object's and the record's level
  // arrays.
  uint32_t layers = h->resourceLayers;
  if (layers > static_cast<uint32_t>(t->faceCount)) layers = static_cast<uint32_t>(t->faceCount);
  // Zeroed, so levels that are already valid keep an empty record; the loop below skips them and
  // does not copy from those subresources.
  auto* user = static_cast<CilUserMemory*>(gc->services.calloc(gc, levels * layers, sizeof(CilUserMemory)));
  if (!user) return false;
  for (uint32_t layer = 0; layer < layers; ++layer)
    for (int32_t level = base; level <= last; ++level)
      if (!(h->validLevels & (1u << level)))
        user[layer * levels + static_cast<uint32_t>(level - base)] = userRecordOf(t->levels[layer][level]);
  // The staging chain starts at the base level, so it takes that level's size, not that of level
  // 0.
  const TextureLevel& b = t->levels[0][base];
  Staging s = {};
  if (!createStaging(gc, t, stagingDimensionOf(t), static_cast<uint32_t>(b.width), static_cast<uint32_t>(b.height), 1,
                     levels, layers, user, static_cast<uint32_t>(b.border), &s)) {
    gc->services.free(gc, user);
    return false;
  }
  bool ok = true;
  for (int32_t level = base; level <= last; ++level) {
    if (h->validLevels & (1u << level)) continue;
    bool filled = true;
    for (uint32_t layer = 0; layer < layers; ++layer) {
      HwTextureLevel& rec = h->levels[layer][level];
      TextureLevel& l = t->levels[layer][level];
      if (rec.pendingSource != 0) {
        // A level the buffer could not fill stays stale.
        if (!hwUploadLevelFromPixelBuffer(gc, level, t, nullptr, static_cast<int32_t>(layer))) filled = false;
        if (layer + 1 == layers)
          for (uint32_t i = 0; i < layers; ++i) h->levels[i][level].pendingSource = 0;
      } else if (!boxEmpty(l.updateBox, false)) {
        // The two resources count differently. With base 1, last 3 and a texture of 4 levels,
        // level 2 of layer 1 is staging subresource 1 * 3 + 1 = 4 and texture subresource 2 + 1 *
        // 4 = 6.
        blit(gc, s.resource, layer * levels + static_cast<uint32_t>(level - base), h->resource->resource,
             static_cast<uint32_t>(level) + layer * h->resourceLevels, boxOf(l.updateBox, false), false);
        if (partialUpdate()) emptyBox(l);
      }
      // The bit speaks for all layers, so it is set at the last one and only if no layer failed to
      // fill from its buffer.
      if (layer + 1 == layers && filled) h->validLevels |= 1u << level;
      // Layers are released in ascending order, which hwReleaseClientCopy relies on: the shared
      // block of an array level is freed at its last layer.
      if (filled) hwReleaseClientCopy(gc, t, static_cast<int32_t>(layer), level);
    }
    ok = ok && filled;
  }
  destroyStaging(gc, s);
  gc->services.free(gc, user);
  return ok;
}

// The counterpart for volumes: a single layer, so a texture subresource is just the level number,
// and boxes whose slice range counts.
bool hwUploadVolumeLevels(GlContext* gc, TextureObject* t) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !t->levels) return false;
  const int32_t base = t->params.baseLevel;
  int32_t last = t->effectiveMaxLevel;
  if (last >= static_cast<int32_t>(h->resourceLevels)) last = static_cast<int32_t>(h->resourceLevels) - 1;
  if (base < 0 || last < base) return true;
  const uint32_t levels = static_cast<uint32_t>(last - base + 1);
  auto* user = static_cast<CilUserMemory*>(gc->services.calloc(gc, levels, sizeof(CilUserMemory)));
  if (!user) return false;
  // A level waiting in a pixel unpack buffer gets no record, since its texels come from the buffer
  // and not from the client copy.
  for (int32_t level = base; level <= last; ++level)
    if (!(h->validLevels & (1u << level)) && h->levels[0][level].pendingSource == 0)
      user[level - base] = userRecordOf(t->levels[0][level]);
  const TextureLevel& b = t->levels[0][base];
  Staging s = {};
  if (!createStaging(gc, t, kCilDimVolume, static_cast<uint32_t>(b.width), static_cast<uint32_t>(b.height),
                     static_cast<uint32_t>(b.depth), levels, 1, user, static_cast<uint32_t>(b.border), &s)) {
    gc->services.free(gc, user);
    return false;
  }
  bool ok = true;
  for (int32_t level = base; level <= last; ++level) {
    if (h->validLevels & (1u << level)) continue;
    HwTextureLevel& rec = h->levels[0][level];
    TextureLevel& l = t->levels[0][level];
    if (rec.pendingSource != 0) {
      // A level given by a pixel unpack buffer is copied from the buffer,
      // not left out; one the buffer could not fill stays stale.
      const bool filled = hwUploadLevelFromPixelBuffer(gc, level, t, nullptr, 0);
      rec.pendingSource = 0;
      if (!filled) {
        ok = false;
        continue;
      }
    } else if (!boxEmpty(l.updateBox, true)) {
      blit(gc, s.resource, static_cast<uint32_t>(level - base), h->resource->resource, static_cast<uint32_t>(level),
           boxOf(l.updateBox, true), true);
      if (partialUpdate()) emptyBox(l);
    }
    // Also reached with an empty update box: nothing had to be copied, and the level counts as
    // held by the chip.
    h->validLevels |= 1u << level;
    hwReleaseClientCopy(gc, t, 0, level);
  }
  destroyStaging(gc, s);
  gc->services.free(gc, user);
  return ok;
}

// Uploads one rectangle of one layer and leaves the valid bit and the update box to the caller.
// `rect` may be null only when the level waits in a pixel unpack buffer, where null means the
// whole level.
bool hwUploadLevel(GlContext* gc, TextureObject* t, const CilBltBox* rect, int32_t layer, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !levelOk(t, layer, level)) return false;
  HwTextureLevel& rec = h->levels[layer][level];
  if (rec.pendingSource != 0) {
    const bool filled = hwUploadLevelFromPixelBuffer(gc, level, t, rect, layer);
    rec.pendingSource = 0;
    return filled;
  }
  const TextureLevel& l = t->levels[layer][level];
  const CilUserMemory user = userRecordOf(l);
  Staging s = {};
  if (!createStaging(gc, t, stagingDimensionOf(t), user.width, user.height, 1, 1, 1, &user,
                     static_cast<uint32_t>(l.border), &s))
    return false;
  CilBltBox box = *rect;
  // The staging resource is one slice deep, so any depth range in the caller's box is replaced by
  // the first slice.
  box.front = 0, box.back = 1;
  blit(gc, s.resource, 0, h->resource->resource, static_cast<uint32_t>(level) + static_cast<uint32_t>(layer) * h->resourceLevels,
       box, false);
  destroyStaging(gc, s);
  return true;
}

// As hwUploadLevel, but the staging resource has all slices of the level and the box keeps its own
// front and back.
bool hwUploadVolumeLevel(GlContext* gc, TextureObject* t, const CilBltBox* box, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !levelOk(t, 0, level)) return false;
  HwTextureLevel& rec = h->levels[0][level];
  if (rec.pendingSource != 0) {
    const bool filled = hwUploadLevelFromPixelBuffer(gc, level, t, box, 0);
    rec.pendingSource = 0;
    return filled;
  }
  const TextureLevel& l = t->levels[0][level];
  const CilUserMemory user = userRecordOf(l);
  Staging s = {};
  if (!createStaging(gc, t, kCilDimVolume, user.width, user.height, user.sliceCount, 1, 1, &user,
                     static_cast<uint32_t>(l.border), &s))
    return false;
  blit(gc, s.resource, 0, h->resource->resource, static_cast<uint32_t>(level), *box, true);
  destroyStaging(gc, s);
  return true;
}

// ---- readbacks ----

bool hwReadBackRegion(GlContext* gc, TextureObject* t, const CilBltBox* box, int32_t layer, int32_t level) {
  // The upload turned round: the texture is the source and the staging resource over the client
  // copy the target, so the blit writes into client memory. The caller provides that memory first,
  // as hwTexImageUpdateLevel does.
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !levelOk(t, layer, level)) return false;
  TextureLevel& l = t->levels[layer][level];
  const CilUserMemory user = userRecordOf(l);
  Staging s = {};
  if (!createStaging(gc, t, stagingDimensionOf(t), user.width, user.height, 1, 1, 1, &user,
                     static_cast<uint32_t>(l.border), &s))
    return false;
  CilBltBox b = *box;
  b.front = 0, b.back = 1;
  const int status = blit(gc, h->resource->resource,
                          static_cast<uint32_t>(level) + static_cast<uint32_t>(layer) * h->resourceLevels, s.resource,
                          0, b, false);
  destroyStaging(gc, s);
  // A copy that failed left the client copy as it was: it does not agree
  // with the chip, and the box keeps what is still to be read.
  if (status < 0) return false;
  if (partialUpdate()) emptyBox(l);
  return true;
}

bool hwReadBackVolumeRegion(GlContext* gc, TextureObject* t, const CilBltBox* box, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !h->resource || !levelOk(t, 0, level)) return false;
  TextureLevel& l = t->levels[0][level];
  const CilUserMemory user = userRecordOf(l);
  Staging s = {};
  if (!createStaging(gc, t, kCilDimVolume, user.width, user.height, user.sliceCount, 1, 1, &user,
                     static_cast<uint32_t>(l.border), &s))
    return false;
  // The status is kept until the staging resource has been destroyed, so success and failure both
  // release it.
  const int status = blit(gc, h->resource->resource, static_cast<uint32_t>(level), s.resource, 0, *box, true);
  destroyStaging(gc, s);
  if (status < 0) return false;
  if (partialUpdate()) emptyBox(l);
  return true;
}

namespace {

// A client block for a level: its image size, kept once made here.
bool ensureClientCopy(GlContext* gc, TextureLevel& l, uint32_t bytes) {
  // A new block is not cleared and holds no image until the readback fills it. storageFromBackEnd
  // records that it was made here, which hwReleaseClientCopy consults under one of its settings.
  if (l.storage) return true;
  l.storage = static_cast<uint8_t*>(gc->services.alloc(gc, bytes ? bytes : 1));
  if (!l.storage) return false;
  l.storageFromBackEnd = 1;
  return true;
}

uint32_t imageSizeOf(const TextureLevel& l) {
  uint32_t row = 0, slice = 0;
  pitchesOf(l, &row, &slice);
  return slice * static_cast<uint32_t>(l.depth > 1 ? l.depth : 1);
}

}  // namespace

// Makes the client copy current. A level out of range, already stored or not held by the chip
// needs no work and returns true; false means that an allocation or a readback failed.
bool hwTexImageUpdateLevel(GlContext* gc, TextureObject* t, int32_t level) {
  HwTexture* h = hwTextureOf(t);
  if (!h || !t->levels || level < 0 || level >= t->levelCount || level >= 32) return true;
  const uint32_t bit = 1u << level;
  if ((t->storedLevels & bit) || !(h->validLevels & bit)) return true;
  bool ok = true;
  // The client blocks made here, given up again when the level cannot be
  // read back: the GL side then finds no image rather than one that never
  // held the level.
  uint32_t made = 0;  // bit f: face or layer f's block is new
  switch (t->targetKind) {
    case kTexture3D: {
      TextureLevel& l = t->levels[0][level];
      if (!l.storage) made = 1;
      ok = ensureClientCopy(gc, l, imageSizeOf(l));
      const CilBltBox box = {0, 0, l.width, l.height, 0, l.depth};
      ok = ok && hwReadBackVolumeRegion(gc, t, &box, level);
      break;
    }
    case kTextureCubeMap:
      for (int32_t f = 0; ok && f < 6 && f < t->faceCount; ++f) {
        TextureLevel& l = t->levels[f][level];
        if (!l.storage) made |= 1u << f;
        const CilBltBox box = {0, 0, l.width, l.height, 0, 1};
        ok = ensureClientCopy(gc, l, imageSizeOf(l)) && hwReadBackRegion(gc, t, &box, f, level);
      }
      break;
    case kTexture1DArray:
    case kTexture2DArray: {
      TextureLevel& first = t->levels[0][level];
      // Layers of an array level share one block. Three layers of 4096 bytes make a block of
      // 12288, with layer 2 at offset 8192.
      const int32_t layers = first.layerCount < t->faceCount ? first.layerCount : t->faceCount;
      const uint32_t image = imageSizeOf(first);
      if (!first.storage) {
        made = 1;
        ok = ensureClientCopy(gc, first, image * static_cast<uint32_t>(layers > 0 ? layers : 1));
        for (int32_t i = 1; ok && i < layers; ++i) t->levels[i][level].storage = first.storage + static_cast<size_t>(i) * image;
      }
      for (int32_t i = 0; ok && i < layers; ++i) {
        TextureLevel& l = t->levels[i][level];
        const CilBltBox box = {0, 0, l.width, l.height, 0, 1};
        ok = hwReadBackRegion(gc, t, &box, i, level);
      }
      // The other layers point into layer 0's block, so their pointers are dropped before the
      // common cleanup frees that block once through bit 0.
      if (!ok && made) {
        for (int32_t i = 1; i < layers; ++i) t->levels[i][level].storage = nullptr;
      }
      break;
    }
    case kTextureBuffer:
      break;
    default: {
      TextureLevel& l = t->levels[0][level];
      if (!l.storage) made = 1;
      const CilBltBox box = {0, 0, l.width, l.height, 0, 1};
      ok = ensureClientCopy(gc, l, imageSizeOf(l)) && hwReadBackRegion(gc, t, &box, 0, level);
      break;
    }
  }
  if (!ok) {
    // Blocks that existed before the call have no bit in `made` and are kept, even when their
    // readback failed.
    for (int32_t f = 0; f < 6 && f < t->faceCount; ++f) {
      if (!(made & (1u << f))) continue;
      TextureLevel& l = t->levels[f][level];
      if (l.storage) gc->services.free(gc, l.storage);
      l.storage = nullptr;
      l.storageFromBackEnd = 0;
    }
    return false;
  }
  // Set after every face or layer has been read, because this bit makes later calls return early.
  t->storedLevels |= bit;
  return true;
}

// Gives up a client copy once the chip holds the level. For an array level of 3 layers, layer 0
// keeps its pointer, layer 1 drops its own, and layer 2 frees the block through layer 0.
void hwReleaseClientCopy(GlContext* gc, TextureObject* t, int32_t layer, int32_t level) {
  if (!levelOk(t, layer, level)) return;
  TextureLevel& l = t->levels[layer][level];
  const HwSettings& s = hwSettings;
  if (s.texCacheAll != 0 && s.texCacheAllSecond != 0) return;  // set to keep every copy
  const bool present0 = s.texCacheAll == 0;
  // With the first cache setting on and the second off, copies made by a readback are kept and
  // only those from elsewhere are released.
  if (!present0 && (!l.storage || l.storageFromBackEnd)) return;
  if (l.layerCount <= 1) {
    gc->services.free(gc, l.storage);
    l.storage = nullptr;
  } else if (l.layerCount == layer + 1) {
    TextureLevel& first = t->levels[0][level];
    l.storage = nullptr;
    gc->services.free(gc, first.storage);
    first.storage = nullptr;
  } else if (layer != 0) {
    l.storage = nullptr;
  }
  l.storageFromBackEnd = 0;
  t->storedLevels &= ~(1u << level);
}

}  // namespace zticd

// The rasteriser emulation textures of a hardware context.
#include "ffshader/ffe_emulation_textures.h"

#include <cstring>

#include "chip/cil_blt.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/pixels/hw_pixel_ops.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_textures.h"

namespace zticd {

namespace {

// Expands stipple patterns and a round point disc into one-byte-per-texel images and moves them
// into textures by blits from staging resources laid over user memory. hwCreateContextTextures has
// to run first, because an upload into a slot without a resource does nothing. Each stipple upload
// then moves the slot to another copy of its texture, so the slot in the HwContext and the
// `current` copy in hw->emulationTextures name the same texture from the first upload on.
// hwFreeContextTextures releases the copies together with the slots and clears the flag that lets
// creation run again.
constexpr uint32_t kDimension1D = 2;
constexpr uint32_t kDimension2D = 3;
constexpr uint32_t kTargetKind1D = 0;
constexpr uint32_t kTargetKind2D = 1;
constexpr uint32_t kBindSampled = 0x8;
constexpr uint32_t kStagingPlacement = 1;
constexpr uint64_t kBltSameFormat = 0x10;
// Point-disc sampler words 5 and 7 (word0 and word2 of the record).
constexpr uint32_t kDiscSamplerWord5 = 0x49440;
constexpr uint32_t kDiscSamplerWord7 = 0x60000;
constexpr float kDiscRadiusSquared = 992.25f;  // 31.5 squared

// One record drives both the texture and its staging resource, so both ends of a blit have the
// same format, as kBltSameFormat declares. `dimension` goes to the resources, `targetKind` to the
// view; a staging resource has one level whatever `levels` says.
struct Shape {
  uint32_t dimension, targetKind, width, height, levels, format;
};
constexpr Shape kPolygonStipple = {kDimension2D, kTargetKind2D, 32, 32, 1, kFfeStippleFormat};
constexpr Shape kLineStipple = {kDimension1D, kTargetKind1D, 16, 1, 1, kFfeStippleFormat};
constexpr Shape kPointDisc = {kDimension2D, kTargetKind2D, 64, 64, kFfePointDiscLevels, kFfePointDiscFormat};

// Without an adapter or its info record, mode 0 is mapped instead.
uint32_t placementOf(const HwContext* hw) {
  const AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
  return hwMapSurfaceModeCode(info ? info->textureMode : 0);
}

// The slot is written only when both resource and view exist; on failure it keeps what it held,
// and a resource without a view is destroyed again.
bool createTexture(GlContext* gc, HwContext* hw, const Shape& shape, HwEmulationTexture* slot) {
  HwResourceDesc d = {};
  d.placement = placementOf(hw);
  d.dimension = shape.dimension;
  d.width = shape.width;
  d.height = shape.height;
  d.depth = 1;
  d.levels = shape.levels;
  d.layers = 1;
  d.samples = 1;
  d.bind = kBindSampled;
  d.format = shape.format;
  HwResource* header = hwCreateResourceBlock(gc, d);
  if (!header) return false;
  CilViewDesc* view = hwCreateTextureView(gc, header, shape.format, shape.targetKind, 1, shape.levels);
  if (!view) {
    hwDestroyResourceBlock(gc, header);
    return false;
  }
  slot->resource = header;
  slot->view = view;
  // The sampler words are zeroed here, so a caller that needs its own values sets them after this
  // call.
  slot->sampler = {};
  return true;
}

// A resource in user memory holding `image` (rows of `pitch` bytes), the
// source of the uploads into an emulation texture.
struct Staging {
  // Both members point at the same allocation: the CilResource sits at the start of the block.
  // `resource` goes to the chip library, `block` back to the allocator.
  void* block;
  CilResource* resource;
};

// The block is sized by the library but allocated and filled in here. `image` is referenced, not
// copied, by the description, so it must outlive the staging resource.
bool createStaging(GlContext* gc, HwContext* hw, const Shape& shape, uint8_t* image, uint32_t pitch, Staging* out) {
  CilSizeRequest size = {};
  size.layout = kCilLayoutUserMemory;
  size.dimension = shape.dimension;
  size.subresourceCount = 1;
  size.depth = 1;
  void* block = gc->services.calloc(gc, 1, cilGetResourceSize(&hw->device, &size));
  if (!block) return false;
  auto* r = static_cast<CilResource*>(block);
  r->placement = kStagingPlacement;
  r->dimension = shape.dimension;
  r->width = shape.width;
  r->height = shape.height;
  r->depth = 1;
  r->mipLevels = 1;
  r->arraySize = 1;
  r->subresourceCount = 1;
  r->sampleCount = 1;
  r->instanceCount = 1;
  r->layout = kCilLayoutUserMemory;
  r->format = shape.format;
  // The last two values are the bytes of a row and of the whole image: 32 and 1024 for the polygon
  // stipple, 16 and 16 for the line stipple.
  CilUserMemory user = {shape.width, shape.height, 1, image, pitch, pitch * shape.height};
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = &user;
  if (cilCreateResource(&hw->device, &create) < 0) {
    gc->services.free(gc, block);
    return false;
  }
  *out = {block, r};
  return true;
}

// The resource is destroyed before its block is freed, because the resource lives inside that
// block.
void destroyStaging(GlContext* gc, HwContext* hw, Staging& s) {
  cilDestroyResource(&hw->device, s.resource);
  gc->services.free(gc, s.block);
  s = {};
}

// The whole staging image into the whole of level `level`.
void blitLevel(HwContext* hw, const Staging& s, const Shape& shape, CilResource* target, uint32_t level) {
  CilBltDesc d = {};
  d.source = s.resource;
  d.target = target;
  d.targetSubresource = level;
  d.flags = kBltSameFormat;
  d.sourceBox = {0, 0, static_cast<int32_t>(shape.width), static_cast<int32_t>(shape.height), 0, 1};
  // Every level is scaled straight from the full image, not from the level above. For the disc,
  // level 6 gives 64 >> 6 = 1; a side that shifts down to 0 is raised to 1 below.
  const int32_t w = static_cast<int32_t>(shape.width >> level), h = static_cast<int32_t>(shape.height >> level);
  d.targetBox = {0, 0, w ? w : 1, h ? h : 1, 0, 1};
  cilBlt(&hw->device, &d);
}

// Moves the slot to the copy the next upload writes. The processor writes
// a stipple texture at once, while the draws before it run only when the
// chip reaches their buffer: written in place, those draws would sample the
// new pattern. The first upload takes the texture the make-current created;
// a copy that cannot be made leaves the slot where it is.
void takeNextCopy(GlContext* gc, HwContext* hw, const Shape& shape, HwEmulationTexture& slot,
                  FfeStippleCopies& copies) {
  // A null resource[0] means that no upload has happened yet, so the slot still holds the texture
  // made at creation and that texture becomes copy 0.
  if (!copies.resource[0]) {
    copies.resource[0] = slot.resource;
    copies.view[0] = slot.view;
    copies.current = 0;
    return;
  }
  // With four copies the turn runs 0, 1, 2, 3, 0; from copy 3, (3 + 1) % 4 = 0 leads to the wait
  // below.
  const uint32_t next = (copies.current + 1) % kFfeStippleCopies;
  if (!copies.resource[next]) {
    HwEmulationTexture fresh = {};
    if (!createTexture(gc, hw, shape, &fresh)) return;
    copies.resource[next] = fresh.resource;
    copies.view[next] = fresh.view;
  }
  // The draws that sample copy 0 and its followers are done before copy 0
  // takes a pattern again.
  if (next == 0) cilWaitChipIdle(&hw->device, nullptr);
  copies.current = next;
  // Resource and view change together, so the view always describes the resource beside it. The
  // slot's sampler stays as it is.
  slot.resource = copies.resource[next];
  slot.view = copies.view[next];
}

// Copy i's last upload: its staging resource goes.
void releaseUpload(GlContext* gc, HwContext* hw, FfeStippleCopies& copies, uint32_t i) {
  // A copy that was never written, or whose upload was already released, has no staging resource
  // and is skipped.
  if (!copies.staging[i]) return;
  Staging s = {copies.stagingBlock[i], copies.staging[i]};
  destroyStaging(gc, hw, s);
  copies.stagingBlock[i] = nullptr;
  copies.staging[i] = nullptr;
}

// The image into the next copy, through a staging resource over the copy's
// own image (never the caller's stack, which is gone by the time a blit the
// chip runs later reads it); both stay until the copy is written again.
void upload(GlContext* gc, HwContext* hw, const Shape& shape, HwEmulationTexture& slot, FfeStippleCopies& copies,
            const uint8_t* image, uint32_t pitch) {
  if (!slot.resource) return;
  takeNextCopy(gc, hw, shape, slot, copies);
  const uint32_t i = copies.current;
  // The old staging resource refers to copies.image[i], so it goes before that memory is
  // overwritten.
  releaseUpload(gc, hw, copies, i);
  const uint32_t bytes = pitch * shape.height;
  // The buffer is allocated once per copy and reused. That holds because each FfeStippleCopies
  // serves a single shape, so `bytes` is the same on each call.
  if (!copies.image[i]) copies.image[i] = static_cast<uint8_t*>(gc->services.alloc(gc, bytes));
  if (!copies.image[i]) return;
  std::memcpy(copies.image[i], image, bytes);
  Staging s = {};
  if (!createStaging(gc, hw, shape, copies.image[i], pitch, &s)) return;
  for (uint32_t level = 0; level < shape.levels; ++level) blitLevel(hw, s, shape, slot.resource->resource, level);
  copies.stagingBlock[i] = s.block;
  copies.staging[i] = s.resource;
}

void freeTexture(GlContext* gc, HwEmulationTexture& slot) {
  if (slot.view) gc->services.free(gc, slot.view);
  slot.view = nullptr;
  hwDestroyResourceBlock(gc, slot.resource);
}

// The copies' uploads, and the copies other than the one the slot holds,
// which freeTexture frees.
void freeCopies(GlContext* gc, HwContext* hw, FfeStippleCopies& copies) {
  for (uint32_t i = 0; i < kFfeStippleCopies; ++i) {
    releaseUpload(gc, hw, copies, i);
    if (copies.image[i]) gc->services.free(gc, copies.image[i]);
    copies.image[i] = nullptr;
    // The current copy is left to the caller. With current = 2, copies 0, 1 and 3 are freed here
    // and copy 2 through the slot, so no texture is freed twice.
    if (i != copies.current) {
      HwEmulationTexture other = {copies.view[i], {}, copies.resource[i]};
      freeTexture(gc, other);
    }
    copies.resource[i] = nullptr;
    copies.view[i] = nullptr;
  }
  copies.current = 0;
}

}  // namespace

// The loop does not stop at the first clear bit, since the image has to be complete as well. Byte
// 5, bit 7 lands at texel 40, which is row 1, column 8.
bool ffeExpandPolygonStipple(const uint8_t pattern[128], uint8_t image[1024]) {
  bool solid = true;
  for (uint32_t k = 0; k < 128; ++k) {
    for (uint32_t b = 0; b < 8; ++b) {
      const bool set = (pattern[k] >> (7 - b)) & 1;
      image[8 * k + b] = set ? 0xFF : 0;
      solid = solid && set;
    }
  }
  return solid;
}

void ffeExpandLineStipple(uint16_t pattern, uint8_t image[16]) {
  for (uint32_t i = 0; i < 16; ++i) image[i] = (pattern >> i) & 1 ? 0xFF : 0;
}

void ffeBuildPointDiscImage(uint8_t image[4096]) {
  for (uint32_t y = 0; y < kFfePointDiscSize; ++y) {
    for (uint32_t x = 0; x < kFfePointDiscSize; ++x) {
      // Distances are taken from texel centres, so column 0 lies at dx = -31.5. Its square alone
      // is 992.25 and dy adds at least 0.25, so the strict comparison leaves the outermost rows
      // and columns at 0.
      const float dx = static_cast<float>(x) + 0.5f - 32.0f, dy = static_cast<float>(y) + 0.5f - 32.0f;
      image[y * kFfePointDiscSize + x] = dx * dx + dy * dy < kDiscRadiusSquared ? 0xFF : 0;
    }
  }
}

bool hwCreatePolygonStippleTexture(GlContext* gc, HwContext* hw) {
  return createTexture(gc, hw, kPolygonStipple, &hw->polygonStippleTexture);
}

bool hwCreateLineStippleTexture(GlContext* gc, HwContext* hw) {
  return createTexture(gc, hw, kLineStipple, &hw->lineStippleTexture);
}

// The disc never changes, so it needs no copies. The texture stays in the slot even when the image
// cannot be allocated or staged, and is released with the context's other textures.
bool hwCreatePointDiscTexture(GlContext* gc, HwContext* hw) {
  HwEmulationTexture& slot = hw->smoothPointTexture;
  if (!createTexture(gc, hw, kPointDisc, &slot)) return false;
  slot.sampler.word0 = kDiscSamplerWord5;
  slot.sampler.word2 = kDiscSamplerWord7;
  auto* image = static_cast<uint8_t*>(gc->services.alloc(gc, kFfePointDiscSize * kFfePointDiscSize));
  if (!image) return false;
  ffeBuildPointDiscImage(image);
  Staging s = {};
  const bool staged = createStaging(gc, hw, kPointDisc, image, kFfePointDiscSize, &s);
  if (staged) {
    for (uint32_t level = 0; level < kFfePointDiscLevels; ++level)
      blitLevel(hw, s, kPointDisc, slot.resource->resource, level);
    destroyStaging(gc, hw, s);
  }
  gc->services.free(gc, image);
  return staged;
}

void hwCreateContextTextures(GlContext* gc, HwContext* hw) {
  // The flag is set whatever the three calls answer, so a failed creation is not tried again until
  // hwFreeContextTextures clears it.
  if (hw->emulationTextures.texturesExist) return;
  hwCreatePolygonStippleTexture(gc, hw);
  hwCreateLineStippleTexture(gc, hw);
  hwCreatePointDiscTexture(gc, hw);
  hw->emulationTextures.texturesExist = 1;
}

void hwUpdatePolygonStippleTexture(GlContext* gc, HwContext* hw) {
  uint32_t* copy = hw->emulationTextures.stippleRows;
  bool differed = false;
  for (uint32_t row = 0; row < kFfePolygonStippleSize; ++row) {
    uint32_t rowWord;
    // memcpy reads the row without asking for 4-byte alignment. Only equality matters, so the byte
    // order of the word does not.
    std::memcpy(&rowWord, gc->polygonStipple + 4 * row, 4);
    if (rowWord != copy[row]) differed = true;
    copy[row] = rowWord;
  }
  uint8_t image[kFfePolygonStippleSize * kFfePolygonStippleSize];
  // The all-set flag is recomputed on each call, also when no row differs and nothing is uploaded.
  hw->polygonStippleAllSet = ffeExpandPolygonStipple(gc->polygonStipple, image) ? 1 : 0;
  if (differed)
    upload(gc, hw, kPolygonStipple, hw->polygonStippleTexture, hw->emulationTextures.polygonStippleCopies, image,
           kFfePolygonStippleSize);
}

// Nothing is compared here, so each call is an upload and takes the next copy, even for an
// unchanged pattern.
void hwUpdateLineStippleTexture(GlContext* gc, HwContext* hw) {
  uint8_t image[kFfeLineStippleSize];
  ffeExpandLineStipple(gc->lineStipplePattern, image);
  upload(gc, hw, kLineStipple, hw->lineStippleTexture, hw->emulationTextures.lineStippleCopies, image,
         kFfeLineStippleSize);
}

void hwFreeContextTextures(GlContext* gc, HwContext* hw) {
  freeTexture(gc, hw->smoothPointTexture);
  // freeCopies skips the current copy; the freeTexture after it releases that one through the
  // slot.
  freeCopies(gc, hw, hw->emulationTextures.polygonStippleCopies);
  freeTexture(gc, hw->polygonStippleTexture);
  freeCopies(gc, hw, hw->emulationTextures.lineStippleCopies);
  freeTexture(gc, hw->lineStippleTexture);
  hw->emulationTextures.texturesExist = 0;
  hwReleaseBitmapCache(gc);
  hwReleaseReadImages(gc);
}

}  // namespace zticd

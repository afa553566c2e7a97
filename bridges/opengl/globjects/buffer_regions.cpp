// Buffer regions of the draw drawable: the WGL procedures, the GL entry
// points of the region extension and glAddSwapHintRectWIN.
#include "globjects/buffer_regions.h"

#include <GL/gl.h>

#include <algorithm>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/stub_globject_neighbours.h"

namespace zticd {

namespace {

// createRegion reports failure as 0; imNewBufferRegion translates that into this value, so the two
// conventions meet only there.
constexpr uint32_t kNoRegion = 0xFFFFFFFFu;

// Null without a draw drawable. createRegion and findRegion test for it; unlinkAndFree does not,
// because its callers hand it a region that is already in the list.
BufferRegionList* listOf(GlContext* gc) { return gc->drawDevice ? gc->drawDevice->regionList : nullptr; }

// Searches the present draw drawable only. Ids are counted per list, so after a change of drawable
// the same number can miss or name another region.
BufferRegion* findRegion(GlContext* gc, uint32_t id) {
  BufferRegionList* list = listOf(gc);
  for (BufferRegion* r = list ? list->first : nullptr; r; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

// Frees the record alone. The back end's storage must already be gone, or never have been made,
// because its handle is kept inside the record.
void unlinkAndFree(GlContext* gc, BufferRegion* region) {
  BufferRegionList* list = listOf(gc);
  // Walking the links instead of the records lets the first region be removed like any other one.
  for (BufferRegion** link = &list->first; *link; link = &(*link)->next) {
    if (*link != region) continue;
    *link = region->next;
    // Leaving at once matters: *link is now the successor, which may be null, and the loop step
    // would go through it.
    break;
  }
  gc->services.free(nullptr, region);
}

// The drawable buffer a region buffer copies: its size and layout come from
// `sized`, its format from `formatted`.
struct Descriptor {
  const DrawableBuffer* sized;
  const DrawableBuffer* formatted;
};

// `bit` is a position, not a mask: kRegionDepth, 0x4, arrives here as 2. Only the stencil case
// depends on the caller: the GL extension sizes it from the depth buffer and takes the format from
// the stencil buffer, while the WGL path takes both from the stencil buffer.
Descriptor descriptorOf(GlContext* gc, int bit, bool extensionStencil) {
  const DrawableDevice* d = gc->drawDevice;
  const bool single = (gc->flags & kGcFlagSingleBuffered) != 0;
  switch (bit) {
    case 0: {
      // In a single-buffered context the front colour is described by the kBufferFurtherColor
      // entry instead of kBufferFront.
      const DrawableBuffer* front = &d->buffers[single ? kBufferFurtherColor : kBufferFront];
      return {front, front};
    }
    case 1: return {&d->buffers[kBufferBack], &d->buffers[kBufferBack]};
    case 2: return {&d->buffers[kBufferDepth], &d->buffers[kBufferDepth]};
    default:
      if (extensionStencil) return {&d->buffers[kBufferDepth], &d->buffers[kBufferStencil]};
      return {&d->buffers[kBufferStencil], &d->buffers[kBufferStencil]};
  }
}

// All buffers of a drawable share the drawable's size.
inline int32_t currentWidth(const GlContext* gc) { return gc->drawDevice->lastWidth; }
inline int32_t currentHeight(const GlContext* gc) { return gc->drawDevice->lastHeight; }

// Width and height come from the drawable's last size; only layout and format depend on the
// descriptor. The backEnd words stay as they are, so a storage handle survives this call and can
// still be deleted afterwards.
void copyDescriptor(GlContext* gc, RegionBuffer* b, int bit, bool extensionStencil) {
  const Descriptor d = descriptorOf(gc, bit, extensionStencil);
  b->width = currentWidth(gc);
  b->height = currentHeight(gc);
  b->layout = d.sized->bitsPerElement;
  b->format = d.formatted;
}

// Links and fills the record before the back end is asked for storage; a refusal takes it out
// again. The refused region has still used up its id.
uint32_t createRegion(GlContext* gc, uint32_t mask, bool extensionStencil) {
  BufferRegionList* list = listOf(gc);
  if (!list) return 0;
  // Foreign bits are dropped without an error: 0x14 becomes 0x4, a depth region, while 0x10 alone
  // becomes 0 and fails.
  mask &= kRegionFrontColor | kRegionBackColor | kRegionDepth | kRegionStencil;
  if (mask == 0) return 0;
  // Zeroed memory gives a buffer that the mask does not name a size of 0 by 0, which the clipping
  // relies on for a region without buffers.
  auto* region = static_cast<BufferRegion*>(gc->services.calloc(nullptr, 1, sizeof(BufferRegion)));
  if (!region) return 0;
  region->id = ++list->lastId;
  region->next = list->first;
  list->first = region;
  for (int bit = 0; bit < kRegionBuffers; ++bit)
    if (mask & (1u << bit)) copyDescriptor(gc, &region->buffers[bit], bit, extensionStencil);
  // A drawable without stencil keeps no stencil in its regions; a region
  // asked for the stencil alone then holds no buffer at all.
  if (!gc->drawDevice->visual.haveStencil) mask &= ~kRegionStencil;
  region->typeMask = mask;
  if (!gc->hw.newBufferRegion(gc, region)) {
    unlinkAndFree(gc, region);
    return 0;
  }
  return region->id;
}

// The size the clip works with: the stored size of the highest buffer.
const RegionBuffer& sizingBuffer(const BufferRegion* r) {
  // For front colour plus depth, mask 0x5, this finds bit 2 and returns the depth entry.
  for (int bit = kRegionBuffers - 1; bit > 0; --bit)
    if (r->typeMask & (1u << bit)) return r->buffers[bit];
  // Also reached with an empty typeMask. The front entry is then still 0 by 0, so every rectangle
  // clips to nothing and the back end is not called to copy.
  return r->buffers[0];
}

// A rectangle in GL window coordinates as the region sees it, top-down.
RegionRect topDown(int32_t drawableHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Widened because y and height come straight from the application and their sum may not fit 32
  // bits. With a drawable 100 high, y = 10 and height = 20 give top 70 and bottom 90.
  const int64_t h = drawableHeight;
  return {x, static_cast<int32_t>(std::clamp<int64_t>(h - y - height, INT32_MIN, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + width, INT32_MIN, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(h - y, INT32_MIN, INT32_MAX))};
}

// A rectangle wholly outside comes back inverted, not normalised: left 50 against a width of 40
// gives 50 to 40. Callers must ask empty() before using the result.
RegionRect clipped(const RegionRect& r, int32_t width, int32_t height) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

inline bool empty(const RegionRect& r) { return !(r.left < r.right && r.top < r.bottom); }

// Source and target clipped together: whatever either side loses at an edge
// the other loses too, so both keep the same size and still correspond.
bool clipPair(const BufferRegion* region, const RegionRect& source, const RegionRect& target,
              RegionRect* s, RegionRect* t) {
  // The target is held to the region's stored size as well; restoreRegion first compares that size
  // with the drawable through sizesCurrent.
  const RegionBuffer& b = sizingBuffer(region);
  const RegionRect cs = clipped(source, b.width, b.height);
  const RegionRect ct = clipped(target, b.width, b.height);
  // Counted in 64 bits: a rectangle may reach from INT_MIN to INT_MAX.
  using W = int64_t;
  // Each edge loses the larger of the two losses. In a region 100 wide, a source from 0 to 50 and
  // a target from 80 to 130 lose 0 and 30 on the right, so both give up 30 and become 0 to 20 and
  // 80 to 100.
  const W left = std::max(W{cs.left} - source.left, W{ct.left} - target.left);
  const W top = std::max(W{cs.top} - source.top, W{ct.top} - target.top);
  const W right = std::max(W{source.right} - cs.right, W{target.right} - ct.right);
  const W bottom = std::max(W{source.bottom} - cs.bottom, W{target.bottom} - ct.bottom);
  auto at = [](W v) { return static_cast<int32_t>(std::clamp<W>(v, INT32_MIN, INT32_MAX)); };
  *s = {at(source.left + left), at(source.top + top), at(source.right - right), at(source.bottom - bottom)};
  *t = {at(target.left + left), at(target.top + top), at(target.right - right), at(target.bottom - bottom)};
  return !empty(*s) && !empty(*t);
}

// A save: takes the drawable's present size for the buffers `mask` names,
// and makes the storage again when it changed. False when the region died.
bool followDrawableSize(GlContext* gc, BufferRegion* region, uint32_t mask, bool extensionStencil) {
  bool changed = false;
  for (int bit = 0; bit < kRegionBuffers; ++bit) {
    if (!(mask & (1u << bit))) continue;
    RegionBuffer& b = region->buffers[bit];
    if (b.width == currentWidth(gc) && b.height == currentHeight(gc)) continue;
    // copyDescriptor would overwrite the format, but the region keeps the one chosen at its
    // creation, so it is put back after the size is refreshed.
    const DrawableBuffer* format = b.format;
    copyDescriptor(gc, &b, bit, extensionStencil);
    b.format = format;
    changed = true;
  }
  if (!changed) return true;
  // The old storage goes before the new is made, and nothing is copied across here. The back end
  // is called once for the whole region, however many buffers changed size.
  gc->hw.deleteBufferRegion(gc, region);
  if (gc->hw.newBufferRegion(gc, region)) return true;
  // The region is already without storage, so its record goes too. The caller must not touch the
  // pointer again, and the id no longer finds anything.
  unlinkAndFree(gc, region);
  return false;
}

// A restore refuses a region of another size, where a save would renew the storage: new storage
// would not hold the pixels the caller wants back.
bool sizesCurrent(const GlContext* gc, const BufferRegion* region, uint32_t mask) {
  for (int bit = 0; bit < kRegionBuffers; ++bit)
    if ((mask & (1u << bit)) &&
        (region->buffers[bit].width != currentWidth(gc) || region->buffers[bit].height != currentHeight(gc)))
      return false;
  return true;
}

// Adding 1 to the complement gives the two's complement negative, so 0xC yields 0x4 and 0 stays 0.
inline uint32_t lowestBit(uint32_t mask) { return mask & (~mask + 1); }

// False means either that nothing was left after clipping or that the region was freed on the way,
// so callers must not use `region` after a false result.
bool saveRegion(GlContext* gc, BufferRegion* region, uint32_t mask, bool extensionStencil, int32_t x, int32_t y,
                int32_t width, int32_t height) {
  if (!followDrawableSize(gc, region, mask, extensionStencil)) return false;
  // Read only after followDrawableSize, which may have changed the stored size.
  const RegionBuffer& b = sizingBuffer(region);
  const RegionRect r = clipped(topDown(currentHeight(gc), x, y, width, height), b.width, b.height);
  if (empty(r)) return false;
  // The same rectangle serves both sides: pixels lie in the region where they lay in the window,
  // which lets a restore name its source in window coordinates.
  gc->hw.readBufferRegion(gc, &r, &r, region);
  return true;
}

bool restoreRegion(GlContext* gc, BufferRegion* region, uint32_t mask, int32_t xSource, int32_t ySource,
                   int32_t width, int32_t height, int32_t x, int32_t y) {
  if (!sizesCurrent(gc, region, mask)) return false;
  const int32_t h = currentHeight(gc);
  RegionRect s = {}, t = {};
  if (!clipPair(region, topDown(h, xSource, ySource, width, height), topDown(h, x, y, width, height), &s, &t))
    return false;
  gc->hw.drawBufferRegion(gc, &s, &t, region);
  return true;
}

// A null result tells the entry to return without flushing or changing anything.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

}  // namespace

uint32_t gcCreateBufferRegion(GlContext* gc, uint32_t type) {
  gcFlushDeferred(gc);
  return createRegion(gc, type, false);
}

void gcDeleteBufferRegion(GlContext* gc, uint32_t id) {
  gcFlushDeferred(gc);
  BufferRegion* region = findRegion(gc, id);
  if (!region) return;
  // The back end goes first, while the record with its storage handle still exists.
  gc->hw.deleteBufferRegion(gc, region);
  unlinkAndFree(gc, region);
}

BOOL gcSaveBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  gcFlushDeferred(gc);
  BufferRegion* region = findRegion(gc, id);
  if (!region) return FALSE;
  return saveRegion(gc, region, region->typeMask, false, x, y, width, height) ? TRUE : FALSE;
}

BOOL gcRestoreBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t xSource, int32_t ySource) {
  gcFlushDeferred(gc);
  BufferRegion* region = findRegion(gc, id);
  if (!region) return FALSE;
  // The WGL order names the target first and the source last; restoreRegion takes them the other
  // way round.
  return restoreRegion(gc, region, region->typeMask, xSource, ySource, width, height, x, y) ? TRUE : FALSE;
}

// ---- GL entry points ----

GLuint imNewBufferRegion(GLenum type) {
  GlContext* gc = enter();
  if (!gc) return kNoRegion;
  gcFlushDeferred(gc);
  if (type > 3) return kNoRegion;
  // The extension passes a number from 0 to 3, not a mask: 2 becomes 0x4, depth. Such a region has
  // at most one buffer, which lowestBit picks out again in the read and draw entries.
  const uint32_t id = createRegion(gc, 1u << type, true);
  return id ? id : kNoRegion;
}

void imDeleteBufferRegion(GLuint region) {
  // gcDeleteBufferRegion does its own flush, so none is needed here.
  if (GlContext* gc = enter()) gcDeleteBufferRegion(gc, region);
}

void imReadBufferRegion(GLuint id, GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  BufferRegion* region = findRegion(gc, id);
  if (region) saveRegion(gc, region, lowestBit(region->typeMask), true, x, y, width, height);
}

void imDrawBufferRegion(GLuint id, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest, GLint yDest) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  BufferRegion* region = findRegion(gc, id);
  if (region) restoreRegion(gc, region, lowestBit(region->typeMask), x, y, width, height, xDest, yDest);
}

GLuint imBufferRegionEnabled() { return 1; }

void imAddSwapHintRectWIN(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  DrawableDevice* device = gc->drawDevice;
  if (!gc->visual.doubleBuffer || !device) return;
  // The device callback is optional and gets the rectangle as the application gave it, with no
  // flip to top-down. What is presented below is the bound that swapHintOf returns, not this
  // rectangle.
  if (device->services.addSwapHintRect) device->services.addSwapHintRect(device, x, y, width, height);
  const RECT* bound = nullptr;
  uint32_t count = 0;
  if (!icdLayerServices.swapHintOf(device, &bound, &count)) return;
  gcPresentSwapHint(gc, device, bound, count);
}

}  // namespace zticd

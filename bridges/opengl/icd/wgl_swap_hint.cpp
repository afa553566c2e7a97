// The swap-hint region of a drawable (glAddSwapHintRectWIN): rectangles in
// region-data form, in top-down window coordinates, emptied after every swap.
#include <climits>
#include <cstring>

#include "icd/icd_drawable.h"
#include "icd/wgl_swap.h"

namespace zticd {

namespace {

// Callers compute in 64 bits and narrow here, so a rectangle edge beyond the 32-bit range sticks
// at the limit instead of wrapping to the other side of the window.
int32_t clampToInt32(int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// The device's own link wins, and the service is asked only when that link is null. The result can
// still be null, so callers check it.
IcdDrawable* ownerOf(DrawableDevice* device) {
  if (!device) return nullptr;
  if (device->owner) return device->owner;
  return device->services.getOwner ? device->services.getOwner(device) : nullptr;
}

// The zeroed block matters: addSwapHintRect writes only the size field of a new header and relies
// on count and rectBytes starting at 0. hintRealloc later grows the same block, so both services
// have to work on the same heap.
void* hintCalloc(DrawableDevice* device, uint32_t bytes) {
  return device->services.calloc ? device->services.calloc(1, bytes) : icdDrawableCalloc(1, bytes);
}

void* hintRealloc(DrawableDevice* device, void* block, uint32_t bytes) {
  return device->services.realloc ? device->services.realloc(block, bytes) : icdDrawableRealloc(block, bytes);
}

}  // namespace

void addSwapHintRect(DrawableDevice* device, int32_t x, int32_t y, int32_t width, int32_t height) {
  IcdDrawable* drawable = ownerOf(device);
  if (!drawable) return;
  if (!drawable->swapHintRegion) {
    // 100 bytes hold the 32-byte header and four 16-byte rectangles (96), with 4 bytes to spare.
    void* block = hintCalloc(device, kSwapHintFirstBlockBytes);
    if (!block) return;
    static_cast<SwapHintHeader*>(block)->size = sizeof(SwapHintHeader);
    drawable->swapHintRegion = block;
    drawable->swapHintCapacity = kSwapHintFirstCapacity;
  }
  auto* header = static_cast<SwapHintHeader*>(drawable->swapHintRegion);
  if (header->count >= static_cast<uint32_t>(drawable->swapHintCapacity)) {
    // Out of room: double the capacity. When the larger block cannot be had
    // the region keeps what it holds and this hint is dropped.
    int64_t capacity = static_cast<int64_t>(drawable->swapHintCapacity) * 2;
    // The same layout as the first block: header, 4 spare bytes, 16 per rectangle. Growing from 4
    // to 8 gives 16 * 8 + 36 = 164. The limit below also keeps the capacity under 2^28, so its
    // cast back to int32_t is exact.
    int64_t bytes = 16 * capacity + 36;
    if (bytes > UINT32_MAX) return;
    void* block = hintRealloc(device, drawable->swapHintRegion, static_cast<uint32_t>(bytes));
    if (!block) return;
    drawable->swapHintRegion = block;
    drawable->swapHintCapacity = static_cast<int32_t>(capacity);
    header = static_cast<SwapHintHeader*>(block);
  }

  // GL counts y from the bottom; the region counts from the top.
  int64_t drawableHeight = drawable->height;
  RECT rect;
  rect.left = x;
  // With a height of 600, y = 10 and height = 20 give top 570 and bottom 590.
  rect.top = clampToInt32(drawableHeight - y - height);
  rect.right = clampToInt32(static_cast<int64_t>(x) + width);
  rect.bottom = clampToInt32(drawableHeight - y);

  auto* rects = reinterpret_cast<RECT*>(header + 1);
  memcpy(&rects[header->count], &rect, sizeof rect);
  // The first rectangle has to replace the bound: merging with the zeroed one would stretch it to
  // the origin.
  if (header->count == 0) {
    header->bound = rect;
  } else {
    RECT& bound = header->bound;
    if (rect.left < bound.left) bound.left = rect.left;
    if (rect.top < bound.top) bound.top = rect.top;
    if (rect.right > bound.right) bound.right = rect.right;
    if (rect.bottom > bound.bottom) bound.bottom = rect.bottom;
  }
  header->count += 1;
  header->rectBytes += sizeof(RECT);
}

// Block and capacity are kept, so hints for the next frame reuse the memory.
void resetSwapHintRects(DrawableDevice* device) {
  IcdDrawable* drawable = ownerOf(device);
  if (drawable && drawable->swapHintRegion) {
    auto* header = static_cast<SwapHintHeader*>(drawable->swapHintRegion);
    header->size = sizeof(SwapHintHeader);
    header->count = 0;
    header->rectBytes = 0;
    header->bound = RECT{0, 0, 0, 0};
  }
  // Runs even when the drawable has no region or no owner was found.
  if (device && device->ops.regionReset) device->ops.regionReset(device);
}

}  // namespace zticd

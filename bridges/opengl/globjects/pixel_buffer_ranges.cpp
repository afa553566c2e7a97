// Pixel-buffer ranges of the pointer-taking pixel calls: the extent of an
// image under the store state, counted without overflow, and the staging
// copy of the buffer range that the call reads or writes.
#include "globjects/pixel_buffer_ranges.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/pixel_transfer.h"
#include "pixel/client_images.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Works out how many bytes a pixel image spans, then gives the call one pointer to use, either the
// client's own memory or a staging copy of the bound buffer's range. A range that opened
// successfully is to be closed again, since closing writes a pack copy back and frees the staging
// block. The buffer name lock is held only around the copies to and from the buffer.
constexpr uint64_t kTooLarge = UINT64_MAX;

// Sums and products that stick at kTooLarge instead of wrapping.
uint64_t add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kTooLarge : r;
}
uint64_t mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kTooLarge : r;
}
// Negative values become 0 here, because a plain cast would turn -1 into a huge unsigned count.
uint64_t positive(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// The object behind the bound pack or unpack name; null when none is bound.
BufferObject* boundPixelBuffer(GlContext* gc, bool pack) {
  const uint32_t name = pack ? gc->pixel.store.packBufferBinding : gc->pixel.store.unpackBufferBinding;
  if (name == 0) return nullptr;
  return gc->bufferObjects.bindings[pack ? kBufferBindingPixelPack : kBufferBindingPixelUnpack].object;
}

// Holds the shared-object lock of the buffer names while a range is copied.
class RangeLock {
 public:
  explicit RangeLock(GlContext* gc) {
    NameTable* table = gc->names[kNamesBuffers];
    // Without a table or a lock, lock_ stays null and both the constructor and the destructor skip
    // the critical section.
    lock_ = table ? table->lock : nullptr;
    if (lock_) EnterCriticalSection(lock_);
  }
  ~RangeLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

}  // namespace

uint64_t gcPixelImageExtent(const GlContext* gc, bool pack, int32_t width, int32_t height, int32_t depth,
                            uint32_t format, uint32_t type) {
  if (width <= 0 || height <= 0 || depth <= 0) return 0;
  const PixelStoreRecord& s = pack ? gc->pixel.store.pack : gc->pixel.store.unpack;
  // When this is set, the store record is ignored: rows and images are contiguous, alignment is 1
  // and nothing is skipped.
  const bool tight = pxPackedImagesActive(gc);
  const uint64_t rowLength = tight || s.rowLength < 1 ? positive(width) : positive(s.rowLength);
  const uint64_t imageHeight = tight || s.imageHeight < 1 ? positive(height) : positive(s.imageHeight);
  const uint64_t alignment = tight || s.alignment < 1 ? 1 : positive(s.alignment);
  const uint64_t skipPixels = tight ? 0 : positive(s.skipPixels);
  const uint64_t skipRows = tight ? 0 : positive(s.skipRows);
  const uint64_t skipImages = tight ? 0 : positive(s.skipImages);
  const uint64_t element = positive(mtqPixelTypeBytes(static_cast<int32_t>(type)));
  const uint64_t components = positive(pxComponentCount(static_cast<int32_t>(type), static_cast<int32_t>(format)));
  const uint64_t group = mul(components, element);
  const bool bitmap = type == GL_BITMAP;
  // Bitmap rows are counted in bits and rounded up to bytes: 10 one-component pixels give 17 / 8 =
  // 2 bytes.
  uint64_t stride = bitmap ? add(mul(rowLength, components), 7) / 8 : mul(group, rowLength);
  // Rows are padded up to the alignment: a 9-byte row with alignment 4 takes 12 bytes.
  if (stride != kTooLarge && stride % alignment != 0) stride = add(stride, alignment - stride % alignment);
  const uint64_t imageStride = mul(stride, imageHeight);
  const uint64_t first =
      add(add(mul(skipImages, imageStride), mul(skipRows, stride)), bitmap ? skipPixels / 8 : mul(skipPixels, group));
  // The last row ends at its last pixel, without padding, so two rows of 9 bytes at stride 12 span
  // 21 bytes, not 24. For a bitmap the whole skipped bytes are already in first and only the
  // leftover bits count here: skipping 10 and drawing 3 gives (2 + 3 + 7) / 8 = 1 byte.
  const uint64_t lastRow = bitmap ? add(skipPixels % 8, add(mul(positive(width), components), 7)) / 8
                                  : mul(positive(width), group);
  return add(add(add(first, mul(positive(depth) - 1, imageStride)), mul(positive(height) - 1, stride)), lastRow);
}

bool gcOpenPixelBufferRange(GlContext* gc, bool pack, const void* pointer, uint64_t bytes, PixelBufferRange* range) {
  *range = PixelBufferRange{};
  range->pack = pack ? 1 : 0;
  range->data = const_cast<void*>(pointer);
  const uint32_t name = pack ? gc->pixel.store.packBufferBinding : gc->pixel.store.unpackBufferBinding;
  // For client memory, buffer and staging stay null, so closing has nothing to write back or free.
  if (name == 0) return pointer != nullptr || bytes == 0;
  BufferObject* b = boundPixelBuffer(gc, pack);
  const auto offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
  const uint64_t size = b && b->size > 0 ? static_cast<uint64_t>(b->size) : 0;
  // The offset is tested first so that size - offset cannot wrap, and offset + bytes is never
  // formed. With size 100 and offset 90, a request for 20 bytes fails because only 10 remain.
  if (!b || b->mapped || offset > size || bytes > size - offset) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  range->buffer = b;
  range->offset = static_cast<int32_t>(offset);
  range->bytes = static_cast<int32_t>(bytes);
  // The pointer was an offset, so it must not be left in data as if it were an address.
  range->data = nullptr;
  // An empty range succeeds with null data and no staging block.
  if (bytes == 0) return true;
  range->staging = static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes)));
  if (!range->staging) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  // A pack range starts as the buffer holds it, so that the bytes the
  // store state skips keep their contents.
  std::memset(range->staging, 0, static_cast<size_t>(bytes));
  RangeLock hold(gc);
  gc->hw.getBufferSubData(gc, b, range->offset, range->bytes, range->staging);
  range->data = range->staging;
  return true;
}

void gcClosePixelBufferRange(GlContext* gc, PixelBufferRange* range) {
  // Only a pack range is copied back; an unpack range was just read, so its staging block is
  // simply dropped.
  if (range->buffer && range->staging && range->pack) {
    RangeLock hold(gc);
    BufferObject* b = range->buffer;
    // The buffer's system-memory copy will not match the new bytes, so it is marked stale and
    // readers such as the restart scan do not rely on it.
    b->shadowCurrent = 0;
    b->storageValid = gc->hw.bufferSubData(gc, b, kBufferBindingPixelPack, range->offset, range->bytes, range->staging);
  }
  if (range->staging) gc->services.free(gc, range->staging);
  *range = PixelBufferRange{};
}

}  // namespace zticd

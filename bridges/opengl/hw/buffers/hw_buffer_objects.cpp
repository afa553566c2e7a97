// Buffer objects on the chip. The object's back-end word holds its HwBuffer;
// that word is also the storage handle the draw and transfer paths keep,
// so a buffer whose storage moves is followed through it. Offsets and sizes
// from the GL side are checked against the object's size before any byte
// of the storage is touched.
#include "hw/buffers/hw_buffer_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "chip/cil_blt.h"
#include "chip/cil_resource_update.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "globjects/buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/state/hw_emit_state.h"
#include "hw/surfaces/hw_render_surfaces.h"

namespace zticd {

namespace {

// Allocation usage codes of a buffer widened to vertex or index data.
constexpr uint32_t kVertexUsageCode = 14;
constexpr uint32_t kIndexUsageCode = 16;
// Kind words of the buffer-to-buffer copy request.
constexpr uint32_t kCopyKind = 0x50A;
constexpr uint32_t kCopySourceKind = 0x17;

constexpr uint16_t kBindKinds[kBufferBindingCount] = {
    kHwBindVertexData,    kHwBindIndexData,           kHwBindPixelTransfer, kHwBindPixelTransfer,
    kHwBindUniformData,   kHwBindTextureBuffer,       kHwBindTransformFeedback,
    kHwBindUniformData,   kHwBindCopy,                kHwBindCopy,
};

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }
HwBuffer** slotOf(BufferObject* b) { return reinterpret_cast<HwBuffer**>(&b->backEnd); }
HwBuffer* bufferOf(BufferObject* b) { return b ? static_cast<HwBuffer*>(b->backEnd) : nullptr; }
bool hasStorage(const HwBuffer* h) { return h && hwBufferResource(h); }

// offset and size lie inside the object's GL size (64-bit sums).
bool inside(const BufferObject* b, int64_t offset, int64_t size) {
  const int64_t total = b->size > 0 ? b->size : 0;
  return offset >= 0 && size >= 0 && offset <= total && size <= total - offset;
}

uint32_t engineCountOf(const HwContext* hw) { return hw->engineCount; }
uint32_t placementOf(const HwContext* hw) {
  return engineCountOf(hw) == 1 ? kHwPlacementStatic : kHwPlacementDynamic;
}

// A zeroed HwBuffer in the object's slot; false when the block cannot be had.
bool ensureBuffer(BufferObject* b) {
  if (b->backEnd) return true;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return false;
  std::memset(block, 0, sizeof(HwBuffer));
  b->backEnd = block;
  return true;
}

bool lock(HwContext* hw, HwBuffer* h, uint32_t flags, uint8_t** address) {
  HwBufferLock l = {h, flags, nullptr, 0};
  if (!hwLockBuffer(hw, &l) || !l.address) return false;
  *address = static_cast<uint8_t*>(l.address);
  return true;
}

void unlock(HwContext* hw, HwBuffer* h) {
  HwBufferUnlock u = {h, 0};
  hwUnlockBuffer(hw, &u);
}

// The resource's width for a storage of `storage` bytes: a pixel-transfer
// buffer takes a whole chunk more, also on a multiple of the chunk.
uint32_t resourceWidthOf(const HwBuffer* h, uint32_t storage) {
  if (!(h->bindKind & kHwBindPixelTransfer)) return storage;
  return storage - storage % kHwPixelTransferChunk + kHwPixelTransferChunk;
}

// Creates the buffer's resource again in its own block for the new
// storageSize; a failure leaves the buffer without storage (the block stays
// with the HwBuffer until the buffer is deleted).
void recreateInPlace(HwContext* hw, HwBuffer* h) {
  HwResource* header = h->resource;
  CilResource* r = header->resource;
  hwDetachBufferBindings(hw, h);
  cilDestroyResource(&hw->device, r);
  header->listHead[0] = header->listHead[1] = header->listHead;
  r->placement = hwMapSurfaceModeCode(h->placementCode);
  r->width = resourceWidthOf(h, h->storageSize);
  r->creation = (h->dynamicFlag & 1) ? 0x4 : 0;
  CilResourceCreateRequest request = {};
  request.resource = r;
  request.flags = kCilRequestReuseRecordSize;  // the block holds what it held
  if (cilCreateResource(&hw->device, &request) < 0) {
    header->resource = nullptr;
    h->resource = nullptr;
    h->storageSize = 0;
    h->binding = {};
    return;
  }
  header->resource = r;
  h->allocatedSize = h->storageSize;
  h->written = 1;
  hwFillBufferBinding(h);
}

// A copy between two buffers' storage through CPU locks; one lock when both
// are the same buffer.
bool copyByCpu(HwContext* hw, HwBuffer* from, HwBuffer* to, int32_t sourceOffset, int32_t targetOffset,
               uint32_t bytes) {
  uint8_t* source = nullptr;
  if (from == to) {
    if (!lock(hw, to, 0, &source)) return false;
    std::memmove(source + targetOffset, source + sourceOffset, bytes);
    unlock(hw, to);
    return true;
  }
  uint8_t* target = nullptr;
  if (!lock(hw, from, kHwBufferLockReadOnly, &source)) return false;
  if (!lock(hw, to, kHwBufferLockWriteOnly, &target)) {
    unlock(hw, from);
    return false;
  }
  std::memcpy(target + targetOffset, source + sourceOffset, bytes);
  unlock(hw, to);
  unlock(hw, from);
  return true;
}

}  // namespace

HwBuffer** hwBufferObjectStorage(BufferObject* buffer) {
  if (!buffer || !buffer->storageValid || !hasStorage(bufferOf(buffer))) return nullptr;
  return slotOf(buffer);
}

uint16_t hwBufferBindKind(uint32_t binding) { return binding < kBufferBindingCount ? kBindKinds[binding] : 0; }

void hwBindBuffer(GlContext* gc, BufferObject* b, uint32_t binding) {
  HwContext* hw = hwOf(gc);
  if (!hw || !b || !ensureBuffer(b)) return;
  HwBuffer* h = bufferOf(b);
  const uint16_t before = h->bindKind;
  h->bindKind = hwBufferBindKind(binding);
  h->placementCode = placementOf(hw);
  if (h->bindKind == before || !hasStorage(h)) return;
  if (h->bindKind == kHwBindVertexData || h->bindKind == kHwBindIndexData) {
    // Vertex and index use only widen the bind flags of the storage.
    const bool vertex = h->bindKind == kHwBindVertexData;
    CilResource* r = hwBufferResource(h);
    r->usage |= vertex ? kCilUsageBuffer20 : kCilUsageBuffer40;
    if (r->allocations) r->allocations->classCode = vertex ? kVertexUsageCode : kIndexUsageCode;
    return;
  }
  // Any other kind takes storage made for it, with the contents copied on
  // the chip; a failed move keeps the old storage.
  hwMoveBufferResource(hw, slotOf(b));
}

uint8_t hwBufferData(GlContext* gc, BufferObject* b, uint32_t binding, const void* data) {
  HwContext* hw = hwOf(gc);
  if (!hw || !b || b->size < 0) return 0;
  if (!b->backEnd) {
    if (!ensureBuffer(b)) return 0;
    bufferOf(b)->bindKind = hwBufferBindKind(binding);
    bufferOf(b)->placementCode = placementOf(hw);
  }
  HwBuffer* h = bufferOf(b);
  const uint32_t size = static_cast<uint32_t>(b->size);
  const uint32_t needed = size + kHwBufferObjectPad;
  bool inPlace = false;
  if (h->storageSize < needed || (h->storageSize != 0 && size == 0)) {
    h->storageSize = needed;
    const uint32_t features = hw->appFeatures ? hw->appFeatures->flags : 0;
    const bool isStatic =
        b->usage == GL_STATIC_DRAW && !(features & kHwFeatureDynamicBuffers) && engineCountOf(hw) == 1;
    h->dynamicFlag = isStatic ? 0 : 1;
    h->placementCode = isStatic ? kHwPlacementStatic : kHwPlacementDynamic;
    if (hasStorage(h)) {
      recreateInPlace(hw, h);
      inPlace = true;
    } else if (hwCreateBufferResource(hw, slotOf(b))) {
      h = bufferOf(b);
      h->allocatedSize = h->storageSize;
    } else {
      h->storageSize = 0;
    }
  }
  if (!hasStorage(h)) return 0;
  if (!data) return 1;
  uint8_t* at = nullptr;
  const uint32_t flags = kHwBufferLockWriteOnly | kHwBufferLockNoOverwrite | (inPlace ? 0 : kHwBufferLockDiscard);
  if (!lock(hw, h, flags, &at)) return 0;
  std::memcpy(at, data, size);
  unlock(hw, h);
  return 1;
}

uint8_t hwBufferSubData(GlContext* gc, BufferObject* b, uint32_t, int32_t offset, int32_t size, const void* data) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (!hw || !hasStorage(h) || !inside(b, offset, size) || (size > 0 && !data)) return 0;
  if (size == 0) return 1;
  uint32_t flags = kHwBufferLockWriteOnly;
  // A stream buffer refilled whole takes fresh storage, and the draws queued
  // before keep the old one. Any other write waits for the draws that read
  // the storage: writing past them (no-overwrite) would change the vertices
  // a queued draw was given, and a refill from the start that stops short
  // keeps the rest.
  if (b->usage == GL_STREAM_DRAW && offset == 0 && size == b->size)
    flags |= kHwBufferLockNoOverwrite | kHwBufferLockDiscard;
  uint8_t* at = nullptr;
  if (!lock(hw, h, flags, &at)) return 0;
  std::memcpy(at + offset, data, static_cast<size_t>(size));
  unlock(hw, h);
  return 1;
}

void hwGetBufferSubData(GlContext* gc, BufferObject* b, int32_t offset, int32_t size, void* memory) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (!hw || !hasStorage(h) || !inside(b, offset, size) || size == 0 || !memory) return;
  uint8_t* at = nullptr;
  if (!lock(hw, h, kHwBufferLockReadOnly, &at)) return;
  std::memcpy(memory, at + offset, static_cast<size_t>(size));
  CilUnlockRequest u = {hwBufferResource(h), 0, 0};
  cilUnlockSubresource(&hw->device, &u);
}

uint8_t hwCopyBufferSubData(GlContext* gc, BufferObject* source, BufferObject* target, int32_t sourceOffset,
                            int32_t targetOffset, int32_t size) {
  HwContext* hw = hwOf(gc);
  HwBuffer* from = bufferOf(source);
  HwBuffer* to = bufferOf(target);
  if (!hw || !hasStorage(from) || !hasStorage(to)) return 0;
  if (!inside(source, sourceOffset, size) || !inside(target, targetOffset, size)) return 0;
  if (size == 0) return 1;
  CilResource* rs = hwBufferResource(from);
  CilResource* rt = hwBufferResource(to);
  if (!rs->allocations || !rt->allocations) return 0;
  const uint32_t bytes = static_cast<uint32_t>(size);
  hwReserveCommandSpace(hw, (((bytes + 0xFFFFFFu) >> 24) + 88) * 3);
  CilUpdateRequest update = {};
  update.target = rt->allocations;
  update.targetOffset = static_cast<uint32_t>(targetOffset);
  update.flags = kCopyKind;
  update.staging = rs->allocations;
  update.sourceOffset = static_cast<uint32_t>(sourceOffset);
  update.sourceFlags = kCopySourceKind;
  update.byteCount = bytes;
  const HRESULT status = cilUpdateResourceData(&update, &hw->device, &hw->cmdCursor);
  hwCommitCommandSpace(hw);
  if (status >= 0) return 1;
  // The chip copies only between offsets of the same parity; any other copy
  // goes through the CPU (the GL side has ruled out overlapping ranges).
  return copyByCpu(hw, from, to, sourceOffset, targetOffset, bytes) ? 1 : 0;
}

namespace {

void* mapWith(GlContext* gc, BufferObject* b, uint32_t flags) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (b->mapThroughShadow) {
    if (h) h->mappedFlag = 1;
    return b->shadow;
  }
  if (!hw || !hasStorage(h)) return nullptr;
  uint8_t* at = nullptr;
  if (!lock(hw, h, flags, &at)) {
    h->mappedFlag = 0;
    return nullptr;
  }
  h->mappedFlag = 1;
  return at;
}

// The lock flags of a map range's GL access bits. Only an unsynchronized
// map writes past the queued draws (no-overwrite): the program promised not
// to touch what they read. An invalidated range that is the whole buffer
// takes fresh storage; a part of it waits for the draws like any other
// write, since the rest of the storage is kept. (A do-not-wait lock would
// fail while a draw reads the buffer, and the map would return no memory.)
uint32_t rangeLockFlags(const BufferObject* b) {
  const uint32_t access = b->mapAccess;
  uint32_t flags = 0;
  const bool read = access & GL_MAP_READ_BIT;
  const bool write = access & GL_MAP_WRITE_BIT;
  if (read != write) flags = read ? kHwBufferLockReadOnly : kHwBufferLockWriteOnly;
  const bool whole = b->mapOffset == 0 && b->mapLength == b->size;
  if ((access & GL_MAP_INVALIDATE_BUFFER_BIT) || ((access & GL_MAP_INVALIDATE_RANGE_BIT) && whole))
    flags |= kHwBufferLockDiscard;
  if (access & GL_MAP_UNSYNCHRONIZED_BIT) flags |= kHwBufferLockNoOverwrite;
  return flags;
}

// One range of the shadow back into the storage, when it lies inside the
// object. A context sharing the buffer may have the chip draw from it
// meanwhile: the bytes go in whole words.
void writeBack(const BufferObject* b, uint8_t* storage, int32_t offset, int32_t length) {
  if (length <= 0 || !inside(b, offset, length)) return;
  osCopyToChipMemory(storage + offset, b->shadow + offset, static_cast<size_t>(length));
}

// The shadow could not be brought up to date: the map goes to the storage
// itself, so that neither the application reads stale bytes nor the unmap
// writes them back over the storage.
void staleShadow(BufferObject* b) { b->mapThroughShadow = 0; }

}  // namespace

void* hwMapBuffer(GlContext* gc, BufferObject* b) { return b ? mapWith(gc, b, 0) : nullptr; }

void* hwMapBufferRange(GlContext* gc, BufferObject* b) {
  return b ? mapWith(gc, b, rangeLockFlags(b)) : nullptr;
}

uint8_t hwUnmapBuffer(GlContext* gc, BufferObject* b) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (!hw || !hasStorage(h)) {
    if (h) h->mappedFlag = 0;
    return 1;
  }
  if (b->mapThroughShadow) {
    const bool explicitFlush = b->mapAccess & GL_MAP_FLUSH_EXPLICIT_BIT;
    if (b->shadow && (!explicitFlush || b->flushedRangeCount > 0)) {
      // Discard is safe only when the write-back covers every byte; any
      // other write-back keeps the bytes outside the mapped or flushed
      // ranges.
      const bool whole = !explicitFlush && b->mapOffset == 0 && b->mapLength == b->size;
      uint8_t* at = nullptr;
      if (!lock(hw, h, kHwBufferLockWriteOnly | (whole ? kHwBufferLockDiscard : 0), &at)) return 0;
      if (explicitFlush) {
        for (int32_t i = 0; i < b->flushedRangeCount; ++i)
          writeBack(b, at, b->flushedRanges[i].offset, b->flushedRanges[i].length);
      } else {
        writeBack(b, at, b->mapOffset, b->mapLength);
      }
      unlock(hw, h);
    }
    if (explicitFlush) b->flushedRangeCount = 0;
  } else if (h->mappedFlag) {
    unlock(hw, h);
  }
  h->mappedFlag = 0;
  return 1;
}

void hwSyncBufferForMap(GlContext* gc, BufferObject* b) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (!b) return;
  if (!hw || !hasStorage(h)) {
    b->shadowCurrent = 1;
    return;
  }
  if (b->shadowCurrent) return;
  if (!b->shadow || b->size <= 0 || b->shadowCapacity < b->size) return;
  const CilResource* source = hwBufferResource(h);
  const uint32_t size = static_cast<uint32_t>(b->size);
  // A resource over the shadow itself, with the buffer's geometry.
  CilSizeRequest request = {};
  request.layout = source->layout | kCilLayoutUserMemory;
  request.state = source->state;
  request.dimension = source->dimension;
  request.subresourceCount = 1;
  request.depth = 1;
  const uint32_t resourceBytes = cilGetResourceSize(&hw->device, &request);
  auto* block = static_cast<uint8_t*>(gc->services.calloc(gc, 1, sizeof(HwResource) + resourceBytes));
  if (!block) return staleShadow(b);
  auto* header = reinterpret_cast<HwResource*>(block);
  auto* r = reinterpret_cast<CilResource*>(block + sizeof(HwResource));
  header->listHead[0] = header->listHead[1] = header->listHead;
  header->resource = r;
  r->placement = 1;
  r->dimension = source->dimension;
  r->width = size;
  r->height = r->depth = r->mipLevels = r->arraySize = r->subresourceCount = r->instanceCount = 1;
  r->layout = request.layout;
  r->state = request.state;
  r->format = source->format;
  CilUserMemory memory = {size, 1, 1, b->shadow, size, size};
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = &memory;
  if (cilCreateResource(&hw->device, &create) < 0) {
    gc->services.free(gc, block);
    staleShadow(b);
    return;
  }
  CilBltDesc blt = {};
  blt.source = hwBufferResource(h);
  blt.target = r;
  blt.sourceBox = {0, 0, static_cast<int32_t>(size), 1, 0, 1};
  blt.targetBox = blt.sourceBox;
  const bool copied = cilBlt(&hw->device, &blt) == 0;
  cilDestroyResource(&hw->device, r);
  gc->services.free(gc, block);
  if (copied) {
    b->shadowCurrent = 1;
  } else {
    staleShadow(b);
  }
}

void hwDeleteBuffer(GlContext* gc, BufferObject* b) {
  HwContext* hw = hwOf(gc);
  HwBuffer* h = bufferOf(b);
  if (!h) return;
  if (hw && hasStorage(h)) {
    if (h->mappedFlag && !b->mapThroughShadow) unlock(hw, h);
    hwDestroyBuffer(hw, slotOf(b));
  } else {
    osFreeMem(h);
  }
  b->backEnd = nullptr;
}

}  // namespace zticd

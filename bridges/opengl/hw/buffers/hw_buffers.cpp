// Linear chip buffers. A created buffer is one heap block: the HwBuffer,
// its HwResource header, then the CilResource the chip layer fills.
#include "hw/buffers/hw_buffers.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "chip/cil_resource_update.h"
#include "cil/cm_context.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/state/hw_emit_state.h"
#include "hw/draw/hw_vertex_input.h"
#include "immediate/vc_vertex_cache.h"

namespace zticd {

namespace {

// Turns a small caller-filled description into a chip buffer, then hands out CPU-writable ranges
// of it and tells the chip when the writes are done. Creation, growth and moves put a new block in
// the caller's slot, so a plain HwBuffer pointer taken before such a call is stale after it. Ring
// allocation appends while room is left and otherwise restarts at offset 0 with a discarding map;
// the finish call then unmaps the buffer or emits command words, depending on the pool setting.
// The context's bindings point into the block itself, so they are detached before it is freed, or
// marked for resending when a lock may have changed the storage.
constexpr uint32_t kHeaderBytes = sizeof(HwBuffer) + sizeof(HwResource);
constexpr uint32_t kStreamBufferFinishWords = 4;
constexpr uint32_t kStreamBufferBaseHeader = 0x56002820;
constexpr uint32_t kIndexWritesDone = 0x54005C01;

// Bits 0 to 2 of the bind kind become usage bits 0x20, 0x40 and 0x80; pixel transfer and transform
// feedback have fixed bits of their own. A kind of 0x9 (vertex data and pixel transfer) gives 0x20
// | 0x8 = 0x28. The texture-buffer and copy kinds add nothing.
uint32_t bindFlagsOf(uint16_t bindKind) {
  uint32_t flags = 0;
  for (uint32_t n = 0; n < 3; ++n)
    if (bindKind & (1u << n)) flags |= 0x20u << n;
  if (bindKind & kHwBindPixelTransfer) flags |= 0x8;
  if (bindKind & kHwBindTransformFeedback) flags |= 0x10;
  return flags;
}

// Gives the width of the chip resource, which for pixel transfers is larger than storageSize: with
// chunks of 122880 bytes, 200000 becomes 200000 - 77120 + 122880 = 245760. Ring accounting and the
// binding keep using storageSize.
uint32_t widthOf(const HwBuffer* b) {
  if (!(b->bindKind & kHwBindPixelTransfer)) return b->storageSize;
  // A whole chunk more, also for a size that is a multiple of the chunk.
  return b->storageSize - b->storageSize % kHwPixelTransferChunk + kHwPixelTransferChunk;
}

// The answer both sizes the trailing CilResource and supplies its usage, creation, layout and
// state words, so the size asked for and the resource created agree.
CilSizeRequest sizeRequestOf(const HwBuffer* b) {
  CilSizeRequest size = {};
  size.usage = bindFlagsOf(b->bindKind);
  size.creation = (b->dynamicFlag & 1) ? 0x4 : 0;
  size.layout = 0;
  size.state = (b->dynamicFlag & 2) ? 0x4000 : 0;
  size.dimension = kCilDimBuffer;
  size.subresourceCount = 1;
  size.depth = 1;
  return size;
}

HwResource* headerOf(HwBuffer* b) { return reinterpret_cast<HwResource*>(reinterpret_cast<uint8_t*>(b) + sizeof(HwBuffer)); }

}  // namespace

// Rebuilds the record from the resource's current allocation record. A buffer without a resource
// or allocation gets address 0 and a null allocation, but still its storageSize.
void hwFillBufferBinding(HwBuffer* b) {
  CilResource* r = hwBufferResource(b);
  CilAllocRecord* a = r ? r->allocations : nullptr;
  b->binding = {};
  b->binding.gpuAddress = a ? a->addressWord : 0;
  b->binding.size = b->storageSize;
  b->binding.allocation = a;
  b->binding.allocationOffset = 0;
}

namespace {

// Destroys the resource of a block (if it has one) and frees the block.
void destroyBlock(CilDevice* device, HwBuffer* b) {
  // One free is enough because header and resource lie inside the same block; a block that was
  // never created has no resource and is just freed.
  if (!b) return;
  if (CilResource* r = hwBufferResource(b)) cilDestroyResource(device, r);
  osFreeMem(b);
}

// On failure mappedAddress keeps its earlier value, so callers have to test the result and not the
// pointer.
bool mapBuffer(HwContext* hw, HwBuffer* b, uint32_t flags) {
  HwBufferLock lock = {b, flags, nullptr, 0};
  if (!hwLockBuffer(hw, &lock)) return false;
  b->mappedAddress = lock.address;
  return true;
}

// Does nothing when no address is recorded, which lets callers unmap without checking first.
void unmapBuffer(HwContext* hw, HwBuffer* b) {
  if (!b->mappedAddress) return;
  HwBufferUnlock unlock = {b, 0};
  hwUnlockBuffer(hw, &unlock);
  b->mappedAddress = nullptr;
}

// Replaces *slot by a new buffer of `storage` bytes with the same kind.
bool regrow(HwContext* hw, HwBuffer** slot, uint32_t storage) {
  // The contents are not carried over, and the write cursor starts again at 0. The old buffer is
  // destroyed after the new one exists, so a failure leaves the slot as it was.
  HwBuffer* old = *slot;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return false;
  auto* fresh = static_cast<HwBuffer*>(block);
  std::memset(fresh, 0, sizeof(HwBuffer));
  fresh->storageSize = storage;
  fresh->bindKind = old->bindKind;
  fresh->dynamicFlag = old->dynamicFlag;
  fresh->placementCode = old->placementCode;
  if (!hwCreateBufferResource(hw, &fresh)) {
    // A failed creation leaves the description block with its caller, so it is still ours to free
    // here.
    osFreeMem(fresh);
    return false;
  }
  hwDestroyBuffer(hw, slot);
  *slot = fresh;
  return true;
}

}  // namespace

CilResource* hwBufferResource(const HwBuffer* b) { return b && b->resource ? b->resource->resource : nullptr; }

// Takes a heap block holding the description and, on success, frees it and puts the larger created
// block in the slot. On failure the slot and the caller's block are untouched and remain the
// caller's to free.
bool hwCreateBufferResource(HwContext* hw, HwBuffer** slot) {
  HwBuffer* caller = *slot;
  const CilSizeRequest size = sizeRequestOf(caller);
  const uint32_t resourceBytes = cilGetResourceSize(&hw->device, &size);
  // Summed in 64 bits so that a sum beyond 32 bits is refused instead of wrapping to a block that
  // is too small.
  const uint64_t total = uint64_t{kHeaderBytes} + resourceBytes;
  if (total > 0xFFFFFFFFu) return false;
  void* block = nullptr;
  if (osAllocMem(static_cast<uint32_t>(total), 0, &block) != kOsMemOk) return false;
  std::memset(block, 0, static_cast<size_t>(total));
  auto* b = static_cast<HwBuffer*>(block);
  std::memcpy(b, caller, sizeof(HwBuffer));
  HwResource* header = headerOf(b);
  auto* r = reinterpret_cast<CilResource*>(reinterpret_cast<uint8_t*>(block) + kHeaderBytes);
  // Both links point at the head itself: an empty circular list.
  header->listHead[0] = header->listHead[1] = header->listHead;
  header->resource = r;
  r->placement = hwMapSurfaceModeCode(caller->placementCode);
  r->dimension = kCilDimBuffer;
  r->width = widthOf(caller);
  r->height = r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = 0;
  r->instanceCount = 1;
  r->usage = size.usage;
  r->creation = size.creation;
  r->layout = size.layout;
  r->state = size.state;
  r->format = 0;
  CilResourceCreateRequest request = {};
  request.resource = r;
  if (cilCreateResource(&hw->device, &request) < 0) {
    osFreeMem(block);
    return false;
  }
  b->resource = header;
  b->writeCursor = 0;
  b->remaining = b->storageSize;
  b->written = 1;
  b->mappedAddress = nullptr;
  // The description's binding record was copied along with the other fields, so it is filled again
  // now that the allocation is known.
  hwFillBufferBinding(b);
  osFreeMem(caller);
  *slot = b;
  return true;
}

// Creates a second buffer from the same description, has the chip copy the storageSize bytes
// across, and then swaps the slot. Until the new resource exists nothing of the old buffer
// changes, so a failure is harmless to it.
bool hwMoveBufferResource(HwContext* hw, HwBuffer** slot) {
  HwBuffer* old = *slot;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return false;
  auto* copy = static_cast<HwBuffer*>(block);
  std::memcpy(copy, old, sizeof(HwBuffer));
  // The copied pointer belongs to the old block; the new one gets its own resource from creation.
  copy->resource = nullptr;
  if (!hwCreateBufferResource(hw, &copy)) {
    osFreeMem(copy);
    return false;
  }
  CilResource* from = hwBufferResource(old);
  CilResource* to = hwBufferResource(copy);
  if (from && to) {
    // Room grows with the number of 16 MiB pieces, rounded up: a buffer of 0x3FFC00 bytes counts
    // as one piece, giving (1 + 88) * 3 = 267 words.
    const uint32_t words = (((old->storageSize + 0xFFFFFFu) >> 24) + 88) * 3;
    hwReserveCommandSpace(hw, words);
    CilUpdateRequest update = {};
    update.target = to->allocations;
    update.targetOffset = 0;
    update.flags = 0x50A;
    update.staging = from->allocations;
    update.sourceOffset = 0;
    update.sourceFlags = 0x17;
    update.byteCount = old->storageSize;
    cilUpdateResourceData(&update, &hw->device, &hw->cmdCursor);
    hwCommitCommandSpace(hw);
  }
  // Draw bindings of the old block must not outlive it.
  hwDetachBufferBindings(hw, old);
  destroyBlock(&hw->device, old);
  *slot = copy;
  return true;
}

void hwDestroyBuffer(HwContext* hw, HwBuffer** slot) {
  if (!slot || !*slot) return;
  // The context's stream and index bindings of the buffer, and their
  // binding-table entries, go with it: the next draw binds afresh instead of
  // reading freed storage.
  hwDetachBufferBindings(hw, *slot);
  destroyBlock(&hw->device, *slot);
  *slot = nullptr;
}

// Finds bindings by the address of the record inside the block, so it has to run while the block
// is still allocated. Other buffers' bindings are left alone.
void hwDetachBufferBindings(HwContext* hw, HwBuffer* buffer) {
  const HwBufferBinding* binding = &buffer->binding;
  for (uint32_t s = 0; s < kHwVertexStreams; ++s)
    if (hw->streamBindings[s].buffer == binding) {
      hw->streamBindings[s].buffer = nullptr;
      hwSetBufferBindingEntries(hw, kHwSlotStreamBase, kHwSlotStreamLimit, s, nullptr);
    }
  if (hw->indexBuffer == binding) {
    hw->indexBuffer = nullptr;
    hwSetBufferBindingEntries(hw, kHwSlotIndexBase, kHwSlotIndexLimit, 0, nullptr);
  }
}

// The bindings stay in place and are flagged as pending; the dirty bits, one per stream, make the
// state code look at them again.
void hwResendBufferBindings(HwContext* hw, const HwBuffer* buffer) {
  const HwBufferBinding* binding = &buffer->binding;
  for (uint32_t s = 0; s < kHwVertexStreams; ++s)
    if (hw->streamBindings[s].buffer == binding) {
      hw->streamBindings[s].pending = 1;
      hw->dirty.vertexStreamDirty[1] |= static_cast<uint16_t>(1u << s);
    }
  if (hw->indexBuffer == binding) {
    hw->indexBufferPending = 1;
    hw->dirty.vertexInputDirty |= kHwInputIndexBuffer;
  }
}

bool hwLockBuffer(HwContext* hw, HwBufferLock* lock) {
  CilResource* r = hwBufferResource(lock->buffer);
  if (!r) return false;
  uint32_t flags = lock->flags;
  // With this setting a discard request becomes an ordinary lock, and the tests below see the
  // reduced flags.
  if (hw->vmiSetting) flags &= ~kCilLockDiscard;
  void* address = nullptr;
  uint32_t pitch = 0;
  CilLockRequest request = {r, 0, flags, nullptr, &address, &pitch, nullptr};
  if (cilLockSubresource(&hw->device, &request) < 0) return false;
  // A discarding lock may give the buffer new storage: the base words the
  // context sent for it name the old one, so they go again before the next
  // draw reads the buffer. The lock layer may also discard on its own (a
  // device profile does so for every buffer lock); it marks the resource
  // when the storage changed.
  if (flags & kCilLockDiscard) lock->buffer->written = 1;
  if ((flags & kCilLockDiscard) || (r->state & kCilStateNoWait)) hwResendBufferBindings(hw, lock->buffer);
  lock->address = address;
  lock->pitch = pitch;
  return true;
}

void hwUnlockBuffer(HwContext* hw, const HwBufferUnlock* unlock) {
  CilResource* r = hwBufferResource(unlock->buffer);
  if (!r) return;
  CilUnlockRequest request = {r, 0, unlock->flags};
  cilUnlockSubresource(&hw->device, &request);
}

bool hwAllocFromBuffer(HwContext* hw, HwBufferAllocRequest* request) {
  HwBuffer** slot = request->slot;
  if (!slot || !*slot) return false;
  // Sizes round up to a multiple of 4, so 10 becomes 12. The limit keeps the largest n at
  // 0x7FFFFFFC, whose double, used when growing, still fits in 32 bits.
  const uint64_t rounded = (uint64_t{request->size} + 3) & ~uint64_t{3};
  if (rounded > 0x7FFFFFFFu) return false;
  const uint32_t n = static_cast<uint32_t>(rounded);
  // Starts the ring over with a discarding map. The subtraction can't wrap, because a buffer
  // smaller than n has been replaced before this runs.
  auto restart = [&](HwBuffer* b) {
    if (!mapBuffer(hw, b, kHwRingMapRestart)) return false;
    request->offset = 0;
    request->address = b->mappedAddress;
    b->writeCursor = n;
    b->remaining = b->storageSize - n;
    return true;
  };
  // In this mode an allocation maps the buffer anew, and hwFinishBufferWrites unmaps it.
  if (hw->device.settings.ZTGDW_DefaultPoolSettings == 1) {
    if ((*slot)->storageSize < n && !regrow(hw, slot, 2 * n)) return false;
    HwBuffer* b = *slot;
    // The comparison is strict: a request for exactly the remaining bytes restarts the ring.
    if (n < b->remaining) {
      if (!mapBuffer(hw, b, kHwRingMapAppend)) return false;
      request->offset = b->writeCursor;
      request->address = static_cast<uint8_t*>(b->mappedAddress) + b->writeCursor;
      b->writeCursor += n;
      b->remaining -= n;
      return true;
    }
    return restart(b);
  }
  if ((*slot)->storageSize < n) {
    // Destroying a buffer does not unlock it, so the map has to end before the old block goes.
    unmapBuffer(hw, *slot);
    if (!regrow(hw, slot, vcBoundContextCount() > 1 ? n : 2 * n)) return false;
  }
  HwBuffer* b = *slot;
  const uint32_t gap = hw->device.settings.ZTGDW_AvoidMemoryOverlap ? kHwRingOverlapGap : 0;
  // Here one map serves many allocations. With the gap on, a cursor of 100 and n = 12 give offset
  // 612 and a new cursor of 624, and 524 bytes leave the remaining count. A new or regrown buffer
  // has no map yet and falls through to the restart.
  if (b->mappedAddress && uint64_t{gap} + n < b->remaining) {
    request->offset = b->writeCursor + gap;
    request->address = static_cast<uint8_t*>(b->mappedAddress) + request->offset;
    b->writeCursor += gap + n;
    b->remaining -= gap + n;
    return true;
  }
  unmapBuffer(hw, b);
  return restart(b);
}

// In pool mode 1 ending the map is enough. Otherwise the buffer stays mapped and the chip is told
// through the command stream: one word for index data, three for vertex data, which together make
// the four reserved.
void hwFinishBufferWrites(HwContext* hw, HwBuffer** slot) {
  HwBuffer* b = slot ? *slot : nullptr;
  if (!b) return;
  if (hw->device.settings.ZTGDW_DefaultPoolSettings == 1) {
    unmapBuffer(hw, b);
    return;
  }
  if (!hw->cmContext) return;
  hwReserveCommandSpace(hw, kStreamBufferFinishWords);
  if (!hw->cmdCursor) return;
  if (b->bindKind & kHwBindIndexData) *hw->cmdCursor++ = kIndexWritesDone;
  if (b->bindKind & kHwBindVertexData) {
    CilResource* r = hwBufferResource(b);
    CilAllocRecord* a = r ? r->allocations : nullptr;
    static constexpr uint32_t kKinds[2] = {kHwSlotStreamBufferBase, kHwSlotStreamBufferLimit};
    static constexpr uint32_t kWords[2] = {1, 2};  // the address, then the range word
    // The reference is recorded before the cursor advances, since the word positions 1 and 2 count
    // from the header word about to be written.
    if (hw->cmContext && a)
      cmAddAllocationRefPair(hw->cmContext, kKinds, hw->cmdCursor, a->allocation, 0, 0, 0, b->storageSize + 1,
                             kWords);
    uint32_t* p = hw->cmdCursor;
    p[0] = kStreamBufferBaseHeader;
    p[1] = (a ? a->addressWord : 0) & ~0xFFu;
    p[2] = 0;
    hw->cmdCursor = p + 3;
  }
  hwCommitCommandSpace(hw);
}

// The pair belongs to the adapter and is found by thread slot; an adapter without info or a slot
// out of range also gives null.
HwStreamBufferPair* hwStreamBuffersOf(GlContext* gc, HwContext* hw) {
  const int32_t slot = gc->lastOwnerSlot[1];
  if (!hw->adapter || !hw->adapter->info || slot < 0 || slot >= kMaxThreadSlots) return nullptr;
  return hw->adapter->info->streamBuffers[slot];
}

// Succeeds at once when the slot already has a pair. The entry is set after both buffers exist, so
// a half-made pair is not visible through it.
bool hwCreateStreamBuffers(GlContext* gc, HwContext* hw) {
  const int32_t slot = gc->lastOwnerSlot[1];
  if (!hw->adapter || !hw->adapter->info || slot < 0 || slot >= kMaxThreadSlots) return false;
  HwStreamBufferPair*& entry = hw->adapter->info->streamBuffers[slot];
  if (entry) return true;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwStreamBufferPair), 0, &block) != kOsMemOk) return false;
  auto* pair = static_cast<HwStreamBufferPair*>(block);
  std::memset(pair, 0, sizeof(*pair));
  HwBuffer** buffers[2] = {&pair->vertexBuffer, &pair->indexBuffer};
  const uint16_t kinds[2] = {kHwBindVertexData, kHwBindIndexData};
  for (int k = 0; k < 2; ++k) {
    void* b = nullptr;
    bool made = osAllocMem(sizeof(HwBuffer), 0, &b) == kOsMemOk;
    if (made) {
      auto* buffer = static_cast<HwBuffer*>(b);
      std::memset(buffer, 0, sizeof(HwBuffer));
      buffer->storageSize = kHwStreamBufferBytes;
      buffer->placementCode = kHwStreamBufferPlacement;
      buffer->dynamicFlag = 1;
      buffer->bindKind = kinds[k];
      *buffers[k] = buffer;
      // Creation replaces the pointer inside the pair, so the local buffer pointer is stale from
      // here on.
      made = hwCreateBufferResource(hw, buffers[k]);
      if (!made) {
        osFreeMem(*buffers[k]);
        *buffers[k] = nullptr;
      }
    }
    if (!made) {
      // A buffer that failed has been set to null, and the destroy call skips it; this undoes a
      // vertex buffer made before the index buffer failed.
      hwDestroyBuffer(hw, &pair->vertexBuffer);
      hwDestroyBuffer(hw, &pair->indexBuffer);
      osFreeMem(pair);
      entry = nullptr;
      return false;
    }
  }
  entry = pair;
  return true;
}

// Works from the adapter alone, without an HwContext, and so unlocks and destroys directly on the
// adapter's device. It also releases the feedback capture buffer, which hwCreateStreamBuffers
// leaves null.
void hwReleaseStreamBuffers(AdapterRecord* adapter, int32_t slot, void (*free)(void* block)) {
  if (!adapter || !adapter->info || slot < 0 || slot >= kMaxThreadSlots) return;
  HwStreamBufferPair*& entry = adapter->info->streamBuffers[slot];
  HwStreamBufferPair* pair = entry;
  if (!pair) return;
  // The buffers live on the adapter's context, which every thread's detach
  // and every present share: the work is done under the adapter lock.
  CilDevice* device = &adapter->info->adapterContext.device;
  EnterCriticalSection(&adapter->info->adapterLock.cs);
  for (HwBuffer** b : {&pair->vertexBuffer, &pair->indexBuffer, &pair->feedbackCapture}) {
    if (!*b) continue;
    if (CilResource* r = hwBufferResource(*b)) {
      // A stream buffer can still be mapped here, since outside pool mode 1 finishing the writes
      // does not unmap it.
      if ((*b)->mappedAddress) {
        CilUnlockRequest unlock = {r, 0, 0};
        cilUnlockSubresource(device, &unlock);
        (*b)->mappedAddress = nullptr;
      }
      cilDestroyResource(device, r);
    }
    osFreeMem(*b);
    *b = nullptr;
  }
  LeaveCriticalSection(&adapter->info->adapterLock.cs);
  pair->spare = 0;
  if (free) free(pair);
  entry = nullptr;
}

}  // namespace zticd

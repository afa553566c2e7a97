// A thread slot's batch storage: allocated at the first make-current on the
// thread, bound to whichever context the thread makes current, and freed
// when the thread detaches.
#include "immediate/vc_slot_buffers.h"
#include "immediate/vertex_batch.h"

namespace zticd {

// Indexed by thread slot; a null entry means the slot owns no storage. A context's batch keeps
// plain copies of the pointers inside, so a context has to be unbound before its slot is freed.
VertexSlotStorage* vcSlotStorage[kVcThreadSlots] = {};

namespace {

constexpr uint32_t kGlOutOfMemory = 0x505;

bool validSlot(int32_t slot) { return slot >= 0 && slot < kVcThreadSlots; }

uint32_t cacheBlockBytes() { return static_cast<uint32_t>(sizeof(VcCacheBlock)); }

// The storage outlives the contexts bound to it: it comes from the
// process-wide service table, not from a context's.
void* slotAlloc(uint32_t bytes) { return icdServiceTableTemplate.calloc(nullptr, 1, bytes); }
void slotFree(void* block) {
  if (block) icdServiceTableTemplate.free(nullptr, block);
}

}  // namespace

// Creates the slot's storage once and reuses it on later calls. It returns 0 for a slot outside
// the table or when the storage record itself cannot be allocated, so a result of 1 does not
// promise that the blocks inside exist.
int32_t vcAllocSlotBuffers(int32_t slot, GlContext* gc) {
  (void)gc;
  if (!validSlot(slot)) return 0;
  // A reference into the table, so the assignment below also enters the new storage there.
  VertexSlotStorage*& storage = vcSlotStorage[slot];
  if (!storage) {
    storage = static_cast<VertexSlotStorage*>(slotAlloc(sizeof(VertexSlotStorage)));
    if (!storage) return 0;
    // Failures here are noticed by the binding.
    storage->vertexData = static_cast<uint32_t*>(slotAlloc(kVcVertexDataBytes));
    storage->indexList = static_cast<uint16_t*>(slotAlloc(kVcIndexBytes));
    storage->edgeFlags = static_cast<uint8_t*>(slotAlloc(kVcEdgeFlagBytes));
  }
  // Asked for apart from the blocks above, because a context with the vertex cache on may come to
  // a slot whose storage was made for a context without it.
  if (gc->batch.vertexCacheOn) {
    if (!storage->records)
      storage->records = static_cast<VcStreamRecord*>(slotAlloc(kVcRecordBytes));
    if (!storage->firstCacheBlock)
      storage->firstCacheBlock = static_cast<VcCacheBlock*>(slotAlloc(cacheBlockBytes()));
  }
  return 1;
}

// Fills in only those buffer pointers of the batch that are still null, so a context moving to
// another slot must go through vcUnbindSlotBuffers first or it keeps the old slot's buffers.
int32_t vcBindSlotBuffers(int32_t slot, GlContext* gc) {
  VertexBatch& b = gc->batch;
  VertexSlotStorage* storage = validSlot(slot) ? vcSlotStorage[slot] : nullptr;
  if (!storage || !storage->vertexData || !storage->indexList || !storage->edgeFlags) {
    gcSetContextError(gc, kGlOutOfMemory);
    return 0;
  }
  if (!b.vertexBuffer) {
    b.vertexBuffer = storage->vertexData;
    b.vertexStart = b.vertexBuffer;
    // The sizes are in bytes and the pointer counts 32-bit words, hence the division: 4096 bytes
    // would be 1024 words.
    b.vertexLimit = b.vertexBuffer + kVcVertexLimitBytes / 4;
    b.vertexEnd = b.vertexBuffer + kVcVertexDataBytes / 4;
  }
  if (!b.indexBuffer) {
    b.indexBuffer = storage->indexList;
    b.indexList = b.indexBuffer;
  }
  if (!b.streams[kVcAttrEdgeFlag].first) b.streams[kVcAttrEdgeFlag].first = reinterpret_cast<uint32_t*>(storage->edgeFlags);
  if (b.vertexCacheOn) {
    if (!b.recordBuffer) {
      b.recordBuffer = storage->records;
      b.recordStart = b.recordBuffer;
    }
    if (!b.firstCacheBlock) b.firstCacheBlock = storage->firstCacheBlock;
    if (!b.recordBuffer || !b.firstCacheBlock) {
      gcSetError(kGlOutOfMemory);
      return 0;
    }
    b.recording = 1;
    b.firstCacheBlock->lastUsed = -1;
    b.cacheCursor = b.firstCacheBlock;
    b.cacheEntry = &b.firstCacheBlock->entries[0];
    b.cacheMayGrow = 1;
    b.cacheEntryLimit = kVcCacheBlockEntries;
  }
  // The cursors are rewound on every successful bind, also when the buffers were already in place.
  b.recordCursor = b.recordStart;
  b.vertexWrite = b.vertexStart;
  b.comparing = 0;
  b.missed = 0;
  gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchB);
  b.beginDispatchHeader = gc->dispatch[kDispatchB].slots;
  return 1;
}

void vcUnbindSlotBuffers(GlContext* gc) {
  VertexBatch& b = gc->batch;
  // The cache goes first: its reset still finds the first block.
  vcDetachCache(gc);
  // Nulling these is what lets the next bind take the new slot's storage.
  b.vertexBuffer = b.vertexStart = b.vertexLimit = b.vertexWrite = b.layoutBase = b.vertexEnd = nullptr;
  b.indexBuffer = b.indexList = nullptr;
  b.streams[kVcAttrEdgeFlag].first = nullptr;
  b.recordBuffer = b.recordStart = b.recordCursor = nullptr;
  b.firstCacheBlock = nullptr;
  b.cacheEntry = nullptr;
  gc->clientArraysChanged = 1;
}

int32_t vcFreeSlotBuffers(int32_t slot) {
  if (!validSlot(slot)) return 1;
  VertexSlotStorage* storage = vcSlotStorage[slot];
  if (!storage) return 1;
  // The blocks go before the record that holds their addresses; clearing the table entry
  // afterwards makes a second call a no-op and lets a later allocation start afresh.
  slotFree(storage->vertexData);
  slotFree(storage->indexList);
  slotFree(storage->edgeFlags);
  slotFree(storage->records);
  slotFree(storage->firstCacheBlock);
  slotFree(storage);
  vcSlotStorage[slot] = nullptr;
  return 1;
}

void vcFreeAllSlotBuffers() {
  for (int32_t slot = 0; slot < kVcThreadSlots; ++slot) vcFreeSlotBuffers(slot);
}

}  // namespace zticd

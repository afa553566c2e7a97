// The vertex cache: the per-frame matching of batches with the entries of
// the previous frames, the copies an entry keeps, the replay of an entry by
// the comparing entry points (its start, glBegin and glEnd, its end and a
// miss that hands the matched part back to an ordinary batch), and the
// reset and detach of the cache.
#include "immediate/vc_vertex_cache.h"

#include <GL/gl.h>

#include <cstring>

#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "context/icd_services.h"
#include "globjects/client_arrays.h"
#include "hw/device/hw_driver.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

// Batches are numbered by their order within a frame, and each number has an entry that goes from
// new to keyed to recorded, one frame at a time, in vcLookupCacheEntry. Once an entry is recorded,
// vcStartReplay points the batch at the entry's copies, and the comparing entry points only
// advance vcReplayCursor while the calls match the records. The replay ends in vcFinishReplay,
// which draws the batch and starts the next, or in vcHandleCacheMiss, which copies the matched
// prefix into the live buffers and switches to the recording table. Both change the table in
// force, so the call that ended the replay is issued again through it.
constexpr uint32_t kMinimumVertices = 30;  // smaller batches are never offered
constexpr uint32_t kMinimumFreeMemory = 0x100000;
constexpr int kMemoryAvailablePhysical = 1;
constexpr uint32_t kFrameKeyed = 0x2;
constexpr uint32_t kFrameRecorded = 0x4;
constexpr uint32_t kFrameHit = 0x8;
// Modes run from 0 to 13, the last four being the adjacency primitives. The value bounds the index
// into kVcModeAttributeMask as well as the range of array-begin opcodes.
constexpr uint32_t kLastMode = 13;

// The thread's fast dispatch entries the replay points at its comparing
// entry points, with the plain stub of each.
struct FastEntry {
  // Position in the thread's glDispatchTable, a numbering separate from the slots of the context's
  // dispatch copies. vcStartReplay writes glBegin's position, 2, as a literal, so the two have to
  // agree.
  int index;
  int slot;  // the comparing copy's slot that serves it
  GlProc stub;
};
const FastEntry kFastEntries[] = {
    {2, kGlSlotBegin, reinterpret_cast<GlProc>(&glBegin)},
    {37, kGlSlotEnd, reinterpret_cast<GlProc>(&glEnd)},
    {8, kGlSlotColor3fv, reinterpret_cast<GlProc>(&glColor3fv)},
    {29, kGlSlotColor4ub, reinterpret_cast<GlProc>(&glColor4ub)},
    {51, kGlSlotNormal3fv, reinterpret_cast<GlProc>(&glNormal3fv)},
    {67, kGlSlotTexCoord2fv, reinterpret_cast<GlProc>(&glTexCoord2fv)},
    {99, kGlSlotVertex3fv, reinterpret_cast<GlProc>(&glVertex3fv)},
};
constexpr int kFastNormal3fv = 51;
constexpr int kFastVertex3fv = 99;

GlProc proc(void (*f)(GLenum)) { return reinterpret_cast<GlProc>(f); }

const GlProc* tableInForce(const GlContext* gc) {
  return gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
}

// The table is read at the moment of the call, so after vcFinishReplay or vcHandleCacheMiss the
// glBegin reaches whichever entry they left installed.
void beginThroughTable(GlContext* gc, GLenum mode) {
  reinterpret_cast<void (*)(GLenum)>(tableInForce(gc)[kGlSlotBegin])(mode);
}

// ---- entries and blocks ----

VcCacheBlock* blockOf(VcCacheBlock* from, uint32_t index) {
  // Blocks cover consecutive index ranges, so the walk goes back until the block starts at or
  // before the index, then forward until it contains it. The result is null when no linked block
  // covers the index; nothing is allocated here.
  VcCacheBlock* block = from;
  while (block && index < block->firstIndex) block = block->previous;
  while (block && index >= block->firstIndex + kVcCacheBlockEntries) block = block->next;
  return block;
}

// The index is signed so that a neighbour before the first batch is refused: batch 0 with a delta
// of -1 gives -1 and a null result instead of a huge unsigned index.
VcCacheEntry* entryAt(VcCacheBlock* from, int64_t index) {
  if (index < 0) return nullptr;
  VcCacheBlock* block = blockOf(from, static_cast<uint32_t>(index));
  return block ? &block->entries[index - block->firstIndex] : nullptr;
}

// lastUsed is a high-water mark. gcResetVertexCache visits the slots up to it and no further, so
// an entry handed out above the mark would keep its copies and buffers past a reset.
void noteUsed(VcCacheBlock* block, uint32_t slot) {
  if (static_cast<int32_t>(slot) > block->lastUsed) block->lastUsed = static_cast<int32_t>(slot);
}

// Moves the frame position to batch `index`, linking a further block when
// the index leaves the last one. A block that cannot be had freezes the
// batch limit at the index: nothing is written through a missing block.
void moveTo(GlContext* gc, uint32_t index) {
  VertexBatch& b = gc->batch;
  VcCacheBlock* block = b.cacheCursor;
  if (!block) {
    b.cacheEntry = nullptr;
    return;
  }
  // Only the upper bound is tested: the index has to lie in the cursor's block or the one after
  // it. An index before the block would wrap the unsigned subtraction below.
  if (index < block->firstIndex + kVcCacheBlockEntries) {
    const uint32_t slot = index - block->firstIndex;
    noteUsed(block, slot);
    b.cacheEntry = &block->entries[slot];
    return;
  }
  VcCacheBlock* next = block->next;
  if (!next) {
    next = static_cast<VcCacheBlock*>(gc->services.calloc(gc, 1, sizeof(VcCacheBlock)));
    if (!next) {
      // With the limit at this index, vcLookupCacheEntry refuses the batch before it looks at the
      // null entry, while the entries before it stay usable.
      b.cacheEntryLimit = index;
      b.cacheMayGrow = 0;
      b.cacheEntry = nullptr;
      return;
    }
    next->previous = block;
    next->firstIndex = block->firstIndex + kVcCacheBlockEntries;
    block->next = next;
  }
  b.cacheEntryLimit = next->firstIndex + kVcCacheBlockEntries;
  if (next->lastUsed < 0) next->lastUsed = 0;
  b.cacheCursor = next;
  b.cacheEntry = &next->entries[index - next->firstIndex];
}

uint32_t firstWord(const VertexBatch& b) { return b.vertexStart[0]; }
// The second word of the last vertex: with 30 vertices of stride 8 this is word 8 * 29 + 1 = 233.
// The count must not be 0, which the minimum batch size in vcLookupCacheEntry ensures.
uint32_t sampleWord(const VertexBatch& b) { return b.vertexStart[b.stride * (vcVertexCount(b) - 1) + 1]; }

// Only counts, signature and two sample words are kept here, so a batch seen once costs no copy.
// Copies left from earlier contents stay allocated for fillCopy to reuse, and the keyed state
// keeps them from being replayed.
void storeKey(GlContext* gc, VcCacheEntry* e) {
  VertexBatch& b = gc->batch;
  e->mode = b.batchMode;
  e->vertexCount = vcVertexCount(b);
  e->indexCount = b.indexCount;
  e->signature = b.signature;
  e->firstWord = firstWord(b);
  e->sampleWord = sampleWord(b);
  e->state = kVcEntryKeyed;
  e->frame = b.frameNumber;
  b.frameFlags |= kFrameKeyed;
}

bool keyMatches(const VertexBatch& b, const VcCacheEntry* e) {
  return e->mode == b.batchMode && e->vertexCount == vcVertexCount(b) && e->indexCount == b.indexCount &&
         e->signature == b.signature && e->firstWord == firstWord(b) && e->sampleWord == sampleWord(b);
}

// A buffer handle word of the entry: the back end fills it when it keeps a
// buffer, and releases the buffer together with the word.
template <typename T>
void releaseBufferHandle(GlContext* gc, T**& holder) {
  if (!holder) return;
  if (*holder) gc->hw.releaseVertexArrayResource(gc, holder);
  else gc->services.free(gc, holder);
  holder = nullptr;
}

// The draw-object handle word: the back end's record in it is released by
// the back end's array hook, the word itself is the cache's.
void releaseDrawObject(GlContext* gc, void**& holder) {
  if (!holder) return;
  if (*holder && gc->hw.callArrayHook) gc->hw.callArrayHook(*holder, 0);
  gc->services.free(gc, holder);
  holder = nullptr;
}

// An entry that takes a new key must give these up, because they belong to the contents it held
// before. Each release nulls the entry's field, so calling this again does nothing.
void releaseBackEnd(GlContext* gc, VcCacheEntry* e) {
  releaseBufferHandle(gc, e->vertexBuffer);
  releaseBufferHandle(gc, e->indexBuffer);
  releaseDrawObject(gc, e->drawObject);
}

template <typename T>
void freeCopy(GlContext* gc, T*& copy, uint32_t& bytes) {
  if (copy) gc->services.free(gc, copy);
  // The total is unsigned and is clamped at 0 instead of wrapping: taking 160 bytes from a total
  // of 100 leaves 0. A wrapped total would keep withinBudget false from then on.
  gc->batch.cacheBytes -= bytes < gc->batch.cacheBytes ? bytes : gc->batch.cacheBytes;
  copy = nullptr;
  bytes = 0;
}

void freeCopies(GlContext* gc, VcCacheEntry* e) {
  freeCopy(gc, e->records, e->recordBytes);
  freeCopy(gc, e->vertices, e->vertexBytes);
  freeCopy(gc, e->indices, e->indexBytes);
}

// Copies `bytes` from `from` into the entry's copy, reallocated only when its
// size changes. False when the memory cannot be had: the copy is then empty.
template <typename T>
bool fillCopy(GlContext* gc, T*& copy, uint32_t& size, const void* from, uint32_t bytes) {
  if (bytes != size || !copy) {
    freeCopy(gc, copy, size);
    // Zero bytes is a success with a null copy, as for a batch without indices. vcStartReplay then
    // uses the live index buffer in its place.
    if (bytes == 0) return true;
    copy = static_cast<T*>(gc->services.alloc(gc, bytes));
    if (!copy) {
      gcSetError(GL_OUT_OF_MEMORY);
      return false;
    }
    size = bytes;
    gc->batch.cacheBytes += bytes;
  }
  std::memcpy(copy, from, bytes);
  return true;
}

// Runs after the copies have been added to cacheBytes, so the entry being recorded counts against
// the budget too. A missing adapter record or memory query is treated as over budget.
bool withinBudget(GlContext* gc) {
  const AdapterRecord* adapter = gc->services.adapter;
  if (!adapter || gc->batch.cacheBytes > adapter->vertexCacheBudget) return false;
  return gc->services.queryMemoryStatus && gc->services.queryMemoryStatus(kMemoryAvailablePhysical) >= kMinimumFreeMemory;
}

// The handle words the back end fills when it keeps the entry's buffers.
void provideHandles(GlContext* gc, VcCacheEntry* e) {
  // A word that already exists is kept. One that cannot be allocated stays null, which the release
  // functions accept.
  if (!e->vertexBuffer) e->vertexBuffer = static_cast<HwBuffer**>(gc->services.calloc(gc, 1, sizeof(HwBuffer*)));
  if (!e->indexBuffer && e->indexCount)
    e->indexBuffer = static_cast<HwBuffer**>(gc->services.calloc(gc, 1, sizeof(HwBuffer*)));
  if (!e->drawObject) e->drawObject = static_cast<void**>(gc->services.calloc(gc, 1, sizeof(void*)));
}

// Second sighting with the same key: the batch is kept.
VcCacheEntry* record(GlContext* gc, VcCacheEntry* e, uint32_t k) {
  // Returns null when a copy cannot be made. The entry is then still keyed, so the next frame with
  // the same key tries again.
  VertexBatch& b = gc->batch;
  e->stride = b.stride;
  e->attributeMask = b.attributeMask;
  e->layoutMask = b.layoutMask;
  e->streamCount = b.streamCount;
  e->indexed = b.indexed;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    e->offsets[a] = b.streams[a].offset;
    e->components[a] = b.streams[a].components;
  }
  e->carriedMode = b.carriedMode;
  e->carriedCount = b.carriedCount;
  std::memcpy(e->carriedVertex, b.carriedVertex, sizeof e->carriedVertex);
  // The copy also takes the vertices held back beyond the drawn count: 40 vertices, 2 held back
  // and stride 8 give 42 * 8 = 336 words, while the entry's vertexCount stays 40.
  const uint32_t words = (vcVertexCount(b) + b.heldBack) * b.stride;
  // The end record has to be appended before the records are counted, so that it is part of the
  // copy. Matching has no other bound: it stops when the cursor reaches this record.
  vcAppendRecord(b, kVcOpcodeEndOfBatch, words, nullptr);
  const uint32_t records = static_cast<uint32_t>(b.recordCursor - b.recordStart);
  if (!fillCopy(gc, e->records, e->recordBytes, b.recordStart, records * sizeof(VcStreamRecord)) ||
      !fillCopy(gc, e->vertices, e->vertexBytes, b.vertexStart, words * 4) ||
      !fillCopy(gc, e->indices, e->indexBytes, b.indexList, b.indexCount * 2))
    return nullptr;
  e->state = kVcEntryRecorded;
  e->frame = b.frameNumber;
  b.frameFlags |= kFrameRecorded;
  if (withinBudget(gc)) {
    provideHandles(gc, e);
    return e;
  }
  // The first entry that goes over budget lowers the limit to just behind itself, so later batches
  // of the frame are no longer offered. The flag keeps a further overrun from moving the limit
  // again.
  if (b.cacheMayGrow) {
    b.cacheEntryLimit = k + 1;
    b.cacheMayGrow = 0;
  }
  freeCopies(gc, e);
  // A dropped entry is neither compared nor recorded again until gcResetVertexCache clears its
  // state. It is still returned to the caller this once, without its copies.
  e->state = kVcEntryDropped;
  return e;
}

// The null result leaves the batch to the ordinary path. The new contents must turn up again in a
// later frame before they are copied.
VcCacheEntry* rekey(GlContext* gc, VcCacheEntry* e) {
  storeKey(gc, e);
  releaseBackEnd(gc, e);
  return nullptr;
}

VcCacheEntry* hit(GlContext* gc, VcCacheEntry* e) {
  gc->batch.frameFlags |= kFrameHit;
  gc->batch.lastReplayFrame = gc->batch.frameNumber;
  return e;
}

bool sameCounts(const VertexBatch& b, const VcCacheEntry* e) {
  return e->vertexCount == vcVertexCount(b) && e->indexCount == b.indexCount;
}

// ---- replay ----

void takeLayoutFromEntry(VertexBatch& b, const VcCacheEntry* e, uint32_t* base) {
  b.batchMode = e->mode;
  b.carriedMode = e->carriedMode;
  b.stride = e->stride;
  b.layoutMask = e->layoutMask;
  b.signature = e->signature;
  b.attributeMask = e->attributeMask;
  b.streamCount = e->streamCount;
  b.indexed = e->indexed;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(e->attributeMask & (1u << a))) continue;
    AttributeStream& s = b.streams[a];
    s.offset = e->offsets[a];
    s.components = e->components[a];
    s.first = base + s.offset;
    // One stride before the first vertex stands for no vertex stored yet. Callers that already
    // have vertices move the pointer on by their count.
    s.last = s.first - b.stride;
  }
}

// The streams' last vertex: the one the replayed batch ends with.
void pointStreamsAtLast(VertexBatch& b) {
  const uint32_t count = vcVertexCount(b);
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(b.attributeMask & (1u << a))) continue;
    AttributeStream& s = b.streams[a];
    // The signed 64-bit step matters for a count of 0: it gives one stride before the first
    // vertex, where an unsigned count - 1 would wrap. With 40 vertices of stride 8 the result is
    // first + 312.
    s.last = s.first + (static_cast<int64_t>(count) - 1) * b.stride;
  }
}

// Gives the length of a primitive's index list from its vertex count: a strip of 5 vertices is 3
// triangles, 9 indices; 8 quad vertices are 2 quads, 12 indices; a loop of 4 lines takes 8,
// closing line included. Fewer than 2 strip vertices return 0 because 3 * n - 6 would wrap.
// Adjacency modes add nothing.
uint32_t indicesOf(uint32_t mode, uint32_t n) {
  switch (mode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_TRIANGLES:
      return n;
    case GL_LINE_LOOP:
      return 2 * n;
    case GL_LINE_STRIP:
      return 2 * n - 2;
    case GL_QUADS:
      return n / 2 * 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_QUAD_STRIP:
    case GL_POLYGON:
      return n >= 2 ? 3 * n - 6 : 0;
    default:
      return 0;
  }
}

// Each of these opcodes completes a vertex in vcRecountFromRecords. An opcode that stores a
// position but is absent here would make a miss hand back too few vertices.
bool isPositionOpcode(uint32_t op) {
  return op == kVcOpcodeAttributeBase + kVcBitPosition2 || op == kVcOpcodeAttributeBase + kVcBitPosition3 ||
         op == kVcOpcodeAttributeBase + kVcBitPosition4 || op == kVcOpcodeFusedNormalVertex || op == 1076;
}
bool isArrayBeginOpcode(uint32_t op) { return op >= kVcOpcodeArrayBeginBase && op <= kVcOpcodeArrayBeginBase + kLastMode && op != kVcOpcodeArrayEnd; }

// Matching of a glBegin of `mode` against the records: empty pairs of other
// modes are skipped.
void matchBegin(GlContext* gc, GLenum mode) {
  // For a glBegin of triangles, the records begin lines, end, begin triangles move the cursor by
  // two and then match. Such a pair holds no vertices, so skipping it changes nothing that is
  // drawn.
  const uint32_t opcode = vcBeginOpcode(mode);
  for (;;) {
    const VcStreamRecord* r = vcReplayCursor;
    const int32_t recorded = vcBeginRecordMode(r->opcode);
    if (recorded == static_cast<int32_t>(mode)) {
      vcReplayCursor = r + 1;
      gc->batch.DeferredMode = kDeferredInBegin;
      return;
    }
    if (r->opcode == kVcOpcodeEndOfBatch) {
      vcFinishReplay(gc, opcode);
      beginThroughTable(gc, mode);
      return;
    }
    // Reading r[1] stays inside the records: r is a begin here, and the end-of-batch record always
    // lies behind it.
    if (recorded < 0 || r[1].opcode != kVcOpcodeEnd) {
      vcHandleCacheMiss(gc, opcode);
      beginThroughTable(gc, mode);
      return;
    }
    vcReplayCursor = r + 2;
  }
}

}  // namespace

uint32_t vcBoundContextCount() {
  const int32_t count = icdLayerServices.makeCurrentCount();
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

// glBegin and glEnd go straight to cmpBegin and cmpEnd, whatever the comparing copy holds in those
// slots; the other entries follow the copy.
void vcPointFastEntriesAtComparing(GlContext* gc) {
  if (!gcFastEntryAllowance) return;
  const GlProc* c = gc->dispatch[kDispatchC].slots;
  for (const FastEntry& e : kFastEntries) {
    GlProc target = c[e.slot];
    if (e.slot == kGlSlotBegin) target = proc(&cmpBegin);
    if (e.slot == kGlSlotEnd) target = reinterpret_cast<GlProc>(&cmpEnd);
    ztCurrentTeb.glDispatchTable[e.index] = reinterpret_cast<void*>(target);
  }
}

void vcRestoreFastEntries() {
  if (!gcFastEntryAllowance) return;
  for (const FastEntry& e : kFastEntries) ztCurrentTeb.glDispatchTable[e.index] = reinterpret_cast<void*>(e.stub);
}

// A stable batch takes three frames: the first stores its key, the second finds the key equal and
// copies the batch, the third can replay it. A null result means that no entry serves the batch.
VcCacheEntry* vcLookupCacheEntry(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint32_t k = b.frameBatches;
  VcCacheEntry* e = b.cacheEntry;
  // A batch refused here does not advance frameBatches, so a 20-vertex batch between two large
  // ones leaves the numbering of the large ones unchanged.
  if (vcVertexCount(b) < kMinimumVertices || k >= b.cacheEntryLimit || !e || b.stride == 0) return nullptr;
  VcCacheBlock* block = b.cacheCursor;
  b.frameBatches = k + 1;
  // This replaces cacheEntry and cacheCursor, which is why this batch's entry and block were read
  // first. Every later path, matching or not, leaves the position ready for the next batch.
  moveTo(gc, k + 1);
  switch (e->state) {
    case kVcEntryNew:
      storeKey(gc, e);
      return nullptr;
    case kVcEntryKeyed:
      return keyMatches(b, e) ? record(gc, e, k) : rekey(gc, e);
    case kVcEntryRecorded:
      break;
    default:
      return nullptr;
  }
  // During a replay the entry points have already matched the calls against this entry, and
  // vertexStart is the entry's own copy, so a comparison would prove nothing.
  if (b.comparing) return hit(gc, e);
  VcCacheEntry* candidate = e;
  int64_t candidateIndex = k;
  // A batch added or left out since the last frame shifts the numbers of those after it, so the
  // two neighbours on either side are tried. The counts and sample words only pick a candidate;
  // the full comparison below decides.
  if (!sameCounts(b, e)) {
    for (int64_t delta : {-1, -2, 1, 2}) {
      VcCacheEntry* n = entryAt(block, static_cast<int64_t>(k) + delta);
      if (n && n->state == kVcEntryRecorded && sameCounts(b, n) && n->firstWord == firstWord(b) &&
          n->sampleWord == sampleWord(b)) {
        candidate = n;
        candidateIndex = static_cast<int64_t>(k) + delta;
        break;
      }
    }
  }
  // After a miss the batch is known to differ from its entry, so the vertex comparison is skipped.
  if (candidate == e && b.missed) return rekey(gc, e);
  if (candidate->mode != b.batchMode || !sameCounts(b, candidate) || candidate->signature != b.signature ||
      !candidate->vertices || candidate->stride != b.stride ||
      std::memcmp(candidate->vertices, b.vertexStart, uint64_t{vcVertexCount(b)} * b.stride * 4) != 0)
    return rekey(gc, e);
  if (candidate != e) {
    // The position follows the match: batch 7 matching entry 6 makes the next batch number 7, and
    // matching entry 9 makes it 10, so later batches line up without another search.
    const uint32_t next = static_cast<uint32_t>(candidateIndex + 1);
    b.frameBatches = next;
    VcCacheBlock* at = blockOf(block, next);
    if (at) {
      b.cacheCursor = at;
      noteUsed(at, next - at->firstIndex);
      b.cacheEntry = &at->entries[next - at->firstIndex];
    } else {
      moveTo(gc, next);
    }
  }
  return hit(gc, candidate);
}

int32_t vcStartReplay(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const VcCacheEntry* e = b.cacheEntry;
  // An entry recorded in the current frame is not replayed until a later one. Entries with edge
  // flags are refused because the layout functions here skip that stream.
  if (!e || e->state != kVcEntryRecorded || e->frame >= b.frameNumber || !e->records || !e->vertices ||
      (e->attributeMask & (1u << kVcAttrEdgeFlag)))
    return 0;
  // From here the batch's record, vertex and index pointers alias the entry's memory. They must be
  // moved back to the live buffers before the entry's copies are freed.
  b.recordStart = e->records;
  vcReplayCursor = e->records;
  b.vertexStart = e->vertices;
  vcRecordedVertexData = e->vertices;
  b.indexList = e->indices ? e->indices : b.indexBuffer;
  b.comparing = 1;
  b.missed = 0;
  takeLayoutFromEntry(b, e, b.vertexStart);
  gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchC);
  b.beginDispatchHeader = gc->dispatch[kDispatchC].slots;
  gc->dispatch[kDispatchA].slots[kGlSlotBegin] = proc(&vcBeginReplay);
  if (gcFastEntryAllowance) ztCurrentTeb.glDispatchTable[2] = reinterpret_cast<void*>(proc(&vcBeginReplay));
  return 1;
}

int32_t vcFinishComparedBatch(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const VcStreamRecord* r = vcReplayCursor;
  // vcRecountFromRecords counts up to recordCursor, so it has to be set to the matched position
  // first.
  b.recordCursor = const_cast<VcStreamRecord*>(r);
  const VcCacheEntry* e = b.cacheEntry;
  if (r->opcode == kVcOpcodeEndOfBatch && e) {
    b.streams[kVcAttrPosition].count = e->vertexCount;
    b.indexCount = e->indexCount;
  } else if (r != b.recordStart && r->offset != 0) {
    vcRecountFromRecords(gc);
  } else {
    return 0;
  }
  pointStreamsAtLast(b);
  return vcVertexCount(b) != 0;
}

void vcRecountFromRecords(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const VcStreamRecord* r = b.recordStart;
  const VcStreamRecord* end = b.recordCursor;
  uint32_t f = 0;
  // Records may begin inside a primitive carried over from the previous batch, whose carried
  // vertices have no records of their own. The first offset tells how many there are: offset 19
  // with stride 8 gives 19 / 8 = 2.
  if (r < end && b.stride && (vcIsAttributeOpcode(r->opcode) || r->opcode == kVcOpcodeEnd)) f = r->offset / b.stride;
  uint32_t mode = b.carriedMode;
  uint32_t primitiveStart = 0;
  uint32_t lastEnd = 0;
  uint32_t indices = 0;
  // Holds the attributes given since the last completed vertex; a position clears it. What remains
  // at the end belongs to a vertex still unfinished.
  uint64_t pending = 0;
  for (; r < end; ++r) {
    const uint32_t op = r->opcode;
    const int32_t begun = vcBeginRecordMode(op);
    if (begun >= 0) {
      mode = static_cast<uint32_t>(begun);
      primitiveStart = f;
    } else if (isArrayBeginOpcode(op)) {
      mode = op - kVcOpcodeArrayBeginBase;
      primitiveStart = f;
      f += r->extra;
    } else if (isPositionOpcode(op)) {
      ++f;
      pending = 0;
    } else if (vcIsAttributeOpcode(op)) {
      const uint32_t bit = op - kVcOpcodeAttributeBase;
      if (bit < 64) pending |= uint64_t{1} << bit;
    } else if (op == kVcOpcodeEnd || op == kVcOpcodeArrayEnd) {
      // Indices are added only when a primitive ends. Six triangle vertices, an end, a new begin
      // and two more vertices give 8 vertices, 6 indices and primitiveFirst 6: the open primitive
      // counts in vertices alone.
      if (f > primitiveStart) indices += indicesOf(mode, f - primitiveStart);
      lastEnd = f;
    }
  }
  b.primitiveFirst = lastEnd;
  b.indexCount = b.indexed ? indices : 0;
  b.streams[kVcAttrPosition].count = f;
  b.pendingLayout = pending;
}

void vcFinishReplay(GlContext* gc, uint32_t opcode) {
  VertexBatch& b = gc->batch;
  // Read before vcStartBatch, which may move on to another entry; the carried vertices below still
  // come from this one.
  VcCacheEntry* e = b.cacheEntry;
  b.recordCursor = const_cast<VcStreamRecord*>(vcReplayCursor);
  if (e) {
    b.streams[kVcAttrPosition].count = e->vertexCount;
    b.indexCount = e->indexCount;
  }
  pointStreamsAtLast(b);
  if (vcVertexCount(b) != 0) vcDrawImmediateBatch(gc);
  vcCopyLastVertexToCurrent(gc);
  vcStartBatch(gc, b.vertexCacheAllowed);
  // A primitive still open goes on from the start of the new batch.
  if (!b.comparing && b.DeferredMode == kDeferredInBegin) b.layoutBase = b.vertexWrite;
  const bool continues = opcode > kVcOpcodeEndOfBatch && vcBeginRecordMode(opcode) < 0;
  if (b.comparing || !e || !continues || b.DeferredMode != kDeferredInBegin || !e->vertices) return;
  // The primitive goes on in an ordinary batch from the vertices it needs.
  const uint32_t stride = e->stride;
  uint32_t* base = b.vertexBuffer;
  // carriedVertex holds vertex numbers in the finished entry. With numbers 38 and 39 and stride 8,
  // words 304 and 312 onwards go to the start of the new buffer, where the open primitive finds
  // them as vertices 0 and 1.
  for (uint32_t i = 0; i < e->carriedCount && i < 4; ++i)
    std::memcpy(base + i * stride, e->vertices + e->carriedVertex[i] * stride, stride * 4);
  takeLayoutFromEntry(b, e, base);
  // Has to follow takeLayoutFromEntry, which sets the mode the finished batch itself was carried
  // in with.
  b.carriedMode = b.primitiveMode;
  b.streams[kVcAttrPosition].count = e->carriedCount;
  b.layoutBase = base;
  b.vertexWrite = base + e->carriedCount * stride;
  b.primitiveLayout = e->layoutMask;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(e->attributeMask & (1u << a))) continue;
    AttributeStream& s = b.streams[a];
    s.last = s.first + (static_cast<int64_t>(e->carriedCount) - 1) * stride;
    s.count = e->carriedCount;
  }
}

void vcHandleCacheMiss(GlContext* gc, uint32_t opcode) {
  VertexBatch& b = gc->batch;
  const VcCacheEntry* e = b.cacheEntry;
  const VcStreamRecord* cursor = vcReplayCursor;
  b.recordCursor = const_cast<VcStreamRecord*>(cursor);
  const uint32_t matched = static_cast<uint32_t>(cursor - b.recordStart);
  uint32_t w = 0;
  const uint32_t firstOp = b.recordStart ? b.recordStart[0].opcode : 0;
  // With no record matched there can still be vertices to keep: if the first call has the recorded
  // opcode but another value, the record's offset covers the vertices carried into the batch.
  if (matched > 0 || (firstOp == opcode && (vcIsAttributeOpcode(opcode) || opcode == kVcOpcodeEnd))) {
    w = cursor->offset;
    vcRecountFromRecords(gc);
  } else {
    b.streams[kVcAttrPosition].count = 0;
    b.indexCount = 0;
    b.pendingLayout = 0;
  }
  // The three copies read through recordStart and the entry, so they come before the pointers are
  // turned to the live buffers below.
  if (matched && b.recordBuffer) std::memmove(b.recordBuffer, b.recordStart, matched * sizeof(VcStreamRecord));
  if (w && e && e->vertices) std::memcpy(b.vertexBuffer, e->vertices, w * 4);
  if (b.indexCount && e && e->indices) std::memcpy(b.indexBuffer, e->indices, b.indexCount * 2);
  if (w > 0 && e) {
    if (!(opcode & kVcOpcodeArrayBeginBase)) b.missed = 1;
    const uint64_t pending = b.pendingLayout;
    takeLayoutFromEntry(b, e, b.vertexBuffer);
    const uint32_t count = vcVertexCount(b);
    for (int a = 0; a < kVcAttributeCount; ++a) {
      if (a == kVcAttrEdgeFlag || !(e->attributeMask & (1u << a))) continue;
      AttributeStream& s = b.streams[a];
      s.last = s.first + (static_cast<int64_t>(count) - 1) * b.stride;
      s.count = count;
    }
    for (int bit = 0; bit < kVcLayoutBitCount; ++bit)
      if (pending & (uint64_t{1} << bit)) b.streams[kVcBitAttribute[bit]].last += b.stride;
    b.primitiveLayout = b.layoutMask;
    // Before the first vertex is complete the entry's layout reaches further than the calls did.
    // Attributes at or beyond word w are taken out, and the signature loses six bits for each:
    // with w = 4, a position at offset 4 goes and a colour at offset 3 stays.
    if (count == 0) {
      uint32_t unreached = 0;
      for (int bit = 0; bit < kVcLayoutBitCount; ++bit) {
        if (!(b.layoutMask & (uint64_t{1} << bit))) continue;
        if (b.streams[kVcBitAttribute[bit]].offset >= w) {
          b.layoutMask &= ~(uint64_t{1} << bit);
          ++unreached;
        }
      }
      b.signature >>= 6 * unreached;
      b.primitiveLayout = b.pendingLayout = b.layoutMask;
    }
  } else {
    b.batchMode = b.primitiveMode;
    b.signature = 0;
    b.primitiveLayout = 0;
    vcSetPrimitiveMode(gc, b.primitiveMode);
  }
  b.recordStart = b.recordBuffer;
  b.recordCursor = b.recordBuffer ? b.recordBuffer + matched : nullptr;
  vcReplayCursor = b.recordStart;
  vcRecordedVertexData = b.vertexBuffer;
  b.vertexStart = b.layoutBase = b.vertexBuffer;
  // Writing resumes right behind the matched words, which may be in the middle of a vertex.
  b.vertexWrite = b.vertexBuffer + w;
  b.indexList = b.indexBuffer;
  b.comparing = 0;
  gc->clientArraysChanged = 1;
  gcInstallValidatingDrawEntries(gc);
  gc->clientArrays.dirty |= kArrayDirtyReselect;  // the array routines are chosen again
  vcRestoreFastEntries();
  gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchB);
  b.beginDispatchHeader = gc->dispatch[kDispatchB].slots;
  gc->dispatch[kDispatchA].slots[kGlSlotBegin] = proc(&curBegin);
  if (gc->dispatch[kDispatchC].slots[kGlSlotVertex3fv] == reinterpret_cast<GlProc>(&cmpVertex3fv)) {
    gc->dispatch[kDispatchB].slots[kGlSlotVertex3fv] = reinterpret_cast<GlProc>(&recVertex3fv);
  } else {
    vcInstallNormalVertexPairing(gc);
  }
  // The tables go in force last, after the slots above are written, and by whether a primitive is
  // open, since the caller issues its call again through them.
  if (b.DeferredMode == kDeferredInBegin) {
    vcPutBeginTargetInForce(gc);
  } else {
    vcPutOutsideCopyInForce(gc);
  }
}

void vcBeginReplay(GLenum mode) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (mode > kLastMode) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (b.pendingStateFlags) {
    // With a batch still open, a pending normal or colour forces a flush only if its value really
    // changed; setting the same value again keeps the replay going.
    if (b.DeferredMode == kDeferredImmediateOpen) {
      bool differs = false;
      if (b.pendingStateFlags & kGcPendingCurrentNormal)
        for (int i = 0; i < 3; ++i) differs |= b.pendingNormal[i] != gc->currentNormal[i];
      if (b.pendingStateFlags & kGcPendingCurrentColor)
        for (int i = 0; i < 4; ++i) differs |= b.pendingColor[i] != gc->currentColor[i];
      if (differs) vcFlushBatch(gc);
    } else {
      vcApplyPendingCurrentValues(gc);
    }
  }
  if (!b.comparing) {
    // The replay is over: the glBegin now in force, never this one again.
    const GlProc begin = tableInForce(gc)[kGlSlotBegin];
    if (begin == proc(&vcBeginReplay)) {
      curBegin(mode);
    } else {
      reinterpret_cast<void (*)(GLenum)>(begin)(mode);
    }
    return;
  }
  // The consumed mask is worked out only when stale, and must be current before completeMask is
  // derived from it.
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  b.completeMask = b.consumedMask & kVcModeAttributeMask[mode];
  vcPutBeginTargetInForce(gc);
  vcPointFastEntriesAtComparing(gc);
  b.primitiveMode = mode;
  // Comes last because it may end the replay and issue the glBegin again, and a miss reads
  // primitiveMode and DeferredMode to set up the ordinary batch.
  matchBegin(gc, mode);
}

void cmpBegin(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (mode > kLastMode) {
    gcSetError(GL_INVALID_ENUM);
    return;
  }
  gc->batch.primitiveMode = mode;
  const VcStreamRecord* r = vcReplayCursor;
  if (vcBeginRecordMode(r->opcode) == static_cast<int32_t>(mode)) {
    vcReplayCursor = r + 1;
    gc->batch.DeferredMode = kDeferredInBegin;
    return;
  }
  matchBegin(gc, mode);
}

void cmpEnd() {
  const VcStreamRecord* r = vcReplayCursor;
  if (r->opcode == kVcOpcodeEnd) {
    vcReplayCursor = r + 1;
    gcCurrentContext()->batch.DeferredMode = kDeferredImmediateOpen;
    return;
  }
  // On a mismatch the primitive is still open, so the replay is ended first and the glEnd is then
  // issued again to close it in the batch that took over.
  GlContext* gc = gcCurrentContext();
  if (r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, kVcOpcodeEnd);
  } else {
    vcHandleCacheMiss(gc, kVcOpcodeEnd);
  }
  reinterpret_cast<void (*)()>(tableInForce(gc)[kGlSlotEnd])();
}

void gcResetVertexCache(GlContext* gc) {
  VertexBatch& b = gc->batch;
  // A replay in progress keeps what it matched in the live buffers.
  if (b.comparing) vcHandleCacheMiss(gc, 0);
  VcCacheBlock* first = b.firstCacheBlock;
  for (VcCacheBlock* block = first; block; block = block->next) {
    for (int32_t i = 0; i <= block->lastUsed && i < kVcCacheBlockEntries; ++i) {
      VcCacheEntry* e = &block->entries[i];
      releaseBackEnd(gc, e);
      freeCopies(gc, e);
      e->vertexCount = e->indexCount = e->carriedCount = e->state = 0;
    }
  }
  // The first block is kept and emptied, while the further ones are freed. Its mark of -1 means no
  // slot in use; the next lookup moves to slot 1 and so covers slot 0 again.
  if (first) {
    VcCacheBlock* block = first->next;
    while (block) {
      VcCacheBlock* next = block->next;
      gc->services.free(gc, block);
      block = next;
    }
    first->next = nullptr;
    first->lastUsed = -1;
  }
  b.frameFlags = 0;
  b.statusFlags = 0;
  b.cacheBytes = 0;
  b.cacheMayGrow = 1;
  b.cacheEntryLimit = kVcCacheBlockEntries;
  b.lastReplayFrame = b.frameNumber;
  b.frameBatches = 0;
  b.cacheCursor = first;
  b.cacheEntry = first ? &first->entries[0] : nullptr;
}

void vcDetachCache(GlContext* gc) {
  VertexBatch& b = gc->batch;
  // The reset must come before the pointers are cleared: a replay in progress still copies its
  // matched records into recordBuffer. Afterwards the null cacheEntry makes vcLookupCacheEntry and
  // vcStartReplay return at once.
  if (b.firstCacheBlock) gcResetVertexCache(gc);
  b.recordStart = b.recordBuffer = b.recordCursor = nullptr;
  b.firstCacheBlock = nullptr;
  b.cacheCursor = nullptr;
  b.cacheEntry = nullptr;
}

}  // namespace zticd

// Lookup, insertion and eviction of the generated vertex programs.
#include "ffshader/ffe_shader_cache.h"

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/ffe_vertex_constants.h"
#include "ffshader/ffe_vertex_key.h"
#include "ffshader/ffe_release_shader.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Folds the data into one byte, so the result is 0 to 255 and can index the buckets directly;
// bytes 0x12 and 0x34 give 0x26. Byte order does not count, so different keys often share a bucket
// and entryMatches has to decide.
uint32_t xorBytes(const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  for (uint32_t i = 0; i < size; ++i) h ^= bytes[i];
  return h;
}

bool entryMatches(const FfeVertexState* s, const FfeCacheEntry* e) {
  // A pass-through entry is recognised by its first key word being all ones, as ffeStoreEntryKey
  // writes it. An ordinary key matches only entries whose pass-through key is 0.
  if (s->keyKind == 1) return e->passThroughKey == s->passThroughKey &&
                                  e->key.words[0] == ~0u;
  if (e->passThroughKey != 0) return false;
  for (uint32_t i = 0; i < 7; ++i)
    if (e->key.words[i] != s->key.words[i]) return false;
  return true;
}

// The ring runs from most to least recently used. Its forward links end in null, while the head's
// back link points to the tail, so the tail is found without a walk. The removed entry keeps its
// old links.
void ringUnlink(FfeVertexState* s, FfeCacheEntry* e) {
  FfeCacheEntry* head = s->mruEntry;
  if (e == head) {
    if (!e->ringNext) {
      s->mruEntry = nullptr;
      return;
    }
    e->ringNext->ringPrev = e->ringPrev;  // the new head keeps the tail link
    s->mruEntry = e->ringNext;
    return;
  }
  // The entry is not the head, so its back link is a true predecessor. Removing C from A, B, C
  // makes B the end and sets A's back link to B.
  e->ringPrev->ringNext = e->ringNext;
  if (e->ringNext) e->ringNext->ringPrev = e->ringPrev;
  else head->ringPrev = e->ringPrev;  // e was the tail
}

void ringPushHead(FfeVertexState* s, FfeCacheEntry* e) {
  FfeCacheEntry* head = s->mruEntry;
  e->ringNext = head;
  if (head) {
    // The new head takes over the tail link, and the old head then points back to it. Pushing C
    // before A, B leaves C pointing back to B and A back to C. A lone entry points back to itself.
    e->ringPrev = head->ringPrev;
    head->ringPrev = e;
  } else {
    e->ringPrev = e;
  }
  s->mruEntry = e;
}

// Uses the ring's link scheme within one bucket. The entry's stored bucket number finds the list,
// so it must not change while the entry is linked.
void chainUnlink(FfeVertexState* s, FfeCacheEntry* e) {
  FfeCacheEntry** head = &s->buckets[e->bucket];
  if (e == *head) {
    if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
    *head = e->chainNext;
    return;
  }
  e->chainPrev->chainNext = e->chainNext;
  if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
  else (*head)->chainPrev = e->chainPrev;  // e was the last
}

void chainPushHead(FfeVertexState* s, FfeCacheEntry* e) {
  FfeCacheEntry** head = &s->buckets[e->bucket];
  e->chainNext = *head;
  if (*head) {
    e->chainPrev = (*head)->chainPrev;
    (*head)->chainPrev = e;
  } else {
    e->chainPrev = e;
  }
  *head = e;
}

// Frees what the entry owns but neither unlinks it nor frees its memory, which is part of one
// shared block. The pointers are cleared so that a second release finds nothing to free.
void releaseEntry(HwContext* hw, FfeCacheEntry* e) {
  if (e->shader) ffeReleaseHwShader(hw, e->shader);
  e->shader = nullptr;
  if (e->unclampedShader) ffeReleaseHwShader(hw, e->unclampedShader);
  e->unclampedShader = nullptr;
  e->unclampedFailed = 0;
  // The services' free does not use its context argument.
  if (e->tokens) hw->services.free(nullptr, e->tokens);
  e->tokens = nullptr;
  e->tokenBytes = 0;
}

}  // namespace

// Hashes the same fields that entryMatches compares, so equal keys land in the same bucket.
uint32_t ffeHashKey(const FfeVertexState* s) {
  if (s->keyKind == 1) return xorBytes(&s->passThroughKey, 4);
  return xorBytes(s->key.words, sizeof(s->key.words));
}

void ffeInitContext(GlContext* gc, HwContext* hw) {
  FfeVertexState* s = &hw->ffeVertex;
  s->tokenBuffer = static_cast<uint32_t*>(gc->services.alloc(gc, kFfeTokenBufferBytes));
  s->entries = static_cast<FfeCacheEntry*>(gc->services.calloc(gc, kFfeCacheEntryCount, sizeof(FfeCacheEntry)));
  s->freeList = nullptr;
  if (s->entries) {
    // Runs backwards so that the list hands out entry 0 first. Free entries are linked through the
    // ring's forward pointer, as they are not in the ring. If the block was not allocated, the
    // list stays empty and lookups give null.
    for (uint32_t i = kFfeCacheEntryCount; i-- > 0;) {
      s->entries[i].ringNext = s->freeList;
      s->freeList = &s->entries[i];
    }
  }
  s->mruEntry = nullptr;
  s->currentEntry = nullptr;
  std::memset(s->buckets, 0, sizeof(s->buckets));
  ffeResetVertexKeyState(s);
  s->constants = hw->vertexConstantFile;
  s->constantDirty = hw->vertexConstantBufferDirty;
  s->groupDirty = 0;
  std::memset(s->lightProductDirty, 0, sizeof(s->lightProductDirty));
  ffeUploadAllConstants(gc, s);
}

void ffeFreeContext(GlContext* gc, HwContext* hw) {
  FfeVertexState* s = &hw->ffeVertex;
  FfeCacheEntry* head = s->mruEntry;
  // The ring holds each entry in use, so walking it releases all shaders and tokens before the
  // block itself is freed.
  for (FfeCacheEntry* e = head; e;) {
    FfeCacheEntry* next = e->ringNext;
    releaseEntry(hw, e);
    if (next == head) break;
    e = next;
  }
  gc->services.free(gc, s->tokenBuffer);
  gc->services.free(gc, s->entries);
  s->tokenBuffer = nullptr;
  s->entries = nullptr;
  s->freeList = nullptr;
  s->mruEntry = nullptr;
  s->currentEntry = nullptr;
  std::memset(s->buckets, 0, sizeof(s->buckets));
}

// Returns false on a hit and true on a miss. A hit moves the entry to the front of both lists,
// which keeps the ring in order of use and shortens the next search of the bucket.
bool ffeLookupShader(HwContext* hw, FfeVertexState* s, FfeCacheEntry** out) {
  uint32_t bucket = ffeHashKey(s);
  for (FfeCacheEntry* e = s->buckets[bucket]; e; e = e->chainNext) {
    if (!entryMatches(s, e)) continue;
    if (e != s->mruEntry) {
      ringUnlink(s, e);
      ringPushHead(s, e);
    }
    if (e != s->buckets[bucket]) {
      chainUnlink(s, e);
      chainPushHead(s, e);
    }
    *out = e;
    return false;
  }
  // Eviction puts the least recently used entry on the free list, so the list is read only
  // afterwards.
  if (!s->freeList) ffeEvictShader(s, hw);
  FfeCacheEntry* e = s->freeList;
  if (!e) {  // the entry block could not be allocated
    *out = nullptr;
    return true;
  }
  s->freeList = e->ringNext;
  // Comes after the free link has been read, which it erases. The entry then has an empty key and
  // no shader until the caller fills them in.
  std::memset(e, 0, sizeof(*e));
  // Has to be set before chainPushHead, which uses it to find the list.
  e->bucket = bucket;
  ringPushHead(s, e);
  chainPushHead(s, e);
  *out = e;
  return true;
}

void ffeStoreEntryKey(const FfeVertexState* s, FfeCacheEntry* entry) {
  if (s->keyKind == 1) {
    // All ones in the key words mark the entry as pass-through, which tells even a pass-through
    // key of 0 from an ordinary entry.
    for (uint32_t& w : entry->key.words) w = ~0u;
    entry->passThroughKey = s->passThroughKey;
  } else {
    entry->key = s->key;
    entry->passThroughKey = 0;
  }
}

void ffeEvictShader(FfeVertexState* s, HwContext* hw) {
  FfeCacheEntry* head = s->mruEntry;
  if (!head) return;
  // The head's back link is the tail, the entry unused for longest. With a single entry this is
  // the head itself.
  FfeCacheEntry* victim = head->ringPrev;
  ringUnlink(s, victim);
  chainUnlink(s, victim);
  releaseEntry(hw, victim);
  // The forward link is reused for the free list only after ringUnlink has read it.
  victim->ringNext = s->freeList;
  s->freeList = victim;
}

}  // namespace zticd

// Lookup, insertion and eviction of the generated vertex programs.
#include "ffshader/ffe_shader_cache.h"

#include <cstdlib>
#include <cstring>

#include "ffshader/stub_ffe_neighbours.h"

namespace zticd {

namespace {

uint32_t xorBytes(const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  for (uint32_t i = 0; i < size; ++i) h ^= bytes[i];
  return h;
}

bool entryMatches(const FfeShaderCache* cache, const FfeCacheEntry* e) {
  if (cache->keyKind == 1) return e->passThroughKey == cache->passThroughKey &&
                                  e->key.words[0] == ~0u;
  if (e->passThroughKey != 0) return false;
  for (uint32_t i = 0; i < 7; ++i)
    if (e->key.words[i] != cache->key.words[i]) return false;
  return true;
}

void ringUnlink(FfeShaderCache* cache, FfeCacheEntry* e) {
  FfeCacheEntry* head = cache->mruEntry;
  if (e == head) {
    if (!e->ringNext) {
      cache->mruEntry = nullptr;
      return;
    }
    e->ringNext->ringPrev = e->ringPrev;  // the new head keeps the tail link
    cache->mruEntry = e->ringNext;
    return;
  }
  e->ringPrev->ringNext = e->ringNext;
  if (e->ringNext) e->ringNext->ringPrev = e->ringPrev;
  else head->ringPrev = e->ringPrev;  // e was the tail
}

void ringPushHead(FfeShaderCache* cache, FfeCacheEntry* e) {
  FfeCacheEntry* head = cache->mruEntry;
  e->ringNext = head;
  if (head) {
    e->ringPrev = head->ringPrev;
    head->ringPrev = e;
  } else {
    e->ringPrev = e;
  }
  cache->mruEntry = e;
}

void chainUnlink(FfeShaderCache* cache, FfeCacheEntry* e) {
  FfeCacheEntry** head = &cache->buckets[e->bucket];
  if (e == *head) {
    if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
    *head = e->chainNext;
    return;
  }
  e->chainPrev->chainNext = e->chainNext;
  if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
  else (*head)->chainPrev = e->chainPrev;  // e was the last
}

void chainPushHead(FfeShaderCache* cache, FfeCacheEntry* e) {
  FfeCacheEntry** head = &cache->buckets[e->bucket];
  e->chainNext = *head;
  if (*head) {
    e->chainPrev = (*head)->chainPrev;
    (*head)->chainPrev = e;
  } else {
    e->chainPrev = e;
  }
  *head = e;
}

void releaseEntry(HwContext* hw, FfeCacheEntry* e) {
  if (e->shader) ffeReleaseHwShader(hw, e->shader);
  e->shader = nullptr;
  std::free(e->tokens);
  e->tokens = nullptr;
  e->tokenBytes = 0;
}

}  // namespace

uint32_t ffeHashKey(const FfeShaderCache* cache) {
  if (cache->keyKind == 1) return xorBytes(&cache->passThroughKey, 4);
  return xorBytes(cache->key.words, sizeof(cache->key.words));
}

bool ffeInitShaderCache(FfeShaderCache* cache) {
  cache->freeList = nullptr;
  cache->mruEntry = nullptr;
  cache->currentEntry = nullptr;
  std::memset(cache->buckets, 0, sizeof(cache->buckets));
  cache->entries = static_cast<FfeCacheEntry*>(std::calloc(kFfeCacheEntryCount, sizeof(FfeCacheEntry)));
  if (!cache->entries) return false;
  for (uint32_t i = kFfeCacheEntryCount; i-- > 0;) {
    cache->entries[i].ringNext = cache->freeList;
    cache->freeList = &cache->entries[i];
  }
  return true;
}

void ffeFreeShaderCache(FfeShaderCache* cache, HwContext* hw) {
  FfeCacheEntry* head = cache->mruEntry;
  for (FfeCacheEntry* e = head; e;) {
    FfeCacheEntry* next = e->ringNext;
    releaseEntry(hw, e);
    if (next == head) break;
    e = next;
  }
  std::free(cache->entries);
  cache->entries = nullptr;
  cache->freeList = nullptr;
  cache->mruEntry = nullptr;
  cache->currentEntry = nullptr;
  std::memset(cache->buckets, 0, sizeof(cache->buckets));
}

bool ffeLookupShader(HwContext* hw, FfeShaderCache* cache, FfeCacheEntry** out) {
  uint32_t bucket = ffeHashKey(cache);
  for (FfeCacheEntry* e = cache->buckets[bucket]; e; e = e->chainNext) {
    if (!entryMatches(cache, e)) continue;
    if (e != cache->mruEntry) {
      ringUnlink(cache, e);
      ringPushHead(cache, e);
    }
    if (e != cache->buckets[bucket]) {
      chainUnlink(cache, e);
      chainPushHead(cache, e);
    }
    *out = e;
    return false;
  }
  if (!cache->freeList) ffeEvictShader(cache, hw);
  FfeCacheEntry* e = cache->freeList;
  cache->freeList = e->ringNext;
  std::memset(e, 0, sizeof(*e));
  e->bucket = bucket;
  ringPushHead(cache, e);
  chainPushHead(cache, e);
  *out = e;
  return true;
}

void ffeStoreEntryKey(const FfeShaderCache* cache, FfeCacheEntry* entry) {
  if (cache->keyKind == 1) {
    for (uint32_t& w : entry->key.words) w = ~0u;
    entry->passThroughKey = cache->passThroughKey;
  } else {
    entry->key = cache->key;
    entry->passThroughKey = 0;
  }
}

void ffeEvictShader(FfeShaderCache* cache, HwContext* hw) {
  FfeCacheEntry* head = cache->mruEntry;
  if (!head) return;
  FfeCacheEntry* victim = head->ringPrev;
  ringUnlink(cache, victim);
  chainUnlink(cache, victim);
  releaseEntry(hw, victim);
  victim->ringNext = cache->freeList;
  cache->freeList = victim;
}

}  // namespace zticd

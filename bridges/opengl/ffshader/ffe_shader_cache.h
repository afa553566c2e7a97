// The cache of generated fixed-function vertex programs: 512 entries in one
// block, a free list through them, a use ring whose head is the most recently
// used entry, and 256 hash chains keyed by the byte-wise XOR of the key.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;
struct HwShader;

constexpr uint32_t kFfeCacheEntryCount = 512;
constexpr uint32_t kFfeCacheBucketCount = 256;
constexpr uint32_t kFfeAttributeSlotCount = 35;

// The seven key words W0-W6 that describe a generated vertex program.
struct FfeVertexKey {
  uint32_t words[7];
};
static_assert(sizeof(FfeVertexKey) == 28);

struct FfeCacheEntry {
  FfeVertexKey key;          // all words ~0u in an entry made for a pass-through key
  uint32_t passThroughKey;   // 0 in an entry made for a key
  uint32_t bucket;
  HwShader* shader;
  int32_t attributeMap[kFfeAttributeSlotCount];
  FfeCacheEntry* chainPrev;  // the head's points at the chain's last entry
  FfeCacheEntry* chainNext;
  FfeCacheEntry* ringPrev;   // the head's points at the least recently used entry
  FfeCacheEntry* ringNext;   // also links the free list
  uint32_t texCoordSizes;
  uint32_t* tokens;          // kept copy of the program, or null
  uint32_t tokenBytes;
};

// The cache part of the context's fixed-function vertex record.
struct FfeShaderCache {
  uint32_t keyKind;          // 0: the seven key words; 1: the pass-through word
  FfeVertexKey key;
  uint32_t passThroughKey;
  FfeCacheEntry* freeList;
  FfeCacheEntry* mruEntry;
  FfeCacheEntry* buckets[kFfeCacheBucketCount];
  FfeCacheEntry* entries;
  FfeCacheEntry* currentEntry;
};

// The 8-bit bucket of the current key (of the pass-through word when
// keyKind is 1).
uint32_t ffeHashKey(const FfeShaderCache* cache);

// Allocates the zero-filled entry block and links every entry into the free
// list in block order. Returns false when the block cannot be allocated.
bool ffeInitShaderCache(FfeShaderCache* cache);
// Releases every entry on the use ring and frees the block.
void ffeFreeShaderCache(FfeShaderCache* cache, HwContext* hw);

// True for a miss (*out is a new, zero-filled entry that the caller fills),
// false for a hit (*out is the entry, now the most recently used).
bool ffeLookupShader(HwContext* hw, FfeShaderCache* cache, FfeCacheEntry** out);
// Stores the current key (or pass-through word) in a new entry.
void ffeStoreEntryKey(const FfeShaderCache* cache, FfeCacheEntry* entry);
// Moves the least recently used entry to the free list and releases what it
// holds; nothing happens when the ring is empty.
void ffeEvictShader(FfeShaderCache* cache, HwContext* hw);

}  // namespace zticd

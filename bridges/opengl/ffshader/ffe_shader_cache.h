// The context's fixed-function vertex record and the cache of generated
// vertex programs: 512 entries in one block, a free list through them, a use
// ring whose head is the most recently used entry, and 256 hash chains keyed
// by the byte-wise XOR of the key.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;
struct HwShader;

constexpr uint32_t kFfeCacheEntryCount = 512;
constexpr uint32_t kFfeCacheBucketCount = 256;
constexpr uint32_t kFfeAttributeSlotCount = 35;
constexpr uint32_t kFfeTokenBufferBytes = 10242;  // room for 2,560 tokens
constexpr uint32_t kFfeTokenCapacity = 2560;
constexpr uint32_t kFfeVertexConstantCount = 256;
// The attributes the generator assigns input registers to: position,
// normal, primary and secondary colour, fog coordinate, point size and the
// texture coordinates of units 0-7.
constexpr uint32_t kFfeGeneratorAttributes = 14;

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
  // The program's twin whose colours are not clamped, built when the entry
  // is chosen with the vertex colour clamp off; a failed build is kept.
  HwShader* unclampedShader;
  uint32_t unclampedFailed;
};

// One per HwContext, embedded in it: the current key, the light bookkeeping
// the key builders and the constant upload share, the generator's scratch,
// the constant upload's bookkeeping and the cache.
struct FfeVertexState {
  uint32_t* tokenBuffer;     // kFfeTokenBufferBytes, from the context's allocator
  uint32_t keyKind;          // 0: the seven key words; 1: the pass-through word
  FfeVertexKey key;
  uint32_t passThroughKey;
  uint8_t keyChanged;
  // Generator scratch, rebuilt by every run.
  uint32_t needs;
  int32_t inputRegister[kFfeGeneratorAttributes];
  uint32_t inputType[kFfeGeneratorAttributes];  // 1 input, 2 constant
  uint8_t reflectionDone;
  uint8_t sphereScaleDone;
  uint32_t texCoordSizeWord;
  // Lights.
  uint32_t specularLightMask;  // bit i: light i has a non-zero specular colour
  uint32_t lightKind[32];      // bit 0 positional, bit 1 spot, bit 2 specular
  int32_t lightSlot[32];       // constant slot light i last received; -1 none
  uint32_t activeLightMask;    // bit i: light i is enabled and contributes
  // The vertex constant store and its dirty bitmap (16 registers a word).
  uint32_t (*constants)[4];
  uint16_t* constantDirty;
  uint32_t groupDirty;
  uint32_t lightProductDirty[6];
  // The cache.
  FfeCacheEntry* freeList;
  FfeCacheEntry* mruEntry;
  FfeCacheEntry* buckets[kFfeCacheBucketCount];
  FfeCacheEntry* entries;
  FfeCacheEntry* currentEntry;
};

// The 8-bit bucket of the current key (of the pass-through word when
// keyKind is 1).
uint32_t ffeHashKey(const FfeVertexState* s);

// Context creation: the token buffer and the zero-filled entry block from
// the context's allocator, every entry on the free list in block order, a
// cleared key with the default light 0 (kind 4), the constant store of the
// HwContext, and the first full constant upload.
void ffeInitContext(GlContext* gc, HwContext* hw);
// Releases every entry on the use ring, then the token buffer and the block.
void ffeFreeContext(GlContext* gc, HwContext* hw);

// True for a miss (*out is a new, zero-filled entry that the caller fills),
// false for a hit (*out is the entry, now the most recently used). A context
// whose entry block could not be allocated misses with *out null.
bool ffeLookupShader(HwContext* hw, FfeVertexState* s, FfeCacheEntry** out);
// Stores the current key (or pass-through word) in a new entry.
void ffeStoreEntryKey(const FfeVertexState* s, FfeCacheEntry* entry);
// Moves the least recently used entry to the free list and releases what it
// holds; nothing happens when the ring is empty.
void ffeEvictShader(FfeVertexState* s, HwContext* hw);

}  // namespace zticd

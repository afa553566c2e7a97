// The fixed-function fragment state of a hardware context: the fragment key
// with its key-changed flag, the generator's flags, and the pixel program
// cache with its token buffer, accumulation selector and staged constants.
#pragma once

#include <cstdint>

#include "ffshader/ffe_fragment_key.h"

namespace zticd {

struct GlContext;
struct HwShader;

// One generated program in the cache.
struct FfeFragmentCacheEntry {
  FfeFragmentKey key;     // all bytes 0xFF in an accumulation entry
  uint32_t accumMode;     // the accumulation entry's mode, 0 otherwise
  uint32_t bucket;        // hash value 0-255
  HwShader* shader;       // the compiled program; null when the compile gave none
  FfeFragmentCacheEntry* bucketPrev;  // the chain's first entry points at its last
  FfeFragmentCacheEntry* bucketNext;  // null-terminated
  FfeFragmentCacheEntry* lruPrev;     // the head's prev is the least recent
  FfeFragmentCacheEntry* lruNext;     // also links the free list
  uint32_t* tokenCopy;                // only with ZTGDW_OGL_ENABLEFFSHADERCACHE
  uint32_t tokenCopyBytes;
};

constexpr uint32_t kFfeFragmentCacheEntries = 512;
constexpr uint32_t kFfeFragmentCacheBuckets = 256;
constexpr uint32_t kFfeFragmentStagedSlots = 10;  // slot k goes to c(k+2)

struct FfeFragmentState {
  FfeFragmentKey key;
  uint32_t keyChanged;  // set by every builder; the draw path looks the program up again and clears it
  // The pixel program generator's flags for the program being written.
  uint32_t inputFlags;    // 1 v0 used, 2 v1 used, 4 fog coordinate used
  uint32_t stageEmitted;  // a unit's combiner passes have been written
  GlContext* owner;       // the allocator of the buffers below
  uint8_t* tokenBuffer;   // kFfePixelTokenBufferBytes
  uint32_t tokenCount;    // of the program last generated
  uint32_t accumulation;  // 1: the cache is keyed by accumMode
  uint32_t accumMode;     // FfeAccumMode
  uint32_t (*constantFile)[4];  // 256 four-float registers
  uint64_t* constantDirty;      // bit r: register r
  float staged[kFfeFragmentStagedSlots][4];  // 0-7 environment colours, 8 fog colour, 9 fog parameters
  uint32_t stagedMask;
  FfeFragmentCacheEntry* currentEntry;
  HwShader* currentShader;
  FfeFragmentCacheEntry* pool;
  FfeFragmentCacheEntry* freeList;
  FfeFragmentCacheEntry* lruHead;
  FfeFragmentCacheEntry* buckets[kFfeFragmentCacheBuckets];
  const FfeFragmentCacheEntry* unbuiltLogged;  // the last entry whose failed compile the log reported
};

}  // namespace zticd

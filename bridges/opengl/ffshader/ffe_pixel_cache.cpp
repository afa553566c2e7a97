// The fixed-function pixel program cache and its constants.
#include "ffshader/ffe_pixel_cache.h"

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/ffe_pixel_program.h"
#include "compiler/driver/sc_shader_object.h"
#include "ffshader/hwp_shader_state.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/state/hw_validate_state.h"

namespace zticd {

namespace {

using EntryLink = FfeFragmentCacheEntry* FfeFragmentCacheEntry::*;

constexpr float kConstantHalfOneEtc[4] = {0.5f, 1.0f, 0.03125f, 4.0f};
constexpr double kLog2E = 1.4426939487457275;

void* allocate(GlContext* gc, uint32_t bytes) {
  return gc && gc->services.alloc ? gc->services.alloc(gc, bytes) : nullptr;
}
void release(GlContext* gc, void* block) {
  if (block && gc && gc->services.free) gc->services.free(gc, block);
}

uint8_t hashOf(const void* bytes, size_t count) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  uint8_t h = 0;
  for (size_t i = 0; i < count; ++i) h ^= b[i];
  return h;
}

// A list whose head's prev is its last entry and whose last next is null.
void unlink(FfeFragmentCacheEntry*& head, FfeFragmentCacheEntry* e, EntryLink prev, EntryLink next) {
  if (head == e) {
    head = e->*next;
    if (head) head->*prev = e->*prev;
  } else {
    (e->*prev)->*next = e->*next;
    if (e->*next) {
      (e->*next)->*prev = e->*prev;
    } else {
      head->*prev = e->*prev;
    }
  }
  e->*prev = nullptr;
  e->*next = nullptr;
}

void pushFront(FfeFragmentCacheEntry*& head, FfeFragmentCacheEntry* e, EntryLink prev, EntryLink next) {
  if (!head) {
    e->*prev = e;
    e->*next = nullptr;
  } else {
    e->*prev = head->*prev;
    e->*next = head;
    head->*prev = e;
  }
  head = e;
}

constexpr EntryLink kBucketPrev = &FfeFragmentCacheEntry::bucketPrev;
constexpr EntryLink kBucketNext = &FfeFragmentCacheEntry::bucketNext;
constexpr EntryLink kLruPrev = &FfeFragmentCacheEntry::lruPrev;
constexpr EntryLink kLruNext = &FfeFragmentCacheEntry::lruNext;

// The entry's shader and token copy go.
void releaseEntryContents(GlContext* gc, HwContext* hw, FfeFragmentCacheEntry* e) {
  if (e->shader) {
    if (hw) {
      if (e->shader->compileState && hw->compileOptions)
        e->shader->compileState->options = static_cast<ScCompileOptions*>(hw->compileOptions);
      scReleaseShader(e->shader, &hw->device);
      hwpReleaseShaderState(hw, e->shader);
    }
    release(gc, e->shader);
    e->shader = nullptr;
  }
  release(gc, e->tokenCopy);
  e->tokenCopy = nullptr;
  e->tokenCopyBytes = 0;
}

void evict(GlContext* gc, HwContext* hw, FfeFragmentState* s) {
  FfeFragmentCacheEntry* e = s->lruHead ? s->lruHead->lruPrev : nullptr;
  if (!e) return;
  unlink(s->lruHead, e, kLruPrev, kLruNext);
  e->lruNext = s->freeList;
  s->freeList = e;
  unlink(s->buckets[e->bucket], e, kBucketPrev, kBucketNext);
  if (s->currentShader && s->currentShader == e->shader) s->currentShader = nullptr;
  if (s->currentEntry == e) s->currentEntry = nullptr;
  releaseEntryContents(gc, hw, e);
}

bool entryMatches(const FfeFragmentState* s, const FfeFragmentCacheEntry* e) {
  return s->accumulation ? e->accumMode == s->accumMode : std::memcmp(&e->key, &s->key, sizeof s->key) == 0;
}

void writeConstant(FfeFragmentState* s, uint32_t reg, const float value[4], uint32_t channels) {
  std::memcpy(s->constantFile[reg], value, channels * sizeof(float));
  s->constantDirty[reg / 64] |= uint64_t{1} << (reg % 64);
}

void writeFixedConstants(HwContext* hw, FfeFragmentState* s) {
  const float zero[4] = {0, 0, 0, 0};
  writeConstant(s, 0, kConstantHalfOneEtc, 4);
  writeConstant(s, 1, zero, 1);
  hw->dirty.pixelStageDirty |= kFfePixelConstantsDirty;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

bool ffeInitFragmentState(GlContext* gc, HwContext* hw) {
  FfeFragmentState* s = &hw->ffeFragment;
  *s = {};
  s->owner = gc;
  s->tokenBuffer = static_cast<uint8_t*>(allocate(gc, kFfePixelTokenBufferBytes));
  s->pool = static_cast<FfeFragmentCacheEntry*>(allocate(gc, kFfeFragmentCacheEntries * sizeof(FfeFragmentCacheEntry)));
  if (!s->tokenBuffer || !s->pool) {
    release(gc, s->tokenBuffer);
    release(gc, s->pool);
    s->tokenBuffer = nullptr;
    s->pool = nullptr;
    return false;
  }
  std::memset(s->tokenBuffer, 0, kFfePixelTokenBufferBytes);
  s->constantFile = hw->pixelConstantFile;
  s->constantDirty = hw->pixelConstantDirty;
  writeFixedConstants(hw, s);
  s->keyChanged = 1;
  s->stagedMask = 0xFF;  // the eight environment colours, zero
  ffeStageFogConstants(gc, s);
  std::memset(s->pool, 0, kFfeFragmentCacheEntries * sizeof(FfeFragmentCacheEntry));
  for (uint32_t i = 0; i + 1 < kFfeFragmentCacheEntries; ++i) s->pool[i].lruNext = &s->pool[i + 1];
  s->freeList = s->pool;
  return true;
}

void ffeFreeFragmentState(GlContext* gc, HwContext* hw) {
  FfeFragmentState* s = &hw->ffeFragment;
  for (FfeFragmentCacheEntry* e = s->lruHead; e; e = e->lruNext) releaseEntryContents(gc, hw, e);
  release(gc, s->tokenBuffer);
  release(gc, s->pool);
  s->tokenBuffer = nullptr;
  s->pool = nullptr;
  s->freeList = s->lruHead = nullptr;
  std::memset(s->buckets, 0, sizeof s->buckets);
  s->currentEntry = nullptr;
  s->currentShader = nullptr;
}

void ffeEvictFragmentCacheEntry(GlContext* gc) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (hw) evict(gc, hw, &hw->ffeFragment);
}

bool ffeLookupFragmentCache(GlContext* gc, FfeFragmentState* s, FfeFragmentCacheEntry** entry) {
  const uint8_t h = s->accumulation ? hashOf(&s->accumMode, sizeof s->accumMode) : hashOf(&s->key, sizeof s->key);
  for (FfeFragmentCacheEntry* e = s->buckets[h]; e; e = e->bucketNext) {
    if (!entryMatches(s, e)) continue;
    if (s->lruHead != e) {
      unlink(s->lruHead, e, kLruPrev, kLruNext);
      pushFront(s->lruHead, e, kLruPrev, kLruNext);
    }
    if (s->buckets[h] != e) {
      unlink(s->buckets[h], e, kBucketPrev, kBucketNext);
      pushFront(s->buckets[h], e, kBucketPrev, kBucketNext);
    }
    s->currentEntry = e;
    *entry = e;
    return true;
  }
  if (!s->freeList) {
    HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
    evict(gc, hw, s);
  }
  FfeFragmentCacheEntry* e = s->freeList;
  if (!e) {  // no pool
    *entry = nullptr;
    return false;
  }
  s->freeList = e->lruNext;
  std::memset(e, 0, sizeof *e);
  pushFront(s->lruHead, e, kLruPrev, kLruNext);
  pushFront(s->buckets[h], e, kBucketPrev, kBucketNext);
  e->bucket = h;
  if (s->accumulation) {
    e->accumMode = s->accumMode;
    std::memset(&e->key, 0xFF, sizeof e->key);
  } else {
    e->key = s->key;
  }
  s->currentEntry = e;
  *entry = e;
  return false;
}

bool ffeGetFragmentShader(HwContext* hw) {
  FfeFragmentState* s = &hw->ffeFragment;
  FfeFragmentCacheEntry* e = s->currentEntry;
  if (e && entryMatches(s, e)) {
    s->currentShader = e->shader;
    return true;
  }
  if (ffeLookupFragmentCache(s->owner, s, &e)) {
    s->currentShader = e->shader;
    return true;
  }
  s->currentShader = nullptr;
  if (!e || !s->tokenBuffer) return true;
  s->inputFlags = 0;
  s->stageEmitted = 0;
  std::memset(s->tokenBuffer, 0, kFfePixelTokenBufferBytes);
  uint32_t* first = nullptr;
  uint32_t count = 0;
  if (s->accumulation) {
    first = reinterpret_cast<uint32_t*>(s->tokenBuffer + kFfePixelInstructionOffset);
    uint32_t* cursor = first;
    uint32_t bytes = 0;
    ffeGenerateAccumProgram(s->accumMode, &cursor, &bytes);
    count = bytes / 4;
  } else {
    count = ffeWriteFragmentProgram(s, s->tokenBuffer, &first);
  }
  s->tokenCount = count;
  if (hwSettings.ZTGDW_OGL_ENABLEFFSHADERCACHE && count) {
    auto* copy = static_cast<uint32_t*>(allocate(s->owner, count * 4));
    if (copy) {
      std::memcpy(copy, first, count * 4);
      e->tokenCopy = copy;
      e->tokenCopyBytes = count * 4;
    }
  }
  HwShader* shader = nullptr;
  // A record whose compile failed is given back: the entry keeps no shader.
  if (count && !hwpCreatePixelShader(hw, first, count, &shader) && shader) {
    hwpDestroyShader(shader, hw);
    shader = nullptr;
  }
  e->shader = shader;
  s->currentShader = shader;
  return true;
}

void ffeStageFogConstants(GlContext* gc, FfeFragmentState* s) {
  const bool clamp = hwFragmentColorClampOn(gc);
  for (int c = 0; c < 4; ++c) s->staged[8][c] = clamp ? clamp01(gc->fogColor[c]) : gc->fogColor[c];
  const double density = gc->fogDensity;
  float* p = s->staged[9];
  p[0] = static_cast<float>(-(density * density * kLog2E));
  p[2] = static_cast<float>(-(density * kLog2E));
  if (gc->fogEnd != gc->fogStart) {
    const float e = 1.0f / (gc->fogEnd - gc->fogStart);
    p[1] = gc->fogEnd * e;
    p[3] = e;
  } else {
    p[1] = 1.0f;
    p[3] = 0.0f;
  }
  s->stagedMask |= 1u << 8 | 1u << 9;
}

void ffeStageEnvColorConstant(FfeFragmentState* s, uint32_t unit, const float color[4]) {
  if (unit >= 8) return;
  const bool clamp = (s->key.control & kFfeKeyClamp) != 0;
  for (int c = 0; c < 4; ++c) s->staged[unit][c] = clamp ? clamp01(color[c]) : color[c];
  s->stagedMask |= 1u << unit;
}

void ffeUploadFragmentConstants(HwContext* hw) {
  FfeFragmentState* s = &hw->ffeFragment;
  if (!s->constantFile || !s->constantDirty) return;
  const bool full = hw->previousPipelineModes.fragmentPipelineMode != kHwPipelineFixed;
  if (full) writeFixedConstants(hw, s);
  for (uint32_t k = 0; k < kFfeFragmentStagedSlots; ++k) {
    if (!full && !(s->stagedMask & 1u << k)) continue;
    writeConstant(s, k + 2, s->staged[k], 4);
    hw->dirty.pixelStageDirty |= kFfePixelConstantsDirty;
  }
  s->stagedMask = 0;
}

}  // namespace zticd

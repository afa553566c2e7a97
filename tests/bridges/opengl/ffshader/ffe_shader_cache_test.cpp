// The generated-program cache: hashing, hits and misses, the use ring and the
// hash chains, and eviction of the least recently used entry.
#include "ffshader/ffe_shader_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "compiler/driver/sc_shader_object.h"
#include "ffshader/ffe_release_shader.h"
#include "ffe_test_context.h"

namespace zticd {
namespace {

class CacheFixture : public FfeContextFixture {
 protected:
  void SetUp() override {
    FfeContextFixture::SetUp();
    cache_ = s_;
  }
  // A kept token copy from the context's allocator.
  uint32_t* tokenCopy(uint32_t bytes) { return static_cast<uint32_t*>(gc_->services.alloc(gc_, bytes)); }
  FfeVertexState* cache_ = nullptr;
  HwShader* newShader() { return static_cast<HwShader*>(gc_->services.calloc(gc_, 1, sizeof(HwShader))); }

  // Looks the key up; on a miss stores it the way the miss path does and
  // gives the entry an empty shader record from the context's allocator, so
  // that the fixture's block count shows its release.
  FfeCacheEntry* use(uint32_t w0, uint32_t w6 = 0, bool* miss = nullptr) {
    cache_->keyKind = 0;
    cache_->key = FfeVertexKey{{w0, 0, 0, 0, 0, 0, w6}};
    FfeCacheEntry* e = nullptr;
    bool m = ffeLookupShader(hw_, cache_, &e);
    if (m) {
      ffeStoreEntryKey(cache_, e);
      e->shader = newShader();
    }
    if (miss) *miss = m;
    return e;
  }
  uint32_t ringLength() const {
    uint32_t n = 0;
    for (FfeCacheEntry* e = cache_->mruEntry; e; e = e->ringNext) ++n;
    return n;
  }
};

TEST(FfeShaderCacheHash, IsTheByteWiseXorOfTheKeyOrOfThePassThroughWord) {
  struct Case { uint32_t kind; FfeVertexKey key; uint32_t passThrough; uint32_t bucket; };
  const Case cases[] = {
      {0, {{0, 0, 0, 0, 0, 0, 0}}, 0, 0x00},
      {0, {{0x01020304, 0, 0, 0, 0, 0, 0}}, 0, 0x04},
      {0, {{0x80000000, 0, 0, 0, 0, 0, 0x00000001}}, 0, 0x81},
      {0, {{0x0000FF00, 0x000000F0, 0, 0, 0, 0x0F000000, 0}}, 0, 0x00},
      {1, {{0x12345678, 0, 0, 0, 0, 0, 0}}, 0x00000008, 0x08},
      {1, {{0, 0, 0, 0, 0, 0, 0}}, 0x00000301, 0x02},
  };
  for (const Case& c : cases) {
    FfeVertexState state{};
    state.keyKind = c.kind;
    state.key = c.key;
    state.passThroughKey = c.passThrough;
    EXPECT_EQ(ffeHashKey(&state), c.bucket) << c.kind << " " << c.key.words[0];
  }
}

TEST_F(CacheFixture, MissesTakeFreeEntriesInBlockOrderAndAHitReturnsTheSameEntry) {
  bool miss = false;
  FfeCacheEntry* a = use(0x80000000, 0, &miss);
  EXPECT_TRUE(miss);
  EXPECT_EQ(a, &cache_->entries[0]);
  EXPECT_EQ(a->bucket, 0x80u);
  FfeCacheEntry* b = use(0x81000000, 0, &miss);
  EXPECT_TRUE(miss);
  EXPECT_EQ(b, &cache_->entries[1]);
  EXPECT_EQ(use(0x80000000, 0, &miss), a);
  EXPECT_FALSE(miss);
  EXPECT_EQ(cache_->mruEntry, a);
  EXPECT_EQ(a->ringPrev, b);  // the head points at the least recently used
  EXPECT_EQ(a->ringNext, b);
  EXPECT_EQ(b->ringNext, nullptr);
  EXPECT_EQ(ringLength(), 2u);
}

TEST_F(CacheFixture, KeysWithTheSameXorShareAChainAndAreToldApartByTheFullCompare) {
  // 0x00000101 and 0x01000001 in W0 and 0x00000001 in W6 all fold to 0x00.
  bool miss = false;
  FfeCacheEntry* a = use(0x00000101, 0, &miss);
  FfeCacheEntry* b = use(0x01000001, 0, &miss);
  FfeCacheEntry* c = use(0x00000001, 0x00000001, &miss);
  EXPECT_TRUE(miss);
  EXPECT_EQ(a->bucket, 0u);
  EXPECT_EQ(b->bucket, 0u);
  EXPECT_EQ(c->bucket, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // The chain runs from the newest to the oldest; the head points at the last.
  EXPECT_EQ(cache_->buckets[0], c);
  EXPECT_EQ(c->chainNext, b);
  EXPECT_EQ(b->chainNext, a);
  EXPECT_EQ(a->chainNext, nullptr);
  EXPECT_EQ(c->chainPrev, a);
  // A hit on the last entry moves it to the chain head.
  EXPECT_EQ(use(0x00000101, 0, &miss), a);
  EXPECT_FALSE(miss);
  EXPECT_EQ(cache_->buckets[0], a);
  EXPECT_EQ(a->chainNext, c);
  EXPECT_EQ(c->chainNext, b);
  EXPECT_EQ(b->chainNext, nullptr);
  EXPECT_EQ(a->chainPrev, b);
  EXPECT_EQ(use(0x01000001, 0, &miss), b);
  EXPECT_EQ(use(0x00000001, 0x00000001, &miss), c);
  EXPECT_FALSE(miss);
}

TEST_F(CacheFixture, AHitOnTheRingAndChainHeadChangesNoLink) {
  FfeCacheEntry* a = use(0x11);
  FfeCacheEntry* b = use(0x11000000);  // same bucket 0x11
  FfeCacheEntry saved = *b;
  FfeCacheEntry savedA = *a;
  EXPECT_EQ(use(0x11000000), b);
  EXPECT_EQ(b->ringPrev, saved.ringPrev);
  EXPECT_EQ(b->ringNext, saved.ringNext);
  EXPECT_EQ(b->chainPrev, saved.chainPrev);
  EXPECT_EQ(b->chainNext, saved.chainNext);
  EXPECT_EQ(a->ringPrev, savedA.ringPrev);
  EXPECT_EQ(a->chainPrev, savedA.chainPrev);
  EXPECT_EQ(cache_->mruEntry, b);
  EXPECT_EQ(cache_->buckets[0x11], b);
}

TEST_F(CacheFixture, PassThroughEntriesHoldAllOnesKeysAndDoNotMatchKeys) {
  cache_->keyKind = 1;
  cache_->passThroughKey = 8;
  FfeCacheEntry* p = nullptr;
  ASSERT_TRUE(ffeLookupShader(hw_, cache_, &p));
  ffeStoreEntryKey(cache_, p);
  for (uint32_t w : p->key.words) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_EQ(p->passThroughKey, 8u);
  EXPECT_EQ(p->bucket, 8u);
  // The key 8 in W0 lands in the same bucket but is a different program.
  bool miss = false;
  FfeCacheEntry* k = use(8, 0, &miss);
  EXPECT_TRUE(miss);
  EXPECT_NE(k, p);
  EXPECT_EQ(k->passThroughKey, 0u);
  cache_->keyKind = 1;
  FfeCacheEntry* again = nullptr;
  EXPECT_FALSE(ffeLookupShader(hw_, cache_, &again));
  EXPECT_EQ(again, p);
}

TEST_F(CacheFixture, TheMissAfterFiveHundredTwelveKeysEvictsTheLeastRecentlyUsed) {
  for (uint32_t i = 0; i < 512; ++i) use(i << 8);
  EXPECT_EQ(cache_->freeList, nullptr);
  EXPECT_EQ(ringLength(), 512u);
  // The oldest entry is used again; the second oldest is now the LRU.
  bool miss = true;
  EXPECT_EQ(use(0), &cache_->entries[0]);
  // The evicted shader is freed; the miss makes the new entry's.
  const int live = ffeTestLiveBlocks;
  FfeCacheEntry* e = use(0xABC00000, 0, &miss);
  EXPECT_TRUE(miss);
  EXPECT_EQ(ffeTestLiveBlocks, live);
  EXPECT_EQ(e, &cache_->entries[1]);
  EXPECT_EQ(e->key.words[0], 0xABC00000u);
  EXPECT_EQ(ringLength(), 512u);
  EXPECT_EQ(use(0, 0, &miss), &cache_->entries[0]);
  EXPECT_FALSE(miss);
  // The evicted key misses again and evicts the next LRU (key 0x200).
  EXPECT_EQ(use(0x100, 0, &miss), &cache_->entries[2]);
  EXPECT_TRUE(miss);
  EXPECT_EQ(use(0x300, 0, &miss), &cache_->entries[3]);
  EXPECT_FALSE(miss);
}

TEST_F(CacheFixture, EvictingTheOnlyEntryEmptiesTheRingAndFreesItsEntry) {
  FfeCacheEntry* a = use(0x42);
  a->tokens = tokenCopy(16);
  a->tokenBytes = 16;
  // The shader record and the token copy go.
  const int live = ffeTestLiveBlocks;
  ffeEvictShader(cache_, hw_);
  EXPECT_EQ(ffeTestLiveBlocks, live - 2);
  EXPECT_EQ(cache_->mruEntry, nullptr);
  EXPECT_EQ(cache_->buckets[0x42], nullptr);
  EXPECT_EQ(a->shader, nullptr);
  EXPECT_EQ(a->tokens, nullptr);
  EXPECT_EQ(a->tokenBytes, 0u);
  EXPECT_EQ(cache_->freeList, a);
  ffeEvictShader(cache_, hw_);  // empty ring: nothing happens
  EXPECT_EQ(ffeTestLiveBlocks, live - 2);
  bool miss = false;
  EXPECT_EQ(use(0x43, 0, &miss), a);
  EXPECT_TRUE(miss);
  EXPECT_EQ(a->bucket, 0x43u);
}


TEST_F(FfeContextFixture, CreationTakesTheBuffersFromTheContextAndLinksTheFreeListInBlockOrder) {
  EXPECT_EQ(ffeTestLiveBlocks, 2);  // the token buffer and the entry block
  ASSERT_NE(s_->tokenBuffer, nullptr);
  ASSERT_NE(s_->entries, nullptr);
  EXPECT_EQ(s_->freeList, &s_->entries[0]);
  EXPECT_EQ(s_->entries[0].ringNext, &s_->entries[1]);
  EXPECT_EQ(s_->entries[510].ringNext, &s_->entries[511]);
  EXPECT_EQ(s_->entries[511].ringNext, nullptr);
  EXPECT_EQ(s_->mruEntry, nullptr);
  EXPECT_EQ(s_->keyChanged, 1);
  EXPECT_EQ(s_->lightKind[0], 4u);
  EXPECT_EQ(s_->lightKind[1], 0u);
  for (int32_t slot : s_->lightSlot) EXPECT_EQ(slot, -1);
  EXPECT_EQ(s_->constants, hw_->vertexConstantFile);
}

TEST_F(FfeContextFixture, FreeingTheContextReleasesEveryEntryOnTheRing) {
  s_->keyKind = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    s_->key = FfeVertexKey{{i, 0, 0, 0, 0, 0, 0}};
    FfeCacheEntry* e = nullptr;
    ASSERT_TRUE(ffeLookupShader(hw_, s_, &e));
    ffeStoreEntryKey(s_, e);
    // The fixture counts every block left out: the shader records and token copies.
    e->shader = static_cast<HwShader*>(gc_->services.calloc(gc_, 1, sizeof(HwShader)));
    e->tokens = static_cast<uint32_t*>(gc_->services.alloc(gc_, 8));
  }
  ffeFreeContext(gc_, hw_);
  EXPECT_EQ(ffeTestLiveBlocks, 0);
  EXPECT_EQ(s_->entries, nullptr);
  EXPECT_EQ(s_->mruEntry, nullptr);
}

TEST(FfeShaderCacheNoBlock, AContextWithoutItsEntryBlockMissesWithNoEntry) {
  FfeVertexState state{};
  FfeCacheEntry* e = reinterpret_cast<FfeCacheEntry*>(&state);
  EXPECT_TRUE(ffeLookupShader(nullptr, &state, &e));
  EXPECT_EQ(e, nullptr);
}

}  // namespace
}  // namespace zticd

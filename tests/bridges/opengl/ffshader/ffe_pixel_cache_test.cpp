// The pixel program cache: misses that generate and compile, hits, the
// recency order and eviction of the 512 entries, accumulation entries, the
// token copies, and the pixel constants c0-c11 as literal dwords.
#include "ffshader/ffe_pixel_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "ffe_fragment_test_context.h"
#include "compiler/driver/sc_shader_object.h"
#include "hw/device/hw_driver.h"
#include "compiler/driver/sc_shader_object.h"

namespace zticd {

// The compile of a pixel program answered with a shader record from the
// context's allocator, as the hardware shader creation would give one, and
// the release of a compiled shader (both wrapped at link time,
// CMakeLists.txt): the calls and what they were handed are counted.
struct FfeNeighbourCalls {
  uint32_t createPixelShader;
  uint32_t lastTokenCount;
  uint32_t firstTokenOfLast;
  uint32_t releaseShader;
  HwShader* lastReleased;
};
FfeNeighbourCalls ffeNeighbourCalls = {};
uint32_t compiledShaders = 0;
int liveBlocks = 0;
extern "C" bool __wrap__ZN5zticd20hwpCreatePixelShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(HwContext*,
                                                                                         const uint32_t* tokens,
                                                                                         uint32_t count,
                                                                                         HwShader** shader) {
  ++ffeNeighbourCalls.createPixelShader;
  ffeNeighbourCalls.lastTokenCount = count;
  ffeNeighbourCalls.firstTokenOfLast = tokens && count ? tokens[0] : 0;
  ++liveBlocks;
  *shader = static_cast<HwShader*>(std::calloc(1, sizeof(HwShader)));
  (*shader)->serial = ++compiledShaders;
  return true;
}
extern "C" HRESULT __real__ZN5zticd15scReleaseShaderEPNS_8HwShaderEPNS_9CilDeviceE(HwShader*, CilDevice*);
extern "C" HRESULT __wrap__ZN5zticd15scReleaseShaderEPNS_8HwShaderEPNS_9CilDeviceE(HwShader* shader,
                                                                                  CilDevice* device) {
  ++ffeNeighbourCalls.releaseShader;
  ffeNeighbourCalls.lastReleased = shader;
  return __real__ZN5zticd15scReleaseShaderEPNS_8HwShaderEPNS_9CilDeviceE(shader, device);
}

namespace {

void* testAlloc(GlContext*, uint32_t bytes) {
  ++liveBlocks;
  return std::malloc(bytes);
}
void testFree(GlContext*, void* block) {
  --liveBlocks;
  std::free(block);
}

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class FfePixelCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ffeNeighbourCalls = {};
    compiledShaders = 0;
    liveBlocks = 0;
    // The allocator the WGL layer gives every context.
    t.gc->services.alloc = testAlloc;
    t.gc->services.free = testFree;
    t.gc->hw.device.hwContext = t.hw;
    t.gc->fogDensity = 0.5f;
    t.gc->fogStart = 10.0f;
    t.gc->fogEnd = 20.0f;
    ASSERT_TRUE(ffeInitFragmentState(t.gc, t.hw));
  }
  void TearDown() override {
    ffeFreeFragmentState(t.gc, t.hw);
    EXPECT_EQ(liveBlocks, 0);
    hwSettings.ZTGDW_OGL_ENABLEFFSHADERCACHE = 0;
  }
  FfeFragmentState& s() { return t.hw->ffeFragment; }
  // A distinct key per i: the coordinate counts of the eight units.
  void useKey(uint32_t i) {
    s().key = {};
    s().key.coordinates = i;
    ffeGetFragmentShader(t.hw);
  }
  std::vector<uint32_t> constant(uint32_t reg) {
    return std::vector<uint32_t>(t.hw->pixelConstantFile[reg], t.hw->pixelConstantFile[reg] + 4);
  }
  FfeTestContext t;
};

TEST_F(FfePixelCache, InitialisationWritesTheFixedConstantsAndStagesTheFog) {
  EXPECT_EQ(constant(0), (std::vector<uint32_t>{0x3F000000, 0x3F800000, 0x3D000000, 0x40800000}));
  EXPECT_EQ(constant(1), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(t.hw->pixelConstantDirty[0], 0x3u);
  EXPECT_EQ(t.hw->dirty.pixelStageDirty, 0x10u);
  EXPECT_EQ(s().keyChanged, 1u);
  EXPECT_EQ(s().stagedMask, 0x3FFu);
  const uint32_t fog[4] = {0xBEB8AA32, 0x40000000, 0xBF38AA32, 0x3DCCCCCD};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(bitsOf(s().staged[9][c]), fog[c]) << c;
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s().staged[k][c], 0.0f);
  // The free list runs through all 512 entries in pool order.
  uint32_t n = 0;
  for (FfeFragmentCacheEntry* e = s().freeList; e; e = e->lruNext, ++n) ASSERT_EQ(e, &s().pool[n]);
  EXPECT_EQ(n, 512u);
  EXPECT_EQ(s().lruHead, nullptr);
  EXPECT_EQ(liveBlocks, 2);  // the token buffer and the pool
}

TEST_F(FfePixelCache, AMissGeneratesAndCompilesAHitReusesTheShader) {
  useKey(0);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 1u);
  EXPECT_EQ(ffeNeighbourCalls.lastTokenCount, 8u);
  EXPECT_EQ(ffeNeighbourCalls.firstTokenOfLast, 0xFFFF0200u);
  HwShader* first = s().currentShader;
  ASSERT_NE(first, nullptr);
  useKey(0);  // the current entry
  useKey(0x12);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 2u);
  HwShader* second = s().currentShader;
  useKey(0);  // found in its bucket
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 2u);
  EXPECT_EQ(s().currentShader, first);
  useKey(0x12);
  EXPECT_EQ(s().currentShader, second);
  EXPECT_EQ(s().lruHead->shader, second);
  EXPECT_EQ(s().lruHead->lruNext->shader, first);
  EXPECT_EQ(s().lruHead->lruPrev, s().lruHead->lruNext);
  // The bucket of a key is the XOR of its 80 bytes.
  EXPECT_EQ(s().lruHead->bucket, 0x12u);
  EXPECT_EQ(s().lruHead->lruNext->bucket, 0u);
  // A hit moves its entry to the head of its bucket: 0x1200 shares 0x12's.
  FfeFragmentCacheEntry* of12 = s().lruHead;
  useKey(0x1200);
  EXPECT_EQ(s().buckets[0x12]->key.coordinates, 0x1200u);
  EXPECT_EQ(s().buckets[0x12]->bucketNext, of12);
  EXPECT_EQ(s().buckets[0x12]->bucketPrev, of12);
  useKey(0);
  useKey(0x12);
  EXPECT_EQ(s().buckets[0x12], of12);
  EXPECT_EQ(of12->bucketNext->key.coordinates, 0x1200u);
  EXPECT_EQ(of12->bucketNext->bucketNext, nullptr);
  EXPECT_EQ(of12->bucketPrev, of12->bucketNext);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 3u);
}

TEST_F(FfePixelCache, The513thKeyEvictsTheLeastRecentlyUsedEntry) {
  for (uint32_t i = 0; i < 512; ++i) useKey(i);
  EXPECT_EQ(s().freeList, nullptr);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 512u);
  useKey(0);  // key 0 used again: key 1 is now the least recent
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 512u);
  FfeFragmentCacheEntry* slotOfKey1 = s().lruHead->lruPrev;
  ASSERT_EQ(slotOfKey1->key.coordinates, 1u);
  HwShader* shaderOfKey1 = slotOfKey1->shader;
  useKey(512);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 513u);
  EXPECT_EQ(ffeNeighbourCalls.releaseShader, 1u);
  EXPECT_EQ(ffeNeighbourCalls.lastReleased, shaderOfKey1);
  EXPECT_EQ(s().lruHead, slotOfKey1);
  EXPECT_EQ(slotOfKey1->key.coordinates, 512u);
  useKey(0);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 513u);
  useKey(1);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 514u);
  // Every bucket chain still holds exactly the 512 cached keys.
  std::set<uint32_t> keys;
  for (uint32_t b = 0; b < 256; ++b)
    for (FfeFragmentCacheEntry* e = s().buckets[b]; e; e = e->bucketNext) {
      EXPECT_EQ(e->bucket, b);
      keys.insert(e->key.coordinates);
    }
  EXPECT_EQ(keys.size(), 512u);
  EXPECT_EQ(keys.count(2), 0u);  // key 2 went for key 1
}

TEST_F(FfePixelCache, EvictionAndReleaseFreeShadersAndTokenCopies) {
  hwSettings.ZTGDW_OGL_ENABLEFFSHADERCACHE = 1;
  useKey(0);
  FfeFragmentCacheEntry* e = s().currentEntry;
  ASSERT_EQ(e->tokenCopyBytes, 32u);
  EXPECT_EQ(std::vector<uint32_t>(e->tokenCopy, e->tokenCopy + 8),
            (std::vector<uint32_t>{0xFFFF0200, 0x0200001F, 0x80000000, 0x902F0000, 0x02000001, 0x802F0800, 0x90E40000,
                                   0x0000FFFF}));
  EXPECT_EQ(liveBlocks, 4);  // token buffer, pool, token copy, shader
  hwSettings.ZTGDW_OGL_ENABLEFFSHADERCACHE = 0;
  useKey(1);
  EXPECT_EQ(s().currentEntry->tokenCopy, nullptr);
  HwShader* current = s().currentShader;
  ASSERT_NE(current, nullptr);
  ffeEvictFragmentCacheEntry(t.gc);  // key 0
  EXPECT_EQ(ffeNeighbourCalls.releaseShader, 1u);
  EXPECT_EQ(s().currentShader, current);  // key 1's stays current
  EXPECT_EQ(liveBlocks, 3);  // its token copy and shader went
  EXPECT_EQ(s().freeList, e);
  EXPECT_EQ(s().lruHead->lruPrev, s().lruHead);  // one entry left
  ffeEvictFragmentCacheEntry(t.gc);
  EXPECT_EQ(liveBlocks, 2);
  EXPECT_EQ(s().lruHead, nullptr);
  EXPECT_EQ(s().currentEntry, nullptr);
  EXPECT_EQ(s().currentShader, nullptr);
  ffeEvictFragmentCacheEntry(t.gc);  // nothing left: nothing happens
  EXPECT_EQ(ffeNeighbourCalls.releaseShader, 2u);
}

TEST_F(FfePixelCache, AccumulationEntriesAreKeyedByTheirMode) {
  useKey(0);
  s().accumulation = 1;
  s().accumMode = 1;
  ffeGetFragmentShader(t.hw);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 2u);
  EXPECT_EQ(ffeNeighbourCalls.lastTokenCount, 27u);
  EXPECT_EQ(ffeNeighbourCalls.firstTokenOfLast, 0xFFFF0200u);
  FfeFragmentCacheEntry* accum = s().currentEntry;
  EXPECT_EQ(accum->accumMode, 1u);
  for (uint32_t w : accum->key.units[3]) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_EQ(accum->bucket, 1u);
  s().accumMode = 5;
  ffeGetFragmentShader(t.hw);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 3u);
  s().accumMode = 1;
  ffeGetFragmentShader(t.hw);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 3u);
  EXPECT_EQ(s().currentEntry, accum);
  // Back to fixed function: the key-0 entry (accumulation mode 0).
  s().accumulation = 0;
  ffeGetFragmentShader(t.hw);
  EXPECT_EQ(ffeNeighbourCalls.createPixelShader, 3u);
  EXPECT_EQ(s().currentEntry->accumMode, 0u);
  EXPECT_EQ(s().currentEntry->key.coordinates, 0u);
}

TEST_F(FfePixelCache, UploadWritesStagedSlotsOrAllOfC0ToC11AfterAnotherProgram) {
  ffeUploadFragmentConstants(t.hw);  // the initial staging: c2-c11
  EXPECT_EQ(t.hw->pixelConstantDirty[0], 0xFFFu);
  EXPECT_EQ(constant(11), (std::vector<uint32_t>{0xBEB8AA32, 0x40000000, 0xBF38AA32, 0x3DCCCCCD}));
  EXPECT_EQ(s().stagedMask, 0u);

  t.hw->pixelConstantDirty[0] = 0;
  t.hw->dirty.pixelStageDirty = 0;
  s().key.control |= 0x08000000;  // clamp
  const float env[4] = {1.5f, -0.25f, 0.25f, 0.75f};
  ffeStageEnvColorConstant(&s(), 8, env);  // no unit 8: the fog colour's slot stays
  EXPECT_EQ(s().stagedMask, 0u);
  ffeStageEnvColorConstant(&s(), 3, env);
  ffeUploadFragmentConstants(t.hw);
  EXPECT_EQ(t.hw->pixelConstantDirty[0], 0x20u);
  EXPECT_EQ(t.hw->dirty.pixelStageDirty, 0x10u);
  EXPECT_EQ(constant(5), (std::vector<uint32_t>{0x3F800000, 0, 0x3E800000, 0x3F400000}));

  // After an ARB fragment program: every register again.
  t.hw->pixelConstantDirty[0] = 0;
  std::memset(t.hw->pixelConstantFile, 0xAB, 13 * 16);
  t.hw->previousPipelineModes.fragmentPipelineMode = 2;
  s().key.control &= ~0x08000000u;
  ffeStageEnvColorConstant(&s(), 0, env);
  ffeUploadFragmentConstants(t.hw);
  EXPECT_EQ(t.hw->pixelConstantDirty[0], 0xFFFu);
  EXPECT_EQ(constant(0), (std::vector<uint32_t>{0x3F000000, 0x3F800000, 0x3D000000, 0x40800000}));
  EXPECT_EQ(t.hw->pixelConstantFile[1][0], 0u);
  EXPECT_EQ(t.hw->pixelConstantFile[1][1], 0xABABABABu);  // c1.y-w untouched
  EXPECT_EQ(constant(2), (std::vector<uint32_t>{0x3FC00000, 0xBE800000, 0x3E800000, 0x3F400000}));
  EXPECT_EQ(constant(5), (std::vector<uint32_t>{0x3F800000, 0, 0x3E800000, 0x3F400000}));
  EXPECT_EQ(constant(11), (std::vector<uint32_t>{0xBEB8AA32, 0x40000000, 0xBF38AA32, 0x3DCCCCCD}));
  EXPECT_EQ(constant(12), (std::vector<uint32_t>(4, 0xABABABAB)));  // beyond c11 nothing is written
}

TEST_F(FfePixelCache, FogConstantsForEqualStartAndEndAndAClampedColour) {
  t.gc->fogStart = t.gc->fogEnd = 5.0f;
  t.gc->fogDensity = 2.0f;
  t.gc->fogColor[0] = 2.0f;
  t.gc->fogColor[1] = -1.0f;
  t.gc->fogColor[2] = 0.5f;
  t.gc->fogColor[3] = 1.0f;
  t.gc->fragment.fragmentClamp = 1;  // GL_TRUE
  s().stagedMask = 0;
  ffeStageFogConstants(t.gc, &s());
  EXPECT_EQ(s().stagedMask, 0x300u);
  ffeUploadFragmentConstants(t.hw);
  EXPECT_EQ(constant(11), (std::vector<uint32_t>{0xC0B8AA32, 0x3F800000, 0xC038AA32, 0}));
  EXPECT_EQ(constant(10), (std::vector<uint32_t>{0x3F800000, 0, 0x3F000000, 0x3F800000}));
  t.gc->fragment.fragmentClamp = 0;
  ffeStageFogConstants(t.gc, &s());
  ffeUploadFragmentConstants(t.hw);
  EXPECT_EQ(constant(10), (std::vector<uint32_t>{0x40000000, 0xBF800000, 0x3F000000, 0x3F800000}));
}

TEST(FfePixelCacheAllocation, AFailedAllocationLeavesNothingHeld) {
  FfeTestContext t;
  static int calls = 0;
  calls = 0;
  t.gc->services.alloc = [](GlContext*, uint32_t bytes) -> void* { return ++calls == 2 ? nullptr : std::malloc(bytes); };
  t.gc->services.free = [](GlContext*, void* block) { std::free(block); };
  EXPECT_FALSE(ffeInitFragmentState(t.gc, t.hw));
  EXPECT_EQ(t.hw->ffeFragment.tokenBuffer, nullptr);
  EXPECT_EQ(t.hw->ffeFragment.pool, nullptr);
  // A draw then finds no program and compiles nothing.
  EXPECT_TRUE(ffeGetFragmentShader(t.hw));
  EXPECT_EQ(t.hw->ffeFragment.currentShader, nullptr);
}

}  // namespace
}  // namespace zticd

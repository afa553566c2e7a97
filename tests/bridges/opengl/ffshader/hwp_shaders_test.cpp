// Hardware shader creation and destruction: serials per kind, the compiled
// record with its cache, state words and upload, a failed compile handed
// back for destruction, failed allocations at every request, the state
// variant of two application profiles, the second compile of a small pixel
// program without it, and destruction through another context's options.
#include "ffshader/hwp_shaders.h"
#include "ffshader/hwp_shader_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "cil/cil_device.h"
#include "cil/os/block_pool.h"
#include "cil/os/os_hash_table.h"
#include "cil/os/os_memory.h"
#include "cil/profile_lookup.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "hw/programs/hw_arb_select.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_state_records.h"

namespace zticd {
namespace {

// The counters before any test created a shader.
const uint32_t kStartSerials[3] = {hwpVertexShaderSerial.load(), hwpGeometryShaderSerial.load(),
                                   hwpPixelShaderSerial.load()};

// The host's blocks and a countdown that fails one request; both the
// context's allocator and the compiler's callbacks count here.
std::set<void*> liveBlocks;
uint32_t requests = 0, failAt = 0, compilerFrees = 0;
// A countdown of the context's allocator alone.
uint32_t contextRequests = 0, contextFailAt = 0;
void* contextCalloc(GlContext*, uint32_t count, uint32_t size) {
  if (failAt && ++requests == failAt) return nullptr;
  if (contextFailAt && ++contextRequests == contextFailAt) return nullptr;
  void* b = std::calloc(count, size);
  liveBlocks.insert(b);
  return b;
}
void contextFree(GlContext*, void* block) {
  liveBlocks.erase(block);
  std::free(block);
}
uint32_t compilerAllocate(uint32_t size, uint32_t, void** out) {
  if (failAt && ++requests == failAt) return 1;
  *out = std::malloc(size ? size : 1);
  liveBlocks.insert(*out);
  return 0;
}
void compilerFree(void* block) {
  ++compilerFrees;
  liveBlocks.erase(block);
  std::free(block);
}
uint32_t compilerResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  if (failAt && ++requests == failAt) return 1;
  void* block = std::calloc(*capacity + grow, itemSize);
  liveBlocks.insert(block);
  if (*table) {
    std::memcpy(block, *table, size_t{*capacity} * itemSize);
    compilerFree(*table);
  }
  *table = block;
  *capacity += grow;
  return 0;
}

const uint32_t kVertexTokens[2] = {0xFFFE0300, 0x0000FFFF};
const uint32_t kPixelTokens[2] = {0xFFFF0200, 0x0000FFFF};
const uint32_t kGeometryTokens[2] = {0xFFFD0300, 0x0000FFFF};

class HwpShaders : public ::testing::Test {
 protected:
  void SetUp() override {
    osCreateHeap(nullptr);
    liveBlocks.clear();
    requests = failAt = compilerFrees = 0;
    contextRequests = contextFailAt = 0;
    scResetPassStubs();
    hw_ = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    hw_->services.calloc = contextCalloc;
    hw_->services.free = contextFree;
    options_.allocate = compilerAllocate;
    options_.free = compilerFree;
    options_.resize = compilerResize;
    pool_ = osBlockPoolCreate();
    options_.registerMapPool = pool_;
    hw_->compileOptions = &options_;
    hw_->outputMode = 7;
  }
  void TearDown() override {
    EXPECT_TRUE(liveBlocks.empty());
    EXPECT_EQ(pool_->firstPage ? pool_->firstPage->itemsInUse : 0u, 0u);
    osBlockPoolDestroy(pool_);
    std::free(hw_);
    scResetPassStubs();
    osDestroyHeap();
  }
  HwContext* hw_ = nullptr;
  ScCompileOptions options_ = {};
  BlockPool* pool_ = nullptr;
};

TEST(HwpShaderSerials, TheFirstShaderOfEachKindCountsFromItsStart) {
  EXPECT_EQ(kStartSerials[0], 1u);
  EXPECT_EQ(kStartSerials[1], 4u);
  EXPECT_EQ(kStartSerials[2], 1u);
}

TEST_F(HwpShaders, ACompiledShaderCarriesItsSerialCacheStateWordsAndUpload) {
  scPassStubsSucceed();
  struct Case {
    const char* what;
    bool (*create)(HwContext*, const uint32_t*, uint32_t, HwShader**);
    const uint32_t* tokens;
    std::atomic<uint32_t>* counter;
    uint32_t keyBytes, firstBaseWord, firstVariantWord;
  } const cases[] = {
      {"vertex", hwpCreateVertexShader, kVertexTokens, &hwpVertexShaderSerial, 108, 0x25005C14, 0x25002921},
      {"pixel", hwpCreatePixelShader, kPixelTokens, &hwpPixelShaderSerial, 148, 0x25003411, 0x25003411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->shaderStages[0].tail.vertex.workingKey[3] = 0x33;
    hw_->shaderStages[2].tail.pixel.workingKey[3] = 0x33;
    for (uint32_t i = 0; i < 18; ++i) hw_->shaderStages[2].tail.pixel.packets[i] = 0x500 + i;
    const uint32_t serial = c.counter->load();
    HwShader* s = nullptr;
    ASSERT_TRUE(c.create(hw_, c.tokens, 2, &s));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c.counter->load(), serial + 1);
    EXPECT_EQ(s->serial, serial);
    EXPECT_EQ(s->selectedIndex, -1);
    EXPECT_EQ(s->compileState->options, &options_);
    ASSERT_NE(s->variants, nullptr);
    EXPECT_EQ(s->variants->keyLength, c.keyBytes);
    EXPECT_EQ(s->variants->entriesInUse, 1u);
    // The variant cache: 4 buckets, room for 1 entry, a full table reported
    // (flags 2).
    EXPECT_EQ(s->variants->bucketCount, 4u);
    EXPECT_EQ(s->variants->bucketShift, 2u);
    EXPECT_EQ(s->variants->capacity, 1u);
    EXPECT_EQ(s->variants->flags, 2u);
    const ScCompiledShader* e = scVariantEntry(s, 0);
    EXPECT_EQ(e->ownerSerial, serial);
    EXPECT_EQ(e->keyCrc, 0u);
    EXPECT_EQ(e->key[3], 0x33u);
    EXPECT_EQ(s->baseWords[0], c.firstBaseWord);
    EXPECT_EQ(e->stateWords[0], c.firstVariantWord);
    // The context's device has no command manager here: no code block.
    EXPECT_EQ(e->codeBlock.allocation, nullptr);
    // The draw stages' record: the base block as the register image, entry
    // 0's words as the program words; no constants; finalised at its first
    // draw.
    ASSERT_NE(s->state, nullptr);
    EXPECT_EQ(s->state->hwShader, s);
    EXPECT_EQ(s->state->image[0], c.firstBaseWord);
    EXPECT_EQ(s->state->programWords[0], c.firstVariantWord);
    EXPECT_EQ(s->state->codeAllocation, nullptr);
    EXPECT_EQ(s->state->constantAllocation, nullptr);
    EXPECT_EQ(s->state->constantBufferMask, 0u);
    EXPECT_EQ(s->state->samplerUnitMap[0], -1);
    EXPECT_EQ(s->state->shaderModel, c.keyBytes == 148 ? 2u : 3u);
    EXPECT_EQ(s->linkageChanged, 1);
    if (c.keyBytes == 148) {
      // The pixel stage's four packets as its output packet: the export
      // table from word 1, the export count in word 10.
      EXPECT_EQ(s->state->outputPacket.words[0], 0x500u);
      EXPECT_EQ(s->state->outputPacket.words[17], 0x511u);
      EXPECT_EQ(s->state->outputPacket.exportTableWord, 1u);
      EXPECT_EQ(s->state->outputPacket.exportCountWord, 10u);
    }
    hwpDestroyShader(s, hw_);
    EXPECT_TRUE(liveBlocks.empty());
  }
}

TEST_F(HwpShaders, EachKindsImageIsItsWholeBaseBlock) {
  scPassStubsSucceed();
  const struct {
    bool (*create)(HwContext*, const uint32_t*, uint32_t, HwShader**);
    const uint32_t* tokens;
    uint32_t words;  // of the base block
  } cases[] = {{hwpCreateVertexShader, kVertexTokens, 24}, {hwpCreateGeometryShader, kGeometryTokens, 29},
               {hwpCreatePixelShader, kPixelTokens, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    HwShader* s = nullptr;
    ASSERT_TRUE(c.create(hw_, c.tokens, 2, &s));
    ASSERT_NE(s->state, nullptr);
    // Marked words past the block show what the copy took.
    for (uint32_t i = 0; i < 29; ++i) s->baseWords[i] = 0x100 + i;
    hwpFillShaderState(hw_, s, scVariantEntry(s, 0));
    for (uint32_t i = 0; i < 29; ++i) EXPECT_EQ(s->state->image[i], i < c.words ? 0x100 + i : 0u) << i;
    hwpDestroyShader(s, hw_);
  }
}

TEST_F(HwpShaders, AFailedCompileHandsTheRecordBackForDestruction) {
  struct Case {
    const char* what;
    bool (*create)(HwContext*, const uint32_t*, uint32_t, HwShader**);
    const uint32_t* tokens;
    std::atomic<uint32_t>* counter;
    bool options;
    uint32_t tokenCount;
  } const cases[] = {
      {"vertex, no end token", hwpCreateVertexShader, kVertexTokens, &hwpVertexShaderSerial, true, 1},
      {"geometry, no end token", hwpCreateGeometryShader, kGeometryTokens, &hwpGeometryShaderSerial, true, 1},
      {"pixel, no end token", hwpCreatePixelShader, kPixelTokens, &hwpPixelShaderSerial, true, 1},
      {"pixel, no compile options", hwpCreatePixelShader, kPixelTokens, &hwpPixelShaderSerial, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->compileOptions = c.options ? &options_ : nullptr;
    const uint32_t serial = c.counter->load();
    HwShader* s = nullptr;
    EXPECT_FALSE(c.create(hw_, c.tokens, c.tokenCount, &s));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->serial, 0u);
    EXPECT_NE(s->variants, nullptr);
    EXPECT_EQ(c.counter->load(), serial + 1);  // failed creations count too
    hwpDestroyShader(s, hw_);
    EXPECT_TRUE(liveBlocks.empty());
  }
  hwpDestroyShader(nullptr, hw_);
}

// The compiled-program observer: handed each successful compile's tokens,
// program kind and code length once, after the compile; never a failed one.
struct CompiledCall {
  const uint32_t* tokens;
  uint32_t count, kind, codeBytes;
};
std::vector<CompiledCall> compiledCalls;
void recordCompiled(const uint32_t* tokens, uint32_t count, uint32_t kind, uint32_t codeBytes) {
  compiledCalls.push_back({tokens, count, kind, codeBytes});
}

TEST_F(HwpShaders, TheCompiledProgramObserverSeesEachSuccessfulCompileOnce) {
  scPassStubsSucceed();
  compiledCalls.clear();
  hwpCompiledProgramObserver = recordCompiled;
  const struct {
    bool (*create)(HwContext*, const uint32_t*, uint32_t, HwShader**);
    const uint32_t* tokens;
    uint32_t count;
    bool compiles;
    uint32_t kind;
  } cases[] = {{hwpCreateVertexShader, kVertexTokens, 2, true, 0xFFFE},
               {hwpCreateGeometryShader, kGeometryTokens, 2, true, 0xFFFD},
               {hwpCreatePixelShader, kPixelTokens, 2, true, 0xFFFF},
               {hwpCreatePixelShader, kPixelTokens, 1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    compiledCalls.clear();
    HwShader* s = nullptr;
    EXPECT_EQ(c.create(hw_, c.tokens, c.count, &s), c.compiles);
    ASSERT_EQ(compiledCalls.size(), c.compiles ? 1u : 0u);
    if (c.compiles) {
      EXPECT_EQ(compiledCalls[0].tokens, c.tokens);
      EXPECT_EQ(compiledCalls[0].count, 2u);
      EXPECT_EQ(compiledCalls[0].kind, c.kind);
      EXPECT_EQ(compiledCalls[0].codeBytes, scVariantEntry(s, 0)->codeBytes);
      EXPECT_EQ(compiledCalls[0].codeBytes, s->codeSize);
      EXPECT_EQ(compiledCalls[0].codeBytes, 8u);  // the end word alone
    }
    hwpDestroyShader(s, hw_);
  }
  hwpCompiledProgramObserver = nullptr;
  compiledCalls.clear();
}

TEST_F(HwpShaders, AFailedAllocationAtAnyRequestLeavesNothingAfterDestruction) {
  scPassStubsSucceed();
  // The record itself: no shader at all.
  failAt = 1;
  HwShader* s = reinterpret_cast<HwShader*>(1);
  EXPECT_FALSE(hwpCreatePixelShader(hw_, kPixelTokens, 2, &s));
  EXPECT_EQ(s, nullptr);
  for (uint32_t at = 2;; ++at) {
    SCOPED_TRACE(at);
    requests = 0;
    failAt = at;
    s = nullptr;
    const bool ok = hwpCreateVertexShader(hw_, kVertexTokens, 2, &s);
    ASSERT_NE(s, nullptr);
    failAt = 0;
    hwpDestroyShader(s, hw_);
    EXPECT_TRUE(liveBlocks.empty());
    if (ok) {
      EXPECT_LT(requests, at) << "a failed request reported as success";
      break;
    }
    ASSERT_LT(at, 200u);
  }
}

// The compiler may absorb a failed request of its own (a value table built
// twice); the context's allocator serves the record, the literal copy and
// the state record, none of which a shader can go without. A program with
// the literal c0 = (1, 0.5, 0, 1) keeps a copy of it for its constant
// upload.
TEST_F(HwpShaders, AFailedContextAllocationIsNeverReportedAsSuccess) {
  scPassStubsSucceed();
  options_.vertexFloatConstants = 256;
  hw_->device.clientKind = 0x90000;  // literals are not uploaded on this family
  const uint32_t kLiteralTokens[] = {0xFFFE0200, 0x05000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x00000000,
                                     0x3F800000, 0x02000001, 0xC00F0000, 0xA0E40000, 0x0000FFFF};
  uint32_t failures = 0;
  for (uint32_t at = 1;; ++at) {
    SCOPED_TRACE(at);
    contextRequests = 0;
    contextFailAt = at;
    HwShader* s = nullptr;
    const bool ok = hwpCreateVertexShader(hw_, kLiteralTokens, 11, &s);
    contextFailAt = 0;
    if (at == 1) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(s, nullptr);
      ++failures;
      continue;
    }
    ASSERT_NE(s, nullptr);
    if (ok) {
      EXPECT_LT(contextRequests, at) << "a failed request reported as success";
      EXPECT_EQ(s->literals.constantCount, 16u);
      ASSERT_NE(s->literals.groupValues, nullptr);
      EXPECT_EQ(s->literals.groupValues[0][0], 0x3F800000u);
      EXPECT_EQ(s->literals.groupValues[0][1], 0x3F000000u);
      EXPECT_EQ(s->literals.groupValues[0][2], 0x00000000u);
      EXPECT_EQ(s->literals.groupValues[0][3], 0x3F800000u);
    } else {
      ++failures;
    }
    hwpDestroyShader(s, hw_);
    EXPECT_TRUE(liveBlocks.empty());
    if (ok) break;
    ASSERT_LT(at, 20u);
  }
  // The record, the literal copy and the state record.
  EXPECT_EQ(failures, 3u);
}

TEST_F(HwpShaders, TwoProfilesCompilePixelProgramsWithTheStateVariant) {
  ProfileRecord profile = {};
  CilChipClassRecord chip = {};
  hw_->device.profile = &profile;
  hw_->device.chipClass = &chip;
  struct Case {
    uint32_t profile, chipClass, outputMode, want;
  } const cases[] = {
      {136, 14, 0, 1}, {236, 13, 3, 1}, {136, 16, 0, 0}, {136, 14, 7, 0}, {135, 14, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile * 100 + c.chipClass);
    profile.ruleId = c.profile;
    chip.chipClass = c.chipClass;
    hw_->outputMode = c.outputMode;
    options_.stateVariant = 0;
    HwShader* s = nullptr;
    hwpCreatePixelShader(hw_, kPixelTokens, 2, &s);
    EXPECT_EQ(options_.stateVariant, c.want);
    hwpDestroyShader(s, hw_);
  }
}

TEST_F(HwpShaders, DestructionUsesTheDestroyingContextsOptions) {
  scPassStubsSucceed();
  HwShader* s = nullptr;
  ASSERT_TRUE(hwpCreateVertexShader(hw_, kVertexTokens, 2, &s));
  // A second context whose options free through the same host.
  ScCompileOptions other = options_;
  HwContext* second = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
  second->services = hw_->services;
  second->compileOptions = &other;
  options_.free = nullptr;  // the creating context's callbacks must not be used
  const uint32_t frees = compilerFrees;
  hwpDestroyShader(s, second);
  EXPECT_GT(compilerFrees, frees);
  EXPECT_TRUE(liveBlocks.empty());
  options_.free = compilerFree;
  // A context without options leaves the creating context's in force.
  ASSERT_TRUE(hwpCreateVertexShader(hw_, kVertexTokens, 2, &s));
  second->compileOptions = nullptr;
  const uint32_t before = compilerFrees;
  hwpDestroyShader(s, second);
  EXPECT_GT(compilerFrees, before);
  std::free(second);
}

// A pixel program of profile 136 compiled with the state variant: a
// sample straight from t0 becomes an input record. Under ZTGDW_ForceQXM7V a
// program that small (one input record, inputs t0, the sample and the
// position, 17 words inside the bounds 1..80, one unit) is compiled a second
// time without the state variant: no input record, the sample's unit used,
// 15 words; the context's setting is left as it was. A vertex program is
// compiled once either way. Every block of either compile is given back at
// destruction (the records and tables the state variant leaves included).
TEST_F(HwpShaders, ASmallPixelProgramOfTheStateVariantIsCompiledAgainWithoutIt) {
  scPassStubsSucceed();
  ProfileRecord profile = {};
  profile.ruleId = 136;
  CilChipClassRecord chip = {};
  chip.chipClass = 14;
  hw_->device.profile = &profile;
  hw_->device.chipClass = &chip;
  hw_->outputMode = 0;
  hw_->device.settings.ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V = 1;
  hw_->device.settings.ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V = 80;
  // ps_2_0: dcl t0; dcl_2d s0; texld r0, t0, s0; add oC0, r0, t0
  const uint32_t tokens[] = {0xFFFF0200, 0x0200001F, 0x80000000, 0xB00F0000, 0x0200001F, 0x90000000,
                             0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000002,
                             0x800F0800, 0x80E40000, 0xB0E40000, 0x0000FFFF};
  struct Row {
    uint32_t force;
    uint32_t compiles;  // against the first row's
    uint32_t records, codeBytes, units0;
  } const rows[] = {
      {0, 1, 1, 136, 0},
      {1, 2, 0, 120, 0x1},
  };
  uint32_t once = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.force);
    hw_->device.settings.ZTGDW_ForceQXM7V = r.force;
    scPassStubs.logCount = 0;
    options_.stateVariant = 0;
    HwShader* s = nullptr;
    ASSERT_TRUE(hwpCreatePixelShader(hw_, tokens, std::size(tokens), &s));
    if (!once) once = scPassStubs.logCount;
    ASSERT_NE(once, 0u);
    EXPECT_EQ(scPassStubs.logCount, r.compiles * once);
    EXPECT_EQ(options_.stateVariant, 1u);
    EXPECT_EQ(s->compileState->inputRecordCount, r.records);
    EXPECT_EQ(s->compileState->encode.usedUnits[0], r.units0);
    EXPECT_EQ(scVariantEntry(s, 0)->codeBytes, r.codeBytes);
    EXPECT_EQ(s->codeSize, r.codeBytes);
    EXPECT_EQ(s->variants->entriesInUse, 1u);
    hwpDestroyShader(s, hw_);
    EXPECT_TRUE(liveBlocks.empty());
  }
  // The vertex stage is never compiled again. Its input register map is
  // the compile state's own and goes back to the pool at destruction.
  // vs_2_0: dcl_position v0; mov oPos, v0
  const uint32_t vertexTokens[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                                   0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
  for (uint32_t force : {0u, 1u}) {
    SCOPED_TRACE(force);
    hw_->device.settings.ZTGDW_ForceQXM7V = force;
    scPassStubs.logCount = 0;
    HwShader* s = nullptr;
    ASSERT_TRUE(hwpCreateVertexShader(hw_, vertexTokens, std::size(vertexTokens), &s));
    if (force == 0) once = scPassStubs.logCount;
    EXPECT_EQ(scPassStubs.logCount, once);
    ASSERT_NE(pool_->firstPage, nullptr);
    EXPECT_GT(pool_->firstPage->itemsInUse, 0u);
    hwpDestroyShader(s, hw_);
    EXPECT_EQ(pool_->firstPage->itemsInUse, 0u);
  }
}

}  // namespace
}  // namespace zticd

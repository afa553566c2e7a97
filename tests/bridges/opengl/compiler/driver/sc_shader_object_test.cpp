// Shader objects: the variant cache's misses, hits and eviction, the
// chip-family shortcut, finalisation, the recompile rule, release without
// leaks (also after a failed allocation at every request of the compile),
// and the state words of a compiled shader and its variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cil/cil_device.h"
#include "cil/os/os_hash_table.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_state_words.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_final_assembly_double.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {

// The compile, wrapped at link time (CMakeLists.txt): the real one unless a
// test asks for a made-up small pixel program; each call notes the state
// variant it ran with.
extern "C" int32_t __real__ZN5zticd15scCompileShaderEPNS_14ScCompileInputEPNS_14ScCompileStateE(ScCompileInput*,
                                                                                                 ScCompileState*);
// No fixture resets this flag. A test that raises it must lower it right after its call, or later
// compiles, even those made by create(), would get the made-up program.
bool fakeSmallPixelProgram = false;
// Grows with each compile, create()'s included, and is not emptied between tests, so a test that
// compares it has to clear it just before the call it measures.
std::vector<uint32_t> compileVariants;
// The linker's wrap option sends calls of the mangled symbol here and resolves the __real_ name to
// the compiler's own function. The names are spelled out in mangled form, hence extern "C".
// Renaming the function, its namespace or its parameter types changes the symbol, and both names
// here and the link option must follow.
extern "C" int32_t __wrap__ZN5zticd15scCompileShaderEPNS_14ScCompileInputEPNS_14ScCompileStateE(ScCompileInput* in,
                                                                                                 ScCompileState* s) {
  // Noted before the branch, so that real and made-up compiles are both recorded.
  compileVariants.push_back(in->options->stateVariant);
  if (!fakeSmallPixelProgram)
    return __real__ZN5zticd15scCompileShaderEPNS_14ScCompileInputEPNS_14ScCompileStateE(in, s);
  // One input record, one input in register 0, 20 words of code, no temporaries.
  std::memset(s, 0, sizeof *s);
  // The state was just cleared, so its links to the options and the result have to be set again,
  // as the code working on the finished state reads them.
  s->options = in->options;
  s->kind = kScKindPixel;
  s->version = in->tokens[0];
  s->result = in->result;
  // These figures meet the recompile rule: one record, one input, a share of 32 (16 is enough for
  // 19 words) and 20 code words, within the 19 to 80 the test sets.
  s->inputRecordCount = 1;
  s->registerShare = 32;
  // Taken from the host's pool rather than from a static object, so that scTestMapItemsInUse sees
  // it and a record that is not given back shows up as a leak.
  auto* item = static_cast<ScMapEntry*>(scTakeMapItem(in->options->registerMapPool));
  std::memset(item, 0, sizeof *item);
  item->component[0] = {kScComponentUsed, 0, 5, 0, 0, 0};
  s->inputMap.entries[0] = item;
  s->inputMap.header.presence = 1;
  // A copy of pointers: the result's map and the state's map now name the same pool item. It
  // remains one item to give back, which is why the test expects a single item in use.
  std::memcpy(in->result->mapCopies, &s->inputMap, sizeof s->inputMap);
  void* code = nullptr;
  // 20 words of 8 bytes give the 160 bytes the test looks for. The block comes from the host's
  // allocator, so a first compile's code that was not freed would be counted as live.
  in->options->allocate(20 * 8, kScHostTag, &code);
  in->result->code = static_cast<uint64_t*>(code);
  in->result->codeBytes = 20 * 8;
  return 0;
}

namespace {

// The literal does not fit a signed 32-bit value, hence the cast. As an HRESULT it is the general
// failure code and negative, like the other failures that create() tells apart with rc >= 0.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

// Each test gets a zeroed pixel record with its compile state inside, a stage, a device and a
// counting host. create() builds the cache and compiles the base into entry 0; the tests then edit
// the applied key and select variants. TearDown releases the shader and checks that no host block
// or map item is left, so each test is also a leak test, and a shader released by its own test
// must stand a second release.
class ScShaderObject : public ::testing::Test {
 protected:
  void SetUp() override {
    scResetPassStubs();
    scPassStubsSucceed();
    scResetFinalAssemblyStubs();
    // The record is plain zeroed memory without constructors, and free() runs no destructors. What
    // the shader owns therefore has to go through scReleaseShader first.
    record_ = static_cast<HwPixelShader*>(std::calloc(1, sizeof(HwPixelShader)));
    shader_ = &record_->shader;
    shader_->compileState = &record_->compileState;
  }
  void TearDown() override {
    // Has to come before the free, as shader_ points into record_, and before the two counts,
    // which would otherwise include the blocks the shader still holds.
    scReleaseShader(shader_, &device_);
    std::free(record_);
    EXPECT_EQ(host_.liveBlocksExcept(), 0u);
    EXPECT_EQ(scTestMapItemsInUse(host_), 0u);
    scResetPassStubs();
    scResetFinalAssemblyStubs();
  }
  // What the creation does: the cache with the stage's key at entry 0, the
  // compile into it, the serial.
  int32_t create(uint32_t version, uint32_t keyWords) {
    // The upper half of the version token is the stage: 0xFFFF0200 gives 0xFFFF, the pixel stage,
    // and 0xFFFE0300 gives 0xFFFE.
    stage_.kind = version >> 16;
    const bool pixel = stage_.kind == kScStagePixel;
    // Anything but a pixel stage uses the vertex member of the tail, so the geometry test goes
    // through these key arrays as well.
    applied_ = pixel ? stage_.tail.pixel.appliedKey : stage_.tail.vertex.appliedKey;
    stage_.keyPointer = pixel ? stage_.tail.pixel.lookupKey : stage_.tail.vertex.lookupKey;
    // Key sizes are given in words, while the stage and the hash table count bytes.
    stage_.keyLength = keyWords * 4;
    stage_.boundShader = shader_;
    stage_.finalizeContext = &fc_;
    // Slot 2 is used for pixel and slot 0 for the rest. The finalisation gets both the applied key
    // and the lookup key through this context.
    fc_.stages[pixel ? 2 : 0] = {applied_, stage_.keyPointer};
    shader_->variants = osHashCreate(keyWords * 4, sizeof(ScCompiledShader), 4, 1, kOsHashReportFull);
    // Starts as "no entry", so the check for 0 below can pass only if the lookup wrote the index.
    uint32_t index = kOsHashNoEntry;
    // The key has to be in the table before the compile, because the compile writes its result
    // into the storage of entry 0. The base must get index 0: selection, eviction and release all
    // treat that entry as the base.
    EXPECT_EQ(osHashLookupInsert(stage_.keyPointer, shader_->variants, &index), kOsHashInserted);
    EXPECT_EQ(index, 0u);
    tokens_[0] = version;
    // No instruction stands between the version token and this one, so the compile runs on the
    // smallest possible stream.
    tokens_[1] = 0x0000FFFF;
    ScCompileInput in = {};
    in.options = &host_.options;
    in.tokens = tokens_;
    in.tokenCount = 2;
    in.result = scVariantEntry(shader_, 0);
    const int32_t rc = scCompileShader(&in, shader_->compileState);
    // The shader and its base carry the same serial, and a failed compile sets neither. A value
    // other than 0 lets the tests tell a stamped variant from one whose field is merely zero.
    if (rc >= 0) {
      shader_->serial = 7;
      scVariantEntry(shader_, 0)->ownerSerial = 7;
    }
    // Nothing is selected yet. The 0 left by calloc would mean that the base is already selected,
    // and the first choice of entry 0 could not be told from no change.
    shader_->selectedIndex = -1;
    return rc;
  }
  // Gives the entry a code array from the host, as final assembly would.
  void giveCode(ScCompiledShader* e) {
    void* block = nullptr;
    // In a helper, a failed ASSERT returns from the helper and not from the calling test, which
    // goes on with an entry without code.
    ASSERT_EQ(host_.options.allocate(16, kScHostTag, &block), 0u);
    e->code = static_cast<uint64_t*>(block);
    e->codeBytes = 16;
  }
  ScTestHost host_;
  CilDevice device_ = {};
  HwPixelShader* record_ = nullptr;
  HwShader* shader_ = nullptr;
  HwShaderStage stage_ = {};
  ScFinalizeContext fc_ = {};
  uint32_t tokens_[2] = {};
  uint32_t* applied_ = nullptr;
};

// scGetFinalProgram returns 1 when it had to insert an entry, which the caller must then finalise,
// and 0 when a usable entry was there. The steps build on each other: the base is entry 0, key
// word 3 = 0x55 makes entry 1 and 0x66 makes entry 2.
TEST_F(ScShaderObject, MissesInsertHitsReuseAndTheBaseServesWhenNothingIsPatched) {
  ASSERT_EQ(create(0xFFFE0300, kScVertexKeyWords), 0);
  ScCompiledShader* out = nullptr;
  // The final size asks for nothing: entry 0, ready, nothing inserted.
  scFinalAssemblyStubs.finalSize = 0;
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 0u);
  EXPECT_EQ(out, scVariantEntry(shader_, 0));
  EXPECT_EQ(shader_->selectedIndex, 0);
  EXPECT_EQ(shader_->selectionChanged, 1u);
  EXPECT_EQ(shader_->variants->entriesInUse, 1u);
  // A patched key: a new entry to finalise, stamped with the owner.
  scFinalAssemblyStubs.finalSize = 1;
  // Selection sets this flag but does not clear it, so the test lowers it to see whether the next
  // call raises it again.
  shader_->selectionChanged = 0;
  // The test writes the applied key alone. The selection carries the value over into the key it
  // looks up, as the key of the finalised entry shows further down.
  applied_[3] = 0x55;
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  EXPECT_EQ(out, scVariantEntry(shader_, 1));
  EXPECT_EQ(out->ownerSerial, 7u);
  EXPECT_EQ(out->keyCrc, shader_->variants->entries[1].crc);
  EXPECT_NE(out->keyCrc, 0u);
  EXPECT_EQ(shader_->selectedIndex, 1);
  EXPECT_EQ(shader_->selectionChanged, 1u);
  // Final assembly fails: the entry keeps its key, without state words.
  EXPECT_EQ(scFinalizeProgram(&stage_, &device_, out), kFail);
  EXPECT_EQ(out->key[3], 0x55u);
  EXPECT_EQ(out->compileState, shader_->compileState);
  EXPECT_EQ(out->stateWords[0], 0u);
  EXPECT_EQ(fc_.entry, out);
  // The same key again: found, no change reported.
  shader_->selectionChanged = 0;
  // A hit depends on the key alone: entry 1 counts as found although its final assembly has just
  // failed.
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 0u);
  EXPECT_EQ(out, scVariantEntry(shader_, 1));
  EXPECT_EQ(shader_->selectionChanged, 0u);
  // The compile state is shared by all variants, and selecting one points its result at that
  // entry.
  EXPECT_EQ(shader_->compileState->result, out);
  // A second key: entry 2.
  applied_[3] = 0x66;
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  EXPECT_EQ(out, scVariantEntry(shader_, 2));
  EXPECT_EQ(shader_->variants->entriesInUse, 3u);
  // With assembly succeeding, the variant gets its state words.
  scFinalAssemblyStubs.assembleResult = 0;
  EXPECT_EQ(scFinalizeProgram(&stage_, &device_, out), 0);
  // Words 0 and 3 are the first two headers of the vertex variant block, which
  // VariantBlocksOfEachKind checks in full.
  EXPECT_EQ(out->stateWords[0], 0x25002921u);
  EXPECT_EQ(out->stateWords[3], 0x25002948u);
}

TEST_F(ScShaderObject, AFullCacheDropsEveryVariantButTheBase) {
  ASSERT_EQ(create(0xFFFE0300, kScVertexKeyWords), 0);
  ScCompiledShader* out = nullptr;
  uint64_t* baseCode = scVariantEntry(shader_, 0)->code;
  // Keys 1 to 1023 and the base fill the table to exactly 1024 entries, so the next new key is the
  // first one without room.
  for (uint32_t k = 1; k < 1024; ++k) {
    applied_[1] = k;
    ASSERT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
    // Ten of the variants, k = 100 to 1000, own a code block. An eviction that reset the table
    // without freeing them would leave them for TearDown to count.
    if (k % 100 == 0) giveCode(out);
  }
  EXPECT_EQ(shader_->variants->entriesInUse, 1024u);
  EXPECT_GT(host_.liveBlocksExcept(), 10u);
  applied_[1] = 5000;
  // The insertion finds the table full, so entries 1 to 1023 are released and the key goes in
  // again as entry 1, beside the untouched base. The caller sees an ordinary miss.
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  EXPECT_EQ(out, scVariantEntry(shader_, 1));
  EXPECT_EQ(shader_->selectedIndex, 1);
  EXPECT_EQ(shader_->variants->entriesInUse, 2u);
  EXPECT_EQ(scVariantEntry(shader_, 0)->code, baseCode);
  // An evicted key is new again.
  applied_[1] = 300;
  // Key 300 was in the table with a code block before the eviction. That it now comes back as a
  // miss, at index 2, shows that the hash chains were emptied along with the entries.
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  EXPECT_EQ(out, scVariantEntry(shader_, 2));
}

// An unchanged stage is recognised by its dirty bits and by the generation kept in the shader. The
// rows run in order on the same stage, so the expected generations build up: 1, then 2 after the
// dirty row, and still 2 for the other family.
TEST_F(ScShaderObject, ChipFamilyA0SkipsTheLookupOfAnUnchangedStage) {
  ASSERT_EQ(create(0xFFFE0300, kScVertexKeyWords), 0);
  ScCompiledShader* out = nullptr;
  struct Case {
    uint32_t family, dirty, wantSizeCalls, wantGeneration;
  } const cases[] = {
      {0xA0000, 0x40, 0, 1},  // only the ignored bit: the previous variant
      {0xA0000, 0x41, 1, 2},  // dirty: the generation moves, the key is hashed
      {0x90000, 0x40, 1, 2},  // other families always hash
  };
  // The first selection always looks up.
  device_.clientKind = 0xA0000;
  stage_.generation = 1;
  applied_[2] = 9;
  // Makes entry 1 the selected variant; each row below has to arrive at it again, by the shortcut
  // or by hashing.
  ASSERT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirty);
    device_.clientKind = c.family;
    stage_.tail.vertex.dirty = c.dirty;
    // The counter is never reset within the test, so the difference over one call tells whether
    // that call went through the lookup (1) or took the shortcut (0).
    const uint32_t calls = scFinalAssemblyStubs.finalSizeCalls;
    EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 0u);
    EXPECT_EQ(out, scVariantEntry(shader_, 1));
    EXPECT_EQ(scFinalAssemblyStubs.finalSizeCalls - calls, c.wantSizeCalls);
    EXPECT_EQ(stage_.generation, c.wantGeneration);
    // The shader's copy of the generation is checked for this family alone, since the shortcut is
    // what compares it.
    if (c.family == 0xA0000) EXPECT_EQ(shader_->stageGeneration, c.wantGeneration);
  }
}

TEST_F(ScShaderObject, ChipFamilyA0IgnoresTwoPixelKeyInputs) {
  ASSERT_EQ(create(0xFFFF0200, kScPixelKeyWords), 0);
  device_.clientKind = 0xA0000;
  ScCompiledShader* out = nullptr;
  applied_[4] = 1;
  ASSERT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  // Bits 0x800 and 0x1000000 of the first dirty word are the ignored ones, and 0x1000800 is both
  // together. Any bit checked in the second word forces a lookup. The last row shows that the
  // shortcut works again after lookups.
  struct Case {
    uint32_t dirty0, dirty1, wantSizeCalls;
  } const cases[] = {{0x1000800, 0, 0}, {0x1, 0, 1}, {0, 0x1, 1}, {0x800, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirty0 + c.dirty1);
    stage_.tail.pixel.dirty[0] = c.dirty0;
    stage_.tail.pixel.dirty[1] = c.dirty1;
    const uint32_t calls = scFinalAssemblyStubs.finalSizeCalls;
    EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 0u);
    EXPECT_EQ(scFinalAssemblyStubs.finalSizeCalls - calls, c.wantSizeCalls);
  }
}

TEST_F(ScShaderObject, AGeometryVariantsOutputRecordsGoBackWithIt) {
  ASSERT_EQ(create(0xFFFD0300, kScGeometryKeyWords), 0);
  // The geometry form keeps its output map 8 bytes into the copies.
  auto* out = reinterpret_cast<ScOutputMap*>(scVariantEntry(shader_, 0)->mapCopies + 8);
  for (uint32_t i : {0u, 31u}) {
    // An empty slot shows that the 8-byte offset does not land on a pointer the compile stored,
    // which the next line would overwrite and lose.
    ASSERT_EQ(out->entries[i], nullptr);
    // The map's presence mask is not updated, so the release has to find these records by their
    // pointers.
    out->entries[i] = static_cast<ScMapEntry*>(scTakeMapItem(host_.options.registerMapPool));
  }
  scReleaseShader(shader_, &device_);
  EXPECT_EQ(scTestMapItemsInUse(host_), 0u);
}

TEST_F(ScShaderObject, AVertexProgramsInputRecordsGoBackWithIt) {
  ASSERT_EQ(create(0xFFFE0300, kScVertexKeyWords), 0);
  for (uint32_t i : {0u, 7u, 48u}) {
    auto* item = static_cast<ScMapEntry*>(scTakeMapItem(host_.options.registerMapPool));
    ASSERT_NE(item, nullptr);
    shader_->compileState->inputMap.entries[i] = item;
  }
  // Exactly the three taken here, so the compile of the empty program holds no items of its own
  // that could blur the count.
  EXPECT_EQ(scTestMapItemsInUse(host_), 3u);
  scReleaseShader(shader_, &device_);
  EXPECT_EQ(scTestMapItemsInUse(host_), 0u);
}

TEST_F(ScShaderObject, APixelBaseThatNeedsTheOutputPatchDrawsThroughItsPatchedVariant) {
  ASSERT_EQ(create(0xFFFF0200, kScPixelKeyWords), 0);
  // Final assembly would ask for nothing (size 0), and the base would normally serve. This mark
  // alone makes the selection add the patch bit to the key and insert a variant.
  scVariantEntry(shader_, 0)->pixelOutputCheck = 1;
  scFinalAssemblyStubs.finalSize = 0;
  ScCompiledShader* out = nullptr;
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
  EXPECT_EQ(out, scVariantEntry(shader_, 1));
  // Byte 3 of a little-endian word holds bits 24 to 31, so 0x40 there is bit 30. Keys lie one
  // after another in the table, hence the offset of one whole key to reach entry 1.
  EXPECT_EQ(shader_->variants->keys[kScPixelKeyWords * 4 * 1 + 3] & 0x40, 0x40);  // bit 30 of word 0
  // The patch bit belongs to the cached key. Left in the stage's own keys, it would carry over
  // into the next selection.
  EXPECT_EQ(stage_.tail.pixel.lookupKey[0], 0u);
  EXPECT_EQ(stage_.tail.pixel.appliedKey[0], 0u);
  // The option byte's bit 0x2 lets the base serve.
  host_.options.flags |= 0x2;
  EXPECT_EQ(scGetFinalProgram(&stage_, &device_, &out), 0u);
  EXPECT_EQ(out, scVariantEntry(shader_, 0));
}

TEST_F(ScShaderObject, ReleaseGivesBackEveryVariantAndTheCompileBuffers) {
  ASSERT_EQ(create(0xFFFF0200, kScPixelKeyWords), 0);
  ScCompiledShader* out = nullptr;
  for (uint32_t k = 1; k <= 3; ++k) {
    applied_[5] = k;
    ASSERT_EQ(scGetFinalProgram(&stage_, &device_, &out), 1u);
    giveCode(out);
    out->extra = nullptr;
    void* extra = nullptr;
    // Each of the three variants now owns two host blocks, its code and this one, so the release
    // has six to find besides the compile's own.
    ASSERT_EQ(host_.options.allocate(8, kScHostTag, &extra), 0u);
    out->extra = extra;
    out->extraFlag = 1;
  }
  // Keeping the base leaves entry 0 and its code.
  scReleaseVariants(&device_, shader_, 1);
  EXPECT_EQ(shader_->variants->entriesInUse, 1u);
  EXPECT_EQ(scReleaseShader(shader_, &device_), 0);
  EXPECT_EQ(shader_->variants, nullptr);
  EXPECT_EQ(host_.liveBlocksExcept(), 0u);
  // The release clears the state's link to the host options along with the buffers, so the next
  // release has nothing to give back. TearDown relies on this as well.
  EXPECT_EQ(shader_->compileState->options, nullptr);
  // A second release finds nothing left.
  EXPECT_EQ(scReleaseShader(shader_, &device_), 0);
}

// Each round lets one request fail, the first, then the second and so on, and releases whatever
// the half-finished compile left. The loop ends with the first compile that succeeds, when failAt
// lies past the requests that can make it fail.
TEST_F(ScShaderObject, AFailedAllocationAtAnyRequestOfTheCompileLeavesNothingAfterRelease) {
  for (uint32_t failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    // The host counts requests from here, so the count must start at 0 in each round for failAt to
    // name a position within this compile.
    host_.requests = 0;
    host_.failAt = failAt;
    const int32_t rc = create(0xFFFF0200, kScPixelKeyWords);
    // Switched off before the release, so that the round tests a failure during the compile and
    // nothing later.
    host_.failAt = 0;
    scReleaseShader(shader_, &device_);
    EXPECT_EQ(host_.liveBlocksExcept(), 0u);
    EXPECT_EQ(scTestMapItemsInUse(host_), 0u);
    // The next round needs a record like a newly created one. The wipe also clears the pointer to
    // the compile state, which create() passes to the compile, so it is set again at once.
    std::memset(record_, 0, sizeof *record_);
    shader_->compileState = &record_->compileState;
    if (rc >= 0) break;
    // Keeps a compile that never succeeds from looping forever.
    ASSERT_LT(failAt, 200u);
  }
}

TEST_F(ScShaderObject, ASmallPixelProgramIsCompiledAgainWithoutTheStateVariant) {
  ASSERT_EQ(create(0xFFFF0200, kScPixelKeyWords), 0);  // the cache and entry 0
  ScCompiledShader* entry = scVariantEntry(shader_, 0);
  entry->key[0] = 0x77;
  // The made-up program has 20 words, just above the lower limit, so its size does not stop the
  // recompile.
  device_.settings.ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V = 19;
  device_.settings.ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V = 80;
  struct Case {
    uint32_t force, variant;
    std::vector<uint32_t> compiles;  // the state variant of each compile
  } const cases[] = {
      {0, 1, {1}},     // the setting off: compiled once
      {1, 0, {0}},     // no state variant: nothing to drop
      {1, 1, {1, 0}},  // compiled again without it, the value restored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.force * 10 + c.variant);
    scReleaseShader(shader_, &device_);  // the previous compile's buffers
    // The release above also dropped the cache, and with it the storage that entry pointed into. A
    // new table is made and entry is fetched again before use.
    shader_->variants = osHashCreate(kScPixelKeyWords * 4, sizeof(ScCompiledShader), 4, 1, kOsHashReportFull);
    uint32_t index = 0;
    ASSERT_EQ(osHashLookupInsert(applied_, shader_->variants, &index), kOsHashInserted);
    entry = scVariantEntry(shader_, 0);
    entry->key[0] = 0x77;
    device_.settings.ZTGDW_ForceQXM7V = c.force;
    host_.options.stateVariant = c.variant;
    // Raised for this one call, so that both of its compiles give the small program.
    fakeSmallPixelProgram = true;
    compileVariants.clear();
    ScCompileInput in = {};
    in.options = &host_.options;
    in.tokens = tokens_;
    in.tokenCount = 2;
    in.result = entry;
    EXPECT_EQ(scCompileWithRetry(shader_, &device_, &in), 0);
    fakeSmallPixelProgram = false;
    EXPECT_EQ(compileVariants, c.compiles);
    // The second compile runs with the option lowered to 0; the host's value must be back
    // afterwards, as the options are shared with later compiles.
    EXPECT_EQ(host_.options.stateVariant, c.variant);
    // The flag protects the cache while the first compile's buffers are released, as entry lives
    // inside that cache. It must be down again afterwards, or a later full release would keep the
    // variants.
    EXPECT_EQ(shader_->flags & kHwShaderKeepVariants, 0u);
    EXPECT_NE(shader_->variants, nullptr);  // the cache stays
    EXPECT_EQ(entry->key[0], 0x77u);
    EXPECT_EQ(entry->codeBytes, 160u);
    // Only the last compile's code and input record are held.
    EXPECT_EQ(host_.liveBlocksExcept(entry->code), 0u);
    // The first compile's record went back to the pool; two in use here would mean that the second
    // compile overwrote the pointer to it.
    EXPECT_EQ(scTestMapItemsInUse(host_), 1u);
  }
}

TEST_F(ScShaderObject, TheRecompileRuleAsksForSmallPixelPrograms) {
  ScMapEntry entries[6] = {};
  for (ScMapEntry& e : entries) e.component[0] = {kScComponentUsed, 0, 5, 0, 0, 0};
  ScCompiledShader result = {};
  device_.settings.ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V = 19;
  device_.settings.ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V = 80;
  // The first four rows mark what passes: one resource bit or none, two records, five inputs, and
  // 19 or 80 words. The false rows each change one thing from the "small" row to cross a limit, so
  // a failure names the condition that broke.
  struct Case {
    const char* what;
    uint32_t version, units0, units3, records, inputs, usage31, words;
    uint8_t share;
    bool want;
  } const cases[] = {
      {"small", 0xFFFF0200, 0x1, 0, 1, 1, 0, 19, 16, true},
      {"two resources in one byte", 0xFFFF0200, 0x6, 0, 1, 1, 0, 19, 16, false},
      {"one resource in the top word", 0xFFFF0200, 0, 0x80000000, 1, 1, 0, 19, 16, true},
      {"two records, five inputs, 80 words", 0xFFFF0200, 0, 0, 2, 5, 0, 80, 32, true},
      {"vertex program", 0xFFFE0200, 0x1, 0, 1, 1, 0, 19, 16, false},
      {"two resources", 0xFFFF0200, 0x1, 0x80000000, 1, 1, 0, 19, 16, false},
      {"three records", 0xFFFF0200, 0x1, 0, 3, 1, 0, 19, 16, false},
      {"six inputs", 0xFFFF0200, 0x1, 0, 1, 6, 0, 19, 16, false},
      {"only an input of usage 31", 0xFFFF0200, 0x1, 0, 1, 1, 1, 19, 16, false},
      {"18 words", 0xFFFF0200, 0x1, 0, 1, 1, 0, 18, 16, false},
      {"81 words", 0xFFFF0200, 0x1, 0, 1, 1, 0, 81, 16, false},
      {"too many temporaries", 0xFFFF0200, 0x1, 0, 1, 1, 0, 19, 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScCompileState& s = record_->compileState;
    std::memset(&s, 0, sizeof s);
    s.version = c.version;
    s.encode.usedUnits[0] = c.units0;
    s.encode.usedUnits[3] = c.units3;
    s.inputRecordCount = static_cast<uint8_t>(c.records);
    for (uint32_t i = 0; i < c.inputs; ++i) {
      // The first usage31 inputs get usage 31, which the rule does not count. With one such input
      // and no other, the program has no input left and is not compiled again.
      entries[i].component[0].usage = i < c.usage31 ? 31 : 5;
      s.inputMap.entries[i] = &entries[i];
      s.inputMap.header.presence |= 1ull << i;
    }
    // The limits are in instruction words of 8 bytes: 19 words are 152 bytes.
    result.codeBytes = c.words * 8;
    s.result = &result;
    s.registerShare = c.share;
    EXPECT_EQ(scWantsPlainRecompile(&s, &device_), c.want);
    // The state still points at result and entries, which are locals of this test. TearDown's
    // release would otherwise follow those pointers and try to give back records that never came
    // from the pool.
    std::memset(&s, 0, sizeof s);
  }
}

// ---- state words ----

class ScStateWords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The geometry record serves the vertex and pixel tests too; the kind each test sets in the
    // state decides which block is built.
    record_ = static_cast<HwGeometryShader*>(std::calloc(1, sizeof(HwGeometryShader)));
    shader_ = &record_->shader;
    s_ = &record_->compileState;
    shader_->compileState = s_;
  }
  // No compile runs in these tests and the map entries are members of the fixture, so there is
  // nothing to release but the record.
  void TearDown() override { std::free(record_); }
  // Input entry i with its first component in register code `code`.
  void input(uint32_t i, uint32_t code) {
    // A register code is register × 4 + component: 4 is r1.x and 14 is r3.z.
    inputs_[i].component[0] = {kScComponentUsed, 0, 5, 0, 0, static_cast<int32_t>(code)};
    s_->inputMap.entries[i] = &inputs_[i];
    s_->inputMap.header.presence |= 1ull << i;
  }
  std::vector<uint32_t> base(uint32_t n) const { return {shader_->baseWords, shader_->baseWords + n}; }
  HwGeometryShader* record_ = nullptr;
  HwShader* shader_ = nullptr;
  ScCompileState* s_ = nullptr;
  ScMapEntry inputs_[49] = {};
  ScMapEntry outputs_[32] = {};
  CilDevice device_ = {};
  CilChipCaps caps_ = {};
};

// The input table takes one byte per register, holding the entry that feeds it: register 0 gets
// entry 3 and register 1 entry 0, hence 0x0003. Constants count in groups of 16, so 20 of them
// need 2. The upper half of word 17 is the register count, 8 / 4 + 1 = 3.
TEST_F(ScStateWords, VertexBaseBlock) {
  s_->kind = kScKindVertex;
  s_->version = 0xFFFE0300;
  s_->usedConstants = 20;
  s_->inputMap.header.componentCount = 8;
  input(0, 4);   // register 1
  input(3, 0);   // register 0
  s_->stateSource.specialInputs[0][0] = 0x1 | 2 << 1;  // present, offset 2
  s_->stateSource.specialInputs[0][1] = 3;
  s_->stateSource.indexedSlots = 3;
  s_->stateSource.compileFlags = 0x40;
  scBuildShaderStateBlock(shader_, &device_);
  EXPECT_EQ(base(24), (std::vector<uint32_t>{
                          0x25005C14, 0x00013000,                                      // extent 8: field 1
                          0x25075DE0, 0x00000003, 0, 0, 0, 0, 0, 0, 0,                 // r0: entry 3, r1: entry 0
                          0x25002921, 0x00000200, 0x1F80,                              // 20 constants: 2 groups
                          0x25002900, 0x00008200,                                      // special 0: code 0 + 2
                          0x2500294C, 0x00030002,                                      // c = 8/4 + 1, 3 slots
                          0x250029B1, 0x40000000, 0xC0000000,                          // model 3
                          0x25000E81, 0x00040400, 0x00040400}));
  EXPECT_EQ(s_->stateSource.scratchBytes, 192u);  // 3 slots x 64
}

// With 4 components the extent word is the same as with 8 in the test above. Register 0 is fed by
// entry 6, and the byte of the unused register 1 repeats it, giving 0x0606.
TEST_F(ScStateWords, OneInputRegisterOnAWideChipTakesOneAndCopiesTheFirstEntry) {
  s_->kind = kScKindVertex;
  s_->version = 0xFFFE0400;
  s_->inputMap.header.componentCount = 4;
  input(6, 0);
  caps_.flags = 0x200;
  device_.caps = &caps_;
  s_->stateSource.creationFlags = 0x2;
  scBuildShaderStateBlock(shader_, &device_);
  EXPECT_EQ(shader_->baseWords[1], 0x00013000u);
  EXPECT_EQ(shader_->baseWords[3], 0x00000606u);
  EXPECT_EQ(shader_->baseWords[19], 0u);  // model 4
  EXPECT_EQ(shader_->baseWords[22], 0u);  // creation flag 0x2
}

// Word 17 carries a register number in its upper half. Code 21 is r5.y, so the outputs reach
// register 5 and the word becomes 0x50000; counting first components alone stops at code 8, r2.
TEST_F(ScStateWords, RegisterFileWordByCompileFlags) {
  s_->kind = kScKindVertex;
  s_->version = 0xFFFE0300;
  s_->inputMap.header.componentCount = 12;
  outputs_[0].component[0] = {kScComponentUsed, 0, 5, 0, 0, 8};   // r2.x
  outputs_[0].component[2] = {kScComponentUsed, 0, 5, 0, 0, 21};  // r5.y
  // Code 60 is r15, which would give 0xF0000 if an output outside the map were counted.
  outputs_[1].component[0] = {kScComponentUsed, 0, 5, 0, 0, 60};  // not in the map
  s_->outputMap.entries[0] = &outputs_[0];
  s_->outputMap.header.presence = 1;
  s_->stateSource.thirdRegisterCount = 28;
  struct Case {
    uint32_t flags, layout, want;
  } const cases[] = {
      {0x40, 0, 0x40000},   // inputs 12 / 4 + 1
      {0x80, 0, 0x50000},   // the highest output register
      {0x80, 1, 0x20000},   // only the first component of each output
      {0xC0, 0, 0x50000},   // raised to the outputs
      {0x140, 0, 0x70000},  // replaced by the third count, 28 / 4
      {0, 0, 0},
  };
  // The block is rebuilt over the previous row's words. The last row expects 0 after 0x70000, so
  // the word must be written even when no flag asks for a count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 10 + c.layout);
    s_->stateSource.compileFlags = c.flags;
    s_->stateSource.layoutFlags = c.layout;
    scBuildShaderStateBlock(shader_, &device_);
    EXPECT_EQ(shader_->baseWords[17], c.want);
  }
}

TEST_F(ScStateWords, GeometryBaseBlock) {
  s_->kind = kScKindGeometry;
  s_->version = 0xFFFD0400;
  s_->usedConstants = 16;
  s_->stateSource.outputTopology = 5;
  s_->stateSource.streamCounts[0] = 2;
  // Four selectors of 2 bits make a byte: 0, 1, 2, 3 give 0xE4. The second entry has 3 in its
  // first place and zeros after it, so its byte is 0x03 and the word reads 0x03E4. Words without
  // entries keep 0xE4 in each byte, each component selecting itself.
  s_->stateSource.streamSelectors[0][0][0] = 0;
  s_->stateSource.streamSelectors[0][0][1] = 1;
  s_->stateSource.streamSelectors[0][0][2] = 2;
  s_->stateSource.streamSelectors[0][0][3] = 3;
  s_->stateSource.streamSelectors[0][1][0] = 3;
  s_->stateSource.geometrySpecialFlag = 1;
  s_->stateSource.geometryFlags[1] = 1;
  scBuildShaderStateBlock(shader_, &device_);
  EXPECT_EQ(base(29), (std::vector<uint32_t>{
                          0x25002A51, 0x00000180, 0x1F80, 0x25002A7C, 0, 0x25002AE1, 0, 0xC0000000,
                          0x25002B08, 0x00008000,
                          0x25082AE4, 0x000003E4, 0xE4E4E4E4, 0xE4E4E4E4, 0xE4E4E4E4,  // stream 0: two entries
                          0xE4E4E4E4, 0xE4E4E4E4, 0xE4E4E4E4, 0xE4E4E4E4, 0xE4E4E4E4,
                          0x25002D3D, 0, 3,                                              // topology 5: 0
                          0x2500100D, 0, 0x2000000, 0x25001401, 0x2000, 0x2000}));
}

TEST_F(ScStateWords, PixelBaseBlockAndItsWrittenTargets) {
  s_->kind = kScKindPixel;
  s_->version = 0xFFFF0300;
  for (uint32_t i : {0u, 2u, 3u}) {
    // The index is both the map position and the bits from 10 up in the first field. Usage 8 is a
    // colour and 12 is depth, so the mask is 1 << 0 | 1 << 2 = 5, without a bit for entry 3.
    outputs_[i].component[0] = {static_cast<uint16_t>(kScComponentUsed | i << 10), 0, i == 3 ? 12u : 8u, 0, 0, 0};
    s_->outputMap.entries[i] = &outputs_[i];
  }
  device_.clientKind = 0x40000;
  s_->stateSource.compileFlags = 0x401;
  scBuildShaderStateBlock(shader_, &device_);
  EXPECT_EQ(shader_->writtenTargets, 5u);  // colours 0 and 2; depth does not count
  EXPECT_EQ(base(19), (std::vector<uint32_t>{0x25003411, 0, 0x1F80, 0x2500343C, 0, 0x250034A1, 0x40000000,
                                             0xC0000000, 0x25001001, 0, 1, 0x25002001, 0, 0x860000, 0x25005800,
                                             0x5, 0, 0, 0}));
}

TEST_F(ScStateWords, VariantBlocksOfEachKind) {
  ScCompiledShader entry = {};
  entry.compileState = s_;
  entry.tempRegisterCount = 5;
  entry.secondRegisterCount = 3;
  // A recognisable value: it must turn up unchanged in word 4 of both the vertex and the pixel
  // block.
  entry.codeBlock.addressWord = 0x12340000;
  // Vertex with a clip distance in two components of output 2.
  s_->kind = kScKindVertex;
  auto* out = reinterpret_cast<ScOutputMap*>(entry.mapCopies);
  outputs_[2].component[0] = {kScComponentUsed, 0, 20, 0, 0, 0};
  outputs_[2].component[1] = {kScComponentUsed, 0, 21, 0, 0, 0};
  out->entries[2] = &outputs_[2];
  outputs_[3].component[0] = {kScComponentUsed, 0, 21, 0, 0, 0};  // not in the map
  entry.writesDistances = 1;
  scBuildStateWords(&entry, &device_);
  EXPECT_EQ(std::vector<uint32_t>(entry.stateWords, entry.stateWords + 11),
            (std::vector<uint32_t>{0x25002921, 0x14006000, 0xFC0FE000, 0x25002948, 0x12340000, 0x25000E85,
                                   0x00406000, 0x1FFFE000, 0x25000E81, 0x00080000, 0x180000}));
  // Pixel: two inputs in registers 0 and 3, a shift of one register from 8.
  s_->kind = kScKindPixel;
  s_->inputRecordCount = 2;
  // The same bytes hold an output map for the vertex form and an input map for the pixel form.
  // Without the wipe, the vertex output pointer would be read as an input record.
  std::memset(entry.mapCopies, 0, sizeof entry.mapCopies);
  auto* in = reinterpret_cast<ScInputMap*>(entry.mapCopies);
  inputs_[0].component[0] = {kScComponentUsed, 0, 5, 0, 0, 1};    // r0.y
  inputs_[1].component[0] = {kScComponentUsed, 0, 5, 0, 0, 14};   // r3.z
  inputs_[33].component[0] = {kScComponentUsed, 0, 5, 0, 0, 3};   // entry 33: .w
  in->entries[0] = &inputs_[0];
  in->entries[1] = &inputs_[1];
  in->entries[33] = &inputs_[33];
  // The threshold is a register code, so 8 means r2.x. Code 1 lies below it and stays in r0; code
  // 14 lies above it, and r3 becomes r4. Word 14 has 2 bits per register for the first component:
  // 1 for r0 and 2 << 8 for r4 give 0x201.
  entry.inputShiftThreshold = 8;
  entry.inputShiftAmount = 1;
  scBuildStateWords(&entry, &device_);
  EXPECT_EQ(std::vector<uint32_t>(entry.stateWords, entry.stateWords + 19),
            (std::vector<uint32_t>{0x25003411, 0x14006000, 0xFC0FE000, 0x25003438, 0x12340000, 0x25002001, 0,
                                   0x2081000, 0x25005801, 0, 0, 0x25005400, 0x00060062, 0x25025404,
                                   0x00000201,  // r0: 1, r4 (3 + shift): 2
                                   0, 0, 0x25005410, 0x0000000C}));
}

TEST_F(ScStateWords, PixelInputCountWordByChip) {
  ScCompiledShader entry = {};
  entry.compileState = s_;
  s_->kind = kScKindPixel;
  s_->inputRecordCount = 2;
  CilChipClassRecord chip = {};
  device_.chipClass = &chip;
  device_.caps = &caps_;
  // Spare registers are the temporaries, shifted down, minus the two inputs. The count appears
  // twice in word 12, from bit 5 and from bit 17: one spare gives 0x20020, and the 2 at the bottom
  // is the record count. In the second row 2 - 2 = 0 is raised to one.
  struct Case {
    uint32_t description, capsFlags, temps, shift, want8, want12;
  } const cases[] = {
      {0, 0, 2, 0, 0, 0x00000002},              // no spare registers
      {0x2, 0x1000000, 2, 0, 0x18, 0x00020022}, // at least one on these chips
      {0x2, 0x2000000, 6, 1, 0x18, 0x00820022}, // 6 >> 1 - 2 = 1, shift in bits 23-24
      {0x2, 0, 2, 0, 0x18, 0x00000002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capsFlags + c.temps);
    chip.flagWord = c.description;
    caps_.flags = c.capsFlags;
    entry.tempRegisterCount = c.temps;
    entry.registerFileShift = c.shift;
    scBuildStateWords(&entry, &device_);
    EXPECT_EQ(entry.stateWords[9], c.shift << 3);
    EXPECT_EQ(entry.stateWords[10], c.want8);
    EXPECT_EQ(entry.stateWords[12], c.want12);
  }
}

TEST_F(ScStateWords, ScratchSize) {
  struct Case {
    uint32_t spill, indexed, layout, want;
  } const cases[] = {{0, 0, 0, 0}, {1, 0, 0, 64}, {1, 0, 1, 64}, {5, 0, 1, 128}, {0, 1, 4, 33 * 64}, {2, 1, 5, 576}};
  for (const Case& c : cases) {
    ScStateWordSource src = {};
    src.spillSlots = c.spill;
    src.indexedSlots = c.indexed;
    src.layoutFlags = c.layout;
    EXPECT_EQ(scComputeScratchSize(&src), c.want) << c.spill << " " << c.layout;
  }
}

}  // namespace
}  // namespace zticd

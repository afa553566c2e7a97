// Compile memory: pools that add pages or double, chunk tables with their
// sizing rule, the callback wrappers with the compiler's tag, the arena's
// block check, and the temporary and label numbering.
#include <gtest/gtest.h>

#include <cstring>

#include "cil/os/range_heap.h"
#include "compiler/ir/sc_ir.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

class ScMemory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0); }
  void TearDown() override { closeTestState(host, &state); }
  ScTestHost host;
  ScCompileState state{};
};

TEST_F(ScMemory, GrowablePoolAddsAPageAndCountsIndicesOverPages) {
  ScPool pool;
  ASSERT_EQ(scPoolInit(24, 3, 1, &pool, &state), 0);
  uint32_t index = 99;
  void* items[5];
  for (uint32_t i = 0; i < 5; ++i) {
    items[i] = scPoolAlloc(&pool, &state, &index);
    ASSERT_NE(items[i], nullptr);
    EXPECT_EQ(index, i);
    EXPECT_EQ(scPoolItemAt(&pool, i), items[i]);
  }
  // The fourth item comes from a second page whose header sits behind the
  // first page's items.
  ASSERT_NE(pool.nextPage, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pool.nextPage), pool.items + 3 * 24);
  EXPECT_EQ(pool.nextPage->items, items[3]);
  EXPECT_EQ(scPoolUsedCount(&pool), 5u);
  EXPECT_EQ(scPoolTotalCount(&pool), 6u);
  std::memset(items[4], 0x5A, 24);
  scPoolReset(&pool, &state);
  EXPECT_EQ(scPoolUsedCount(&pool), 0u);
  EXPECT_EQ(static_cast<uint8_t*>(items[4])[23], 0);
  EXPECT_EQ(scPoolAlloc(&pool, &state, &index), items[0]);
  scPoolFree(&pool, &state);
  EXPECT_EQ(pool.items, nullptr);
  EXPECT_EQ(pool.nextPage, nullptr);
}

TEST_F(ScMemory, FixedPoolDoublesWhenOneItemIsLeft) {
  ScPool pool;
  ASSERT_EQ(scPoolInit(16, 20, 0, &pool, &state), 0);
  uint32_t index = 7;
  for (uint32_t i = 0; i < 19; ++i) {
    auto* item = static_cast<uint32_t*>(scPoolAlloc(&pool, &state, &index));
    ASSERT_NE(item, nullptr);
    *item = 100 + i;
  }
  EXPECT_EQ(pool.capacity, 20u);
  EXPECT_EQ(index, 0u);  // no index from a fixed pool
  uint8_t* before = pool.items;
  ASSERT_NE(scPoolAlloc(&pool, &state, &index), nullptr);  // the 20th
  EXPECT_EQ(pool.capacity, 40u);
  EXPECT_NE(pool.items, before);
  EXPECT_EQ(pool.used, 20u);
  EXPECT_EQ(*static_cast<uint32_t*>(scPoolItemAt(&pool, 18)), 118u);  // moved with its contents
  EXPECT_EQ(pool.nextPage, nullptr);
  scPoolFree(&pool, &state);
}

TEST_F(ScMemory, ChunkTablesAreSizedByTheRule) {
  struct Case {
    uint32_t itemSize, wanted, itemsPerChunk;
  } cases[] = {
      {16, 1000, 32768},      // 512 KB at least
      {24, 100000, 101034},   // 2,400,000 bytes rounded up to 2,424,832
      {16, 256, 32768},
      {64, 8192, 8192},       // exactly 512 KB
      {64, 8193, 9216},       // 524,352 bytes rounded up to 589,824
      {100, 5243, 5898},      // 524,300 bytes rounded up to 589,824
      {16, 36864, 36864},     // 589,824 bytes, already a multiple of 64 KB
      {1, 524289, 589824},    // one byte above 512 KB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    ScChunkTable t;
    std::memset(&t, 0x33, sizeof t);
    scInitChunkList(c.itemSize, &t, c.wanted);
    EXPECT_EQ(t.itemSize, c.itemSize);
    EXPECT_EQ(t.itemsPerChunk, c.itemsPerChunk);
    EXPECT_EQ(t.itemsLeft, 0u);
    EXPECT_EQ(t.freeList, nullptr);
    EXPECT_EQ(t.chunks, nullptr);
    EXPECT_EQ(t.position, nullptr);
  }
}

TEST_F(ScMemory, ChunksComeFromTheHostAndItemsAreReused) {
  ScChunkTable t{};
  scInitChunkList(16, &t, 1000);
  const uint32_t before = host.requests;
  auto* a = static_cast<uint8_t*>(scChunkAlloc(&state, &t));
  auto* b = static_cast<uint8_t*>(scChunkAlloc(&state, &t));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(host.requests, before + 1);
  EXPECT_EQ(host.badTags, 0u);
  EXPECT_EQ(host.bytesOf(t.chunks), 32768u * 16 + sizeof(void*));
  EXPECT_EQ(a, static_cast<uint8_t*>(t.chunks) + sizeof(void*));
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(t.itemsLeft, 32766u);
  // Given back through the free list, the item comes out first.
  std::memcpy(a, &t.freeList, sizeof(void*));
  t.freeList = a;
  EXPECT_EQ(scChunkAlloc(&state, &t), a);
  scChunkResetFreeList(&t);
  EXPECT_EQ(t.itemsLeft, 0u);
  uint32_t onList = 0;
  for (void* item = t.freeList; item; std::memcpy(&item, item, sizeof(void*))) ++onList;
  EXPECT_EQ(onList, 32768u);
  scFreeChunkChain(&state, &t);
  EXPECT_EQ(t.chunks, nullptr);
  EXPECT_EQ(host.bytesOf(a - sizeof(void*)), 0u);
}

TEST_F(ScMemory, CopiesAreKeptInOrderAndAFailedChunkIsReported) {
  ScChunkTable t{};
  scInitChunkList(16, &t, 10);
  t.recordLength = 8;
  const uint64_t records[3] = {0x1111, 0x2222, 0x3333};
  for (const uint64_t& r : records) ASSERT_EQ(scChunkAddCopy(&t, &state, &r), 0);
  uint64_t seen[3] = {};
  uint32_t n = 0;
  for (auto* item = static_cast<uint8_t*>(t.listHead); item && n < 3; ++n) {
    std::memcpy(&seen[n], item + sizeof(void*), 8);
    std::memcpy(&item, item, sizeof(void*));
  }
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(seen[0], 0x1111u);
  EXPECT_EQ(seen[2], 0x3333u);
  scFreeChunkChain(&state, &t);
  ScChunkTable u{};
  scInitChunkList(16, &u, 10);
  u.recordLength = 8;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scChunkAddCopy(&u, &state, &records[0]), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(u.chunks, nullptr);
}

TEST_F(ScMemory, CallbackWrappersCarryTheTagAndReportFailure) {
  void* block = reinterpret_cast<void*>(1);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scAllocMemory(64, &block, &host.options), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(block, nullptr);
  ASSERT_EQ(scAllocMemory(64, &block, &host.options), 0);
  EXPECT_EQ(host.badTags, 0u);
  EXPECT_EQ(host.bytesOf(block), 64u);
  uint32_t capacity = 4;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scResizeMemory(16, 8, &host.options, &block, &capacity), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(capacity, 4u);
  ASSERT_EQ(scResizeMemory(16, 8, &host.options, &block, &capacity), 0);
  EXPECT_EQ(capacity, 12u);
  EXPECT_EQ(host.bytesOf(block), 192u);
  scFreeMemory(&block, &host.options);
  EXPECT_EQ(block, nullptr);
  scFreeMemory(&block, &host.options);  // nothing to free
}

TEST_F(ScMemory, ArenaFreeRefusesBlocksWithoutTheMagic) {
  // A neighbour keeps the block's heap alive, so its header stays readable
  // after it is given back.
  void* neighbour = scArenaAlloc(&state, 100);
  void* block = scArenaAlloc(&state, 100);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(neighbour, nullptr);
  EXPECT_EQ(osRangeRingHeader(block)->tag, 0x53434850u);
  EXPECT_EQ(scArenaFree(&state, block), 0u);
  EXPECT_EQ(scArenaFree(&state, block), 1u);  // given back already
  EXPECT_EQ(scArenaFree(&state, neighbour), 0u);
  alignas(16) uint8_t fake[64] = {};
  EXPECT_EQ(scArenaFree(&state, fake + 32), 1u);
  EXPECT_EQ(scArenaFree(&state, nullptr), 1u);
}

TEST_F(ScMemory, ArenaSizeGrowsByTheCountedRecords) {
  ScStreamCounts none{};
  const uint32_t base = scCompileArenaBytes(none);
  struct Case {
    uint32_t instructions, machine, functions, small, values, addedBytes;
  } cases[] = {
      {10, 0, 0, 0, 0, 15 * 928},   // floor(3I/2) instruction records
      {11, 0, 0, 0, 0, 16 * 928},
      {0, 1, 0, 0, 0, 2 * 888},     // 2M machine instructions
      {0, 0, 3, 0, 0, 3 * 240},     // F functions
      {0, 0, 0, 3, 0, 2 * 4 * 24},  // two 24-byte pools of floor(3S/2)
      {0, 0, 0, 0, 3, 2 * 4 * (64 + 36)},
  };
  for (const Case& c : cases) {
    ScStreamCounts counts{};
    counts.instructions = c.instructions;
    counts.machine = c.machine;
    counts.functions = c.functions;
    counts.smallItems = c.small;
    counts.values = c.values;
    EXPECT_EQ(scCompileArenaBytes(counts) - base, c.addedBytes);
  }
  // The reserve with this design's record sizes: the workspace, 20 records
  // of each counted pool, the fixed value pools, each block with its page
  // header and the arena's block header.
  EXPECT_EQ(base, 318576u);
}

TEST(ScWorkspacePools, CapacitiesComeFromTheStreamCounts) {
  ScTestHost host;
  // Five vs_3_0 "mov r0, c0" writing xyzw: I = 5, M and V = 5 x 4 = 20,
  // S = 40.
  uint32_t tokens[17] = {0xFFFE0300};
  for (uint32_t i = 0; i < 5; ++i) {
    tokens[1 + 3 * i] = 0x02000001;
    tokens[2 + 3 * i] = 0x800F0000;
    tokens[3 + 3 * i] = 0xA0E40000;
  }
  tokens[16] = 0x0000FFFF;
  host.input.options = &host.options;
  host.input.tokens = tokens;
  host.input.tokenCount = 17;
  ScCompileState state{};
  ASSERT_EQ(scSetUpCompile(&host.input, &state), 0);
  EXPECT_EQ(state.counts.instructions, 5u);
  EXPECT_EQ(state.counts.machine, 20u);
  EXPECT_EQ(state.instrPool.capacity, 27u);    // floor(3I/2) + 20
  EXPECT_EQ(state.instrPool.growable, 1u);
  EXPECT_EQ(state.machinePool.capacity, 60u);  // 2M + 20
  const uint32_t capacities[4][3] = {{50, 80, 50}, {50, 80, 50}, {512, 1024, 512}, {512, 1024, 512}};
  for (uint32_t f = 0; f < 4; ++f)
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(state.workspace->valuePools[f][k].capacity, capacities[f][k]) << f << k;
      EXPECT_EQ(state.workspace->valuePools[f][k].growable, 0u);
    }
  EXPECT_EQ(scFinishCompile(&host.input, &state, 0), 0);
  host.releaseOutputs(&state);
}

TEST_F(ScMemory, TemporaryAndLabelNumbersWrap) {
  EXPECT_EQ(scNewTempRegister(&state), 4096u);
  for (uint32_t i = 2; i < 1152; ++i) scNewTempRegister(&state);
  EXPECT_EQ(scNewTempRegister(&state), 5247u);  // the 1,152nd
  EXPECT_EQ(scNewTempRegister(&state), 4096u);  // the 1,153rd
  EXPECT_EQ(scNewLabelNumber(&state), 0x8000u);
  for (uint32_t i = 2; i < 2048; ++i) scNewLabelNumber(&state);
  EXPECT_EQ(scNewLabelNumber(&state), 0x87FFu);
  EXPECT_EQ(scNewLabelNumber(&state), 0x8000u);
}

TEST_F(ScMemory, CounterTablesGrowBySixteenRecords) {
  using Op = int32_t (*)(ScCompileState*);
  struct Case {
    Op op;
    uint32_t table, recordBytes;
  } cases[] = {{scNewCounterValueC, 0, 120}, {scNewCounterValueB, 1, 76}, {scNewCounterValueA, 2, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordBytes);
    ScGrowTable& t = state.workspace->tables[c.table];
    EXPECT_EQ(host.bytesOf(t.items), 16 * c.recordBytes);
    for (uint32_t i = 0; i < 15; ++i) ASSERT_EQ(c.op(&state), 0);
    EXPECT_EQ(t.capacity, 16u);
    ASSERT_EQ(c.op(&state), 0);  // the count reaches the capacity
    EXPECT_EQ(t.count, 16u);
    EXPECT_EQ(t.capacity, 32u);
    EXPECT_EQ(host.bytesOf(t.items), 32 * c.recordBytes);
    host.failAt = host.requests + 1;  // the next growth
    for (uint32_t i = 0; i < 15; ++i) ASSERT_EQ(c.op(&state), 0);
    EXPECT_EQ(c.op(&state), static_cast<int32_t>(0x8007000E));
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// A stream whose first token's bytes 2-3 are at most 5 is counted in the
// model-4 format: an empty one (length 2) is the parser's single RET. Bytes
// 2-3 of 6 are no model-4 program kind: the stream is counted as Direct3D-9
// tokens, which a version token of 0x00060040 gives nothing.
TEST(ScCompileArena, TheFirstTokensProgramKindChoosesTheTokenFormat) {
  ScTestHost host;
  struct Case {
    uint32_t version;
    uint32_t instructions, flow;
  } cases[] = {{0x00000040, 4, 1}, {0x00010040, 4, 1}, {0x00050040, 4, 1}, {0x00060040, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const uint32_t tokens[2] = {c.version, 2};
    ScCompileState state{};
    ASSERT_EQ(scAllocCompileArena(tokens, 2, &state), 0);
    EXPECT_EQ(state.counts.instructions, c.instructions);
    EXPECT_EQ(state.counts.flow, c.flow);
    osRangeRingDestroy(state.arena);
  }
}

}  // namespace
}  // namespace zticd

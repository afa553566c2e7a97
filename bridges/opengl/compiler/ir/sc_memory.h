// Compile memory: one arena per compile (a range ring of the OS layer) that
// holds the workspace and the record pools, chunk tables and growable tables
// that grow through the host's callbacks, and the workspace counters that
// hand out new temporary and label numbers. Everything is released in one
// step at the end of the compile.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;
struct ScCompileOptions;

constexpr int32_t kScOk = 0;
constexpr int32_t kScOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kScInvalidArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t kScFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kScNotImplemented = static_cast<int32_t>(0x80004001);
constexpr int32_t kScUnexpected = static_cast<int32_t>(0x8000FFFF);

// The tag of every host allocation of the compiler ("DZt1" in memory).
constexpr uint32_t kScHostTag = 0x31745A44;
// The tag in the header of every arena block.
constexpr uint32_t kScArenaMagic = 0x53434850;

// The host's callbacks (results 0 on success).
using ScAllocateFn = uint32_t (*)(uint32_t size, uint32_t tag, void** out);
using ScFreeFn = void (*)(void* block);
using ScResizeFn = uint32_t (*)(void** table, uint32_t* capacity, uint32_t growCount, uint32_t itemSize);

// The counts taken over the token stream that size the arena.
struct ScStreamCounts {
  uint32_t instructions;  // I
  uint32_t results;
  uint32_t sources;
  uint32_t functions;     // F
  uint32_t flow;
  uint32_t machine;       // M
  uint32_t smallItems;    // S
  uint32_t values;        // V
  uint32_t labels;
  uint32_t other[30];     // the counters' working words
};
static_assert(sizeof(ScStreamCounts) == 156);

// A pool of fixed-size records. A growable pool is a chain of pages of
// equal capacity whose headers sit behind the previous page's items; a
// fixed pool keeps one block and doubles it.
struct ScPool {
  uint8_t* items;
  uint32_t capacity;
  uint32_t used;
  uint32_t itemSize;
  uint32_t growable;
  uint32_t spare;
  ScPool* nextPage;
};
static_assert(sizeof(ScPool) == 40);

// Items handed out of chunks from the host, with a free list of items given
// back (linked through their first word) and, for tables that keep copies,
// an ordered list of them.
struct ScChunkTable {
  uint32_t itemSize;
  uint32_t itemsPerChunk;
  uint32_t itemsLeft;
  uint32_t pad0;
  uint8_t* position;
  void* freeList;
  void* chunks;         // each chunk's first word links the previous chunk
  uint32_t recordLength;
  uint32_t pad1;
  void* listHead;
  void* listTail;
};
static_assert(sizeof(ScChunkTable) == 64);

// A workspace table that grows through the resize callback.
struct ScGrowTable {
  void* items;
  uint32_t count;
  uint32_t capacity;
};
static_assert(sizeof(ScGrowTable) == 16);

// Value-table record sizes of the three item kinds.
constexpr uint32_t kScValueItemSizes[3] = {64, 24, 36};
constexpr uint32_t kScFixedValuePoolCapacities[3] = {512, 1024, 512};
// Workspace tables: indexable arrays, the second and the third table.
constexpr uint32_t kScGrowTableItemSizes[3] = {120, 76, 44};
constexpr uint32_t kScGrowTableStep = 16;

// Temporary and label numbering.
constexpr uint32_t kScFirstTempNumber = 4096;
constexpr uint32_t kScTempNumberEnd = 5248;
constexpr uint32_t kScTempNumberStart = 0x147F;
constexpr uint32_t kScFirstLabelNumber = 0x8000;
constexpr uint32_t kScLabelNumberEnd = 0x8800;
constexpr uint32_t kScLabelNumberStart = 0x87FF;

// ---- host callbacks ----
int32_t scAllocMemory(uint32_t size, void** out, const ScCompileOptions* options);
int32_t scResizeMemory(uint32_t itemSize, uint32_t growCount, const ScCompileOptions* options, void** table,
                       uint32_t* capacity);
void scFreeMemory(void** block, const ScCompileOptions* options);

// ---- arena ----
// Counts the stream into the state's counter record and creates the arena;
// 0 or out of memory.
int32_t scAllocCompileArena(const uint32_t* tokens, uint32_t tokenCount, ScCompileState* state);
// Bytes of the arena for the counts held in the state.
uint32_t scCompileArenaBytes(const ScStreamCounts& counts);
// A zeroed arena block, or null.
void* scArenaAlloc(ScCompileState* state, uint32_t bytes);
// 1 (nothing freed) when the block's header lacks the arena magic, else
// frees it, destroying its heap when that becomes empty; 0.
uint32_t scArenaFree(ScCompileState* state, void* block);
// The workspace and every pool, from the arena.
int32_t scAllocWorkspace(ScCompileState* state);

// ---- pools ----
int32_t scPoolInit(uint32_t itemSize, uint32_t capacity, uint32_t growable, ScPool* pool, ScCompileState* state);
void* scPoolAlloc(ScPool* pool, ScCompileState* state, uint32_t* outIndex);
void* scPoolItemAt(const ScPool* pool, uint32_t index);
uint32_t scPoolUsedCount(const ScPool* pool);
uint32_t scPoolTotalCount(const ScPool* pool);
void scPoolReset(ScPool* pool, ScCompileState* state);
void scPoolFree(ScPool* pool, ScCompileState* state);

// ---- chunk tables ----
void scInitChunkList(uint32_t itemSize, ScChunkTable* table, uint32_t wantedCount);
void* scChunkAlloc(ScCompileState* state, ScChunkTable* table);
void scChunkResetFreeList(ScChunkTable* table);
int32_t scChunkAddCopy(ScChunkTable* table, ScCompileState* state, const void* source);
void scFreeChunkChain(ScCompileState* state, ScChunkTable* table);

// ---- workspace counters ----
int32_t scNewCounterValueC(ScCompileState* state);  // indexable-array table
int32_t scNewCounterValueB(ScCompileState* state);  // second table
int32_t scNewCounterValueA(ScCompileState* state);  // third table
uint32_t scNewTempRegister(ScCompileState* state);
uint32_t scNewLabelNumber(ScCompileState* state);

}  // namespace zticd

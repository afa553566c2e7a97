// Compile memory: the arena, the pools, the chunk tables, the host callback
// wrappers and the workspace counters.
#include "compiler/ir/sc_memory.h"

#include <cstring>

#include "cil/os/range_heap.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

// ---- host callbacks ----

int32_t scAllocMemory(uint32_t size, void** out, const ScCompileOptions* options) {
  *out = nullptr;
  // A callback that reports success but leaves the pointer null counts as a failure too, so kScOk
  // means a usable block and kScOutOfMemory leaves `*out` null.
  if (options->allocate(size, kScHostTag, out) != 0 || !*out) {
    *out = nullptr;
    return kScOutOfMemory;
  }
  return kScOk;
}

int32_t scResizeMemory(uint32_t itemSize, uint32_t growCount, const ScCompileOptions* options, void** table,
                       uint32_t* capacity) {
  // The callback takes the growth before the item size, the reverse of this function's parameters,
  // and gets the addresses of both table and capacity. The table may therefore move, and pointers
  // into it must be taken again afterwards.
  return options->resize(table, capacity, growCount, itemSize) == 0 ? kScOk : kScOutOfMemory;
}

void scFreeMemory(void** block, const ScCompileOptions* options) {
  // An empty pointer is accepted and the pointer is cleared after the free, so cleanup code may
  // call this for blocks that were never allocated.
  if (!*block) return;
  options->free(*block);
  *block = nullptr;
}

// ---- arena ----

namespace {

// Arena bytes of one block: the ring's header and the alignment it may add.
constexpr uint32_t kArenaBlockOverhead = sizeof(RangeRingBlockHeader) + kRangeRingAlignment;

// The extra ScPool per pool is the room behind the items where the header of a following page
// goes. scPoolInit requests the same extra bytes, so the two must change together.
uint64_t poolBytes(uint64_t itemSize, uint64_t count) { return itemSize * count + sizeof(ScPool) + kArenaBlockOverhead; }

// The fixed part: the workspace, the 20-record minimum of every counted pool
// and the fixed value-table pools, with the pages' headers.
uint64_t arenaReserve() {
  uint64_t bytes = sizeof(ScWorkspace) + kArenaBlockOverhead;
  // The 20 records match the `+ 20` that scAllocWorkspace adds to each counted capacity.
  bytes += poolBytes(sizeof(ScInstr), 20) + poolBytes(sizeof(ScMachineInstr), 20);
  for (uint32_t group = 0; group < 2; ++group)
    for (uint32_t kind = 0; kind < 3; ++kind) bytes += poolBytes(kScValueItemSizes[kind], 20);
  // Groups 2 and 3 have capacities that do not depend on the token stream, so they are paid for
  // here and not in scCompileArenaBytes.
  for (uint32_t group = 2; group < 4; ++group)
    for (uint32_t kind = 0; kind < 3; ++kind) bytes += poolBytes(kScValueItemSizes[kind], kScFixedValuePoolCapacities[kind]);
  return bytes;
}

}  // namespace

// Sizes the arena from the same factors scAllocWorkspace uses for its pools: one and a half times
// the instructions and value items, twice the machine instructions. The value items are doubled
// again because two register files have counted pools. For 100 instructions the first term is 150
// records. The sum is kept in 64 bits and capped at 0x7FFFFFFF.
uint32_t scCompileArenaBytes(const ScStreamCounts& c) {
  uint64_t bytes = uint64_t{c.instructions} * 3 / 2 * sizeof(ScInstr);
  bytes += uint64_t{c.machine} * 2 * sizeof(ScMachineInstr);
  bytes += uint64_t{c.functions} * sizeof(ScFunction);
  const uint64_t s = uint64_t{c.smallItems} * 3 / 2, v = uint64_t{c.values} * 3 / 2;
  bytes += 2 * s * kScValueItemSizes[1];
  bytes += 2 * v * (kScValueItemSizes[0] + kScValueItemSizes[2]);
  bytes += arenaReserve();
  return bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(bytes);
}

// Must run before scAllocWorkspace, which reads the counts and takes its memory from the arena
// made here. An empty stream goes to the second counter with a first token of 0, so `tokens` is
// not read here in that case.
int32_t scAllocCompileArena(const uint32_t* tokens, uint32_t tokenCount, ScCompileState* state) {
  std::memset(&state->counts, 0, sizeof state->counts);
  // Bytes 2-3 of the first token at most 5: the model-4 format.
  if (tokenCount && (tokens[0] >> 16) <= 5)
    scCountD3D10Tokens(&state->counts, tokens, tokenCount);
  else
    scCountD3D9Tokens(&state->counts, tokens, tokenCount, tokenCount ? tokens[0] : 0);
  state->arena = osRangeRingCreate(scCompileArenaBytes(state->counts));
  return state->arena ? kScOk : kScOutOfMemory;
}

void* scArenaAlloc(ScCompileState* state, uint32_t bytes) {
  void* block = nullptr;
  if (!state->arena || osRangeRingAlloc(state->arena, bytes, &block) != 0) return nullptr;
  return block;
}

// The tag is cleared before the range is given back, so the header no longer passes the test above
// it. `node` is read from the header first, because the header belongs to the range being freed.
uint32_t scArenaFree(ScCompileState* state, void* block) {
  if (!block) return 1;
  RangeRingBlockHeader* header = osRangeRingHeader(block);
  if (header->tag != kScArenaMagic) return 1;
  RangeRingNode* node = header->node;
  header->tag = 0;
  osRangeFree(header->range, node->heap);
  if (node->heap->allocationsInUse == 0) {
    // The total is lowered while the node can still be read, since the next call destroys it.
    // Without a state or an arena there is no total to correct.
    if (state && state->arena) state->arena->totalSize -= node->totalSize;
    osRangeHeapDestroy(node);
  }
  return 0;
}

// Takes the workspace first because the value pools live inside it, then the pools, then the
// register files that are set up last. On failure it returns at once and leaves what it has
// already taken in the arena.
int32_t scAllocWorkspace(ScCompileState* state) {
  auto* ws = static_cast<ScWorkspace*>(scArenaAlloc(state, sizeof(ScWorkspace)));
  if (!ws) return kScOutOfMemory;
  state->workspace = ws;
  const ScStreamCounts& c = state->counts;
  if (scPoolInit(sizeof(ScInstr), c.instructions * 3 / 2 + 20, 1, &state->instrPool, state) != kScOk ||
      scPoolInit(sizeof(ScMachineInstr), 2 * c.machine + 20, 1, &state->machinePool, state) != kScOk)
    return kScOutOfMemory;
  ws->machinePool = &state->machinePool;
  // The capacities are in the order of kScValueItemSizes: kinds 0 and 2 follow the value count,
  // kind 1 the small items. With 101 values, kinds 0 and 2 get 151 + 20 = 171 records.
  const uint32_t counted[3] = {c.values * 3 / 2 + 20, c.smallItems * 3 / 2 + 20, c.values * 3 / 2 + 20};
  for (uint32_t file = 0; file < 4; ++file)
    for (uint32_t kind = 0; kind < 3; ++kind) {
      const uint32_t capacity = file < 2 ? counted[kind] : kScFixedValuePoolCapacities[kind];
      if (scPoolInit(kScValueItemSizes[kind], capacity, 0, &ws->valuePools[file][kind], state) != kScOk)
        return kScOutOfMemory;
    }
  scInitRegisterFiles(state);
  return kScOk;
}

// ---- pools ----

int32_t scPoolInit(uint32_t itemSize, uint32_t capacity, uint32_t growable, ScPool* pool, ScCompileState* state) {
  // Clearing the header also ends the page chain, since nextPage becomes null. If the allocation
  // fails, items stays null, and scPoolAlloc then answers null.
  std::memset(pool, 0, sizeof *pool);
  pool->itemSize = itemSize;
  pool->capacity = capacity;
  pool->growable = growable;
  const uint64_t bytes = uint64_t{capacity} * itemSize + sizeof(ScPool);
  if (bytes > 0xFFFFFFFFu) return kScOutOfMemory;
  pool->items = static_cast<uint8_t*>(scArenaAlloc(state, static_cast<uint32_t>(bytes)));
  return pool->items ? kScOk : kScOutOfMemory;
}

// Hands out the next record. A growable pool adds pages and never moves a record, so pointers stay
// valid. A fixed pool moves all its records when it doubles, so callers must keep indexes or fetch
// pointers again. The index is reported for growable pools; a fixed pool leaves it 0.
void* scPoolAlloc(ScPool* pool, ScCompileState* state, uint32_t* outIndex) {
  if (outIndex) *outIndex = 0;
  if (!pool->items) return nullptr;
  if (pool->growable) {
    uint32_t skipped = 0;
    ScPool* page = pool;
    while (page->used == page->capacity) {
      // Full pages add their capacity to the index, making it count across the chain. With pages
      // of 30, two full pages and 5 records used on the third give index 65, which scPoolItemAt
      // resolves again.
      skipped += page->capacity;
      if (!page->nextPage) {
        // The new page's header lies behind the full page's items.
        auto* next = reinterpret_cast<ScPool*>(page->items + uint64_t{page->capacity} * page->itemSize);
        if (scPoolInit(page->itemSize, page->capacity, page->growable, next, state) != kScOk) {
          // scPoolInit has already written sizes into the header. It is wiped and stays unlinked,
          // so a later call finds no next page and tries again.
          std::memset(next, 0, sizeof *next);
          return nullptr;
        }
        page->nextPage = next;
      }
      page = page->nextPage;
    }
    void* item = page->items + uint64_t{page->used} * page->itemSize;
    if (outIndex) *outIndex = skipped + page->used;
    ++page->used;
    return item;
  }
  // Doubling happens while one record is still free, so `used` stays below the capacity. A pool of
  // 512 grows to 1024 when 511 are used, before the 512th is handed out.
  if (pool->capacity == pool->used + 1) {
    const uint64_t bytes = uint64_t{pool->capacity} * 2 * pool->itemSize + sizeof(ScPool);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* grown = static_cast<uint8_t*>(scArenaAlloc(state, static_cast<uint32_t>(bytes)));
    if (!grown) return nullptr;
    std::memcpy(grown, pool->items, uint64_t{pool->capacity} * pool->itemSize);
    // The old block goes back only after its records were copied, so both blocks exist at once and
    // the arena needs room for the two together.
    scArenaFree(state, pool->items);
    pool->items = grown;
    pool->capacity *= 2;
  }
  void* item = pool->items + uint64_t{pool->used} * pool->itemSize;
  ++pool->used;
  return item;
}

// Turns an index that counts across pages back into a record. It tests against the capacity and
// not against `used`, so an index of a record not yet handed out still gives an address; null
// means past the last page.
void* scPoolItemAt(const ScPool* pool, uint32_t index) {
  for (const ScPool* page = pool; page; page = page->nextPage) {
    if (index < page->capacity) return page->items + uint64_t{index} * page->itemSize;
    index -= page->capacity;
  }
  return nullptr;
}

uint32_t scPoolUsedCount(const ScPool* pool) {
  uint32_t n = 0;
  for (const ScPool* page = pool; page; page = page->nextPage) n += page->used;
  return n;
}

uint32_t scPoolTotalCount(const ScPool* pool) {
  uint32_t n = 0;
  for (const ScPool* page = pool; page; page = page->nextPage) n += page->capacity;
  return n;
}

// Empties the pool but keeps its pages for reuse. The clearing stops at the end of the items, so
// the next page's header right behind them survives and the chain stays whole.
void scPoolReset(ScPool* pool, ScCompileState*) {
  for (ScPool* page = pool; page; page = page->nextPage) {
    if (page->items) std::memset(page->items, 0, uint64_t{page->capacity} * page->itemSize);
    page->used = 0;
  }
}

void scPoolFree(ScPool* pool, ScCompileState* state) {
  // A page's header lives in its predecessor's items block: free from the
  // last page back, so that no header is read after its block is gone.
  while (pool->items) {
    // `owner` ends up as the page before the last one, or as the pool itself when there is a
    // single page. Each round frees one block, and the round that frees the first page clears
    // pool->items and ends the loop.
    ScPool* owner = pool;
    ScPool* last = pool;
    while (last->nextPage) {
      owner = last;
      last = last->nextPage;
    }
    uint8_t* items = last->items;
    last->items = nullptr;
    last->used = 0;
    if (owner != last) owner->nextPage = nullptr;
    scArenaFree(state, items);
  }
  pool->used = 0;
}

// ---- chunk tables ----

void scInitChunkList(uint32_t itemSize, ScChunkTable* table, uint32_t wantedCount) {
  // A chunk is at least 0x80000 bytes and otherwise rounded up to a multiple of 0x10000. For 20000
  // items of 48 bytes, 960000 becomes 983040, which holds 20480 items.
  uint64_t bytes = uint64_t{itemSize} * wantedCount;
  if (bytes <= 0x80000)
    bytes = 0x80000;
  else if (bytes % 0x10000 != 0)
    bytes = (bytes / 0x10000 + 1) * 0x10000;
  uint64_t items = itemSize ? bytes / itemSize : 0;
  while (itemSize && items * itemSize < 0x7F000) ++items;
  table->itemSize = itemSize;
  table->itemsPerChunk = static_cast<uint32_t>(items);
  // No memory is taken yet: zero items left makes the first scChunkAlloc fetch a chunk.
  table->itemsLeft = 0;
  table->position = nullptr;
  table->freeList = nullptr;
  table->chunks = nullptr;
}

// Serves the free list first, then the rest of the newest chunk, then a new chunk. The item is not
// cleared here; one from the free list still holds the link in its first word.
void* scChunkAlloc(ScCompileState* state, ScChunkTable* table) {
  if (table->freeList) {
    void* item = table->freeList;
    std::memcpy(&table->freeList, item, sizeof(void*));
    return item;
  }
  if (table->itemsLeft == 0) {
    void* chunk = nullptr;
    // The extra pointer at the front of the chunk links to the chunk before it, which is how the
    // reset and the final free find them all.
    const uint64_t bytes = uint64_t{table->itemsPerChunk} * table->itemSize + sizeof(void*);
    if (bytes > 0xFFFFFFFFu || scAllocMemory(static_cast<uint32_t>(bytes), &chunk, state->options) != kScOk)
      return nullptr;
    std::memcpy(chunk, &table->chunks, sizeof(void*));
    table->chunks = chunk;
    table->position = static_cast<uint8_t*>(chunk) + sizeof(void*);
    table->itemsLeft = table->itemsPerChunk;
  }
  void* item = table->position;
  table->position += table->itemSize;
  --table->itemsLeft;
  return item;
}

// Puts every item of every chunk on the free list, including those never handed out. Existing
// items become invalid, since their first word is overwritten by a link. An item must be at least
// one pointer long.
void scChunkResetFreeList(ScChunkTable* table) {
  table->freeList = nullptr;
  for (void* chunk = table->chunks; chunk;) {
    uint8_t* items = static_cast<uint8_t*>(chunk) + sizeof(void*);
    for (uint32_t i = 0; i < table->itemsPerChunk; ++i) {
      void* item = items + uint64_t{i} * table->itemSize;
      std::memcpy(item, &table->freeList, sizeof(void*));
      table->freeList = item;
    }
    std::memcpy(&chunk, chunk, sizeof(void*));
  }
  // The untouched rest of the newest chunk is now on the free list as well; leaving the count
  // would hand the same item out twice.
  table->itemsLeft = 0;
  table->position = nullptr;
}

// Stores a link word followed by recordLength bytes of `source` and appends the item at the tail,
// so the list keeps the order of the calls. The item size must cover the pointer plus the record.
int32_t scChunkAddCopy(ScChunkTable* table, ScCompileState* state, const void* source) {
  auto* item = static_cast<uint8_t*>(scChunkAlloc(state, table));
  if (!item) return kScOutOfMemory;
  std::memset(item, 0, sizeof(void*));
  std::memcpy(item + sizeof(void*), source, table->recordLength);
  if (table->listTail)
    std::memcpy(table->listTail, &item, sizeof(void*));
  else
    table->listHead = item;
  table->listTail = item;
  return kScOk;
}

void scFreeChunkChain(ScCompileState* state, ScChunkTable* table) {
  void* chunk = table->chunks;
  while (chunk) {
    void* previous;
    // The link is read before the free because it lies in the chunk itself.
    std::memcpy(&previous, chunk, sizeof(void*));
    state->options->free(chunk);
    chunk = previous;
  }
  table->chunks = nullptr;
  table->freeList = nullptr;
  table->position = nullptr;
  table->itemsLeft = 0;
  table->listHead = table->listTail = nullptr;
}

// ---- workspace counters ----

namespace {

// Grows the table as soon as the count reaches the capacity, so that the new count can itself
// serve as an index. With a capacity of 16, the step from 15 to 16 asks for 16 more items.
int32_t newCounterValue(ScCompileState* state, uint32_t table) {
  ScGrowTable& t = state->workspace->tables[table];
  ++t.count;
  if (t.count < t.capacity) return kScOk;
  return scResizeMemory(kScGrowTableItemSizes[table], kScGrowTableStep, state->options, &t.items, &t.capacity);
}

}  // namespace

// The letters run against the table order: C is table 0, B is table 1 and A is table 2.
int32_t scNewCounterValueC(ScCompileState* state) { return newCounterValue(state, 0); }
int32_t scNewCounterValueB(ScCompileState* state) { return newCounterValue(state, 1); }
int32_t scNewCounterValueA(ScCompileState* state) { return newCounterValue(state, 2); }

// Gives numbers 4096 to 5247 and then begins again, so a number can repeat after 1152 calls. From
// kScTempNumberStart, 5247, the first step reaches the end value and wraps to 4096.
uint32_t scNewTempRegister(ScCompileState* state) {
  ScWorkspace* ws = state->workspace;
  if (++ws->tempNumber == kScTempNumberEnd) ws->tempNumber = kScFirstTempNumber;
  return ws->tempNumber;
}

// Works like the temporary numbers, over 0x8000 to 0x87FF, which is 2048 labels before they
// repeat.
uint32_t scNewLabelNumber(ScCompileState* state) {
  ScWorkspace* ws = state->workspace;
  if (++ws->labelNumber == kScLabelNumberEnd) ws->labelNumber = kScFirstLabelNumber;
  return ws->labelNumber;
}

}  // namespace zticd

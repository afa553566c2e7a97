// The compiler tests' host (see sc_test_host.h).
#include "sc_test_host.h"

#include <cstdlib>
#include <cstring>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

namespace zticd {

namespace {

// The callbacks get no host argument and find their ledger here, so one host is served at a time:
// the last one constructed.
ScTestHost* current = nullptr;

uint32_t hostAllocate(uint32_t size, uint32_t tag, void** out) {
  ScTestHost& h = *current;
  ++h.requests;
  if (tag != kScHostTag) ++h.badTags;
  // Counted before the test, so failAt 1 fails the very first request; `*out` is then left
  // unwritten.
  if (h.failAt != 0 && h.requests == h.failAt) return 1;
  // Like a host heap, the block comes back with whatever it held before.
  *out = std::malloc(size ? size : 1);
  std::memset(*out, 0xCD, size);
  h.live[*out] = size;
  return 0;
}

void hostFree(void* block) {
  current->live.erase(block);
  std::free(block);
}

// Capacity and growth count items, not bytes: 4 items grown by 4 at 8 bytes each give a 64-byte
// block with 32 bytes copied and the rest zero. A failed request leaves the table and its capacity
// as they were.
uint32_t hostResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  ScTestHost& h = *current;
  ++h.requests;
  ++h.resizes;
  if (h.failAt != 0 && h.requests == h.failAt) return 1;
  const uint32_t bytes = (*capacity + grow) * itemSize;
  void* block = std::calloc(1, bytes);
  if (*table) {
    std::memcpy(block, *table, *capacity * itemSize);
    hostFree(*table);
  }
  h.live[block] = bytes;
  *table = block;
  *capacity += grow;
  return 0;
}

}  // namespace

ScTestHost::ScTestHost() {
  ztplat::win32Reset();
  // A bounded DLL heap, so that what is still allocated in it shows.
  OsHeapRequest request = {0, 0x10000, kScTestHeapBytes, nullptr};
  osCreateHeap(&request);
  std::memset(&options, 0, sizeof options);
  options.allocate = hostAllocate;
  options.free = hostFree;
  options.resize = hostResize;
  mapPool = osBlockPoolCreate();
  options.registerMapPool = mapPool;
  current = this;
}

ScTestHost::~ScTestHost() {
  // Freed directly, since hostFree would erase entries from the map being walked.
  for (auto& [block, bytes] : live) std::free(block);
  osBlockPoolDestroy(mapPool);
  osDestroyHeap();
  current = nullptr;
}

uint32_t ScTestHost::liveBlocksExcept(const void* a, const void* b) const {
  uint32_t n = 0;
  for (auto& [block, bytes] : live)
    if (block != a && block != b) ++n;
  return n;
}

uint32_t ScTestHost::bytesOf(const void* block) const {
  auto it = live.find(const_cast<void*>(block));
  return it == live.end() ? 0 : it->second;
}

void ScTestHost::releaseOutputs(ScCompileState* s) {
  void* blocks[] = {s->constantBuffers, s->swizzleSlots,  s->resourceTable, s->constantGroups,
                    s->texCoordOutputs,  s->encode.relocations, result.code,  s->inputRecords,
                    s->outputRecords};
  // The ledger check skips pointers the host did not hand out and frees a block listed twice only
  // once.
  for (void* b : blocks)
    if (b && live.count(b)) hostFree(b);
  // Map entries go back to the pool, not to the host's free callback.
  for (ScMapEntry*& e : s->inputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, mapPool->firstPage), e = nullptr;
  for (ScMapEntry*& e : s->outputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, mapPool->firstPage), e = nullptr;
  s->constantBuffers = nullptr;
  s->swizzleSlots = nullptr;
  s->resourceTable = nullptr;
  s->constantGroups = nullptr;
  s->texCoordOutputs = nullptr;
  s->encode.relocations = nullptr;
  result.code = nullptr;
}

bool scTestDllHeapNearlyEmpty() {
  // One block of 16 MiB less 64 KiB (16711680 bytes) fits only while little else is allocated.
  void* block = HeapAlloc(osDllHeap, 0, kScTestHeapBytes - kScTestHeapSlack);
  if (!block) return false;
  HeapFree(osDllHeap, 0, block);
  return true;
}

uint32_t scTestMapItemsInUse(const ScTestHost& host) { return host.mapPool->firstPage->itemsInUse; }

int32_t openTestState(ScTestHost& host, ScCompileState* state, uint32_t firstToken) {
  host.tokens[0] = firstToken;
  // A high half of at most 5 marks a model-4 stream, whose second token is its length, here 2;
  // 0xFFFE0200 gets the Direct3D 9 end token instead.
  host.tokens[1] = (firstToken >> 16) <= 5 ? 2 : 0x0000FFFF;
  // Drops request fields set for an earlier compile, such as the vertex set-up list.
  host.input = ScCompileInput{};
  host.input.options = &host.options;
  host.input.tokens = host.tokens;
  host.input.tokenCount = 2;
  host.input.result = &host.result;
  return scSetUpCompile(&host.input, state);
}

int32_t closeTestState(ScTestHost& host, ScCompileState* state, int32_t rc) {
  rc = scFinishCompile(&host.input, state, rc);
  host.releaseOutputs(state);
  return rc;
}

}  // namespace zticd

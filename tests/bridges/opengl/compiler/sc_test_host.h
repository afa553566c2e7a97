// The host side of a compile for the compiler's tests: allocate, free and
// resize callbacks over a ledger of live blocks (with the tag each request
// carried and a countdown that fails one request), the register-map pool,
// and the OS layer's heap.
#pragma once

#include <cstdint>
#include <map>

#include "compiler/driver/sc_compile.h"

namespace zticd {

struct ScTestHost {
  ScCompileOptions options;
  std::map<void*, uint32_t> live;  // block -> bytes
  uint32_t requests = 0;           // allocate and resize calls
  uint32_t failAt = 0;             // the request number that fails (0: none)
  uint32_t badTags = 0;            // requests without the compiler's tag
  uint32_t resizes = 0;
  BlockPool* mapPool = nullptr;
  ScCompileInput input{};
  ScCompiledShader result{};
  uint32_t tokens[2] = {};

  ScTestHost();
  ~ScTestHost();
  // Bytes of every live block but the given ones.
  uint32_t liveBlocksExcept(const void* a = nullptr, const void* b = nullptr) const;
  uint32_t bytesOf(const void* block) const;
  // Frees what a successful compile handed to the caller.
  void releaseOutputs(ScCompileState* state);
};

// The DLL heap's bound, and what may stay in it between compiles (the map
// pool's page): far less than any compile arena.
constexpr uint32_t kScTestHeapBytes = 16u << 20;
constexpr uint32_t kScTestHeapSlack = 64u << 10;
// True when at most the slack is allocated from the DLL heap: no arena is
// left over.
bool scTestDllHeapNearlyEmpty();

// Items of the map pool in use.
uint32_t scTestMapItemsInUse(const ScTestHost& host);

// A compile set up by the driver for a stream of `firstToken` and an end
// token (the request lives in the host); closeTestState takes the exits.
int32_t openTestState(ScTestHost& host, ScCompileState* state, uint32_t firstToken);
int32_t closeTestState(ScTestHost& host, ScCompileState* state, int32_t rc = 0);

}  // namespace zticd

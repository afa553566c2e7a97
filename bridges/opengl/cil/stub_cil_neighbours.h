// What the stand-ins of the GPU-memory thunks, the allocation manager's lock
// and the chip rendering layer's packets were asked; tests read and clear it,
// and may make a call fail.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "cil_neighbours.h"

namespace zticd {

struct CilNeighbourCalls {
  std::vector<CilAllocDesc> allocs;
  std::vector<uint32_t> frees;  // allocation ids
  std::vector<uint32_t> locks;  // allocation ids
  std::vector<uint32_t> lockFlags;
  std::vector<uint32_t> unlocks;
  std::vector<uint32_t> syncBlocks;        // flag of each synchronisation block
  std::vector<uint32_t> queryClassStates;  // state words
  std::vector<CilUpdateRequest> updates;
  std::vector<uint32_t> updateCursors;  // 1 when written at a caller's cursor
  std::vector<uint32_t> constantPackets;  // stage code of each call
  HRESULT updateStatus = 0;
  HRESULT allocStatus = 0;  // answer of the next allocations
  HRESULT lockStatus = 0;
  uint32_t nextId = 0x100;
  // The memory behind each allocation id, which a lock hands out.
  std::map<uint32_t, std::vector<uint8_t>> memory;
};

extern CilNeighbourCalls cilNeighbourCalls;
// The memory behind an allocation record (null when it has none).
uint8_t* cilStubMemory(const CilAllocRecord* record);

}  // namespace zticd

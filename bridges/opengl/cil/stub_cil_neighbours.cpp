// Stand-ins for the GPU-memory thunks, the allocation manager's lock and
// unlock and two packets of the chip rendering layer, until their code
// lands: every call is recorded, and an allocation is plain memory that a
// lock hands out.
#include "stub_cil_neighbours.h"

#include <cstring>

namespace zticd {

CilNeighbourCalls cilNeighbourCalls = {};

uint8_t* cilStubMemory(const CilAllocRecord* record) {
  if (!record || !record->allocation) return nullptr;
  auto it = cilNeighbourCalls.memory.find(record->allocation->allocationId);
  return it == cilNeighbourCalls.memory.end() ? nullptr : it->second.data();
}

HRESULT cilAllocGpuMemory(const CilAllocDesc* desc, CilDevice*) {
  cilNeighbourCalls.allocs.push_back(*desc);
  if (cilNeighbourCalls.allocStatus < 0) return cilNeighbourCalls.allocStatus;
  CilAllocRecord* r = desc->privateData;
  auto* a = new SvcAllocation{};
  a->allocationId = a->kernelHandle = cilNeighbourCalls.nextId++;
  for (int i = 0; i < 4; ++i) a->listIndex[i] = a->referenceIndex[i] = -1;
  a->listIndexArray = a->listIndex;
  cilNeighbourCalls.memory[a->allocationId].assign(desc->size, 0);
  *r = {};
  r->size = desc->size;
  r->allocation = a;
  r->resource = desc->resource;
  r->instanceCount = desc->instanceCount ? desc->instanceCount : 1;
  r->instances = new CilAllocInstance[r->instanceCount];
  for (uint32_t i = 0; i < r->instanceCount; ++i) r->instances[i] = {kCilInstanceFree, -2};
  return 0;
}

HRESULT cilFreeGpuMemory(CilAllocRecord* record, CilDevice*) {
  if (!record->allocation) return 0;
  cilNeighbourCalls.frees.push_back(record->allocation->allocationId);
  cilNeighbourCalls.memory.erase(record->allocation->allocationId);
  delete record->allocation;
  delete[] record->instances;
  record->allocation = nullptr;
  record->instances = nullptr;
  return 0;
}

HRESULT mmLock(CmContext*, MmLockRequest* request) {
  const uint32_t id = request->allocation ? request->allocation->allocationId : 0;
  cilNeighbourCalls.locks.push_back(id);
  cilNeighbourCalls.lockFlags.push_back(request->flags);
  request->storageChanged = 0;
  auto it = cilNeighbourCalls.memory.find(id);
  if (cilNeighbourCalls.lockStatus < 0 || it == cilNeighbourCalls.memory.end()) {
    request->cpuAddress = nullptr;
    return cilNeighbourCalls.lockStatus < 0 ? cilNeighbourCalls.lockStatus : static_cast<HRESULT>(0x80004005u);
  }
  request->cpuAddress = it->second.data();
  return 0;
}

HRESULT mmUnlock(CmContext*, const MmUnlockRequest* request) {
  for (uint32_t i = 0; i < request->count; ++i) cilNeighbourCalls.unlocks.push_back(request->allocations[i]->allocationId);
  return 0;
}

void cilEmitSyncBlock(CilDevice*, uint32_t flag, uint32_t** cursor) {
  cilNeighbourCalls.syncBlocks.push_back(flag);
  *(*cursor)++ = 0x5B0C0000 | flag;  // one marker dword
}

uint32_t cilEmitQueryClassState(CilDevice*, uint32_t** cursor, uint32_t stateWord) {
  cilNeighbourCalls.queryClassStates.push_back(stateWord);
  *(*cursor)++ = 0x25007480;
  *(*cursor)++ = stateWord;
  return 0;
}

HRESULT cilUpdateResourceData(const CilUpdateRequest* request, CilDevice*, uint32_t** cursor) {
  cilNeighbourCalls.updates.push_back(*request);
  cilNeighbourCalls.updateCursors.push_back(cursor ? 1 : 0);
  return cilNeighbourCalls.updateStatus;
}

void scEmitConstantPackets(CilDevice*, uint32_t stageCode, CilAllocRecord*, uint32_t size, uint32_t, uint32_t** cursor) {
  cilNeighbourCalls.constantPackets.push_back(stageCode);
  *(*cursor)++ = 0x5C000000 | stageCode << 16 | (size & 0xFFFF);  // one marker dword
}

}  // namespace zticd

// Queries of the chip-interface device (counters written into pool slots
// before and after the measured commands, event queries, conditional
// rendering), sync objects (a 64-bit value in GPU memory that packets
// overwrite) and the per-draw timestamp dump.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_neighbours.h"

namespace zticd {

struct CilDevice;

constexpr uint32_t kCilMaxGpus = 4;
constexpr uint32_t kCilQuerySlotBytesPerGpu = 32;

enum : uint32_t {
  kCilQueryNoWait = 0x1,  // conditional rendering does not wait for the result
  kCilQueryStateMask = 0x6,
  kCilQueryBegun = 0x2,
  kCilQueryEnded = 0x4,
  kCilQueryRead = 0x6,
  kCilQueryWaitFence = 0x8,  // wait for the device fence before reading
};

struct CilQueryResult {
  uint64_t begin;  // type 0: the passed flag
  uint64_t end;
};

struct CilQuery {
  uint32_t slotBlock;
  uint32_t slotIndex;
  uint32_t type;
  uint32_t sequence;  // occlusion types: sequence number; type 0: fence value
  uint32_t flags;
  uint32_t fenceNumber;  // the device fence number its end packet wrote
  uint32_t counterSelect;
  uint32_t stateWord;  // chip class 14: 0x2000
  uint8_t* mapped;
  CilQueryResult results[kCilMaxGpus];
  uint32_t gpuMask;
};

HRESULT cilInitQueryPool(uint32_t poolSize, CilDevice* device);
HRESULT cilInitQuery(CilDevice* device, uint32_t type, uint32_t flags, CilQuery* query);
void cilReleaseQuerySlot(CilDevice* device, CilQuery* query);
HRESULT cilBeginQuery(CilDevice* device, CilQuery* query);
HRESULT cilEndQuery(CilDevice* device, CilQuery* query);
HRESULT cilEmitQueryPackets(CilDevice* device, CilQuery* query, uint32_t resultOffset, uint32_t withFence);
// 0 when the result is in the query, 1 while the GPU has not finished.
uint32_t cilGetQueryData(CilDevice* device, CilQuery* query);
HRESULT cilBeginConditionalRender(CilQuery* query, CilDevice* device);
HRESULT cilEndConditionalRender(CilQuery* query, CilDevice* device);

struct CilSyncObject {
  CilAllocRecord allocation;
  uint64_t* mapped;  // or null
  uint64_t gpuAddress;
  uint32_t engine;  // whose command buffer carries the writes
};

HRESULT cilCreateSyncObject(CilDevice* device, CilSyncObject** object, uint32_t engine);
HRESULT cilDestroySyncObject(CilDevice* device, CilSyncObject* object);
HRESULT cilReadSyncObject(CilDevice* device, CilSyncObject* object, uint64_t* value);
HRESULT cilEmitSyncWrite(CilDevice* device, CilSyncObject* object, uint32_t valueLow, uint32_t valueHigh,
                         uint32_t** cursor);

// One recorded draw: the pool slots of its begin and end timestamps.
struct CilTimestampRecord {
  int32_t next;  // index of the next record, -1 at the end
  uint32_t beginBlock;
  uint32_t beginSlot;
  uint32_t endBlock;
  uint32_t endSlot;
  uint32_t frame;
  uint32_t draw;
  uint32_t type;  // index into the draw type names
};

// The device's timestamp records (heap array) in list order from `head`.
struct CilTimestampList {
  CilTimestampRecord* records;
  uint32_t count;
  int32_t head;
};

constexpr uint32_t kCilDrawTypeCount = 46;
extern const char* const kCilDrawTypeNames[kCilDrawTypeCount];

void cilDumpTimestamps(CilDevice* device);

}  // namespace zticd

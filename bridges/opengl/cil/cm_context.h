// The command manager: per GL context, one command buffer, allocation list
// and patch-location list per GPU, filled by reservations and commits and
// handed to the graphics kernel with D3DKMTRender; the kernel contexts,
// kernel synchronisation objects and per-context escapes behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

#include "svc_allocation.h"

namespace zticd {

struct AdapterRecordHead;
struct HwContext;
struct CmContext;

// One patch location as the kernel driver's patch reads it.
using PatchLocation = D3DDDI_PATCHLOCATIONLIST;
static_assert(sizeof(PatchLocation) == 24, "a patch location is 24 bytes");
static_assert(offsetof(PatchLocation, SplitOffset) == 20, "patch location fields in wire order");
static_assert(sizeof(D3DDDI_ALLOCATIONLIST) == 8, "an allocation-list entry is 8 bytes");

// Dwords kept back from every buffer for the fence packet, the closing
// packets and the end marker.
constexpr uint32_t kCmHeldDwords = 11;
// Allocation-list and patch entries kept back in every buffer for the fence
// packet (one allocation, referenced twice at most) and the closing packets.
constexpr uint32_t kCmHeldAllocations = 1;
constexpr uint32_t kCmHeldPatches = 2;
// Dwords written behind the command length: 'ZtB2' in memory order.
constexpr uint32_t kCmEndMarker = 0x3242745A;
constexpr uint32_t kCmStagingBytes = 100000;
constexpr uint32_t kCmNoOffset = 0xFFFFFFFF;
// Context indices below this use the per-allocation caches.
constexpr uint32_t kCmCachedContexts = 4;
constexpr uint32_t kCmSlotKinds = 166;

struct CmReferenceEntry {
  SvcAllocation* allocation;
  uint32_t allocationId;
  int32_t* listIndexArray;
  uint32_t stamp;  // the engine's stamp when listAllocation last listed it
};

struct CmReference {
  uint32_t reserved;
  SvcAllocation* allocation;  // or null
  uint32_t flags;             // bit 0: the GPU writes the allocation
  uint32_t slot;              // slot value; the low 24 bits are significant
  uint32_t driverId;
  uint32_t allocationOffset;  // bytes into the allocation, or kCmNoOffset
  uint32_t* location;         // the dword the kernel driver patches
};

struct CmSpaceRequest {
  uint32_t reserved;
  uint32_t dwords;  // asked for; on commit, the dwords written
  uint32_t allocationEntries;
  uint32_t patchEntries;
  uint32_t** position;  // receives the write position
  uint32_t reserved2[2];
};

enum : uint32_t { kCmBufferOpened = 0, kCmBufferClosing = 1, kCmBufferQuery = 2 };

struct CmBufferEvent {
  uint32_t event;
  uint32_t dwords;  // room on entry, dwords written on return
  uint32_t* position;
  uint32_t reserved;
};

struct CmSlotEntry {
  SvcAllocation* allocation;
  uint32_t allocationOffset;
  uint32_t words[2];
};

// The bound HwContext's slot table for one GPU.
struct CmSlotTable {
  CmSlotEntry* entries;
  uint32_t count;
  uint32_t enabled;
  uint32_t reset;
};

struct CmEngine {
  D3DKMT_HANDLE kernelContext;
  uint32_t* bufferBase;
  uint32_t* cursor;
  uint32_t bufferSize;  // dwords
  uint32_t room;        // dwords still available to reservations
  uint32_t lastRequest;  // dwords of the last reservation not committed yet
  D3DDDI_ALLOCATIONLIST* allocationList;
  uint32_t allocationListSize;
  uint32_t allocationCount;  // entry 0 is never used
  uint32_t allocationRoom;
  PatchLocation* patchList;
  uint32_t patchListSize;
  uint32_t patchCount;
  uint32_t patchRoom;
  CmReferenceEntry* referenceTable;  // allocationListSize entries; entry 0 unused
  uint32_t referenceCount;
  uint32_t* patchShadow;  // reference-table index per patch entry
  uint32_t splitOffset;
  uint8_t* staging;
  uint32_t stagingInUse;
  SvcAllocation* deferredAllocations;
  SvcResource* deferredResources;
  uint8_t* patchBase;
  uint32_t allocationMark;
  uint32_t patchMark;
  CmSlotTable* slotTable;
  uint32_t bufferOpened;
  uint32_t stamp;
  uint32_t broadcastCount;
  uint32_t broadcastEngines[2];
  D3DKMT_HANDLE syncObject;
};

using CmFenceCreateFn = void* (*)(CmContext* context, uint32_t engine);
using CmFenceEmitFn = void (*)(CmContext* context, void* fence, uint32_t valueLow, uint32_t valueHigh,
                               uint32_t** cursor);
using CmFenceReachedFn = uint32_t (*)(CmContext* context, void* fence, uint32_t valueLow, uint32_t valueHigh);
using CmFenceCompletedFn = uint64_t (*)(CmContext* context, void* fence);
using CmFenceDestroyFn = void (*)(CmContext* context, void* fence);
using CmContextTableFn = CmContext** (*)(CmContext* context);
using CmBufferCallbackFn = uint32_t (*)(CmContext* context, CmBufferEvent* event);
// 0 when the reference was taken; non-zero when a list had no entry left.
using CmReferenceFn = uint32_t (*)(CmContext* context, const CmReference* reference);

struct CmContext {
  uint32_t contextIndex;
  uint32_t bound;
  uint32_t isDefault;
  uint32_t engineCount;
  CmEngine engines[2];
  uint32_t engineMask;
  uint32_t activeEngineMask;
  uint32_t currentEngine;
  uint32_t flipContextInUse;
  uint32_t flipContextReady;
  D3DKMT_HANDLE flipContext;
  D3DKMT_HANDLE flipSyncObjects[2];
  HwContext* boundHwContext;
  uint64_t presentHistoryToken;
  uint32_t presentRedirected;
  void* fenceObjects[2];
  uint64_t fenceValues[2];
  CmFenceCreateFn fenceCreate;
  CmFenceEmitFn fenceEmit;
  CmFenceReachedFn fenceReached;
  CmFenceCompletedFn fenceCompleted;
  CmFenceDestroyFn fenceDestroy;
  CmContextTableFn contextTable;
  CmBufferCallbackFn bufferCallback;
  CmReferenceFn referenceAllocation;
  CmReferenceFn listAllocation;
  uint32_t dumpEnabled;
  char dumpPath[260];
  uint32_t* sharedBlock;
  AdapterRecordHead* adapter;
  uint32_t adapterCookie;
};

// ---------------------------------------------------------------- space
// Reserves room on the engine the engine mask selects, submitting first when
// it is short. 0, or E_INVALIDARG (position null) for a request that not even
// an empty buffer holds.
HRESULT cmReserveSpace(CmContext* context, const CmSpaceRequest* request);
// Takes the dwords written. A commit past the reservation (or the room) is
// refused with E_INVALIDARG: the cursor stays and the open command's patches
// are dropped.
HRESULT cmCommitSpace(CmContext* context, const CmSpaceRequest* request);
// As cmReserveSpace, but the packets are written to the staging buffer.
HRESULT cmReserveDrawSpace(CmContext* context, const CmSpaceRequest* request);
CmEngine* cmMarkSplitPoint(CmContext* context);
// Writes the back end's opening packets into an engine's unopened buffer.
void cmOpenBuffer(CmContext* context, CmEngine* engine);

// ---------------------------------------------------------------- references
uint32_t cmReferenceAllocationCached(CmContext* context, const CmReference* reference);
uint32_t cmReferenceAllocationSearch(CmContext* context, const CmReference* reference);
uint32_t cmListAllocationCached(CmContext* context, const CmReference* reference);
uint32_t cmListAllocationSearch(CmContext* context, const CmReference* reference);
uint32_t cmAddPatchLocation(CmContext* context, const CmReference* reference);
// The first slot value of each driver id's range.
uint32_t cmSlotBase(uint32_t driverId);
uint32_t cmAddAllocationRef(CmContext* context, uint32_t driverId, uint32_t* base, SvcAllocation* allocation,
                            uint32_t slot, uint32_t flags, uint32_t allocationOffset, uint32_t dwordIndex);
// References the first and the last byte of a range of `extent` bytes.
uint32_t cmAddAllocationRefPair(CmContext* context, const uint32_t driverIds[2], uint32_t* base,
                                SvcAllocation* allocation, uint32_t slot, uint32_t flags, uint32_t allocationOffset,
                                uint32_t extent, const uint32_t dwordIndices[2]);
uint32_t cmAddPatchRef(CmContext* context, uint32_t driverId, uint32_t* location, uint32_t slot);
void cmForgetAllocation(CmContext* context, const SvcAllocation* allocation);

// ---------------------------------------------------------------- submission
// Submits every engine that holds commands; the status of the last render
// (0 when all succeeded or nothing was submitted).
NTSTATUS cmSubmitBuffer(CmContext* context);
// Frees what waits on the engines' deferred lists, as the context goes away.
void cmReleaseDeferredFrees(CmContext* context);
// True while an engine keeps allocations or resources whose free waits for
// its current buffer.
bool cmHoldsDeferredFrees(const CmContext* context);

struct CmSyncRequest {
  uint32_t kind;
  uint32_t a;
  uint32_t b;
  uintptr_t c;
};
// 0 on success, 1 on failure.
uint32_t cmWaitOrSignalSyncObject(CmContext* context, const CmSyncRequest* request);
uint32_t cmNotifyHook();

// ---------------------------------------------------------------- kernel side
uint32_t cmCreateKernelContexts(CmContext* context);
void cmDestroyKernelContexts(CmContext* context);
struct CmRenderInitialRequest {
  uint32_t commandBytes;
  uint32_t allocationEntries;
  uint32_t patchEntries;
  uint32_t engine;
};
NTSTATUS cmRenderInitial(CmContext* context, const CmRenderInitialRequest* request);
D3DKMT_HANDLE cmCreateSyncObject(CmContext* context);
uint32_t cmQueryEngineCount(CmContext* context);
uint32_t cmQueryKernelValue(CmContext* context);
uint32_t cmNotifyAdapterOpen(uint32_t flag, CmContext* context);
// The descriptor's first word is the buffer size; words 0-1 and 2-3 receive
// the two 64-bit answers.
uint32_t cmQueryContextBufferInfo(CmContext* context, uint32_t* descriptor);
uint32_t cmAddHwContextBuffers(CmContext* context, D3DKMT_HANDLE contextStateBuffer);
uint32_t cmRemoveHwContextBuffers(CmContext* context, D3DKMT_HANDLE contextStateBuffer);
NTSTATUS cmSetQueuedPresentLimit(CmContext* context, uint32_t limit);

// The process-wide command-buffer scale (4 under one application profile).
extern uint32_t cmCommandBufferScale;

// Takes over the buffers the kernel handed out, when they are usable:
// non-null and large enough for what every buffer keeps back. 0 on success,
// STATUS_INVALID_PARAMETER (nothing taken) otherwise.
NTSTATUS cmTakeKernelBuffers(CmEngine* engine, void* commandBuffer, uint32_t commandBytes,
                             D3DDDI_ALLOCATIONLIST* allocationList, uint32_t allocationListSize,
                             PatchLocation* patchList, uint32_t patchListSize);
// Empties the engine: cursor at the base, rooms less what is kept back.
void cmResetEngine(CmEngine* engine);

}  // namespace zticd

// Kernel allocation thunks and the private data of every allocation the
// client driver asks of the graphics kernel: the 152-byte per-allocation
// record, the pool variant, the create, destroy, lock and unlock calls with
// their one retry, and the chip-interface layer's own GPU buffers.
#pragma once

#include <cstdint>

#include "alloc_manager.h"
#include "allocation_private_data.h"

namespace zticd {

// The chip-class words, application profile and settings that decide an
// allocation's placement.
struct CilChipClass {
  uint32_t memorySize;    // bytes of local memory
  uint32_t segmentMode;   // answer of escape {2, 2}
  uint32_t flagWord;      // third answer of escape {2, 5}
  uint32_t extraSegment;  // second answer of escape {2, 5} (0: none)
  uint32_t partnerSegment;  // first answer of escape {2, 5}
  uint32_t linkedGpuCount;  // GPUs a multi-GPU set-up reports linked
};

struct CilAllocSettings {
  uint32_t hdTexUploadWithCpu;     // ZTGDW_VIDEO_HDTexUploadWithCPU
  uint32_t defaultPoolSettings;    // ZTGDW_DefaultPoolSettings
  uint32_t useCpuBlt;              // ZTGDW_UseCPUBlt
  uint32_t surroundingModes;       // ZTGDW_SurroundingModes
  uint32_t numberOfSurroundingView;  // ZTGDW_NumberOfSurroundingView
};

// The device fields the allocation code reads.
struct CilDevice {
  CmContext* context;
  uint32_t profile;        // application profile id, 0 for none
  uint32_t gpuCount;       // 1 or 2
  uint32_t linkedAdapter;  // the linked-adapter word
  uint32_t cacheOff;       // non-zero: no cached allocations
  CilChipClass chipClass;
  CilAllocSettings settings;
};

struct CilAllocationRecord;

// The resource fields the allocation code reads and writes.
struct CilResource {
  uint32_t usageFlags;
  uint32_t layoutFlags;
  uint32_t stateFlags;
  uint32_t creationFlags;
  uint32_t placement;  // out: 2, or 4
  uint32_t format;
  uint32_t width;
  uint32_t height;
  uint32_t levelSize;  // the first subresource's level-size word
  uint32_t bitsPerElement;
  uint32_t descriptor[11];  // the descriptor from its fourteenth word on
  SvcResource* owner;
  CilAllocationRecord* firstAllocation;
};

// One per-instance entry of an allocation record.
struct CilAllocationInstance {
  uint32_t state;  // 0xFF when created
  int32_t value;   // -2 when created
};

struct CilAllocationRecord {
  SvcAllocation* allocation;
  uint32_t address;  // private-data word 0
  uint32_t size;
  uint32_t alignment;
  uint32_t readSegmentSet;
  uint32_t writeSegmentSet;
  uint32_t allocationFlags;
  uint32_t bufferKind;
  CilResource* resource;
  uint32_t flags;  // bit 0 both sets hold segment 2, bit 1 the same
  uint32_t instanceCount;
  CilAllocationInstance* instances;
};

// Request flag bits of CilAllocDesc::flags.
constexpr uint32_t kCilAllocDirection = 0x1;
constexpr uint32_t kCilAllocDriverBits = 0x6;
constexpr uint32_t kCilAllocReserved = 0x8;
constexpr uint32_t kCilAllocDedicated = 0x10;
constexpr uint32_t kCilAllocCached = 0x20;
constexpr uint32_t kCilAllocCpuVisible = 0x40;

struct CilAllocDesc {
  uint32_t size;
  uint32_t flags;
  uint32_t placement;  // 2 segment 1, 4 segment 2, other both (segment 1 first)
  uint32_t kind;       // buffer kind of a resource-less allocation
  CilResource* resource;
  void* privateData;   // the 152 bytes; for cilAllocGpuMemory the allocation record
  uint32_t instanceCount;
  uint32_t keepPlacement;
};

// The kind tag a lock with AcquireAperture carries as private driver data.
constexpr uint32_t kAmApertureLockTag = 0xFEEDCAFEu;

uint32_t cilUsageClass(const CilAllocDesc* desc);
void cilBuildAllocationPrivateData(CilDevice* device, CilAllocDesc* desc);
void amiKMInitPoolAllocationData(CmContext* context, uint32_t kind, uint32_t size, AllocationPrivateData* data);

NTSTATUS amiKMCreateAllocation(CmContext* context, AllocationPrivateData* data, D3DKMT_HANDLE* handle);
NTSTATUS amiKMCreateAllocations(CmContext* context, MmAllocRequest* request, MmCreateResult* result);
NTSTATUS amiKMDestroyAllocation(CmContext* context, D3DKMT_HANDLE handle);
NTSTATUS amiKMLockAllocation(CmContext* context, AmLockRequest* request);
struct AmLockResult {
  D3DKMT_HANDLE handle;
  void* cpuAddress;
};
NTSTATUS amiKMLockAllocationEx(CmContext* context, MmLockRequest* request, AmLockResult* result);
NTSTATUS amiKMUnlockAllocation(CmContext* context, D3DKMT_HANDLE handle);
NTSTATUS amiKMUnlockAllocationEx(CmContext* context, MmUnlockRequest* request);

HRESULT cilAllocGpuMemory(CilAllocDesc* desc, CilDevice* device);
HRESULT cilFreeGpuMemory(CilAllocationRecord* record, CilDevice* device);

}  // namespace zticd

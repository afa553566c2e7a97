// Kernel allocation thunks and the private data of every allocation the
// client driver asks of the graphics kernel: the 152-byte per-allocation
// record, the pool variant, the create, destroy, lock and unlock calls with
// their one retry, and the chip-interface layer's own GPU buffers.
#pragma once

#include <cstdint>

#include "alloc_manager.h"
#include "allocation_private_data.h"
#include "cil_device.h"

namespace zticd {

struct CilAllocRecord;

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
  CilAllocRecord* firstAllocation;
};

// One entry of an allocation record's instance array per device that uses
// the allocation: state 0xFF and value -2 at creation.
struct CilAllocInstance {
  uint8_t state;
  int32_t value;  // the device index
};
constexpr uint8_t kCilInstanceFree = 0xFF;

// One GPU allocation of the chip-interface layer, fields in order.
struct CilAllocRecord {
  uint32_t addressWord;     // private-data word 0; the kernel patches it
  uint32_t size;
  uint32_t alignmentClass;  // private-data word 4
  uint32_t firstSegment;    // word 9: the read segment set
  uint32_t secondSegment;   // word 10: the write segment set
  uint32_t flagsWord;       // word 13: the allocation flags
  SvcAllocation* allocation;  // the allocation handle (the allocation manager's record)
  uint32_t classCode;       // the buffer kind of a resource-less allocation
  uint32_t allocationIndex;
  uint16_t flags;  // bit 0 both sets hold segment 2, bit 1 the same
  void* mapped;
  uint8_t lockCount;
  CilResource* resource;  // the owning resource, or null
  uint32_t instanceCount;
  CilAllocInstance* instances;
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
HRESULT cilFreeGpuMemory(CilAllocRecord* record, CilDevice* device);

}  // namespace zticd

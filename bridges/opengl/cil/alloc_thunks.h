// Kernel allocation thunks and the private data of every allocation the
// client driver asks of the graphics kernel: the 152-byte per-allocation
// record, the pool variant, the create, destroy, lock and unlock calls with
// their one retry, and the chip-interface layer's own GPU buffers.
#pragma once

#include <cstdint>

#include "alloc_manager.h"
#include "allocation_private_data.h"
#include "cil_device.h"
#include "cil_resource.h"

namespace zticd {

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
// The resource's descriptor as the private data carries it: owner (as 0) to
// format, one word each, then zero words.
void cilResourceDescriptorWords(const CilResource* resource, uint32_t words[kCilDescriptorWords]);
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

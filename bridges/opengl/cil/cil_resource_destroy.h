// Destruction of CIL resources and the resource variants built on creation:
// staging copies, shadow copies, the registration of a device's use of a
// resource's allocations, the CPU-access bits of subresources and the small
// fixed texture of the shader layer. Allocations that the last submitted
// buffer still uses are released only once the chip has passed its fence.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil_resource.h"
#include "vidmem_suballoc.h"

namespace zticd {

struct CilDevice;
struct CmContext;

// Allocations of destroyed resources that wait for a fence.
struct CilRetiredAllocations {
  CilRetiredAllocations* next;
  CmContext* context;
  uint32_t engine;
  uint64_t fence;
  struct SvcResource* resource;  // a copy of the owner's record, or null
  uint32_t count;
  struct SvcAllocation* allocations[kCilMaxAllocations];
  // The context's index: while the adapter's context table holds the
  // context there, its fence is read; once it is gone it has submitted
  // every buffer it had, and the entry no longer waits.
  uint32_t contextIndex;
};

struct CilStagingRequest {
  CilResource* staging;  // out
  CilResource* source;
  uint32_t subresource;
  uint32_t kind;  // 1 CPU-side copy, 2 video-memory copy
  uint16_t flags;
  uint32_t instanceCount;
};

constexpr uint16_t kCilStagingTiled = 0x1;
constexpr uint16_t kCilStagingPitchAligned = 0x2;
constexpr uint16_t kCilStagingCopyLayout = 0xC;
constexpr uint16_t kCilStagingIntoFirst = 0x10;
constexpr uint16_t kCilStagingReuse = 0x20;
constexpr uint16_t kCilStagingCached = 0x200;
constexpr uint16_t kCilStagingForceVideo = 0x400;

constexpr uint32_t kCilDummyTextureFormat = 128;
constexpr uint32_t kCilDummyTextureSize = 16;
constexpr HRESULT kCilBindFailed = static_cast<HRESULT>(0x80004005);

// The allocation records of a resource and its companions, in the order the
// destructor and the device-use registration walk them.
struct CilRecordList {
  static constexpr uint32_t kCapacity = 64;
  CilAllocRecord* records[kCapacity];
  uint32_t count;
  void add(CilAllocRecord* r) {
    if (r && count < kCapacity) records[count++] = r;
  }
  void addResource(CilResource* r) {
    if (!r || !r->allocations) return;
    const uint32_t n = r->allocationRecordCount ? r->allocationRecordCount : 1;
    for (uint32_t i = 0; i < n; ++i) add(&r->allocations[i]);
  }
};
void cilCollectAllocationRecords(CilResource* resource, CilRecordList* list);

// An entry of the device's per-GPU list: the resources whose per-GPU copies
// the chip rendering layer tracks.
struct CilPerGpuListEntry {
  OsIndexLinks links;
  CilResource* resource;
};
static_assert(sizeof(CilPerGpuListEntry) == 16, "a per-GPU list entry is 16 bytes");
constexpr uint32_t kCilPerGpuListed = 0x2;  // per-GPU record flag: holds a list entry

// Enters the resource in the device's per-GPU list once (a device with one
// GPU has no list: nothing to do). 0, or 0x8007000E when the list cannot grow.
HRESULT cilEnterPerGpuList(CilDevice* device, CilResource* resource);

HRESULT cilDestroyResource(CilDevice* device, CilResource* resource);
void cilFreeInstanceArrays(CilResource* resource);
// Releases what waits for a fence the chip has passed; with force set,
// everything (device teardown). The number of entries still waiting.
uint32_t cilRetireResources(CilDevice* device, uint32_t force);
// Releases an allocation that commands of the current command buffer use
// once the chip has passed that buffer's fence (at once when no buffer uses
// it or the context has no fence to wait for).
HRESULT cilReleaseAfterBuffer(CilDevice* device, struct SvcAllocation* allocation);

HRESULT cilCreateStagingResource(CilDevice* device, CilStagingRequest* request, uint32_t copy);
HRESULT cilCreateShadowResource(CilDevice* device, CilStagingRequest* request);
HRESULT cilBindSurfaceAsTexture(CilDevice* device, CilResource* resource);
HRESULT cilUnbindSurfaceAsTexture(CilDevice* device, CilResource* resource);
void cilSetSubresourceBits(CilResource* resource, uint32_t mode, uint32_t first, uint32_t count);
HRESULT cilCreateDummyTexture(CilDevice* device, CilResource** out);

}  // namespace zticd

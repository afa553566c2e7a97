// Fence hooks in the back end's place for the tests that let the chip run:
// the fence packet is a chip fence write of the value into a fence
// allocation of the client, whose address the kernel driver patches in; the
// completed value is read back from that allocation through a lock that
// does not wait for the chip, as the CPU sees what the chip wrote.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <win/d3dkmthk.h>

#include "allocation_private_data.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"

namespace zticd {

struct ChipFenceHooks {
  SvcAllocation allocation;
  D3DKMT_HANDLE device;
};
inline ChipFenceHooks chipFence;

// A 4 KB allocation of the kernel device for the fence values.
inline D3DKMT_HANDLE createChipFenceAllocation(D3DKMT_HANDLE device) {
  const ResourcePrivateData resourceData = {kResourcePrivateMarker, 0};
  AllocationPrivateData data{};
  data.alignment = 0x1000;
  data.size = 0x1000;
  data.preferredSegment = 0x21;
  data.readSegmentSet = data.writeSegmentSet = 0x3;
  data.flags = 0x1;
  data.format = 81;
  data.width = 64;
  data.height = 16;
  data.pitch = 256;
  data.bitsPerElement = 32;
  D3DDDI_ALLOCATIONINFO info{};
  info.pPrivateDriverData = &data;
  info.PrivateDriverDataSize = sizeof(data);
  D3DKMT_CREATEALLOCATION create{};
  create.hDevice = device;
  create.pPrivateDriverData = &resourceData;
  create.PrivateDriverDataSize = sizeof(resourceData);
  create.NumAllocations = 1;
  create.pAllocationInfo = &info;
  EXPECT_EQ(osKernelThunks.D3DKMTCreateAllocation(&create), 0);
  chipFence.allocation = {};
  chipFence.allocation.allocationId = chipFence.allocation.kernelHandle = info.hAllocation;
  for (int i = 0; i < 4; ++i) chipFence.allocation.listIndex[i] = chipFence.allocation.referenceIndex[i] = -1;
  chipFence.allocation.listIndexArray = chipFence.allocation.listIndex;
  chipFence.device = device;
  return info.hAllocation;
}

inline void destroyChipFenceAllocation() {
  D3DKMT_HANDLE handle = chipFence.allocation.kernelHandle;
  D3DKMT_DESTROYALLOCATION destroy{chipFence.device, 0, &handle, 1};
  EXPECT_EQ(osKernelThunks.D3DKMTDestroyAllocation(&destroy), 0);
}

inline void emitChipFence(CmContext* context, void*, uint32_t low, uint32_t, uint32_t** cursor) {
  uint32_t* p = *cursor;
  p[0] = 0x43000001;
  p[1] = 0;
  p[2] = low;
  p[3] = 0;
  EXPECT_EQ(cmAddAllocationRef(context, 21, p, &chipFence.allocation, 0, 1, 0, 1), 0u);
  *cursor = p + 4;
}

inline uint64_t chipFenceCompleted(CmContext*, void*) {
  D3DKMT_LOCK lock{};
  lock.hDevice = chipFence.device;
  lock.hAllocation = chipFence.allocation.kernelHandle;
  // Reading a fence never waits for the work it tells of (IgnoreSync).
  lock.Flags = 0x8;
  if (osKernelThunks.D3DKMTLock(&lock) != 0 || !lock.pData) return 0;
  const uint32_t value = *static_cast<volatile uint32_t*>(lock.pData);
  D3DKMT_UNLOCK unlock{};
  unlock.hDevice = chipFence.device;
  unlock.NumAllocations = 1;
  unlock.phAllocations = &chipFence.allocation.kernelHandle;
  osKernelThunks.D3DKMTUnlock(&unlock);
  return value;
}

}  // namespace zticd

// CIL resources over the built kernel driver: a chip-interface device over
// a kernel context of the kernel driver, the creator's record block, and a
// record of what the kernel was asked to create.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc_kernel_fixture.h"
#include "cil_settings_values.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/stub_cil_resource_neighbours.h"
#include "cil/cil_neighbours.h"

namespace zticd {

// What the kernel was asked to create, allocation by allocation.
struct Captured {
  std::vector<AllocationPrivateData> data;
  std::vector<D3DKMT_HANDLE> handles;
  std::vector<uint32_t> resourceDataSizes;
  std::vector<uint32_t> markers;
};
inline Captured captured;

inline NTSTATUS capturingCreate(D3DKMT_CREATEALLOCATION* args) {
  const NTSTATUS status = countedCreate(args);
  if (status != 0) return status;
  captured.resourceDataSizes.push_back(args->PrivateDriverDataSize);
  captured.markers.push_back(args->pPrivateDriverData ? *static_cast<const uint32_t*>(args->pPrivateDriverData) : 0);
  for (UINT i = 0; i < args->NumAllocations; ++i) {
    AllocationPrivateData d;
    std::memcpy(&d, args->pAllocationInfo[i].pPrivateDriverData, sizeof(d));
    captured.data.push_back(d);
    captured.handles.push_back(args->pAllocationInfo[i].hAllocation);
  }
  return status;
}

// The creator's block: sized by cilGetResourceSize, filled with the descriptor.
struct Block {
  std::vector<uint64_t> storage;
  CilResource* r() { return reinterpret_cast<CilResource*>(storage.data()); }
};

struct Desc {
  uint32_t dimension, format, width, height, depth, levels, arraySize;
  uint32_t usage, layout, placement;
};

inline uint32_t subresourcesOf(const Desc& d) {
  if (d.dimension == kCilDimBuffer) return 1;
  if (d.dimension == kCilDimVolume) return d.levels;
  return d.levels * d.arraySize;
}

class ResourceOnTheKernel : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    openCommandBuffer();
    osKernelThunks.D3DKMTCreateAllocation = capturingCreate;
    captured = {};
    cilResourceNeighbourCalls = {};
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
    // The settings as device creation reads them from the adapter key, which
    // holds none: the defaults that resource creation reads.
    readSettingsFromKey(&device, {});
    ASSERT_EQ(device.settings.ZTGDW_D3D_MultiSampleCount, 0x80000000u);
    ASSERT_EQ(device.settings.ZTGDW_ZAutoClear, 1u);
    ASSERT_EQ(device.settings.ZTGDW_SAutoClear, 1u);
    ASSERT_EQ(device.settings.ZTGDW_ZCompression, 1u);
    ASSERT_EQ(device.settings.ZTGDW_MsaaSsfOptimization, 1u);
    ASSERT_EQ(device.settings.ZTGDW_DAutoClear, 0u);
  }
  void TearDown() override {
    clearSettingValues();
    cilRetireResources(&device, 1);
    AllocKernelTest::TearDown();
  }

  // The settings as device creation reads them, with `values` under the
  // adapter key.
  void readSettings(std::initializer_list<SettingValue> values) { readSettingsFromKey(&device, values); }

  Block block(const Desc& d, uint32_t state = 0) {
    CilSizeRequest size = {d.usage, 0, d.layout, state, d.dimension, subresourcesOf(d), d.depth, 0, nullptr};
    const uint32_t bytes = cilGetResourceSize(&device, &size);
    Block b;
    b.storage.assign(bytes / 8 + 1, 0);
    CilResource* r = b.r();
    r->placement = d.placement;
    r->dimension = d.dimension;
    r->width = d.width;
    r->height = d.height;
    r->depth = d.depth;
    r->mipLevels = d.levels;
    r->arraySize = d.arraySize;
    r->subresourceCount = subresourcesOf(d);
    r->sampleCount = 1;
    r->instanceCount = 1;
    r->usage = d.usage;
    r->layout = d.layout;
    r->state = state;
    r->format = d.format;
    return b;
  }
  HRESULT create(Block& b, uint16_t flags = 0) {
    CilResourceCreateRequest request = {};
    request.resource = b.r();
    request.flags = flags;
    return cilCreateResource(&device, &request);
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
};

constexpr uint32_t kTex2D = kCilDimTex2D;

}  // namespace zticd

// A chip-interface device over a command manager that submits to the
// recording graphics kernel, with the fields that device creation fills set
// up by hand, for the packet, slot-pool, query and sync-object tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "allocation_private_data.h"
#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/cil_neighbours.h"
#include "cil_settings_values.h"
#include "cm_test_kernel.h"
#include "win32/win32_control.h"

namespace zticd {

// The back end's buffer hook: no opening or closing packets.
inline uint32_t cilTestBufferHook(CmContext*, CmBufferEvent* event) {
  event->dwords = 0;
  return 1;
}

class CilDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    installFakeKernel(&kernel);
    kernel.escapeAnswer[20] = {0x7FF0000};
    record.hAdapter = 0x40000001;
    record.hDevice = 0x40000002;
    context.contextIndex = 1;
    context.engineCount = 1;
    context.adapter = &record;
    context.bufferCallback = cilTestBufferHook;
    for (uint32_t i = 0; i < 2; ++i) context.engines[i].staging = staging[i].data();
    ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
    // The shared block the kernel maps: locks of segment-1 allocations count
    // in its lock counter.
    context.sharedBlock = sharedBlock;
    kernel.renders.clear();
    kernel.escapes.clear();
    kernel.escapeContexts.clear();
    device = std::make_unique<CilDevice>();
    *device = {};
    device->cmContext = &context;
    device->chipClass = &chip;
    device->gpuCount = 1;
    useClass(kCilChipClass16);
  }
  void TearDown() override {
    clearSettingValues();
    cmDestroyKernelContexts(&context);
    osKernelThunks = {};
    osDestroyHeap();
  }
  // The settings as device creation reads them, with `values` under the
  // adapter key.
  void readSettings(std::initializer_list<SettingValue> values) { readSettingsFromKey(device.get(), values); }
  void useClass(uint32_t chipClass) {
    chip.chipClass = chipClass;
    cilFillControlWords(device.get());
  }
  // The dwords a packet builder writes through the cursor it is handed.
  template <typename Fn>
  std::vector<uint32_t> emit(Fn fn) {
    uint32_t buffer[256] = {};
    uint32_t* cursor = buffer;
    fn(&cursor);
    return std::vector<uint32_t>(buffer, cursor);
  }
  // The dwords of the last submission, without what the kernel put behind.
  std::vector<uint32_t> submitted() {
    if (kernel.renders.empty()) return {};
    const RenderCall& r = kernel.renders.back();
    return std::vector<uint32_t>(r.commands.begin(), r.commands.begin() + r.commandLength / 4);
  }

  // The memory the kernel gave an allocation record's allocation (null when
  // it has none).
  uint8_t* memoryOf(const CilAllocRecord* r) {
    if (!r->allocation) return nullptr;
    auto it = kernel.allocations.find(r->allocation->kernelHandle);
    return it == kernel.allocations.end() ? nullptr : it->second.memory.data() + r->allocation->baseOffset;
  }
  // The private data the kernel was given for an allocation record.
  AllocationPrivateData privateDataOf(const CilAllocRecord* r) {
    AllocationPrivateData data = {};
    auto it = r->allocation ? kernel.allocations.find(r->allocation->kernelHandle) : kernel.allocations.end();
    if (it != kernel.allocations.end()) std::memcpy(&data, it->second.privateData.data(), sizeof(data));
    return data;
  }

  // Every allocation handle the kernel was asked to destroy, in order.
  std::vector<uint32_t> destroyedHandles() const {
    std::vector<uint32_t> handles;
    for (const DestroyAllocationCall& c : kernel.destroyedAllocations) {
      handles.insert(handles.end(), c.allocations.begin(), c.allocations.end());
    }
    return handles;
  }

  FakeKernel kernel;
  uint32_t sharedBlock[64] = {};
  AdapterRecordHead record = {};
  CmContext context = {};
  CilChipClassRecord chip = {};
  std::unique_ptr<CilDevice> device;
  std::vector<uint8_t> staging[2] = {std::vector<uint8_t>(kCmStagingBytes), std::vector<uint8_t>(kCmStagingBytes)};
};

}  // namespace zticd

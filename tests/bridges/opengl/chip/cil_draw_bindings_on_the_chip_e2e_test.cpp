// Draw-time bindings on the built kernel driver and the chip: the address
// registers of bound allocations, patched by the kernel driver, hold those
// allocations' GPU addresses (plus the bound offsets) in the chip's register
// file once the buffer ran.
#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "chip/cil_draw_bindings.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"

namespace zticd {
namespace {

class CilDrawBindingsOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
    // A buffer in front: local memory starts at GPU address 0.
    for (CilAllocRecord* r : {&front, &first, &second}) {
      CilAllocDesc desc = {0x4000, kCilDefaultBufferFlags, 0, kCilDeviceBufferKind, nullptr, r, 1, 0};
      ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    }
    probeClearChipLogs();
  }
  void TearDown() override {
    for (CilAllocRecord* r : {&front, &first, &second})
      if (r->allocation) cilFreeGpuMemory(r, &device);
    AllocKernelTest::TearDown();
  }
  uint32_t addressOf(const CilAllocRecord& r) {
    return static_cast<uint32_t>(probeAllocationAddress(r.allocation->kernelHandle)) + r.allocation->baseOffset;
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
  CilAllocRecord front = {}, first = {}, second = {};
};

TEST_F(CilDrawBindingsOnTheChip, PatchedAddressRegistersPointAtTheBoundAllocations) {
  std::vector<CilBindingEntry> table(cmSlotBase(61) + 64);
  auto bind = [&](uint32_t kind, uint32_t index, CilAllocRecord* r, uint32_t offset) {
    table[cmSlotBase(kind) + index] = {r, offset, {0, 0}};
  };
  bind(14, 3, &first, 0x100);   // group 23 index 48 + 3
  bind(18, 0, &second, 0);      // group 10 index 82
  bind(31, 1, &first, 0x40);    // group 11 index 6, written by the GPU
  bind(56, 0, &second, 0x200);  // group 10 index 232
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 600, 4, 16, &start, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  uint32_t* cursor = start;
  cilEmitDrawBindings(&device, table.data(), &cursor);
  CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
  ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;

  const uint32_t a = addressOf(first), b = addressOf(second);
  ASSERT_NE(a, b);
  struct Reg {
    uint32_t group, index, value;
  };
  const Reg regs[] = {
      {23, 48, 0}, {23, 49, 0}, {23, 50, 0}, {23, 51, a + 0x100},
      {10, 82, b}, {11, 5, 0}, {11, 6, a + 0x40}, {10, 232, b + 0x200},
  };
  for (const Reg& r : regs) EXPECT_EQ(probeChipRegister(r.group, r.index), r.value) << r.group << "/" << r.index;
}

}  // namespace
}  // namespace zticd

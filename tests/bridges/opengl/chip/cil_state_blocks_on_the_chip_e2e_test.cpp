// The state blocks on the built kernel driver and the chip: the initial
// state image and a depth-stencil block run to completion with no word the
// chip does not know, and the engine's registers end with the values the
// blocks write (under their masks), among them the early and late depth
// enables of the depth-stencil block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_state_blocks.h"

namespace zticd {
namespace {

class CilStateBlocksOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.caps = &caps;
    device.gpuCount = 1;
    device.clientKind = 0x90000;
    device.adapterFeatureWord = 0x4;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
    cilInitChipLimits(&caps, &device);
    probeClearChipLogs();
  }
  // Writes `dwords` at a reservation, submits and runs the chip.
  template <typename Fn>
  void run(uint32_t dwords, Fn write) {
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, dwords, 0, 0, &p, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = p;
    write(&cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - p), 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    EXPECT_EQ(probeCompletedFence(), probeSubmittedFence());
    uint32_t commandWords = 0, unknown = 0;
    probeCountCommandWords(&commandWords, &unknown);
    EXPECT_EQ(unknown, 0u);
  }

  CilChipClassRecord chip = {};
  CilChipCaps caps = {};
  CilDevice device = {};
};

TEST_F(CilStateBlocksOnTheChip, TheInitialImageLeavesItsRegisterValues) {
  run(225, [&](uint32_t** cursor) { cilWriteInitialState(&device, cursor); });
  struct Reg {
    uint32_t group, index, value;
  };
  const Reg after[] = {
      {3, 0xA0, 0x00440400},  // 0x0e80
      {4, 2, 1},              // 0x1008
      {6, 1, 0xFFFF},         // 0x1804 (the second of 0x1800 x2): family 0x90000
      {6, 3, 0x403DF504},     // 0x180c
      {6, 6, 0x1FF3FEE7},     // 0x1818
      {10, 0xB9, 0xE4E4E4E4}, // 0x2ae4
      {10, 0xE0, 0xA4},       // 0x2b80: no overrides
      {10, 0xE2, 0xAA},       // 0x2b88
      {17, 1, 0x08140401},    // 0x4404: the texture-unit word
      {19, 0, 0x080000C0},    // 0x4c00: sampling row 0
      {19, 127, 0x408888B0},  // 0x4dfc: row 31, fourth dword
  };
  for (const Reg& r : after)
    EXPECT_EQ(probeChipRegister(r.group, r.index), r.value) << r.group << "/" << r.index;
}

// A depth test with writes: the second depth level (the late path off),
// then the same key with the pixel shader's flag: late depth. The engine's
// registers take the block's values under its masks.
TEST_F(CilStateBlocksOnTheChip, DepthStencilBlocksSetTheEarlyAndLateDepthEnables) {
  device.settings.ZTGDW_ZL1Enable = 1;
  device.settings.ZTGDW_ZL2Enable = 1;
  device.settings.ZTGDW_ZL2ZL3BothEnable = 0x40000000;
  struct Row {
    const char* what;
    uint8_t k1;
    uint32_t z, t, x1;
  };
  const Row rows[] = {
      {"second level", 0x50, 0x280000, 0xE, 0x80},
      {"late depth", 0x58, 0x240000, 0x70004E, 0x8F},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CilDepthStencilBlock block = {};
    block.key = {0, r.k1, 0x0F19, 0, {0, 0}};
    cilBuildDepthStencilBlock(&device, &block);
    run(kCilDepthStencilEmittedDwords, [&](uint32_t** cursor) {
      std::memcpy(*cursor, block.words, sizeof(block.words));
      *cursor += kCilDepthStencilEmittedDwords;
    });
    EXPECT_EQ(probeChipRegister(5, 0) & 0x18, 0x8u) << "first depth level";
    EXPECT_EQ(probeChipRegister(6, 0) & 0x002D81B1, r.z & 0x002D81B1);
    EXPECT_EQ(probeChipRegister(6, 5) & 0xE, 0xEu);
    EXPECT_EQ(probeChipRegister(7, 4) & 0x00FF00CF, r.t & 0x00FF00CF);
    EXPECT_EQ(probeChipRegister(22, 27) & 0x1FF, r.x1);
    EXPECT_EQ(probeChipRegister(7, 10) & 1, 1u) << "0x1c28 bit 0";
  }
}

}  // namespace
}  // namespace zticd

// A device's register defaults and its default state image on the built
// kernel driver and the chip: the post-open buffer runs to its end, and the
// image, copied into a command buffer as the 3D-engine blit copies it (its
// vertex write pointed at a buffer of the test), runs to completion: the
// vertices land, the register file ends with the image's state and closing
// engine mode, and the draw log holds the one textured-triangle draw with
// the state it fired with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "chip/cil_state_image.h"

namespace zticd {
namespace {

class CilStateImageOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.caps = &caps;
    device.gpuCount = 1;
    device.clientKind = 0x40000;  // the family whose closing engine mode is 60
    device.registerDefaultsOn = 1;
    chip.chipClass = kCilChipClass13;
    cilFillControlWords(&device);
    cilInitPacketTemplates(&device);
    cilInitChipLimits(&caps, &device);
    probeClearChipLogs();
  }
  void TearDown() override {
    if (scratch.allocation) cilFreeGpuMemory(&scratch, &device);
    cilFreeDefaultBuffers(&device);
    AllocKernelTest::TearDown();
  }
  // The engine ran everything queued without a stop.
  void expectCompleted() {
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    EXPECT_EQ(probeCompletedFence(), probeSubmittedFence());
  }

  CilChipClassRecord chip = {};
  CilChipCaps caps = {};
  CilDevice device = {};
  CilAllocRecord scratch = {};
};

TEST_F(CilStateImageOnTheChip, RegisterDefaultsAndTheDefaultStateImageRunToCompletion) {
  // Post-open: the default-state buffer with its register defaults, the
  // pointers at it and the synchronisation block, submitted at once.
  const size_t before = probeSubmissions().size();
  ASSERT_EQ(cilDevicePostOpen(&device), 0);
  // (and the copy of the placeholder constant block, in a buffer of its own)
  ASSERT_EQ(probeSubmissions().size(), before + 2);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
  EXPECT_GT(probeRunChip(), 0u);
  expectCompleted();
  EXPECT_EQ(device.defaultStateImage[363], 60u) << "family 0x40000 closes in mode 60";

  // (The synchronisation block's stand-in marker is the one word there the
  // chip does not know; the image's run is looked at on its own.)
  probeClearChipLogs();

  // The image as the blit copies it, its vertex write aimed at a buffer of
  // the test (the reference makes the kernel patch the address).
  CilAllocDesc desc = {4096, kCilDefaultBufferFlags, 0, kCilDeviceBufferKind, nullptr, &scratch, 1, 0};
  ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, kCilDefaultStateImageDwords, 1, 1, &p, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  std::memcpy(p, device.defaultStateImage, sizeof(device.defaultStateImage));
  for (uint32_t i = 0; i < 22; ++i) p[kCilImageVertexData + i] = 0x3F000000 + i;
  cmAddAllocationRef(&context, kCilDefaultStateDriverId, p, scratch.allocation, 0, 1, 0, kCilImageVertexAddress);
  p[kCilImageVertexAddress] = scratch.addressWord;
  CmSpaceRequest commit = {0, kCilDefaultStateImageDwords, 0, 0, nullptr, {0, 0}};
  ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
  const uint64_t vertices = probeAllocationAddress(scratch.allocation->kernelHandle);
  ASSERT_NE(vertices, 0u);
  EXPECT_GT(probeRunChip(), 0u);
  expectCompleted();

  // The three vertices.
  uint32_t written[22] = {};
  ASSERT_TRUE(probeChipRead(vertices, written, sizeof(written)));
  for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(written[i], 0x3F000000u + i) << i;

  // The register file after the image: values the image gives, and the
  // closing engine mode.
  struct Reg {
    uint32_t group, index, value;
  };
  const Reg after[] = {
      {0, 0, 60},           {23, 5, 0x13000},       {23, 17, 0x10},        {10, 69, 1},
      {11, 47, 0x80002524}, {3, 80, 0x3F800000},    {3, 161, 0x194},       {4, 0, 0x13E},
      {7, 0, 0x004F2007},   {8, 34, 0x88888888},    {9, 1, 0x1249},        {17, 86, 0xFFC00},
      {18, 32, 4},          {22, 1, 0x380},         {22, 26, 0x00C00007},  {22, 105, 0x3C01},
      {22, 134, 0x88888888},
  };
  for (const Reg& r : after)
    EXPECT_EQ(probeChipRegister(r.group, r.index), r.value) << r.group << "/" << r.index;

  // One draw: three vertices from vertex 0, once, in engine mode 4 with the
  // complete state; colour target 0 (its format word enabled) at GPU address 0.
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  const ProbeDraw& d = draws[0];
  EXPECT_EQ(d.word, 0x0900000Du);
  EXPECT_EQ(d.start, 0u);
  EXPECT_EQ(d.count, 3u);
  EXPECT_EQ(d.instances, 1u);
  ASSERT_EQ(d.registers.size(), 32u * 256);
  EXPECT_EQ(d.registers[0], 4u) << "the engine mode the draw ran in";
  for (const Reg& r : after) {
    if (r.group == 0) continue;
    EXPECT_EQ(d.registers[r.group * 256 + r.index], r.value) << r.group << "/" << r.index;
  }
  ASSERT_EQ(d.references.size(), 1u);
  EXPECT_EQ(d.references[0].role, 0u) << "colour target 0";
  EXPECT_EQ(d.references[0].gpuAddress, 0u);
  EXPECT_EQ(d.references[0].place, 1u) << "local memory";

  // The image's command words were decoded; it has no word the chip does not know.
  uint32_t commandWords = 0, unknown = 0;
  probeCountCommandWords(&commandWords, &unknown);
  EXPECT_GE(commandWords, 20u);
  EXPECT_EQ(unknown, 0u);
}

}  // namespace
}  // namespace zticd

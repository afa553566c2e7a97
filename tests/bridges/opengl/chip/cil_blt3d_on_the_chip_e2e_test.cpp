// A 3D-engine blit on the built kernel driver and the chip: one draw of a
// 64 x 64 source into (16, 8)-(48, 40) of a 64 x 64 target runs to
// completion; the vertices land in the blit buffer, the register file holds
// the source's texture descriptor, the scissor and the target limits, and
// the draw log holds one textured-triangle draw whose colour target 0 is
// the target's allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "chip/cil_blt3d.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "chip/cil_state_image.h"

namespace zticd {
namespace {

// Runs a scaled 3D-engine blit through command building, submission and execution, then compares
// the chip's memory and logs with values worked out by hand. SetUp wires a device to the base
// fixture's command context, allocates the blit buffer and two surfaces, and runs the opening
// packets once for a baseline. The test then draws, submits and runs the chip in that order, since
// the vertices and the draw log are read back after execution. TearDown frees the allocations
// while the base fixture still stands.
class CilBlt3dOnTheChip : public AllocKernelTest {
 protected:
  // The device is filled in before the allocations, which take it as an argument, and the logs are
  // cleared last so that the test sees its own draw alone. A failed assertion here makes
  // GoogleTest skip the test body but still run TearDown.
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.caps = &caps;
    device.gpuCount = 1;
    device.clientKind = 0x40000;
    chip.chipClass = kCilChipClass13;
    cilFillControlWords(&device);
    cilInitPacketTemplates(&device);
    cilInitChipLimits(&caps, &device);
    cilBuildDefaultStateImage(device.defaultStateImage, kCilChipClass13);
    cilApplyImageFamilyFixes(device.defaultStateImage, device.clientKind);
    // A surface needs 64 rows of 256 bytes, 0x4000 in total, so 0x10000 bytes hold it with room to
    // spare.
    for (CilAllocRecord* r : {&blitBuffer, &sourceMemory, &targetMemory}) {
      CilAllocDesc desc = {r == &blitBuffer ? kCilBlitBufferBytes : 0x10000u, kCilDefaultBufferFlags, 0,
                           kCilDeviceBufferKind, nullptr, r, 1, 0};
      ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    }
    device.blitBuffer = &blitBuffer;
    // What a buffer holds without the blit: the test's opening packets.
    probeClearChipLogs();
    queueCommand();
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    probeRunChip();
    uint32_t words = 0;
    probeCountCommandWords(&words, &openingUnknown);
    probeClearChipLogs();
  }
  void TearDown() override {
    // SetUp may have stopped part way, so a record without an allocation is passed over.
    for (CilAllocRecord* r : {&blitBuffer, &sourceMemory, &targetMemory})
      if (r->allocation) cilFreeGpuMemory(r, &device);
    AllocKernelTest::TearDown();
  }
  // The resource keeps raw pointers to the other three arguments, so they must outlive the draw.
  // The row pitch is 64 texels of 32 bits, or 256 bytes.
  void surface(CilResource* r, CilSubresource* s, CilSliceRecord* slice, CilAllocRecord* memory) {
    r->allocations = memory;
    r->allocationRecordCount = 1;
    r->subresources = s;
    r->subresourceCount = 1;
    r->dimension = kCilDimTex2D;
    r->format = 3;
    r->mipLevels = r->arraySize = 1;
    r->width = r->height = 64;
    r->bitsPerElement = 32;
    s->width = s->height = 64;
    s->rowPitch = 256;
    s->sliceCount = 1;
    s->slices = slice;
  }

  CilChipClassRecord chip = {};
  CilChipCaps caps = {};
  CilDevice device = {};
  CilAllocRecord blitBuffer = {}, sourceMemory = {}, targetMemory = {};
  uint32_t openingUnknown = 0;
};

TEST_F(CilBlt3dOnTheChip, OneTexturedTriangleFromTheSourceIntoTheTarget) {
  CilResource source = {}, target = {};
  CilSubresource sourceSub = {}, targetSub = {};
  CilSliceRecord sourceSlice = {}, targetSlice = {};
  surface(&source, &sourceSub, &sourceSlice, &sourceMemory);
  surface(&target, &targetSub, &targetSlice, &targetMemory);
  CilBltDesc d = {};
  d.source = &source;
  d.target = &target;
  d.sourceBox = {0, 0, 64, 64, 0, 1};
  // Right and bottom are exclusive: 48 - 16 and 40 - 8 give a 32 x 32 target, half the source in
  // both directions.
  d.targetBox = {16, 8, 48, 40, 0, 1};
  d.sourceViewFormat = d.targetViewFormat = 3;
  ASSERT_EQ(cilBlt3dDraw(&device, &d, nullptr), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(probeCompletedFence(), probeSubmittedFence());

  const uint64_t blitAddress = probeAllocationAddress(blitBuffer.allocation->kernelHandle);
  const uint64_t sourceAddress = probeAllocationAddress(sourceMemory.allocation->kernelHandle);
  const uint64_t targetAddress = probeAllocationAddress(targetMemory.allocation->kernelHandle);
  // With equal addresses the checks below could not tell the texture from the colour target.
  ASSERT_NE(sourceAddress, targetAddress);

  // The triangle (16, 8), (80, 8), (16, 72) with texture coordinates
  // (0, 0), (2, 0), (0, 2), written into the blit buffer at offset 0.
  float vertices[21] = {};
  ASSERT_TRUE(probeChipRead(blitAddress, vertices, sizeof(vertices)));
  // A vertex is seven floats, position first and texture coordinates from the fifth. The legs are
  // twice the 32-pixel box, 16 + 2 * 32 = 80 and 8 + 2 * 32 = 72, so the triangle covers the
  // rectangle and the scissor cuts off the rest. These small integers are exact in float, so plain
  // equality works.
  const float expected[21] = {16, 8, 0, 1, 0, 0, 0, 80, 8, 0, 1, 2, 0, 0, 16, 72, 0, 1, 0, 2, 0};
  for (int i = 0; i < 21; ++i) EXPECT_EQ(vertices[i], expected[i]) << i;

  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  const ProbeDraw& draw = draws[0];
  EXPECT_EQ(draw.word, 0x0900000Du);
  EXPECT_EQ(draw.count, 3u);
  EXPECT_EQ(draw.instances, 1u);
  ASSERT_EQ(draw.registers.size(), 32u * 256);
  struct Reg {
    uint32_t group, index, value;
  };
  const Reg regs[] = {
      {3, 96, 0x002F0010},   // scissor x: 16 .. 47
      {3, 112, 0x00270008},  // scissor y: 8 .. 39
      {3, 188, 0x003F003F},  // target limits
      {22, 39, 4},           // pitch 256 >> 6
      {22, 105, 0x3C07},     // format word: format 3
      {17, 21, 0x00400040},  // texture 64 x 64
      {17, 22, 0x00004001},
      {17, 23, 4},
  };
  for (const Reg& r : regs)
    EXPECT_EQ(draw.registers[r.group * 256 + r.index], r.value) << r.group << "/" << r.index;
  // The low 18 bits hold the address in units of 16 KiB, hence the shift by 14.
  EXPECT_EQ(draw.registers[17 * 256 + 20], 0x90300000u | static_cast<uint32_t>((sourceAddress >> 14) & 0x3FFFF))
      << "the source's texture descriptor";
  ASSERT_EQ(draw.references.size(), 1u);
  EXPECT_EQ(draw.references[0].role, 0u) << "colour target 0";
  EXPECT_EQ(draw.references[0].gpuAddress, targetAddress);
  EXPECT_EQ(draw.references[0].place, 1u);

  uint32_t commandWords = 0, unknown = 0;
  probeCountCommandWords(&commandWords, &unknown);
  EXPECT_GE(commandWords, 20u);
  // The baseline comes from a buffer with the opening packets alone, so equality, not zero, shows
  // that the blit added no unknown word.
  EXPECT_EQ(unknown, openingUnknown) << "no word of the blit is unknown to the chip";
}

}  // namespace
}  // namespace zticd

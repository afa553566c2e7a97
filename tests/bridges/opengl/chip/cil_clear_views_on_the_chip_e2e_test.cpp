// View clears on the built kernel driver and the chip: a drawn clear is one
// draw trigger in the chip's draw log, fired with the clear's register state
// and colour target 0 at the target's allocation; a fast clear draws nothing
// and leaves its record and the companion registers; the CPU path writes the
// surface's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "bridges/opengl/cil/cil_settings_values.h"
#include "chip/cil_clear_views.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "chip/cil_views.h"

namespace zticd {
namespace {

// A 64 x 64 surface in its own 64 KB allocation.
struct ChipSurface {
  // Links the records by pointers into this same object, so a laid surface must not be copied or
  // moved, and it must outlive every clear that uses its view. The allocation is only referenced;
  // the fixture owns and frees it.
  void lay(uint32_t bits, uint32_t format, uint32_t usage, uint32_t layout, CilAllocRecord* memory) {
    r.allocations = memory;
    r.allocationRecordCount = 1;
    r.subresources = &sub;
    r.subresourceCount = 1;
    r.dimension = kCilDimTex2D;
    r.format = format;
    r.usage = usage;
    r.layout = layout;
    r.mipLevels = r.arraySize = r.depth = 1;
    r.width = r.height = 64;
    r.bitsPerElement = bits;
    sub.width = sub.height = 64;
    // Bytes per row without padding: 64 * 32 / 8 = 256 for 32-bit, 128 for 16-bit and 64 for 8-bit
    // surfaces. The CPU test finds its pixels with this pitch.
    sub.rowPitch = 64 * bits / 8;
    sub.sliceCount = 1;
    sub.sizeInUnits = 4;
    sub.slices = &slice;
    view.resource = &r;
    view.dimension = 2;
    view.mipCount = view.sliceCount = 1;
    view.format = format;
  }
  CilResource r = {};
  CilSubresource sub = {};
  CilSliceRecord slice = {};
  CilViewDesc view = {};
};

// Brings up a device on the emulated kernel and owns the three allocations the tests draw into.
// Surfaces are rebuilt per case while the allocations live for the whole test, so pixels written
// by one case are still there in the next.
class CilClearViewsOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    // The context, class and caps records must be hooked up before the fill and init calls below,
    // which receive only the device or the caps with it.
    device.cmContext = &context;
    device.chipClass = &chip;
    device.caps = &caps;
    device.gpuCount = 1;
    device.clientKind = 0x40000;
    chip.chipClass = kCilChipClass13;
    cilFillControlWords(&device);
    cilInitPacketTemplates(&device);
    cilInitChipLimits(&caps, &device);
    for (CilAllocRecord* r : {&colourMemory, &depthMemory, &stencilMemory}) {
      // CPU-visible: the CPU path maps it directly.
      CilAllocDesc desc = {0x10000u, kCilDefaultBufferFlags | kCilAllocCpuVisible, 2, kCilDeviceBufferKind, nullptr, r, 1, 0};
      ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    }
    // What a buffer holds without the clear: the test's opening packets.
    probeClearChipLogs();
    // Submits one buffer with no clear in it and counts its unknown words as the baseline for
    // run(). The logs are emptied again afterwards, so this buffer adds nothing to a test's draw
    // log.
    queueCommand();
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    probeRunChip();
    uint32_t words = 0;
    probeCountCommandWords(&words, &openingUnknown);
    probeClearChipLogs();
  }
  void TearDown() override {
    // A record has no allocation if SetUp stopped at a failed assertion, hence the check. Freeing
    // needs the device, so it comes before the base class teardown.
    for (CilAllocRecord* r : {&colourMemory, &depthMemory, &stencilMemory})
      if (r->allocation) cilFreeGpuMemory(r, &device);
    clearSettingValues();
    AllocKernelTest::TearDown();
  }
  // Runs what the clear wrote on the chip; the engine must stay running.
  void run() {
    // Clears only queue their commands; this submits and executes them. A failed ASSERT leaves
    // just this helper, and the calling test carries on with its own checks.
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
    EXPECT_EQ(probeCompletedFence(), probeSubmittedFence());
    uint32_t commandWords = 0, unknown = 0;
    probeCountCommandWords(&commandWords, &unknown);
    // Compared with the baseline and not with zero, because the opening packets may hold unknown
    // words of their own.
    EXPECT_EQ(unknown, openingUnknown) << "no word of the clear is unknown to the chip";
  }
  uint64_t addressOf(const CilAllocRecord& r) { return probeAllocationAddress(r.allocation->kernelHandle); }
  // Reads through the allocation's chip address. A failed read is reported, but the vector, which
  // starts as zeros, is still returned.
  std::vector<uint8_t> bytesOf(const CilAllocRecord& r, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(probeChipRead(addressOf(r), bytes.data(), size));
    return bytes;
  }
  // Colour views go through the view builder before a clear; the depth views in these tests only
  // have their kind set.
  void buildColourView(ChipSurface* s) {
    s->view.kind = kCilViewRenderTarget;
    CilViewRequest request = {kCilViewModeCreate, 0, &s->view};
    ASSERT_EQ(cilBuildRenderTargetView(&device, &request), 0);
  }

  CilChipClassRecord chip = {};
  CilChipCaps caps = {};
  CilDevice device = {};
  CilAllocRecord colourMemory = {}, depthMemory = {}, stencilMemory = {};
  uint32_t openingUnknown = 0;
};

// One expected register. Its place in a draw's flat snapshot is group * 256 + index, so 22/73 is
// entry 5705; four times the entry gives the byte offset, as 22/121 gives 0x59e4.
struct Reg {
  uint32_t group, index, value;
};

// Each descriptor is one draw trigger 0xd4401001 in the draw log, fired with
// the clear's rectangle, control and value registers.
TEST_F(CilClearViewsOnTheChip, DrawnClearsFireOneTriggerWithTheClearState) {
  struct Row {
    const char* name;
    uint32_t flags;
    // Registers 5/1 and 5/2 take origin and size with the vertical part in the high half. {8, 4,
    // 40, 36} gives 0x00040008 and 0x00200020; {-4, -4, 100, 20} is first clamped to {0, 0, 64,
    // 20}, giving size 0x00140040.
    CilRect rect;
    uint32_t colourBits, colourFormat, colour;
    // Depth is clamped to one, scaled to 24 bits and rounded: 0.5 * 0xffffff is 8388607.5, which
    // becomes 0x800000 in register 7/5.
    float depth;
    // Only the low byte counts and lands in bits 8 to 15 of register 7/4: 0x15a leaves 0x5a, seen
    // as 0x5a00 within 0x35a0e.
    uint32_t stencil;
    // Just the registers that matter to the row; the others are not compared.
    std::vector<Reg> regs;
  };
  const Row rows[] = {
      {"partial 32-bit colour", 0x1, {8, 4, 40, 36}, 32, 3, 0x11223344, 0, 0,
       {{5, 1, 0x00040008}, {5, 2, 0x00200020}, {5, 0, 0}, {6, 5, 0}, {6, 0, 0}, {6, 1, 0xffff}, {7, 0, 0xca000},
        {7, 4, 0}, {22, 0, 2}, {22, 1, 0x800}, {22, 26, 0}, {22, 27, 0}, {22, 73, 0x11223344},
        {22, 74, 0x11223344}, {22, 75, 0x11223344}, {22, 76, 0x11223344}}},
      {"16-bit colour packs its value twice per dword", 0x1, {0, 0, 16, 16}, 16, 55, 0xBEEF1234, 0, 0,
       {{5, 2, 0x00100010}, {22, 73, 0x12341234}, {22, 76, 0x12341234}}},
      {"clamped to the surface", 0x1, {-4, -4, 100, 20}, 32, 3, 7, 0, 0, {{5, 1, 0}, {5, 2, 0x00140040}}},
      {"partial 24-bit depth", 0x2, {0, 0, 32, 16}, 0, 0, 0, 0.5f, 0,
       {{5, 1, 0}, {5, 2, 0x00100020}, {6, 0, 0x80000}, {7, 0, 0xc2c00}, {7, 4, 14}, {7, 5, 0x800000},
        {22, 1, 0}}},
      {"depth above one saturates", 0x2, {0, 0, 32, 16}, 0, 0, 0, 1.5f, 0, {{7, 5, 0xffffff}}},
      {"depth and stencil", 0x6, {0, 0, 32, 16}, 0, 0, 0, 0.0f, 0x15a,
       {{6, 0, 0x80070}, {7, 0, 0xc3c00}, {7, 4, 0x35a0e}, {7, 5, 0}}},
      {"stencil only", 0x4, {4, 4, 8, 8}, 0, 0, 0, 0, 0x5a,
       {{5, 1, 0x00040004}, {5, 2, 0x00040004}, {6, 0, 0x70}, {7, 0, 0xc3400}, {7, 4, 0x35a00}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, draws of earlier rows would still be in the log and the count of one below
    // would fail.
    probeClearChipLogs();
    ChipSurface colour, depth;
    CilClearDesc d = {};
    d.flags = row.flags;
    d.rect = row.rect;
    d.depth = row.depth;
    d.stencil = row.stencil;
    // Flag 0x1 selects colour, 0x2 depth and 0x4 stencil. No row mixes colour with the other two,
    // so one surface is laid and the other stays unused.
    if (row.flags & 0x1) {
      colour.lay(row.colourBits, row.colourFormat, kCilUsageColour, 0, &colourMemory);
      buildColourView(&colour);
      d.colorViews[0] = &colour.view;
      d.colors[0][0] = row.colour;
      d.writeMasks[0] = 15;
    } else {
      depth.lay(32, 20, kCilUsageDepth | kCilUsageStencil, 4u << 19, &depthMemory);
      depth.view.kind = kCilViewDepthStencil;
      d.depthView = &depth.view;
    }
    ASSERT_EQ(cilClearViews(&device, &d), 0);
    run();
    const std::vector<ProbeDraw> draws = probeDraws();
    // Must stop the test on a mismatch, since the first draw is indexed next; the same goes for
    // the snapshot size below.
    ASSERT_EQ(draws.size(), 1u);
    const ProbeDraw& draw = draws[0];
    EXPECT_EQ(draw.word, 0xd4401001u);
    ASSERT_EQ(draw.registers.size(), 32u * 256);
    for (const Reg& r : row.regs)
      EXPECT_EQ(draw.registers[r.group * 256 + r.index], r.value) << r.group << "/" << r.index;
    if (row.flags & 0x1) {
      ASSERT_EQ(draw.references.size(), 1u);
      EXPECT_EQ(draw.references[0].role, 0u) << "colour target 0";
      EXPECT_EQ(draw.references[0].gpuAddress, addressOf(colourMemory));
      EXPECT_EQ(draw.references[0].place, 1u);
    }
  }
}

// A whole-surface clear of a fast-clear-capable target draws nothing: its
// slice record takes the pending fast clear and the chip's companion
// registers the size and format words; the pixels stay as they were.
TEST_F(CilClearViewsOnTheChip, FastClearsDrawNothingAndLeaveTheirRecords) {
  readSettingsFromKey(&device, {{"ZTGDW_ZAutoClear", 1}});
  ChipSurface colour;
  colour.lay(32, 3, kCilUsageColour, 0, &colourMemory);
  // Bit 0x2 makes the target capable of fast clears; with it unset, even a whole-surface clear is
  // drawn. The size 0x123 replaces the 4 set by lay(), so the register check below can tell it
  // came from this field.
  colour.sub.flags = 0x2;
  colour.sub.sizeInUnits = 0x123;
  buildColourView(&colour);
  CilClearDesc d = {};
  d.colorViews[0] = &colour.view;
  d.rect = {0, 0, 64, 64};
  d.flags = 0x1;
  // A fast clear needs the full write mask as well as the whole rectangle; a mask short of 15
  // would draw.
  d.writeMasks[0] = 15;
  d.colors[0][0] = 0xCAFEF00D;
  ASSERT_EQ(cilClearViews(&device, &d), 0);
  run();
  EXPECT_TRUE(probeDraws().empty());
  EXPECT_EQ(colour.slice.clearFlags, 0x1u);
  for (uint32_t w : colour.slice.clearValues) EXPECT_EQ(w, 0xCAFEF00Du);
  EXPECT_EQ(colour.slice.clearFormat, 3u);
  EXPECT_EQ(probeChipRegister(22, 121), 0x123u) << "0x59e4: the size word";
  // Only these bits are compared, because the view's own format bits share the register.
  EXPECT_EQ(probeChipRegister(22, 105) & 0x43c01, 0x43c01u) << "0x59a4: the fast-clear format word";
  const std::vector<uint8_t> pixels = bytesOf(colourMemory, 64 * 64 * 4);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 64 * 64 * 4) << "no pixel written";

  // Depth under ZTGDW_ZAutoClear likewise; a partial depth clear draws.
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    probeClearChipLogs();
    ChipSurface depth;
    depth.lay(32, 20, kCilUsageDepth, 4u << 19, &depthMemory);
    depth.view.kind = kCilViewDepthStencil;
    depth.sub.flags = 0x2;
    CilClearDesc z = {};
    z.depthView = &depth.view;
    z.rect = whole ? CilRect{0, 0, 64, 64} : CilRect{0, 0, 8, 8};
    z.flags = 0x2;
    z.depth = 0.25f;
    ASSERT_EQ(cilClearViews(&device, &z), 0);
    run();
    EXPECT_EQ(probeDraws().size(), whole ? 0u : 1u);
    EXPECT_EQ(depth.slice.clearFlags, whole ? 0x1u : 0u);
    // 0.25 * 0xffffff is 4194303.75, which rounds to 0x400000.
    if (whole) EXPECT_EQ(depth.slice.clearValues[0], 0x400000u) << "0.25 in 24 bits";
  }
}

// ZTGDW_UseCPUClearViews: the CPU writes the rectangle's bytes of the
// surface, nothing reaches the chip; a stencil-only clear leaves the depth.
TEST_F(CilClearViewsOnTheChip, TheCpuPathWritesTheSurfaceBytes) {
  readSettingsFromKey(&device, {{"ZTGDW_UseCPUClearViews", 1}});
  struct Row {
    const char* name;
    uint32_t bits, format, colour;
    // Lowest byte first, so 0xAABBCCDD begins with 0xDD. The 16-bit row uses just the first two
    // entries.
    uint8_t pixel[4];  // the bytes of one cleared pixel
  };
  const Row rows[] = {
      {"32-bit", 32, 3, 0xAABBCCDD, {0xDD, 0xCC, 0xBB, 0xAA}},
      {"16-bit", 16, 55, 0x1234, {0x34, 0x12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    probeClearChipLogs();
    // The rows share one allocation, so bytes left by the 32-bit row would show up as stray writes
    // in the 16-bit one.
    const std::vector<uint8_t> zeros(0x10000, 0);
    ASSERT_TRUE(probeChipWrite(addressOf(colourMemory), zeros.data(), 0x10000));
    ChipSurface colour;
    colour.lay(row.bits, row.format, kCilUsageColour, 0, &colourMemory);
    CilClearDesc d = {};
    d.colorViews[0] = &colour.view;
    d.rect = {2, 1, 6, 3};
    d.flags = 0x1;
    d.writeMasks[0] = 15;
    d.colors[0][0] = row.colour;
    ASSERT_EQ(cilClearViews(&device, &d), 0);
    // Still submits a buffer, so the empty draw log is checked after the chip has really run.
    run();
    EXPECT_TRUE(probeDraws().empty());
    const uint32_t bytes = row.bits / 8;
    // Four rows cover the cleared rows 1 and 2 plus an untouched row on either side.
    const std::vector<uint8_t> memory = bytesOf(colourMemory, 4 * colour.sub.rowPitch);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        // Right and bottom are exclusive: {2, 1, 6, 3} covers x 2 to 5 and y 1 to 2. At 32 bits
        // the first cleared pixel starts at byte 256 + 2 * 4 = 264.
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
        for (uint32_t b = 0; b < bytes; ++b)
          EXPECT_EQ(memory[y * colour.sub.rowPitch + x * bytes + b], inside ? row.pixel[b] : 0) << x << "," << y;
      }
  }

  ChipSurface depth, stencil;
  depth.lay(32, 20, kCilUsageDepth, 4u << 19, &depthMemory);
  depth.view.kind = kCilViewDepthStencil;
  stencil.lay(8, 0, kCilUsageStencil, 0, &stencilMemory);
  CilDepthGroup group = {};
  group.stencil = &stencil.r;
  // The descriptor names only the depth view; the clear reaches the separate stencil surface
  // through this group.
  depth.r.depthGroup = &group;
  CilClearDesc d = {};
  d.depthView = &depth.view;
  d.rect = {0, 0, 2, 2};
  d.flags = 0x2;
  d.depth = 1.0f;
  ASSERT_EQ(cilClearViews(&device, &d), 0);
  d.flags = 0x4;
  // Differs from the 1.0 just written, so a stencil-only clear that touched the depth would turn
  // the 0xff bytes into zeros.
  d.depth = 0.0f;
  d.stencil = 0x1A7;
  ASSERT_EQ(cilClearViews(&device, &d), 0);
  run();
  // Three pixels of the first row: two cleared ones holding 0x00ffffff, lowest byte first, then
  // one outside the rectangle.
  const std::vector<uint8_t> z = bytesOf(depthMemory, 3 * 4);
  const uint8_t wantDepth[12] = {0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(z[i], wantDepth[i]) << "depth byte " << i;
  // The stencil pitch is 64 bytes, so 68 bytes reach into the second row: byte 64 is pixel (0, 1),
  // inside the rectangle, and byte 66 is (2, 1), outside it. 0x1A7 is cut to its low byte, 0xA7.
  const std::vector<uint8_t> s = bytesOf(stencilMemory, 68);
  EXPECT_EQ(s[0], 0xA7);
  EXPECT_EQ(s[1], 0xA7);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[64], 0xA7) << "second row";
  EXPECT_EQ(s[66], 0);
}

}  // namespace
}  // namespace zticd

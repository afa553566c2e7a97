// RenderKm on a started adapter: the ROP tables, the choice between the 2D
// and the 3D engine, the 2D command words of first and later rectangles,
// resumption when the DMA buffer or the patch list runs out, and the
// packet encoders the 2D engine's commands are built from.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <string>

#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"
#include "gpu_fixture.h"

namespace {

constexpr NTSTATUS kShortDma = static_cast<NTSTATUS>(0xC01E0001);
constexpr NTSTATUS kInvalid = static_cast<NTSTATUS>(0xC000000D);

bool stubCalled(const char* name) {
  for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i)
    if (std::string(ZtgmStubLogEntry(i)) == name) return true;
  return false;
}

KmdAllocation surface(uint32_t format, uint32_t bpp, uint32_t pitch) {
  KmdAllocation a{};
  a.format = format;
  a.bitsPerElement = bpp;
  a.width = 256;
  a.height = 256;
  a.pitch = pitch;
  return a;
}

DXGK_RENDERKM_COMMAND bitBlt(uint32_t rop, RECT src, RECT dst) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_BITBLT;
  c.CommandSize = sizeof(c);
  c.Command.BitBlt.SrcRect = src;
  c.Command.BitBlt.DstRect = dst;
  c.Command.BitBlt.SrcAllocationIndex = 0;
  c.Command.BitBlt.DstAllocationIndex = 1;
  c.Command.BitBlt.Rop = rop;
  return c;
}

DXGK_RENDERKM_COMMAND colorFill(uint32_t rop, RECT dst, uint32_t colour) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_COLORFILL;
  c.CommandSize = sizeof(c);
  c.Command.ColorFill.DstRect = dst;
  c.Command.ColorFill.DstAllocationIndex = 1;
  c.Command.ColorFill.Color = colour;
  c.Command.ColorFill.Rop = rop;
  return c;
}

class RenderKmTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    device_.adapter = adapter();
    context_.device = &device_;
    context_.engineAffinity = 1;
    allocations_[0] = surface(81, 32, 1024);
    allocations_[1] = surface(80, 32, 2048);
    for (uint32_t i = 0; i < 3; ++i) list_[i].hDeviceSpecificAllocation = &allocations_[i];
    allocations_[2] = surface(126, 8, 256);
    dma_.assign(2048, 0xEEEEEEEEu);
    patches_.assign(64, D3DDDI_PATCHLOCATIONLIST{});
  }
  NTSTATUS Render(const std::vector<DXGK_RENDERKM_COMMAND>& commands, uint32_t dmaBytes = 0x2000,
                  uint32_t patchEntries = 64, uint32_t multipass = 0) {
    commands_ = commands;
    args_ = DXGKARG_RENDER{};
    args_.pCommand = commands_.data();
    args_.CommandLength = static_cast<UINT>(commands_.size() * sizeof(DXGK_RENDERKM_COMMAND));
    args_.pDmaBuffer = dma_.data();
    args_.DmaSize = dmaBytes;
    args_.pDmaBufferPrivateData = private_;
    args_.DmaBufferPrivateDataSize = sizeof(private_);
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_.data();
    args_.PatchLocationListOutSize = patchEntries;
    args_.MultipassOffset = multipass;
    g_gpuPrinted.clear();
    g_gpuPrintedErrors.clear();
    ZtgmStubLogReset();
    if (threeDDone_) ZtgmStubSetResult("ZtGRenderKM3D_mrd", STATUS_SUCCESS);
    return ZtGRenderKM_mrd(&context_, &args_);
  }
  // Whether the 3D engine's stand-in answers that it did the operation.
  bool threeDDone_ = false;
  std::vector<uint32_t> words() const {
    const auto n = static_cast<size_t>(static_cast<uint32_t*>(args_.pDmaBuffer) - dma_.data());
    return std::vector<uint32_t>(dma_.begin(), dma_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  uint32_t patchCount() const { return static_cast<uint32_t>(args_.pPatchLocationListOut - patches_.data()); }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation allocations_[3];
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_;
  std::vector<DXGK_RENDERKM_COMMAND> commands_;
  alignas(8) uint8_t private_[sizeof(DmaBufferPrivateData)];
  DXGKARG_RENDER args_{};
};

TEST(Engine2DEncoders, PacketWordsAndOperands) {
  EXPECT_EQ(ZtgmRegPacketHeader(1, 1, 26, 1), 0x25006804u);
  EXPECT_EQ(Ztgm2DRegPacketHeader(2, 26, 2), 0x25016808u);
  EXPECT_EQ(ZtgmRegPacketHeader(0, 4, 22, 3), 0x2403580Cu);
  EXPECT_EQ(ZtgmRegPacketHeader(0, 256, 31, 255), 0x24FF7FFCu);
  struct Counter {
    uint32_t index, bit, value, word;
  } counters[] = {{0, 0, 0x1234, 0x44181234}, {1, 1, 0xFFFF, 0x441BFFFF}, {2, 0, 1, 0x441C0001},
                  {3, 1, 0x10000, 0x441F0000}, {4, 0, 7, 0x44080007}, {5, 0, 7, 0x44000007}};
  for (const Counter& c : counters) EXPECT_EQ(ZtgmCounterPacketHeader(c.index, c.bit, c.value), c.word) << c.index;
  struct Log {
    uint32_t x;
    int32_t n;
  } logs[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {32, 5}, {33, 6}, {0x80000000u, 31}, {0x80000001u, 32}};
  for (const Log& l : logs) EXPECT_EQ(ZtgmCeilLog2(l.x), l.n) << l.x;
  for (uint32_t f : {2u, 6u, 10u, 16u, 26u, 34u, 40u, 41u, 53u, 54u, 123u, 125u}) EXPECT_FALSE(ZtgmIs2DFormat(f)) << f;
  for (uint32_t f : {0u, 1u, 3u, 80u, 81u, 82u, 124u, 126u}) EXPECT_TRUE(ZtgmIs2DFormat(f)) << f;
  struct Rot {
    uint32_t rotation, bits;
  } rots[] = {{1, 0}, {2, 0x40000000}, {3, 0x80000000}, {4, 0xC0000000}, {5, 0}};
  for (const Rot& r : rots) EXPECT_EQ(ZtgmRotationBits(r.rotation), r.bits) << r.rotation;
  EXPECT_EQ(Ztgm2DDescriptor(3, 0x1FF, 0x12345), 0x01FF2345u);
  EXPECT_EQ(Ztgm2DPoint(0x1005, 0x1007, false), (0x7u << 13) | 0x5);
  EXPECT_EQ(Ztgm2DPoint(0x11005, 0x1007, true), 0x10071005u);
  EXPECT_EQ(Ztgm2DSize(0x2001, 0x2003, false), (0x3u << 13) | 0x1);
  EXPECT_EQ(Ztgm2DSize(0x12001, 0x2003, true), 0x20032001u);
  EXPECT_EQ(Ztgm2DWideWord(0x11CCB100), 0x59CCB100u);
  EXPECT_EQ(Ztgm2DWideWord(0x11F0A780), 0x59F0A780u);
}

TEST_F(RenderKmTest, RopTablesPickTheCommandWord) {
  struct Row {
    uint32_t opcode, rop, first, later;
  } rows[] = {
      {1, 1, 0x59CCB100, 0x59CC2100}, {1, 2, 0x5966B100, 0x59662100}, {1, 3, 0x5988B100, 0x59882100},
      {1, 4, 0x59EEB100, 0x59EE2100}, {1, 5 | 0x33 << 16, 0x5933B100, 0x59332100},
      {2, 1, 0x59F0A780, 0x59F02780}, {2, 2, 0x595AA780, 0x595A2780}, {2, 3, 0x59A5A780, 0x59A52780},
      {2, 4, 0x5955A780, 0x59552780}, {2, 5, 0x59A0A780, 0x59A02780}, {2, 6, 0x59FAA780, 0x59FA2780},
      {2, 7 | 0x77 << 16, 0x5977A780, 0x59772780},
  };
  const RECT subs[2] = {{0, 0, 8, 8}, {8, 0, 16, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.opcode << " rop " << std::hex << r.rop);
    DXGK_RENDERKM_COMMAND c = r.opcode == 1 ? bitBlt(r.rop, {0, 0, 16, 8}, {0, 0, 16, 8})
                                            : colorFill(r.rop, {0, 0, 16, 8}, 0x123456);
    if (r.opcode == 1) {
      c.Command.BitBlt.NumSubRects = 2;
      c.Command.BitBlt.pSubRects = subs;
    } else {
      c.Command.ColorFill.NumSubRects = 2;
      c.Command.ColorFill.pSubRects = subs;
    }
    ASSERT_EQ(Render({c}), STATUS_SUCCESS);
    const std::vector<uint32_t> w = words();
    const bool fill = r.opcode == 2;
    // First rectangle: target base, plane mask, [fill colour and pattern],
    // command, target address and descriptor, [source address, descriptor,
    // point], target point, size. Later ones: command and points.
    const size_t at = fill ? 9 : 4;
    ASSERT_GT(w.size(), at);
    EXPECT_EQ(w[0], 0x55004802u);
    EXPECT_EQ(w[2], 0x25006804u);
    EXPECT_EQ(w[at], r.first);
    const size_t later = at + (fill ? 5 : 8);
    ASSERT_EQ(w.size(), later + (fill ? 3 : 4));
    EXPECT_EQ(w[later], r.later);
    EXPECT_EQ(w[later + (fill ? 1 : 2)], 8u);  // target point (8, 0), wide form
    if (fill) EXPECT_EQ(w[5], 0x123456u);
    EXPECT_EQ(patchCount(), fill ? 2u : 3u);
  }
  struct Bad {
    uint32_t opcode, rop;
    const char* message;
  } bad[] = {{1, 0, "ZtGRenderKM_mrd() Invalid RenderKM BitBlt ROP found.\n"},
             {1, 6, "ZtGRenderKM_mrd() Invalid RenderKM BitBlt ROP found.\n"},
             {2, 8, "ZtGRenderKM_mrd() Invalid RenderKM ColorFill ROP found.\n"},
             {2, 0, "ZtGRenderKM_mrd() Invalid RenderKM ColorFill ROP found.\n"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.rop);
    DXGK_RENDERKM_COMMAND c = b.opcode == 1 ? bitBlt(b.rop, {0, 0, 8, 8}, {0, 0, 8, 8}) : colorFill(b.rop, {0, 0, 8, 8}, 0);
    EXPECT_EQ(Render({c}), kInvalid);
    EXPECT_NE(g_gpuPrintedErrors.find(b.message), std::string::npos);
  }
}

TEST_F(RenderKmTest, OperationsChooseTheEngine) {
  struct Row {
    const char* name;
    DXGK_RENDERKM_COMMAND command;
    bool threeD;
  };
  auto alpha = [](uint8_t constant, uint8_t format, RECT src) {
    DXGK_RENDERKM_COMMAND c{};
    c.OpCode = DXGK_GDIOP_ALPHABLEND;
    c.CommandSize = sizeof(c);
    c.Command.AlphaBlend.SrcRect = src;
    c.Command.AlphaBlend.DstRect = {0, 0, 8, 8};
    c.Command.AlphaBlend.DstAllocationIndex = 1;
    c.Command.AlphaBlend.SourceConstantAlpha = constant;
    c.Command.AlphaBlend.AlphaFormat = format;
    return c;
  };
  auto stretch = [](RECT src) {
    DXGK_RENDERKM_COMMAND c{};
    c.OpCode = DXGK_GDIOP_STRETCHBLT;
    c.CommandSize = sizeof(c);
    c.Command.StretchBlt.SrcRect = src;
    c.Command.StretchBlt.DstRect = {0, 0, 8, 8};
    c.Command.StretchBlt.DstAllocationIndex = 1;
    return c;
  };
  auto transparent = [](RECT src, uint32_t source) {
    DXGK_RENDERKM_COMMAND c{};
    c.OpCode = DXGK_GDIOP_TRANSPARENTBLT;
    c.CommandSize = sizeof(c);
    c.Command.TransparentBlt.SrcRect = src;
    c.Command.TransparentBlt.DstRect = {0, 0, 8, 8};
    c.Command.TransparentBlt.SrcAllocationIndex = source;
    c.Command.TransparentBlt.DstAllocationIndex = 1;
    return c;
  };
  DXGK_RENDERKM_COMMAND clearType{};
  clearType.OpCode = DXGK_GDIOP_CLEARTYPEBLEND;
  clearType.CommandSize = sizeof(clearType);
  clearType.Command.ClearTypeBlend.DstRect = {0, 0, 8, 8};
  clearType.Command.ClearTypeBlend.DstAllocationIndex = 1;
  DXGK_RENDERKM_COMMAND palettised = bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8});
  palettised.Command.BitBlt.SrcAllocationIndex = 2;
  allocations_[2].swizzled = 1;
  const Row rows[] = {
      {"32-bit copy", bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8}), false},
      {"8-bit source", palettised, true},
      {"fill", colorFill(1, {0, 0, 8, 8}, 0), false},
      {"opaque blend", alpha(255, 0, {0, 0, 8, 8}), false},
      {"constant alpha", alpha(128, 0, {0, 0, 8, 8}), false},
      {"per-pixel alpha", alpha(255, 1, {0, 0, 8, 8}), false},
      {"constant and per-pixel alpha", alpha(128, 1, {0, 0, 8, 8}), true},
      {"scaled blend", alpha(255, 0, {0, 0, 16, 8}), true},
      {"same-size stretch", stretch({4, 4, 12, 12}), false},
      {"real stretch", stretch({0, 0, 8, 9}), true},
      {"transparent copy", transparent({0, 0, 8, 8}, 0), false},
      {"scaled transparent copy", transparent({0, 0, 4, 8}, 0), true},
      {"transparent copy across tiling", transparent({0, 0, 8, 8}, 2), true},
      {"ClearType", clearType, true},
  };
  // The 3D engine's operations are not built: its stand-in answers that it
  // cannot do them unless told otherwise.
  ASSERT_EQ(Render({clearType}), STATUS_NOT_IMPLEMENTED);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    threeDDone_ = true;
    ASSERT_EQ(Render({r.command}), STATUS_SUCCESS);
    EXPECT_EQ(stubCalled("ZtGRenderKM3D_mrd"), r.threeD);
    EXPECT_EQ(words().empty(), r.threeD);
  }
}

TEST_F(RenderKmTest, BlendsAndKeysWriteTheirRegisters) {
  DXGK_RENDERKM_COMMAND blend{};
  blend.OpCode = DXGK_GDIOP_ALPHABLEND;
  blend.CommandSize = sizeof(blend);
  blend.Command.AlphaBlend.SrcRect = blend.Command.AlphaBlend.DstRect = {0, 0, 8, 8};
  blend.Command.AlphaBlend.DstAllocationIndex = 1;
  blend.Command.AlphaBlend.SourceConstantAlpha = 0x80;
  ASSERT_EQ(Render({blend}), STATUS_SUCCESS);
  std::vector<uint32_t> w = words();
  const std::vector<uint32_t> head = {0x55004802, 0, 0x25006804, 0xFFFFFFFF, 0x25006810, 0x80000000,
                                      0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x59CCB101};
  ASSERT_GE(w.size(), head.size());
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 10), head);
  EXPECT_NE(g_gpuPrinted.find("ZtGRenderKM2D_mrd() DXGK_GDIOP_ALPHABLEND.\n"), std::string::npos);
  EXPECT_EQ(g_gpuPrintedErrors.find("ALPHABLEND"), std::string::npos);  // level 3
  blend.Command.AlphaBlend.SourceConstantAlpha = 255;
  blend.Command.AlphaBlend.AlphaFormat = 1;
  ASSERT_EQ(Render({blend}), STATUS_SUCCESS);
  EXPECT_EQ(words()[4], 0x59CCB102u);

  struct Key {
    uint32_t format;
    uint32_t honor;
    uint32_t mask;
  } keys[] = {{81, 0, 0x00FFFFFF}, {87, 1, 0x00FFFFFF}, {80, 0, 0x00FFFFFF}, {80, 1, 0xFFFFFFFF},
              {28, 0, 0x00FFFFFF}, {28, 1, 0xFFFFFFFF}, {82, 0, 0xFFFFFFFF}};
  for (const Key& k : keys) {
    SCOPED_TRACE(testing::Message() << k.format << " honour " << k.honor);
    allocations_[0].format = k.format;
    DXGK_RENDERKM_COMMAND t{};
    t.OpCode = DXGK_GDIOP_TRANSPARENTBLT;
    t.CommandSize = sizeof(t);
    t.Command.TransparentBlt.SrcRect = t.Command.TransparentBlt.DstRect = {0, 0, 8, 8};
    t.Command.TransparentBlt.DstAllocationIndex = 1;
    t.Command.TransparentBlt.Color = 0xABCDEF;
    t.Command.TransparentBlt.Flags = k.honor;
    ASSERT_EQ(Render({t}), STATUS_SUCCESS);
    w = words();
    ASSERT_GE(w.size(), 9u);
    EXPECT_EQ(w[4], 0x25006820u);
    EXPECT_EQ(w[5], k.mask);
    EXPECT_EQ(w[6], 0x25006824u);
    EXPECT_EQ(w[7], 0xABCDEFu);
    EXPECT_EQ(w[8], 0x59CCB110u);
  }
}

TEST_F(RenderKmTest, ResumesPerCommandAndSubRectangle) {
  const DXGK_RENDERKM_COMMAND copy = bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8});
  const DXGK_RENDERKM_COMMAND fill = colorFill(1, {0, 0, 8, 8}, 1);
  // Room for one operation (144 bytes each): the second command is where
  // the next call starts.
  EXPECT_EQ(Render({copy, fill}, 48 + 143), kShortDma);
  EXPECT_EQ(args_.MultipassOffset, static_cast<uint32_t>(sizeof(DXGK_RENDERKM_COMMAND)) << 16);
  EXPECT_EQ(words().size(), 12u);
  EXPECT_EQ(Render({copy, fill}, 48 + 144), STATUS_SUCCESS);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  // The resume point's sub-rectangle is the first written, as a first one.
  const RECT subs[3] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {16, 0, 24, 8}};
  DXGK_RENDERKM_COMMAND three = copy;
  three.Command.BitBlt.NumSubRects = 3;
  three.Command.BitBlt.pSubRects = subs;
  EXPECT_EQ(Render({three}, 0x2000, 64, 2), STATUS_SUCCESS);
  ASSERT_EQ(words().size(), 12u);
  EXPECT_EQ(words()[4], 0x59CCB100u);
  EXPECT_EQ(words()[10], 16u);
  // Twelve patch entries must be free before a rectangle is written.
  EXPECT_EQ(Render({three}, 0x2000, 12 + 2), kShortDma);
  EXPECT_EQ(args_.MultipassOffset, 1u);
  EXPECT_EQ(patchCount(), 3u);
  // Private data: zeroed, flags 2, the buffer, and 128 bytes used.
  const auto* pd = reinterpret_cast<const DmaBufferPrivateData*>(private_);
  EXPECT_EQ(pd->flags, 2u);
  EXPECT_EQ(pd->buffer, dma_.data());
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_ + sizeof(DmaBufferPrivateData));
}

TEST_F(RenderKmTest, MalformedStreamsAndBuffers) {
  EXPECT_EQ(Render({bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8})}, 0), kShortDma);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGRenderKM_mrd() DMA buffer too small.\n"), std::string::npos);
  struct Row {
    const char* name;
    uint32_t opcode, size, sourceIndex;
    NTSTATUS status;
  } rows[] = {
      {"opcode 0", 0, sizeof(DXGK_RENDERKM_COMMAND), 0, kInvalid},
      {"opcode 8", 8, sizeof(DXGK_RENDERKM_COMMAND), 0, kInvalid},
      {"escape is skipped", 5, sizeof(DXGK_RENDERKM_COMMAND), 0, STATUS_SUCCESS},
      {"record shorter than its arguments", 1, 16, 0, kInvalid},
      {"record past the stream", 1, sizeof(DXGK_RENDERKM_COMMAND) + 4, 0, kInvalid},
      {"allocation index past the list", 1, sizeof(DXGK_RENDERKM_COMMAND), 3, kInvalid},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DXGK_RENDERKM_COMMAND c = bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8});
    c.OpCode = r.opcode;
    c.CommandSize = r.size;
    c.Command.BitBlt.SrcAllocationIndex = r.sourceIndex;
    EXPECT_EQ(Render({c}), r.status);
    EXPECT_TRUE(words().empty());
    if (r.status == kInvalid && r.sourceIndex == 0)
      EXPECT_NE(g_gpuPrintedErrors.find("ZtGRenderKM_mrd() Invalid RenderKM command found.\n"), std::string::npos);
  }
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = 9;
  c.CommandSize = sizeof(c);
  EXPECT_EQ(Render({c}), kInvalid);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGRenderKM_mrd() Invalid RenderKM command found.\n"), std::string::npos);
}

TEST_F(RenderKmTest, SystemMemorySurfacesBeyondRow8191AreAddressedFromTheirTopRow) {
  allocations_[0].gdiSurfaceType = 5;
  DXGK_RENDERKM_COMMAND c = bitBlt(1, {0, 8190, 8, 8200}, {0, 0, 8, 10});
  c.Command.BitBlt.SrcPitch = 512;
  ASSERT_EQ(Render({c}), STATUS_SUCCESS);
  const std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(w[8], 0x00510200u);    // described with the operation's pitch
  EXPECT_EQ(w[9], 0u);             // source point moved to row 0
  EXPECT_EQ(w[11], (10u << 16) | 8);
  ASSERT_EQ(patchCount(), 3u);
  EXPECT_EQ(patches_[2].AllocationIndex, 0u);
  EXPECT_EQ(patches_[2].AllocationOffset, 8190u * 512);
}

}  // namespace

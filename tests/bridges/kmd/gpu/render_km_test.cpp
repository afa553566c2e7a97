// RenderKm on a started adapter: the ROP tables, the choice between the 2D
// and the 3D engine, the 2D command words of first and later rectangles,
// resumption when the DMA buffer or the patch list runs out, the packet
// encoders the 2D engine's commands are built from, and the 3D engine's
// blit programs (each operation's pixel program, constants and patch
// entries, the request, the staged ClearType alpha rows, chip 14).
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <string>

#include "gpu/engine_2d.h"
#include "gpu/paging_buffer.h"
#include "gpu/render_patch.h"
#include "gpu_fixture.h"

namespace {

// Returned when a rectangle does not fit in what is left of the DMA buffer or the patch list. The
// caller is expected to call again with the MultipassOffset it got back, so this status comes with
// output that is still valid.
constexpr NTSTATUS kShortDma = static_cast<NTSTATUS>(0xC01E0001);
// Returned for malformed input: a bad opcode, record size, ROP, allocation index or gamma table.
// The tests that send a single bad command also expect that nothing was written for it.
constexpr NTSTATUS kInvalid = static_cast<NTSTATUS>(0xC000000D);

// A 256 x 256 surface with its pitch in bytes. The fields not set here stay zero, so the surface
// is linear (swizzled 0) and has size 0; the gamma table tests rely on a zero size not being
// rejected.
KmdAllocation surface(uint32_t format, uint32_t bpp, uint32_t pitch) {
  KmdAllocation a{};
  a.format = format;
  a.bitsPerElement = bpp;
  a.width = 256;
  a.height = 256;
  a.pitch = pitch;
  return a;
}

// Copies from allocation 0 to allocation 1, matching the order of list_ in the fixture.
// NumSubRects stays 0, and the tests expect one rectangle, DstRect itself, to be drawn in that
// case.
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

// Fills allocation 1. No source is named, which is why a fill has one patch entry fewer than a
// copy.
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

constexpr RECT kEight = {0, 0, 8, 8};

// The source index stays 0 from the zeroed record. A source rectangle of another size than the
// destination makes this a scaled blend, for example 16 x 8 onto kEight.
DXGK_RENDERKM_COMMAND alphaBlend(uint8_t constant, uint8_t format, RECT src, RECT dst = kEight) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_ALPHABLEND;
  c.CommandSize = sizeof(c);
  c.Command.AlphaBlend.SrcRect = src;
  c.Command.AlphaBlend.DstRect = dst;
  c.Command.AlphaBlend.DstAllocationIndex = 1;
  c.Command.AlphaBlend.SourceConstantAlpha = constant;
  c.Command.AlphaBlend.AlphaFormat = format;
  return c;
}

// Source allocation 0 onto the fixed 8 x 8 target, so src alone decides whether the operation
// really stretches: {4, 4, 12, 12} is also 8 x 8 and counts as a plain copy.
DXGK_RENDERKM_COMMAND stretchBlt(RECT src) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_STRETCHBLT;
  c.CommandSize = sizeof(c);
  c.Command.StretchBlt.SrcRect = src;
  c.Command.StretchBlt.DstRect = kEight;
  c.Command.StretchBlt.DstAllocationIndex = 1;
  return c;
}

// The source index is a parameter so that a test can pick allocation 2, whose tiling can differ
// from the target's. Bit 0 of flags asks for the alpha byte of the key to take part in the
// comparison.
DXGK_RENDERKM_COMMAND transparentBlt(RECT src, uint32_t source, uint32_t key = 0, uint32_t flags = 0) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_TRANSPARENTBLT;
  c.CommandSize = sizeof(c);
  c.Command.TransparentBlt.SrcRect = src;
  c.Command.TransparentBlt.DstRect = kEight;
  c.Command.TransparentBlt.SrcAllocationIndex = source;
  c.Command.TransparentBlt.DstAllocationIndex = 1;
  c.Command.TransparentBlt.Color = key;
  c.Command.TransparentBlt.Flags = flags;
  return c;
}

// ClearType text onto allocation 1 with the alpha of allocation 0 (16
// pixels right of and 32 below the text) and the gamma tables of
// allocation 2.
DXGK_RENDERKM_COMMAND clearTypeBlend(uint32_t gamma, RECT dst = kEight) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_CLEARTYPEBLEND;
  c.CommandSize = sizeof(c);
  DXGK_GDIARG_CLEARTYPEBLEND& a = c.Command.ClearTypeBlend;
  a.DstRect = dst;
  a.AlphaSurfAllocationIndex = 0;
  a.DstAllocationIndex = 1;
  a.GammaSurfAllocationIndex = 2;
  // The alpha pixel is the target pixel plus this offset: a rectangle starting at x = 40 reads its
  // alpha from x = 56, which is where the expected texture coordinate 56 / 256 comes from.
  a.DstToAlphaOffsetX = 16;
  a.DstToAlphaOffsetY = 32;
  // Channels 0xFF, 0x80 and 0x40 differ from each other, so a swapped channel shows in the
  // constants: 1.0, 128 / 255 and 64 / 255 without a gamma table, or 255.0, 128.0 and 64.0 with
  // one.
  a.Color = 0x00FF8040;
  a.Color2 = 0x00FF8040;
  // A table number, or 0xFFFFFFFF for blending without gamma tables, which selects another pixel
  // program and drops the patches to allocation 2.
  a.Gamma = gamma;
  a.AlphaSurfPitch = 1024;
  return c;
}

// Calls RenderKm directly on a hand-built device and context. Allocation 0 is the usual source, 1
// the target, and 2 an 8-bit surface that serves as a palettised source or as the gamma tables.
class RenderKmTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // The base SetUp has to run first, since adapter() is taken from the adapter it started.
    device_.adapter = adapter();
    context_.device = &device_;
    context_.engineAffinity = 1;
    allocations_[0] = surface(81, 32, 1024);
    allocations_[1] = surface(80, 32, 2048);
    // Only addresses are stored here, so it does not matter that allocations_[2] is filled in one
    // line later. Tests may change the allocations afterwards and the next Render sees the change.
    for (uint32_t i = 0; i < 3; ++i) list_[i].hDeviceSpecificAllocation = &allocations_[i];
    allocations_[2] = surface(126, 8, 256);
    // 2048 dwords are the 0x2000 bytes Render offers by default. A test that passes a larger
    // dmaBytes needs a larger buffer, as the size given to the driver is not checked against the
    // vector. The fill pattern makes dwords that were skipped stand out.
    dma_.assign(2048, 0xEEEEEEEEu);
    patches_.assign(64, D3DDDI_PATCHLOCATIONLIST{});
  }
  // Runs one RenderKm call from fresh arguments, with output starting at the beginning of dma_ and
  // patches_ again. Neither buffer is refilled between calls and list_ keeps its Flags, so read
  // results through words() and patchCount(), which stop at what this call wrote.
  NTSTATUS Render(const std::vector<DXGK_RENDERKM_COMMAND>& commands, uint32_t dmaBytes = 0x2000,
                  uint32_t patchEntries = 64, uint32_t multipass = 0) {
    // The arguments point into the fixture's own copy, so the command memory outlives the caller's
    // temporary list.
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
    // Cleared per call so that a search for a message finds what this call printed and not a
    // leftover of an earlier row.
    g_gpuPrinted.clear();
    g_gpuPrintedErrors.clear();
    ZtgmStubLogReset();
    return ZtGRenderKM_mrd(&context_, &args_);
  }
  std::vector<uint32_t> words() const {
    // The driver advances pDmaBuffer past what it wrote. The cast makes the difference count
    // dwords rather than bytes: 48 bytes of output give 12 words.
    const auto n = static_cast<size_t>(static_cast<uint32_t*>(args_.pDmaBuffer) - dma_.data());
    return std::vector<uint32_t>(dma_.begin(), dma_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Works like words(): the driver leaves the output pointer behind the last entry it filled.
  uint32_t patchCount() const { return static_cast<uint32_t>(args_.pPatchLocationListOut - patches_.data()); }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation allocations_[3];
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_;
  std::vector<DXGK_RENDERKM_COMMAND> commands_;
  // Aligned because a test reads it back as a DmaBufferPrivateData, which holds a 64-bit pointer.
  alignas(8) uint8_t private_[sizeof(DmaBufferPrivateData)];
  // Both input and result: after Render it holds the advanced pointers and the MultipassOffset at
  // which the next call would have to start.
  DXGKARG_RENDER args_{};
};

// Calls the encoders directly with arguments at the edges of their fields. In a register packet
// the count is stored minus one from bit 16, the third argument from bit 10 and the register from
// bit 2: (0, 4, 22, 3) gives 0x24000000 + 0x30000 + 0x5800 + 0xC = 0x2403580C.
TEST(Engine2DEncoders, PacketWordsAndOperands) {
  EXPECT_EQ(ZtgmRegPacketHeader(1, 1, 26, 1), 0x25006804u);
  EXPECT_EQ(Ztgm2DRegPacketHeader(2, 26, 2), 0x25016808u);
  EXPECT_EQ(ZtgmRegPacketHeader(0, 4, 22, 3), 0x2403580Cu);
  EXPECT_EQ(ZtgmRegPacketHeader(0, 256, 31, 255), 0x24FF7FFCu);
  // Indices 0 to 3 share one block of packet words, two per index: index 1 with bit 1 gives 0x4418
  // + 2 + 1 = 0x441B in the upper half. Indices 4 and 5 have words outside that pattern. The value
  // is cut to 16 bits, so 0x10000 is written as 0.
  struct Counter {
    uint32_t index, bit, value, word;
  } counters[] = {{0, 0, 0x1234, 0x44181234}, {1, 1, 0xFFFF, 0x441BFFFF}, {2, 0, 1, 0x441C0001},
                  {3, 1, 0x10000, 0x441F0000}, {4, 0, 7, 0x44080007}, {5, 0, 7, 0x44000007}};
  for (const Counter& c : counters) EXPECT_EQ(ZtgmCounterPacketHeader(c.index, c.bit, c.value), c.word) << c.index;
  // Rounds up, so 32 gives 5 and 33 gives 6. Zero gives -1, and anything above 0x80000000 gives
  // 32, which is one more than the highest valid shift of a 32-bit value.
  struct Log {
    uint32_t x;
    int32_t n;
  } logs[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {32, 5}, {33, 6}, {0x80000000u, 31}, {0x80000001u, 32}};
  for (const Log& l : logs) EXPECT_EQ(ZtgmCeilLog2(l.x), l.n) << l.x;
  // Passing this check is not enough for the 2D engine: format 126 passes, yet an 8-bit source
  // drawn onto the 32-bit target is expected on the 3D engine.
  for (uint32_t f : {2u, 6u, 10u, 16u, 26u, 34u, 40u, 41u, 53u, 54u, 123u, 125u}) EXPECT_FALSE(ZtgmIs2DFormat(f)) << f;
  for (uint32_t f : {0u, 1u, 3u, 80u, 81u, 82u, 124u, 126u}) EXPECT_TRUE(ZtgmIs2DFormat(f)) << f;
  // Rotations count from 1, so 1 to 4 become 0 to 3 in the top two bits; 5 lies outside the range
  // and falls back to no rotation.
  struct Rot {
    uint32_t rotation, bits;
  } rots[] = {{1, 0}, {2, 0x40000000}, {3, 0x80000000}, {4, 0xC0000000}, {5, 0}};
  for (const Rot& r : rots) EXPECT_EQ(ZtgmRotationBits(r.rotation), r.bits) << r.rotation;
  // The pitch is cut to its low 16 bits: 0x12345 leaves 0x2345 and does not spill into the fields
  // above.
  EXPECT_EQ(Ztgm2DDescriptor(3, 0x1FF, 0x12345), 0x01FF2345u);
  // The narrow form puts y at bit 13 and drops bit 12 of both coordinates, so 0x1005 becomes 5.
  // The wide form has 16 bits for each, keeps 0x1005 whole and drops bit 16 of 0x11005.
  EXPECT_EQ(Ztgm2DPoint(0x1005, 0x1007, false), (0x7u << 13) | 0x5);
  EXPECT_EQ(Ztgm2DPoint(0x11005, 0x1007, true), 0x10071005u);
  // A narrow size loses bit 13, not bit 12 as a point does: 0x2001 becomes 1. Only the wide form
  // can carry such a value.
  EXPECT_EQ(Ztgm2DSize(0x2001, 0x2003, false), (0x3u << 13) | 0x1);
  EXPECT_EQ(Ztgm2DSize(0x12001, 0x2003, true), 0x20032001u);
  // The wide form of a command sets two more bits in its top byte, 0x11 | 0x48 = 0x59, and leaves
  // the ROP and the low half alone.
  EXPECT_EQ(Ztgm2DWideWord(0x11CCB100), 0x59CCB100u);
  EXPECT_EQ(Ztgm2DWideWord(0x11F0A780), 0x59F0A780u);
}

// Bits 16 to 23 of each command word hold the ROP that the command's small ROP number is
// translated to: for a copy 1 gives 0xCC and 2 gives 0x66.
TEST_F(RenderKmTest, RopTablesPickTheCommandWord) {
  // Opcode 1 is a copy, 2 a fill. The last number of each table, 5 for copies and 7 for fills,
  // brings its own ROP in bits 16 to 23: 5 | 0x33 << 16 must come out as 0x33 in the command word.
  // The shift binds tighter than the OR.
  struct Row {
    uint32_t opcode, rop, first, later;
  } rows[] = {
      {1, 1, 0x59CCB100, 0x59CC2100}, {1, 2, 0x5966B100, 0x59662100}, {1, 3, 0x5988B100, 0x59882100},
      {1, 4, 0x59EEB100, 0x59EE2100}, {1, 5 | 0x33 << 16, 0x5933B100, 0x59332100},
      {2, 1, 0x59F0A780, 0x59F02780}, {2, 2, 0x595AA780, 0x595A2780}, {2, 3, 0x59A5A780, 0x59A52780},
      {2, 4, 0x5955A780, 0x59552780}, {2, 5, 0x59A0A780, 0x59A02780}, {2, 6, 0x59FAA780, 0x59FA2780},
      {2, 7 | 0x77 << 16, 0x5977A780, 0x59772780},
  };
  // Two halves of the 16 x 8 target, so one call shows both the first and the later form of the
  // command word.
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
    // A copy's first rectangle takes 8 dwords from its command on and a later one 4, giving 4 + 8
    // + 4 = 16 in all. A fill has no source dwords: 9 + 5 + 3 = 17.
    const size_t later = at + (fill ? 5 : 8);
    ASSERT_EQ(w.size(), later + (fill ? 3 : 4));
    EXPECT_EQ(w[later], r.later);
    EXPECT_EQ(w[later + (fill ? 1 : 2)], 8u);  // target point (8, 0), wide form
    if (fill) EXPECT_EQ(w[5], 0x123456u);
    // Two entries for the target, its base and its address, plus one for the source of a copy. The
    // second rectangle adds none, because it reuses the addresses already set.
    EXPECT_EQ(patchCount(), fill ? 2u : 3u);
  }
  // The numbers just outside the tables: valid ones run from 1 to 5 for copies and from 1 to 7 for
  // fills.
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

// The 2D engine gets operations that keep the size and need at most one kind of alpha. Scaling,
// both alphas together, a source of another depth or tiling, and ClearType go to the 3D engine.
TEST_F(RenderKmTest, OperationsChooseTheEngine) {
  struct Row {
    const char* name;
    DXGK_RENDERKM_COMMAND command;
    bool threeD;
  };
  DXGK_RENDERKM_COMMAND palettised = bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8});
  palettised.Command.BitBlt.SrcAllocationIndex = 2;
  // The target stays linear, so allocation 2 now differs from it in tiling, which the row for the
  // transparent copy across tiling depends on.
  allocations_[2].swizzled = 1;
  const Row rows[] = {
      {"32-bit copy", bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8}), false},
      {"8-bit source", palettised, true},
      {"fill", colorFill(1, {0, 0, 8, 8}, 0), false},
      {"opaque blend", alphaBlend(255, 0, {0, 0, 8, 8}), false},
      {"constant alpha", alphaBlend(128, 0, {0, 0, 8, 8}), false},
      {"per-pixel alpha", alphaBlend(255, 1, {0, 0, 8, 8}), false},
      {"constant and per-pixel alpha", alphaBlend(128, 1, {0, 0, 8, 8}), true},
      {"scaled blend", alphaBlend(255, 0, {0, 0, 16, 8}), true},
      {"same-size stretch", stretchBlt({4, 4, 12, 12}), false},
      {"real stretch", stretchBlt({0, 0, 8, 9}), true},
      {"transparent copy", transparentBlt({0, 0, 8, 8}, 0), false},
      {"scaled transparent copy", transparentBlt({0, 0, 4, 8}, 0), true},
      {"transparent copy across tiling", transparentBlt({0, 0, 8, 8}, 2), true},
      {"ClearType", clearTypeBlend(0), true},
  };
  // The 3D engine writes one 371-dword blit program; the 2D engine starts
  // with the target's base.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Render({r.command}), STATUS_SUCCESS);
    const std::vector<uint32_t> w = words();
    ASSERT_FALSE(w.empty());
    // Compares two booleans, so a 2D stream that happened to have the blit program's length would
    // fail as well as a 3D one of another length.
    EXPECT_EQ(w.size() == 371, r.threeD);
    EXPECT_EQ(w[0], r.threeD ? 0x54005803u : 0x55004802u);
    EXPECT_EQ(g_gpuPrinted.find("ZtGRenderKM3D_mrd() entered.\n") != std::string::npos, r.threeD);
  }
}

// The low byte of the command word tells the variants apart: 01 for constant alpha, 02 for
// per-pixel alpha, 0x10 for a colour key. Their registers are written before the command, which
// shifts its position in the stream.
TEST_F(RenderKmTest, BlendsAndKeysWriteTheirRegisters) {
  DXGK_RENDERKM_COMMAND blend{};
  blend.OpCode = DXGK_GDIOP_ALPHABLEND;
  blend.CommandSize = sizeof(blend);
  blend.Command.AlphaBlend.SrcRect = blend.Command.AlphaBlend.DstRect = {0, 0, 8, 8};
  blend.Command.AlphaBlend.DstAllocationIndex = 1;
  // Constant alpha goes into the top byte of its register: 0x80 appears as 0x80000000 in dword 5.
  blend.Command.AlphaBlend.SourceConstantAlpha = 0x80;
  ASSERT_EQ(Render({blend}), STATUS_SUCCESS);
  std::vector<uint32_t> w = words();
  const std::vector<uint32_t> head = {0x55004802, 0, 0x25006804, 0xFFFFFFFF, 0x25006810, 0x80000000,
                                      0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x59CCB101};
  ASSERT_GE(w.size(), head.size());
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 10), head);
  EXPECT_NE(g_gpuPrinted.find("ZtGRenderKM2D_mrd() DXGK_GDIOP_ALPHABLEND.\n"), std::string::npos);
  EXPECT_EQ(g_gpuPrintedErrors.find("ALPHABLEND"), std::string::npos);  // level 3
  // Full constant alpha with per-pixel alpha needs no alpha register, so the command follows the
  // plane mask directly, at dword 4 instead of 9.
  blend.Command.AlphaBlend.SourceConstantAlpha = 255;
  blend.Command.AlphaBlend.AlphaFormat = 1;
  ASSERT_EQ(Render({blend}), STATUS_SUCCESS);
  EXPECT_EQ(words()[4], 0x59CCB102u);

  // The mask decides which bits of a pixel are compared with the key. Formats 80 and 28 widen it
  // to all 32 bits when the flag is set, 87 keeps 24 bits in spite of the flag, and 82 compares 32
  // bits even without it.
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

// MultipassOffset holds the byte offset of the command in its upper 16 bits and the index of the
// sub-rectangle in its lower 16. A finished call leaves it at 0.
TEST_F(RenderKmTest, ResumesPerCommandAndSubRectangle) {
  const DXGK_RENDERKM_COMMAND copy = bitBlt(1, {0, 0, 8, 8}, {0, 0, 8, 8});
  const DXGK_RENDERKM_COMMAND fill = colorFill(1, {0, 0, 8, 8}, 1);
  // Room for one operation (144 bytes each): the second command is where
  // the next call starts.
  EXPECT_EQ(Render({copy, fill}, 48 + 143), kShortDma);
  // The copy wrote 12 dwords, or 48 bytes, leaving 143 of the 144 bytes required before the next
  // operation. The second command starts one record into the stream, at sub-rectangle 0, so the
  // lower half is 0.
  EXPECT_EQ(args_.MultipassOffset, static_cast<uint32_t>(sizeof(DXGK_RENDERKM_COMMAND)) << 16);
  EXPECT_EQ(words().size(), 12u);
  EXPECT_EQ(Render({copy, fill}, 48 + 144), STATUS_SUCCESS);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  // The resume point's sub-rectangle is the first written, as a first one.
  const RECT subs[3] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {16, 0, 24, 8}};
  DXGK_RENDERKM_COMMAND three = copy;
  three.Command.BitBlt.NumSubRects = 3;
  three.Command.BitBlt.pSubRects = subs;
  // Starts at command 0, sub-rectangle 2. A new DMA buffer holds none of the addresses set in the
  // previous one, so this rectangle needs the full first form of 12 dwords.
  EXPECT_EQ(Render({three}, 0x2000, 64, 2), STATUS_SUCCESS);
  ASSERT_EQ(words().size(), 12u);
  EXPECT_EQ(words()[4], 0x59CCB100u);
  // The target point of subs[2], (16, 0), confirms that the first two rectangles were skipped.
  EXPECT_EQ(words()[10], 16u);
  // Twelve patch entries must be free before a rectangle is written.
  EXPECT_EQ(Render({three}, 0x2000, 12 + 2), kShortDma);
  // The first rectangle used 3 of the 14 entries. The 11 left are fewer than the 12 required,
  // although a later rectangle of a copy would add none.
  EXPECT_EQ(args_.MultipassOffset, 1u);
  EXPECT_EQ(patchCount(), 3u);
  // Private data: zeroed, flags 2, the buffer, and 128 bytes used.
  const auto* pd = reinterpret_cast<const DmaBufferPrivateData*>(private_);
  EXPECT_EQ(pd->flags, 2u);
  EXPECT_EQ(pd->buffer, dma_.data());
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_ + 128) << "the record with 64-bit pointers";
}

// Each row damages one property of an otherwise valid copy. Nothing may reach the DMA buffer, and
// this includes the skipped opcode 5, which succeeds without output.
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
    // The row with the bad allocation index is left out, as only its status is checked and not its
    // message.
    if (r.status == kInvalid && r.sourceIndex == 0)
      EXPECT_NE(g_gpuPrintedErrors.find("ZtGRenderKM_mrd() Invalid RenderKM command found.\n"), std::string::npos);
  }
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = 9;
  c.CommandSize = sizeof(c);
  EXPECT_EQ(Render({c}), kInvalid);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGRenderKM_mrd() Invalid RenderKM command found.\n"), std::string::npos);
}

// The rectangle starts at row 8190, still below the limit, but its 10 rows reach past 8191. The
// start therefore moves into the patch entry's byte offset and the source point becomes row 0.
TEST_F(RenderKmTest, SystemMemorySurfacesBeyondRow8191AreAddressedFromTheirTopRow) {
  allocations_[0].gdiSurfaceType = 5;
  DXGK_RENDERKM_COMMAND c = bitBlt(1, {0, 8190, 8, 8200}, {0, 0, 8, 10});
  c.Command.BitBlt.SrcPitch = 512;
  ASSERT_EQ(Render({c}), STATUS_SUCCESS);
  const std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 12u);
  // The low half is 0x200, the 512 of SrcPitch, and not the 1024 of the allocation.
  EXPECT_EQ(w[8], 0x00510200u);    // described with the operation's pitch
  EXPECT_EQ(w[9], 0u);             // source point moved to row 0
  EXPECT_EQ(w[11], (10u << 16) | 8);
  ASSERT_EQ(patchCount(), 3u);
  EXPECT_EQ(patches_[2].AllocationIndex, 0u);
  // The offset has to use the same pitch as the descriptor; with the allocation's 1024 it would
  // point at another row.
  EXPECT_EQ(patches_[2].AllocationOffset, 8190u * 512);
}

// ---------------------------------------------------------------- the 3D engine
// A dword of a blit program: a literal, or an offset from the shader area.
struct Dword {
  uint32_t at;
  uint32_t value;
  // When set, value is relative to b_, because the address of the shader area is known only once
  // the adapter has started.
  bool inArea = false;
};
// A patch entry: the dword it fills, the allocation, slot, driver id and
// offset into the allocation.
struct Patch {
  // Here at counts dwords from the start of the program, while offset counts bytes into the
  // allocation.
  uint32_t at, index, slot, driverId, offset = 0;
};

// Checks blit programs by dword position. The helpers take the dword at which a program starts, so
// the same expected positions serve a first program at 0, a second at 371 and one behind the 18
// staging dwords.
class RenderKm3DTest : public RenderKmTest {
 protected:
  void SetUp() override {
    RenderKmTest::SetUp();
    // Needs the started adapter. The area stays the same for every rectangle, so later programs
    // are compared with the same b_.
    b_ = adapter()->gartBuffers.shaderBase + 0x10000;
    // Enough for the 0x4000 bytes one test offers. Replacing the vector here is fine because
    // Render takes its address at each call.
    dma_.assign(4096, 0xEEEEEEEEu);
  }
  void ExpectDwords(const std::vector<uint32_t>& w, uint32_t from, const std::vector<Dword>& dwords) {
    for (const Dword& d : dwords) {
      // Ends this helper when the output is too short, before it reads past the end. The calling
      // test carries on, so tests assert the size first.
      ASSERT_LT(from + d.at, w.size());
      EXPECT_EQ(w[from + d.at], d.inArea ? b_ + d.value : d.value) << "dword " << d.at;
    }
  }
  // Compares the entries in order, from number first to the end of the list. The count must match
  // exactly, so an extra entry fails as well as a missing one.
  void ExpectPatches(uint32_t from, uint32_t first, const std::vector<Patch>& expected) {
    ASSERT_EQ(patchCount(), first + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Patch& e = expected[i];
      const D3DDDI_PATCHLOCATIONLIST& p = patches_[first + i];
      // Patch offsets are in bytes: dword 225 of a program that starts at 371 gives (371 + 225) *
      // 4 = 2384.
      EXPECT_EQ(p.PatchOffset, (from + e.at) * 4) << "entry " << i;
      EXPECT_EQ(p.AllocationIndex, e.index) << "entry " << i;
      EXPECT_EQ(p.Value, e.slot) << "entry " << i;
      EXPECT_EQ(p.DriverId, e.driverId) << "entry " << i;
      EXPECT_EQ(p.AllocationOffset, e.offset) << "entry " << i;
    }
  }
  uint32_t b_ = 0;
};

// Per operation: the pixel program, its constants and the request's colour
// words, at their program dwords (index entries 35 -> 136, 4 -> 37, 43 ->
// 147, 44 -> 144 ...), and the surfaces each program reads and writes.
TEST_F(RenderKm3DTest, EachOperationWritesItsProgramConstantsAndPatches) {
  // The first entry is the target being written; the other three are the source, first in its
  // texture slot and then at its two base addresses.
  const std::vector<Patch> copy = {{225, 1, 2, 48}, {292, 0, 1, 35}, {288, 0, 1, 100}, {367, 0, 1, 100}};
  // ClearType also reads the target, so allocation 1 appears a second time as a source, in slot 1
  // like the alpha surface.
  const std::vector<Patch> blend = {{225, 1, 2, 48},  {292, 0, 1, 35},  {288, 0, 1, 100}, {367, 0, 1, 100},
                                    {296, 1, 1, 35},  {290, 1, 1, 100}, {369, 1, 1, 100}};
  // A gamma table takes 512 bytes, in two halves of 256 that are patched separately. Table 3
  // starts at 3 * 512 = 1536 and its second half at 1792.
  std::vector<Patch> gamma = blend;
  for (Patch p : std::vector<Patch>{{144, 2, 1, 100, 1536}, {147, 2, 1, 100, 1536}, {149, 2, 1, 100, 1792},
                                    {152, 2, 1, 100, 1792}})
    gamma.push_back(p);
  DXGK_RENDERKM_COMMAND palettised = bitBlt(2, kEight, kEight);  // ROP 0x66: drawn as a copy
  palettised.Command.BitBlt.SrcAllocationIndex = 2;
  std::vector<Patch> fromPalette = copy;
  // Starts at 1 so that the target entry keeps allocation 1 and just the source entries move to
  // allocation 2.
  for (size_t i = 1; i < 4; ++i) fromPalette[i].index = 2;
  // Constants are floats, one per channel in the order red, green, blue, alpha from dword 38. The
  // key 0x80FF4020 becomes 1.0, 64 / 255, 32 / 255 and 128 / 255, that is 0x3F800000, 0x3E808081,
  // 0x3E008081 and 0x3F008081. A constant alpha of 128 is repeated in all four channels.
  struct Row {
    const char* name;
    DXGK_RENDERKM_COMMAND command;
    std::vector<Dword> dwords;
    std::vector<Patch> patches;
  } rows[] = {
      {"TransparentBlt honouring alpha",
       transparentBlt({0, 0, 4, 8}, 0, 0x80FF4020, 1),
       {{136, 0x3100, true}, {37, 0x3400, true}, {147, 0x3400, true}, {144, 0x3400, true}, {36, 0x41440003},
        {38, 0x3F800000}, {39, 0x3E808081}, {40, 0x3E008081}, {41, 0x3F008081}, {270, 0x49000}, {327, 0x103CA1}},
       copy},
      {"TransparentBlt",
       transparentBlt({0, 0, 4, 8}, 0, 0x00FF4020, 0),
       {{136, 0x300, true}, {133, 0x300, true}, {37, 0x300, true}, {47, 0x368, true}, {53, 0x398, true},
        {36, 0x41440007}, {270, 0x49000}, {132, 0x56003418}, {134, 0xFFFFF000}},
       copy},
      {"AlphaBlend with per-pixel alpha",
       alphaBlend(255, 1, {0, 0, 16, 8}),
       {{136, 0x200, true}, {327, 0x1B3CA1}, {314, 0x001420A1}, {315, 0}, {36, 0}, {270, 0x49000}},
       copy},
      {"AlphaBlend with constant alpha",
       alphaBlend(128, 0, {0, 0, 16, 8}),
       {{136, 0x200, true}, {327, 0x1B3CA1}, {314, 0x0039A1CD}, {315, 0x2403580C}, {316, 0x3F008081},
        {317, 0x3F008081}, {318, 0x3F008081}, {319, 0x3F008081}, {36, 0}},
       copy},
      {"AlphaBlend with both alphas",
       alphaBlend(128, 1, kEight),
       {{136, 0x3300, true}, {327, 0x1B3CA1}, {314, 0x001420A1}, {36, 0x41440003}, {37, 0x3400, true},
        {38, 0x3F008081}, {39, 0x3F008081}, {40, 0x3F008081}, {41, 0x3F008081}, {147, 0x3400, true},
        {144, 0x3400, true}, {143, 0x56003408}, {145, 0xFFFFFF00}, {146, 0x240034D0}, {127, 0x04104100},
        {315, 0}},
       copy},
      {"AlphaBlend with neither alpha",
       alphaBlend(255, 0, {0, 0, 16, 8}),
       {{136, 0x3300, true}, {314, 0x001420A1}, {36, 0x41440003}, {37, 0x3400, true}, {38, 0x3F800000},
        {41, 0x3F800000}, {147, 0x3400, true}, {127, 0x04104100}},
       copy},
      {"ClearTypeBlend",
       clearTypeBlend(0xFFFFFFFF),
       {{136, 0x3600, true}, {37, 0x3500, true}, {147, 0x3500, true}, {144, 0x3500, true}, {36, 0x41440003},
        {38, 0x3F800000}, {39, 0x3F008081}, {40, 0x3E808081}, {41, 0}, {160, 0x24013480}, {127, 0x04120100},
        {46, 0}, {148, 0}, {94, 0x8020}, {82, 24}, {100, 0x0C308000}, {283, 0x2000}, {280, 0x20000000},
        {281, 0x21020000}, {261, 0x209}, {262, 0x101C}, {251, 0x24012004}, {252, 0x10020}, {253, 0x8068}, {289, 0x55004802}, {368, 0x55004802}, {79, 0x24025C40},
        {83, 0x24015C20}, {84, 0x08100802}, {85, 0x810}, {74, 0x23000}, {76, 0x20100}, {102, 0x20100},
        {121, 0x2524}, {122, 0x80002726}, {260, 0x24012404}, {279, 0x24014408}, {284, 0x24014750}, {285, 144},
        {286, 144}, {302, 0x24005400}, {303, 2}},
       blend},
      {"ClearTypeBlend through gamma table 3",
       clearTypeBlend(3),
       {{136, 0x3900, true}, {37, 0x3400, true}, {157, 0x3400, true}, {154, 0x3400, true}, {47, 0x3470, true},
        {36, 0x41440003}, {38, 0x437F0000}, {39, 0x43000000}, {40, 0x42800000}, {41, 0}, {46, 0x41440003},
        {48, 0x3F800000}, {148, 0x56003408}, {153, 0x56003408}, {94, 0x8020}, {283, 0x2000}, {281, 0x21020000}},
       gamma},
      {"BitBlt from 8 bits", palettised, {{136, 0x200, true}, {36, 0}, {327, 0x103CA1}}, fromPalette},
      {"StretchBlt", stretchBlt({0, 0, 16, 8}), {{136, 0x200, true}, {270, 0x49000}}, copy},
  };
  // Every program: the vertex data and constant buffers at the shader
  // area, the vertex program 256 bytes in, and their range.
  const std::vector<Dword> common = {{11, 0, true}, {87, 0, true}, {90, 0, true}, {96, 0xFC, true},
                                     {104, 0x100, true}, {88, ZtgmRangeMask(b_, 256)}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Render({r.command}), STATUS_SUCCESS);
    const std::vector<uint32_t> w = words();
    ASSERT_EQ(w.size(), 371u);
    ExpectDwords(w, 0, r.dwords);
    ExpectDwords(w, 0, common);
    ExpectPatches(0, 0, r.patches);
    // Bit 0 of the list entry's flags marks an allocation as written. The driver sets it for the
    // target and must leave it clear for the source.
    EXPECT_EQ(list_[1].Flags & 1, 1u) << "the target is written";
    if (r.patches[1].index != 1) EXPECT_EQ(list_[r.patches[1].index].Flags & 1, 0u) << "the source is read";
  }
}

// The request: the operation's source pitch (a half pitch reads twice the
// rows at half the width), each surface's tiling, and the scissor of the
// sub-rectangle.
TEST_F(RenderKm3DTest, TheRequestTakesTheOperationsPitchTilingAndSubRectangle) {
  // With a pitch of 1024 bytes these describe the same row in tiles and in elements, which the
  // tiled rows need.
  allocations_[0].tilesAcross = 8;
  allocations_[0].pitchInElements = 256;
  // Exactly half the pitch is special: 512 turns 256 x 256 into 128 x 512 and halves the tile
  // count from 8 to 4. A pitch of 4096 changes the pitch word but leaves the size. A tiled source
  // uses the tile word and has a pitch word of 0, a linear one the reverse.
  struct Row {
    const char* name;
    int32_t srcPitch;
    uint8_t sourceTiled, targetTiled;
    uint32_t textureSize, tileWord, pitchWord;
    uint32_t layoutBit;
  } rows[] = {
      {"the allocation's pitch", 0, 0, 0, 256 | 256u << 16, 0, 1024 >> 6, 0x20000000},
      {"half the pitch", 512, 0, 0, 128 | 512u << 16, 0, 512 >> 6, 0x20000000},
      {"another pitch", 4096, 0, 0, 256 | 256u << 16, 0, 4096 >> 6, 0x20000000},
      {"tiled source", 0, 1, 0, 256 | 256u << 16, 8, 0, 0x20000000},
      {"tiled source at half the pitch", 512, 1, 0, 128 | 512u << 16, 4, 0, 0x20000000},
      {"tiled target", 0, 0, 1, 256 | 256u << 16, 0, 1024 >> 6, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    allocations_[0].swizzled = r.sourceTiled;
    allocations_[1].swizzled = r.targetTiled;
    DXGK_RENDERKM_COMMAND c = alphaBlend(128, 1, {0, 0, 16, 8}, {0, 0, 16, 8});
    c.Command.AlphaBlend.SrcPitch = r.srcPitch;
    ASSERT_EQ(Render({c}), STATUS_SUCCESS);
    const std::vector<uint32_t> w = words();
    ASSERT_EQ(w.size(), 371u);
    // Bit 31 of the texture word marks a linear source. The target has its own bit 29 in dword
    // 240, so the two tilings are checked independently.
    EXPECT_EQ(w[292] & 0x80000000u, r.sourceTiled ? 0u : 0x80000000u);
    EXPECT_EQ(w[293], r.textureSize);
    EXPECT_EQ(w[294], r.tileWord);
    EXPECT_EQ(w[295], r.pitchWord);
    EXPECT_EQ(w[240] & 0x20000000u, r.layoutBit);
  }
  // The loop ends with a tiled target; both surfaces go back to linear before the part on
  // sub-rectangles.
  allocations_[0].swizzled = allocations_[1].swizzled = 0;
  // Each sub-rectangle is its own target and clip: the scissor and the
  // triangle follow it.
  const RECT subs[2] = {{2, 1, 6, 5}, {10, 3, 14, 7}};
  DXGK_RENDERKM_COMMAND c = alphaBlend(128, 1, {0, 0, 16, 8}, {0, 0, 16, 8});
  c.Command.AlphaBlend.NumSubRects = 2;
  c.Command.AlphaBlend.pSubRects = subs;
  ASSERT_EQ(Render({c}), STATUS_SUCCESS);
  const std::vector<uint32_t> w = words();
  // Two complete programs. Unlike the 2D engine, the 3D engine repeats everything for a later
  // rectangle, including its four patch entries.
  ASSERT_EQ(w.size(), 742u);
  // The scissor holds the first and the last pixel, so the right edge 6 is stored as 5 and the
  // bottom edge 5 as 4. Dwords 12 and 13 are the same left and top as floats, 2.0 and 1.0.
  ExpectDwords(w, 0, {{178, 2 | 5u << 16}, {180, 1 | 4u << 16}, {12, 0x40000000}, {13, 0x3F800000}});
  // The later rectangle keeps the operation's program and constants.
  ExpectDwords(w, 371,
               {{178, 10 | 13u << 16}, {180, 3 | 6u << 16}, {12, 0x41200000}, {13, 0x40400000},
                {136, 0x3300, true}, {38, 0x3F008081}, {37, 0x3400, true}, {314, 0x001420A1}, {327, 0x1B3CA1}});
  EXPECT_EQ(patchCount(), 8u);
  EXPECT_EQ(patches_[4].PatchOffset, (371u + 225) * 4);
}

// A ClearType blend of 24 alpha rows from a linear alpha surface copies
// them into the scratch buffer first (marked tiled there) and reads the
// copy at (0, 0); any other reads the alpha surface where it is.
TEST_F(RenderKm3DTest, TwentyFourClearTypeAlphaRowsAreStagedInTheScratchBuffer) {
  const uint32_t scratch = adapter()->region1MOffset;
  ASSERT_NE(scratch, 0u);
  // The texture word stores the address shifted right by 14, so a scratch buffer that is not 16
  // KiB aligned could not be expressed there.
  ASSERT_EQ(scratch % 0x4000, 0u);
  // 18 staging dwords plus 371 make 389, exactly 1,556 bytes. This is the free space the 3D engine
  // asks for before a rectangle, so the longest form just fits.
  ASSERT_EQ(Render({clearTypeBlend(0xFFFFFFFF, {0, 0, 40, 24})}, 1556), STATUS_SUCCESS);
  std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 18u + 371);
  // A 2D copy from (16, 32), the offset between text and alpha, to (0, 0) with 40 x 24 pixels,
  // followed by synchronisation words, so that the 3D program reads the finished copy.
  const std::vector<uint32_t> staging = {0x25006804, 0xFFFFFFFF, 0x59CCB100, scratch,    0x01510400, 0,
                                         0x00510400, 0x00200010, 0,          0x00180028, 0x54005803, 0x55004802,
                                         scratch,    0x55000008, 1,          0x55360004, 1,          0x18040000};
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 18), staging);
  // The source texture: tiled, at the scratch buffer; the alpha rectangle
  // at (0, 0).
  EXPECT_EQ(w[18 + 292] & 0x3FFFFu, (scratch >> 14) & 0x3FFFFu);
  EXPECT_EQ(w[18 + 292] & 0x80000000u, 0u);
  // The scratch buffer's address is written directly and needs no patch. The alpha surface is thus
  // patched once, as the source of the staging copy at dword 5, and its three entries in the
  // program disappear.
  EXPECT_EQ(w[18 + 288], scratch);
  EXPECT_EQ(w[18 + 367], scratch);
  EXPECT_EQ(w[18 + 16], 0u) << "u = 0";
  EXPECT_EQ(w[18 + 17], 0u) << "v = 0";
  ExpectPatches(0, 0, {{5, 0, 1, 1}, {18 + 225, 1, 2, 48}, {18 + 296, 1, 1, 35}, {18 + 290, 1, 1, 100},
                       {18 + 369, 1, 1, 100}});
  EXPECT_EQ(list_[0].Flags & 1, 0u);

  // The buffer holds 1 MiB = 1,048,576 bytes: 24 rows of 43,690 bytes take 1,048,560 and fit, 24
  // rows of 43,691 take 1,048,584 and do not. The allocation's pitch decides this; the
  // AlphaSurfPitch of the command stays 1024 in each row.
  struct Row {
    const char* name;
    uint32_t gamma;
    LONG rows;
    uint32_t pitch;
    uint8_t tiled;
    bool staged;
  } rows[] = {
      {"a full scratch buffer", 0xFFFFFFFF, 24, 43690, 0, true},
      {"one byte a row more than it holds", 0xFFFFFFFF, 24, 43691, 0, false},
      {"23 rows", 0xFFFFFFFF, 23, 1024, 0, false},
      {"25 rows", 0xFFFFFFFF, 25, 1024, 0, false},
      {"a tiled alpha surface", 0xFFFFFFFF, 24, 1024, 1, false},
      {"a gamma table", 0, 24, 1024, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    allocations_[0].pitch = r.pitch;
    allocations_[0].swizzled = r.tiled;
    ASSERT_EQ(Render({clearTypeBlend(r.gamma, {0, 0, 40, r.rows})}), STATUS_SUCCESS);
    w = words();
    ASSERT_EQ(w.size(), r.staged ? 389u : 371u);
    EXPECT_EQ(w[0], r.staged ? 0x25006804u : 0x54005803u);
    if (!r.staged) {
      EXPECT_EQ(w[16], 0x3D800000u) << "u = 16 / 256";
      EXPECT_EQ(patches_[1].PatchOffset, 292u * 4) << "the alpha surface is read";
    }
  }
  // Later rectangles read the alpha surface itself.
  allocations_[0].pitch = 1024;
  allocations_[0].swizzled = 0;
  // The second rectangle also has 24 rows, so its height alone does not explain why it is not
  // staged.
  const RECT subs[2] = {{0, 0, 40, 24}, {40, 0, 48, 24}};
  DXGK_RENDERKM_COMMAND c = clearTypeBlend(0xFFFFFFFF, {0, 0, 48, 24});
  c.Command.ClearTypeBlend.NumSubRects = 2;
  c.Command.ClearTypeBlend.pSubRects = subs;
  ASSERT_EQ(Render({c}), STATUS_SUCCESS);
  w = words();
  ASSERT_EQ(w.size(), 389u + 371);
  EXPECT_EQ(w[389 + 292] & 0x80000000u, 0x80000000u) << "linear";
  EXPECT_EQ(w[389 + 288], 0u);
  EXPECT_EQ(w[389 + 16], 0x3E600000u) << "u = 56 / 256";
  // Starts at entry 5 because the staged first rectangle used five. This one has the usual seven
  // of a ClearType blend.
  ExpectPatches(389, 5,
                {{225, 1, 2, 48}, {292, 0, 1, 35}, {288, 0, 1, 100}, {367, 0, 1, 100}, {296, 1, 1, 35},
                 {290, 1, 1, 100}, {369, 1, 1, 100}});
}

TEST_F(RenderKm3DTest, BadAllocationsAndShortBuffers) {
  struct Bad {
    const char* name;
    DXGK_RENDERKM_COMMAND command;
  };
  DXGK_RENDERKM_COMMAND pastList = alphaBlend(128, 1, kEight);
  // The list has three entries, so 3 is the first index outside it.
  pastList.Command.AlphaBlend.SrcAllocationIndex = 3;
  DXGK_RENDERKM_COMMAND noGammaSurface = clearTypeBlend(0);
  noGammaSurface.Command.ClearTypeBlend.GammaSurfAllocationIndex = 3;
  DXGK_RENDERKM_COMMAND alphaPastList = clearTypeBlend(0xFFFFFFFF);
  alphaPastList.Command.ClearTypeBlend.AlphaSurfAllocationIndex = 7;
  // Table 3 ends exactly at 4 * 512 = 2048 and is accepted, while table 4 would begin there and is
  // refused.
  allocations_[2].size = 2048;  // four gamma tables
  const Bad bad[] = {
      {"source past the list", pastList},
      {"gamma surface past the list", noGammaSurface},
      {"alpha surface past the list", alphaPastList},
      {"gamma table past its surface", clearTypeBlend(4)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Render({b.command}), kInvalid);
    EXPECT_TRUE(words().empty());
    EXPECT_EQ(patchCount(), 0u);
  }
  EXPECT_EQ(Render({clearTypeBlend(3)}), STATUS_SUCCESS) << "the last of four tables";
  // An index inside the list is not enough; the entry must also carry an allocation. It is
  // restored below for the tests that follow in this function.
  list_[0].hDeviceSpecificAllocation = nullptr;
  EXPECT_EQ(Render({alphaBlend(128, 1, kEight)}), kInvalid) << "an empty list entry";
  list_[0].hDeviceSpecificAllocation = &allocations_[0];

  // Room for one of two rectangles (each needs 1,556 bytes free and writes
  // 1,484): the next call starts at the second, as a first rectangle of its
  // own.
  const RECT subs[2] = {{0, 0, 4, 8}, {4, 0, 8, 8}};
  DXGK_RENDERKM_COMMAND two = alphaBlend(128, 1, kEight);
  two.Command.AlphaBlend.NumSubRects = 2;
  two.Command.AlphaBlend.pSubRects = subs;
  EXPECT_EQ(Render({two}, 1484 + 1555), kShortDma);
  // After the first program 1,555 bytes are left. The second would write just 1,484, but the check
  // asks for the 1,556 of the longest form, so the call stops at sub-rectangle 1.
  EXPECT_EQ(args_.MultipassOffset, 1u);
  EXPECT_EQ(words().size(), 371u);
  EXPECT_EQ(patchCount(), 4u);
  EXPECT_EQ(Render({two}, 1556, 64, 1), STATUS_SUCCESS);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 371u);
  // Dword 12 is 4.0, the left edge of the second rectangle, and the program and constants are
  // present although the first rectangle was written by another call.
  ExpectDwords(w, 0, {{136, 0x3300, true}, {38, 0x3F008081}, {12, 0x40800000}});
  // The second command of a stream resumes at its own offset.
  EXPECT_EQ(Render({alphaBlend(128, 1, kEight), alphaBlend(128, 1, kEight)}, 1484 + 1555), kShortDma);
  EXPECT_EQ(args_.MultipassOffset, static_cast<uint32_t>(sizeof(DXGK_RENDERKM_COMMAND)) << 16);
  // Twelve free patch entries before each rectangle.
  EXPECT_EQ(Render({two}, 0x4000, 4 + 11), kShortDma);
  // The first rectangle used four entries and 11 remain, one too few. The DMA buffer has ample
  // room, so the patch list alone causes the stop.
  EXPECT_EQ(args_.MultipassOffset, 1u);
  EXPECT_EQ(patchCount(), 4u);
  // No work area: nothing is drawn, and the work area of an earlier call
  // was freed.
  const uint32_t blocks = ztplat::ntosPoolBlocks(ZTGM_POOL_TAG);
  ztplat::ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  EXPECT_EQ(Render({two}), static_cast<NTSTATUS>(0xC000009A));
  // Switched off before the checks, so that a failed check cannot leave the injected failure
  // active for later allocations.
  ztplat::ntosFailPoolAllocation(0);
  EXPECT_TRUE(words().empty());
  EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), blocks);
}

// Chip 14: the keyed copy's constants two dwords further, the fence and
// sync slots after each build, the blend's fence, and the source textures
// in the slots of its layout.
class RenderKm3DChip14Test : public RenderKm3DTest {
 protected:
  // Replaces the board before the base SetUp runs, since that reads the shader area from the
  // started adapter. The driver is unloaded and the old boards are removed first. If the new board
  // cannot be created, the assertion leaves before the base SetUp.
  void SetUp() override {
    ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
    board.deviceId = 0x6122;
    ztplat::dxgkUnloadDriver();
    removeBoards();
    ztplat::ntosReset();
    hw_ = ztplat::adapterCreate(board);
    ASSERT_NE(hw_, nullptr);
    ownBoard_ = true;
    RenderKm3DTest::SetUp();
  }
  // The board goes last, after the base class has finished with the adapter that runs on it.
  void TearDown() override {
    RenderKm3DTest::TearDown();
    ztplat::adapterDestroy(hw_);
  }
  ztplat::ZtAdapter* hw_ = nullptr;
};

TEST_F(RenderKm3DChip14Test, KeysFencesAndSecondSourcesTakeTheirChip14Slots) {
  // Confirms that the device id chosen in SetUp really selects chip 14; the positions below hold
  // for that layout.
  ASSERT_EQ(adapter()->genericChipId, 14u);
  ASSERT_EQ(Render({transparentBlt({0, 0, 4, 8}, 0, 0x00FF4020, 0)}), STATUS_SUCCESS);
  std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 371u);
  // The program stays at 0x300, but the patched constants move by 8 bytes: dword 37 points to
  // 0x308 instead of 0x300, 47 to 0x370 instead of 0x368 and 53 to 0x3A0 instead of 0x398.
  ExpectDwords(w, 0, {{132, 0x56003418}, {133, 0x300, true}, {134, 0xFFFFF000}, {136, 0x300, true},
                      {37, 0x308, true}, {47, 0x370, true},
                      {53, 0x3A0, true}, {57, 0x700, true}, {141, 0x700, true},
                      {138, (b_ + 0x700) & 0xFFFFFF00u}, {137, 0x56003448}, {142, 0}});
  // These are counter packets as ZtgmCounterPacketHeader builds them: 0x441C and 0x441D are index
  // 2 with bit 0 and bit 1, and 0x441E is index 3. The first two must carry the same value in
  // their low halves.
  EXPECT_EQ(w[5] >> 16, 0x441Cu);
  EXPECT_EQ(w[6] >> 16, 0x441Du);
  EXPECT_EQ(w[5] & 0xFFFF, w[6] & 0xFFFF);
  EXPECT_EQ(w[66] >> 16, 0x441Eu);
  EXPECT_EQ(w[351] >> 16, 0x441Cu);
  // The source texture sits at dword 58 here instead of 292, and the second source of ClearType at
  // 62 instead of 296. The other entries keep their positions.
  ExpectPatches(0, 0, {{225, 1, 2, 48}, {58, 0, 1, 35}, {288, 0, 1, 100}, {367, 0, 1, 100}});
  ASSERT_EQ(Render({clearTypeBlend(0xFFFFFFFF)}), STATUS_SUCCESS);
  w = words();
  ExpectDwords(w, 0, {{142, 0x710, true}, {57, 0x700, true}});
  ExpectPatches(0, 0, {{225, 1, 2, 48}, {58, 0, 1, 35}, {288, 0, 1, 100}, {367, 0, 1, 100}, {62, 1, 1, 35},
                       {290, 1, 1, 100}, {369, 1, 1, 100}});
  // The staged copy is read through the chip-14 source slot.
  ASSERT_EQ(Render({clearTypeBlend(0xFFFFFFFF, {0, 0, 40, 24})}), STATUS_SUCCESS);
  w = words();
  ASSERT_EQ(w.size(), 389u);
  // The scratch address and the cleared linear bit are those of the other chips' staged read, but
  // found in slot 58 of the program behind the 18 staging dwords.
  EXPECT_EQ(w[18 + 58] & 0x3FFFFu, (adapter()->region1MOffset >> 14) & 0x3FFFFu);
  EXPECT_EQ(w[18 + 58] & 0x80000000u, 0u);
}

}  // namespace

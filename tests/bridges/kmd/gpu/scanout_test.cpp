// Scan-out programming on a started adapter: the stride and panning words,
// SetVidPnSourceAddress into the IGAs' registers (immediate and
// vertical-blank flips, mode changes, the multi-path second IGA, shadow
// buffers), the flip records, SetPalette through the DAC, the mode-set
// callback and the palette-to-gamma words.
#include <dxgk/dxgk_present.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/bios_interface.h"
#include "adapter_control.h"
#include "ztbios_control.h"
#include "gpu/engine_2d.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu_fixture.h"

namespace {

using ztplat::adapterDefault;
using ztplat::adapterRegPeek;
using ztplat::kAdapterMmio;

TEST(ScanoutWords, StrideWord) {
  struct Row {
    uint32_t bpp, format, pitch, columns, tiled, word;
  } rows[] = {
      {32, 80, 5464, 0, 0, 5504},   {32, 81, 4096, 0, 0, 4096},        {16, 82, 2, 0, 0, 64},
      {8, 126, 0, 0, 0, 0},         {32, 80, 0, 22, 1, 0xC00002C0},   {64, 10, 0, 4, 1, 0x80000083},
      {16, 82, 0, 3, 1, 0x80000060}, {32, 24, 256, 0, 0, 258},          {32, 28, 256, 0, 0, 258},
      {32, 29, 0, 1, 1, 0xC0000022}, {32, 87, 64, 0, 0, 66},            {32, 30, 64, 0, 0, 64},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ZtgmScanoutStrideWord(r.bpp, r.format, r.pitch, r.columns, r.tiled), r.word)
        << r.bpp << " " << r.format << " " << r.pitch;
}

TEST(ScanoutWords, PanningBits) {
  struct Row {
    uint32_t x, bpp, tiled, bits;
  } rows[] = {
      {0x3F, 8, 0, 0x1F0000}, {0x3F, 8, 1, 0},        {0x7F, 16, 0, 0xF0000 | 0x70u << 17},
      {0x15, 16, 1, 0x50000 | 0x10u << 17}, {0x3F, 32, 0, 0x70000 | 0x38u << 18}, {1366, 32, 0, 0x60000 | 0x10u << 18},
      {0x3F, 64, 0, 0}, {0x3F, 24, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ZtgmPanningBits(r.x, r.bpp, r.tiled), r.bits) << r.x << " " << r.bpp;
}

class ScanoutTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    primary_.format = 80;
    primary_.bitsPerElement = 32;
    primary_.width = 1366;
    primary_.height = 768;
    primary_.pitch = 5464;
    primary_.standard = 1;
    primary_.standardType = D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
  }
  NTSTATUS Flip(uint32_t source, uint64_t address, uint32_t flags) {
    DXGKARG_SETVIDPNSOURCEADDRESS a{};
    a.VidPnSourceId = source;
    a.PrimarySegment = 1;
    a.PrimaryAddress.QuadPart = static_cast<LONGLONG>(address);
    a.hAllocation = &primary_;
    a.Flags = flags;
    g_gpuPrinted.clear();
    return ZtGSetVidPnSourceAddress_mrd(adapter(), &a);
  }
  uint32_t mmio(uint32_t offset) { return adapterRegPeek(adapterDefault(), kAdapterMmio, offset, 4); }
  void clearMmio(std::initializer_list<uint32_t> offsets) {
    for (uint32_t o : offsets) ztplat::adapterRegPoke(adapterDefault(), kAdapterMmio, o, 4, 0xEEEEEEEE);
  }
  KmdAllocation primary_{};
};

TEST_F(ScanoutTest, FlipsProgramTheStartAddressAndTheLatchBit) {
  struct Row {
    uint32_t flags;
    uint32_t address;  // 0x81C0 afterwards
    UCHAR latch;       // bit 1 of register 0x65
    uint32_t stride;   // 0x81C8 (0xEEEEEEEE: not written)
  } rows[] = {
      {DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE, 0x100000 >> 2, 0, 0xEEEEEEEE},
      {0, (0x100000 >> 2) | 0x80000000u, 2, 0xEEEEEEEE},
      {DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE, (0x100000 >> 2) | 0x80000000u, 2, 5504},
      {DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE | DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE, 0x100000 >> 2, 0, 5504},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    clearMmio({0x81C0, 0x81C8, 0x81B0});
    ZtgmCBiosWriteReg(adapter(), 0, 0x65, 0, 0xFC);
    EXPECT_EQ(Flip(0, 0x100000, r.flags), STATUS_SUCCESS);
    EXPECT_EQ(mmio(0x81C0), r.address);
    EXPECT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0x65) & 0x3, r.latch);
    EXPECT_EQ(mmio(0x81C8), r.stride);
    EXPECT_EQ(mmio(0x81B0), 0xEEEEEEEEu);  // IGA2 shows nothing of source 0
    EXPECT_NE(g_gpuPrinted.find("ZtGSetVidPnSourceAddress_mrd() entered.\n"), std::string::npos);
  }
  EXPECT_EQ(adapter()->gpu.present.sourceAddress[0], 0x100000u);
  EXPECT_EQ(adapter()->gpu.present.sourceStride[0], 5504u);
}

// Register 0x65 holds one latch bit per IGA: bit 1 for IGA1, bit 0 for
// IGA2; an immediate flip clears the IGA's bit.
TEST_F(ScanoutTest, EachIgaLatchesItsOwnBit) {
  struct Row {
    const char* name;
    uint32_t iga, flags;
    uint32_t startReg, start;
    UCHAR latch;  // register 0x65 & 3
  } rows[] = {
      {"IGA1 at the blank", 0, 0, 0x81C0, (0x100000 >> 2) | 0x80000000u, 2},
      {"IGA1 immediate", 0, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE, 0x81C0, 0x100000 >> 2, 0},
      {"IGA2 at the blank", 1, 0, 0x81B0, (0x100000 >> 2) | 0x80000000u, 1},
      {"IGA2 immediate", 1, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE, 0x81B0, 0x100000 >> 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter()->gpu.present.views[0].igaWord = r.iga;
    clearMmio({0x81C0, 0x81B0});
    ZtgmCBiosWriteReg(adapter(), 0, 0x65, 0, 0xFC);
    ASSERT_EQ(Flip(0, 0x100000, r.flags), STATUS_SUCCESS);
    EXPECT_EQ(mmio(r.startReg), r.start);
    EXPECT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0x65) & 0x3, r.latch);
  }
}

// Surround in split mode: view 1 of a 1,366-pixel-wide 32-bit linear source
// (pitch 5,464) starts 5,464 bytes in, on the second IGA, with the panning
// bits of pixel 1,366 in its stride word.
TEST_F(ScanoutTest, SurroundViewOneGoesToTheSecondIga) {
  GpuPresentState& ps = adapter()->gpu.present;
  ps.surround = ps.splitMode = 1;
  ps.viewCount = 2;
  ps.views[0].modeWidth = 1366;
  ps.views[0].bitsPerPixel = 32;
  ps.views[0].secondIgaWord = 1;
  clearMmio({0x81C0, 0x81C8, 0x81B0, 0x81B8});
  ASSERT_EQ(Flip(0, 0x100000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0x80040000u);
  EXPECT_EQ(mmio(0x81C8), 5504u);
  EXPECT_EQ(mmio(0x81B0), 0x80040556u);
  EXPECT_EQ(mmio(0x81B8), 0x461580u);
  // Without split mode only the source's own IGA shows it.
  ps.splitMode = 0;
  clearMmio({0x81B0});
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81B0), 0xEEEEEEEEu);
}

// Surround of three or four views: views 2 and 3 of the same source go to
// the two controllers of the linked adapter (chain index 1), whose byte
// 0x8867 becomes 0xD8 first; each view starts its width further in.
TEST_F(ScanoutTest, SurroundViewsTwoAndThreeGoToTheLinkedAdapter) {
  auto linked = std::make_unique<AdapterContext>();
  std::vector<uint32_t> linkedMmio(0x10000, 0xEEEEEEEEu);
  linked->mmioBase = reinterpret_cast<uint8_t*>(linkedMmio.data());
  linked->chainGroupId = adapter()->chainGroupId;
  linked->chainIndex = 1;
  linked->gpu.present.views[0].igaWord = 0;
  linked->gpu.present.views[0].secondIgaWord = 1;
  AdapterContext* const head = adapter()->chainHead;
  AdapterContext* const next = adapter()->chainNext;
  const uint32_t index = adapter()->chainIndex;
  adapter()->chainHead = adapter();
  adapter()->chainNext = linked.get();
  adapter()->chainIndex = 0;
  auto linkedReg = [&](uint32_t offset) { return linkedMmio[offset / 4]; };
  GpuPresentState& ps = adapter()->gpu.present;
  ps.surround = ps.splitMode = 1;
  ps.views[0].modeWidth = 1366;
  ps.views[0].bitsPerPixel = 32;
  ps.views[0].secondIgaWord = 1;
  struct Row {
    uint32_t views;
    uint32_t linkedStart1, linkedStride1, linkedStart2, linkedStride2;
  } rows[] = {
      // 0x100000 + 2 x 5464 and 3 x 5464; panning of pixels 2732 and 4098.
      {3, 0x80040AACu, 0xA41580u, 0xEEEEEEEEu, 0xEEEEEEEEu},
      {4, 0x80040AACu, 0xA41580u, 0x80041002u, 0x21580u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.views);
    ps.viewCount = r.views;
    std::fill(linkedMmio.begin(), linkedMmio.end(), 0xEEEEEEEEu);
    clearMmio({0x81C0, 0x81B0});
    ASSERT_EQ(Flip(0, 0x100000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
    EXPECT_EQ(mmio(0x81C0), 0x80040000u);
    EXPECT_EQ(mmio(0x81B0), 0x80040556u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(linkedMmio.data())[0x8867], 0xD8u);
    EXPECT_EQ(linkedReg(0x81C0), r.linkedStart1);
    EXPECT_EQ(linkedReg(0x81C8), r.linkedStride1);
    EXPECT_EQ(linkedReg(0x81B0), r.linkedStart2);
    EXPECT_EQ(linkedReg(0x81B8), r.linkedStride2);
  }
  ps.surround = ps.splitMode = 0;
  ps.viewCount = 0;
  adapter()->chainHead = head;
  adapter()->chainNext = next;
  adapter()->chainIndex = index;
}

// With packed-pixel support: the stride word comes from the source's
// packed-pixel surface (tiled); a source that drives a second output also
// programs output 2 on its second IGA; a mode change forgets output 2's
// scan-out records only when the source drives it; under SAMM each source of
// the mask goes to its own IGA.
TEST_F(ScanoutTest, PackedPixelSourcesAndTheirSecondOutput) {
  AdapterContext* a = adapter();
  GpuAdapterState& gpu = a->gpu;
  GpuPresentState& ps = gpu.present;
  a->featureByte |= kFeaturePackedPixel;
  for (uint32_t i = 0; i < 4; ++i) gpu.reservedScanOut[i][0] = 0x700000 + 0x10000 * i;
  ps.views[0].secondIgaWord = 1;

  // No packed-pixel surface yet: the allocation's, 1,366 pixels in tiles.
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  const uint32_t fromAllocation = ps.sourceStride[0];
  EXPECT_EQ(fromAllocation & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(ps.sourcePackedPixel[0], 1u);
  EXPECT_EQ(ps.latestScanOut[0], 0x700000u);
  // The commit's packed-pixel surface: its bits per pixel, format and
  // converted width.
  PackedPixelRecord& record = gpu.packedRecords[0];
  record.valid = 1;
  record.outputBitsPerPixel = 16;
  record.outputFormat = 82;
  record.outputWidth = 1;
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(ps.sourceStride[0], 0x80000020u) << "16 bits, one tile column";
  record.outputBitsPerPixel = 32;
  record.outputFormat = 80;
  record.outputWidth = 1024;
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(ps.sourceStride[0], 0xC0000200u) << "32 bits, 16 tile columns";
  record.outputBitsPerPixel = 256;
  record.outputWidth = 100;
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(ps.sourceStride[0], 0x80000000u) << "256 bits have no tile shape";
  record.outputBitsPerPixel = 16;
  record.outputFormat = 82;
  record.outputWidth = 1;

  // The second output: output 2's buffer on IGA2.
  // A gray panel of two outputs (LUT kinds 1 and 2 in the four-part
  // layouts 6 to 8) has one; a colour panel or a one-part layout has none.
  struct Layout {
    uint32_t lutKind, layoutKind;
    bool second;
  } layouts[] = {{1, 6, true}, {2, 8, true}, {1, 7, true}, {3, 7, false}, {1, 5, false}, {2, 9, false}, {4, 6, false}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(testing::Message() << l.lutKind << " " << l.layoutKind);
    record.lutKind = l.lutKind;
    record.layoutKind = l.layoutKind;
    ps.latestScanOut[1] = 0;
    ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
    EXPECT_EQ(ps.latestScanOut[1], l.second ? 0x720000u : 0u);
    if (l.second) EXPECT_EQ(a->flipState[1].slots[0].sourceId, 2u);
  }
  record.lutKind = 1;
  record.layoutKind = 1;

  // A mode change forgets output 2's records with the source's own.
  KmdAllocation surface{};
  struct Row {
    const char* name;
    uint32_t secondOutputs;  // bit s: source s drives output 2
    uint32_t output2Flag;
    KmdAllocation* output2Record;
  } rows[] = {
      {"source 0 drives output 2", 0x1, 0, nullptr},
      {"source 1 drives it, not source 0", 0x2, 1, &surface},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (uint32_t s = 0; s < 2; ++s) {
      gpu.packedRecords[s].valid = 1;
      gpu.packedRecords[s].lutKind = 1;
      gpu.packedRecords[s].layoutKind = (r.secondOutputs >> s) & 1 ? 7 : 1;
    }
    gpu.sourceHasScanOut[0] = gpu.sourceHasScanOut[2] = 1;
    gpu.scanOut[0] = ScanOutRecord{&surface, 0, {}};
    gpu.scanOut[1] = ScanOutRecord{&surface, 2, {}};
    ASSERT_EQ(Flip(0, 0x100000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
    EXPECT_EQ(gpu.sourceHasScanOut[0], 0u);
    EXPECT_EQ(gpu.sourceHasScanOut[2], r.output2Flag);
    EXPECT_EQ(gpu.scanOut[0].allocation, nullptr);
    EXPECT_EQ(gpu.scanOut[1].allocation, r.output2Record);
    gpu.scanOut[0] = gpu.scanOut[1] = ScanOutRecord{};
    gpu.sourceHasScanOut[2] = 0;
  }

  // SAMM: sources 0 and 2 of the mask, each on its own IGA.
  gpu.packedRecords[0].layoutKind = gpu.packedRecords[1].layoutKind = 1;
  gpu.sammFlag = 1;
  ps.packedPixelSourceMask = 0x5;
  ps.views[0].igaWord = 0;
  ps.views[2].igaWord = 1;
  ps.latestScanOut[0] = ps.latestScanOut[1] = 0;
  ASSERT_EQ(Flip(2, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(ps.latestScanOut[0], 0x700000u);
  EXPECT_EQ(ps.latestScanOut[1], 0x720000u);
  EXPECT_EQ(a->flipState[1].slots[0].sourceId, 2u);
  gpu.sammFlag = 0;
}

// A packed-pixel output whose address register is 0x81D0 (IGA1) or 0x81BC
// (IGA2), a source committed as the second channel of its output, also gets
// its window registers (its window words are 0), and no stride register is
// written for it; the main register pair gets its stride word and no window
// registers; the software cursor holds the address back.
TEST_F(ScanoutTest, PackedPixelWindowRegisters) {
  adapter()->featureByte |= kFeaturePackedPixel;
  adapter()->gpu.present.packedPixelSourceMask = 0x1;
  PackedPixelRecord& record = adapter()->gpu.packedRecords[0];
  record.valid = 1;
  record.outputBitsPerPixel = 32;
  record.outputWidth = 1;
  adapter()->gpu.reservedScanOut[0][0] = 0x800000;
  const std::initializer_list<uint32_t> window = {0x8190, 0x81A8, 0x81DC, 0x81F8, 0x81AC, 0x820C};
  const std::initializer_list<uint32_t> strides = {0x81C8, 0x81B8};
  struct Row {
    const char* name;
    uint32_t iga, channel, addressReg, strideReg;
    bool windowed;
    uint32_t stride;
  } rows[] = {
      {"IGA1's second channel", 0, 2, 0x81D0, 0, true, 0},
      {"IGA2's second channel", 1, 2, 0x81BC, 0, true, 0},
      {"IGA1's first channel", 0, 1, 0x81C0, 0x81C8, false, 0xC0000020u | 2},
      {"IGA2, not split", 1, 0, 0x81B0, 0x81B8, false, 0xC0000020u | 2},
  };
  record.outputFormat = 10;  // stride bit 1
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter()->gpu.present.views[0].igaWord = r.iga;
    adapter()->channelRecords[0] = {0x1, r.channel, 1};
    clearMmio(window);
    clearMmio(strides);
    clearMmio({r.addressReg});
    ASSERT_EQ(Flip(0, 0x100000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
    EXPECT_EQ(mmio(r.addressReg), (0x800000u >> 2) | 0x80000000u);
    for (uint32_t reg : strides) EXPECT_EQ(mmio(reg), reg == r.strideReg ? r.stride : 0xEEEEEEEEu) << std::hex << reg;
    EXPECT_EQ(mmio(0x8190), r.windowed ? 0x07000700u : 0xEEEEEEEEu);
    EXPECT_EQ(mmio(0x81A8), r.windowed ? 0u : 0xEEEEEEEEu);
    EXPECT_EQ(mmio(0x81DC), r.windowed ? 0xA000A000u : 0xEEEEEEEEu);
    EXPECT_EQ(mmio(0x81F8), r.windowed ? 0x10010001u : 0xEEEEEEEEu);
    EXPECT_EQ(mmio(0x81AC), r.windowed && r.iga == 1 ? 0u : 0xEEEEEEEEu);
    EXPECT_EQ(mmio(0x820C), r.windowed && r.iga == 1 ? 0x10010001u : 0xEEEEEEEEu);
  }
  adapter()->gpu.present.views[0].igaWord = 0;
  adapter()->channelRecords[0] = {};
  adapter()->softwareCursorEnabled = 1;
  ASSERT_EQ(ZtgmStartSoftwareCursor(adapter()), 1u);
  clearMmio({0x81C0});
  ASSERT_EQ(Flip(0, 0x100000, 0), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0xEEEEEEEEu);
}

TEST_F(ScanoutTest, ModeChangesWriteTheHalfFloatRegisters) {
  struct Row {
    uint32_t iga, format, value;
  } rows[] = {{0, 10, 0x3C000000}, {0, 80, 0}, {1, 10, 0x3C000000}, {1, 81, 0}};
  const uint32_t regs[2][3] = {{0x8180, 0x81B4, 0x81C4}, {0x81A0, 0x81A4, 0x81E8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.iga << " " << r.format);
    adapter()->gpu.present.views[0].igaWord = r.iga;
    primary_.format = r.format;
    for (auto row : regs) clearMmio({row[0], row[1], row[2]});
    ASSERT_EQ(Flip(0, 0x400000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
    for (uint32_t reg : regs[r.iga]) EXPECT_EQ(mmio(reg), r.value) << std::hex << reg;
    for (uint32_t reg : regs[1 - r.iga]) EXPECT_EQ(mmio(reg), 0xEEEEEEEEu) << std::hex << reg;
    EXPECT_EQ(mmio(r.iga == 0 ? 0x81C0 : 0x81B0), (0x400000u >> 2) | 0x80000000u);
    EXPECT_EQ(mmio(r.iga == 0 ? 0x81C8 : 0x81B8), r.format == 10 ? 5504u | 2 : 5504u);
  }
  // A flip without ModeChange leaves stride and half-float registers alone.
  for (auto row : regs) clearMmio({row[0], row[1], row[2], 0x81B8});
  ASSERT_EQ(Flip(0, 0x500000, 0), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81B8), 0xEEEEEEEEu);
  EXPECT_EQ(mmio(0x81A0), 0xEEEEEEEEu);
}

TEST_F(ScanoutTest, FlipRecordsKeepFourEntriesNewestFirst) {
  for (uint32_t i = 0; i < 5; ++i) {
    ztplat::ntosAdvanceClock(10);
    ASSERT_EQ(Flip(0, 0x100000 * (i + 1), i == 4 ? DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE : 0), STATUS_SUCCESS);
  }
  const TdrFlipState& f = adapter()->flipState[0];
  EXPECT_EQ(f.requests, 5u);
  EXPECT_EQ(f.count, 1u);
  EXPECT_EQ(f.pending, 1u);
  const uint32_t expected[4] = {0x500000, 0x400000, 0x300000, 0x200000};
  for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(f.slots[n].lastRequested, expected[n]) << n;
  // The immediate flip left the report times of the four blank flips, 10 ms apart.
  for (uint32_t n = 0; n + 1 < 4; ++n)
    EXPECT_NEAR(static_cast<double>(f.slots[n].reportTime - f.slots[n + 1].reportTime), 100000.0, 100.0) << n;
  EXPECT_EQ(adapter()->lastFlipAddress, 0x500000u);
  EXPECT_EQ(adapter()->gpu.present.latestScanOut[0], 0x500000u);
  EXPECT_EQ(f.slots[0].flipOnModeChange, 0u);
  // IGA2's records are its own.
  const TdrFlipState& other = adapter()->flipState[1];
  EXPECT_EQ(other.pending, 0u);
  EXPECT_EQ(other.requests, 0u);
  EXPECT_EQ(other.slots[0].lastRequested, 0u);
  ASSERT_EQ(Flip(0, 0x600000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_EQ(f.slots[0].flipOnModeChange, 1u);
  EXPECT_EQ(f.slots[1].flipOnModeChange, 0u);
}

// Under SAMM without packed-pixel support a flip of either source programs
// both controllers, each with its own source's address (IGA j shows source
// j), also a flip of source 1 re-programs source 0's controller.
TEST_F(ScanoutTest, UnderSammEachControllerShowsItsOwnSource) {
  GpuPresentState& ps = adapter()->gpu.present;
  adapter()->gpu.sammFlag = 1;
  ps.views[0].igaWord = 0;
  ps.views[1].igaWord = 1;
  clearMmio({0x81C0, 0x81B0});
  ASSERT_EQ(Flip(0, 0x100000, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0x100000u >> 2);
  ASSERT_EQ(Flip(1, 0x200000, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81B0), 0x200000u >> 2);
  clearMmio({0x81C0, 0x81B0});
  ASSERT_EQ(Flip(1, 0x300000, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0x100000u >> 2) << "source 0 on IGA1";
  EXPECT_EQ(mmio(0x81B0), 0x300000u >> 2) << "source 1 on IGA2";
  adapter()->gpu.sammFlag = 0;
}

TEST_F(ScanoutTest, MultiPathShadowAndStereoSources) {
  // One source on both controllers: the second IGA shows it too.
  adapter()->gpu.multiPathFlag = 1;
  adapter()->gpu.present.views[0].secondIgaWord = 1;
  clearMmio({0x81C0, 0x81B0});
  ASSERT_EQ(Flip(0, 0x200000, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0x200000u >> 2);
  EXPECT_EQ(mmio(0x81B0), 0x200000u >> 2);
  // A second IGA that scans out its shadow buffer gets the shadow address.
  IgaShadowRecord& shadow = adapter()->gpu.present.shadow[1];
  shadow.enabled = shadow.active = 1;
  shadow.bufferAddress = 0x900000;
  shadow.strideWord = 4096;
  ASSERT_EQ(Flip(0, 0x300000, DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0x300000u >> 2);
  EXPECT_EQ(mmio(0x81B0), 0x900000u >> 2);
  // With shadow records on, a mode change records the source in them.
  adapter()->gpu.present.optionWord = 1u << 10;
  adapter()->gpu.present.shadowBufferBase = 0x1000000;
  shadow.width = 1024;
  IgaShadowRecord& first = adapter()->gpu.present.shadow[0];
  first.enabled = 1;
  first.width = 512;
  ASSERT_EQ(Flip(0, 0x300000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_EQ(first.bufferAddress, 0x1000000u);
  EXPECT_EQ(first.strideWord, 2048u);
  EXPECT_EQ(shadow.sourceAddress, 0x300000u);
  EXPECT_EQ(shadow.latch, 0x80000000u);
  EXPECT_EQ(shadow.bufferAddress, 0x1000000u + 0xA00000);
  EXPECT_EQ(shadow.strideWord, 4096u);
  // Both stereo eyes registered with a flipping stereo type: the interrupt
  // routine flips, nothing is programmed here.
  KmdAllocation left{}, right{};
  adapter()->gpu.leftEye.allocation = &left;
  adapter()->gpu.rightEye.allocation = &right;
  adapter()->gpu.stereoType = 15;
  clearMmio({0x81C0});
  ASSERT_EQ(Flip(0, 0x400000, 0), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0xEEEEEEEEu);
  // A mode change forgets both eyes.
  ASSERT_EQ(Flip(0, 0x400000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->gpu.leftEye.allocation, nullptr);
  EXPECT_EQ(adapter()->gpu.rightEye.allocation, nullptr);
  // Without a mode change the override address is the second IGA's.
  adapter()->gpu.present.overrideAddress[0] = 0x610000;
  adapter()->gpu.present.overrideAddress[1] = 0x620000;
  ASSERT_EQ(Flip(0, 0x500000, 0), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->gpu.present.currentOverrideAddress, 0x620000u);
  // One controller per source: only the source's own IGA's record follows.
  adapter()->gpu.multiPathFlag = 0;
  adapter()->gpu.present.views[0].igaWord = 1;
  first.sourceAddress = shadow.sourceAddress = 0;
  ASSERT_EQ(Flip(0, 0x500000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_EQ(first.sourceAddress, 0u);
  EXPECT_EQ(shadow.sourceAddress, 0x500000u);
  // A tiled source's shadow stride counts whole 64-pixel tile columns: 65
  // pixels take two.
  primary_.swizzled = 1;
  adapter()->gpu.present.views[0].igaWord = 0;
  first.width = 65;
  ASSERT_EQ(Flip(0, 0x500000, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE), STATUS_SUCCESS);
  EXPECT_TRUE(first.tiled);
  EXPECT_EQ(first.strideWord, 0xC0000040u);
}

TEST_F(ScanoutTest, AFlipWithoutAnAllocationLeavesTheRegisters) {
  clearMmio({0x81C0});
  DXGKARG_SETVIDPNSOURCEADDRESS a{};
  a.PrimaryAddress.QuadPart = 0x700000;
  EXPECT_EQ(ZtGSetVidPnSourceAddress_mrd(adapter(), &a), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x81C0), 0xEEEEEEEEu);
  EXPECT_EQ(adapter()->gpu.present.sourceAddress[0], 0x700000u);
}

TEST_F(ScanoutTest, PalettesGoThroughTheDacAtTheSourceDepth) {
  D3DDDI_PALETTEENTRY entries[16];
  for (uint32_t i = 0; i < 16; ++i) entries[i] = D3DDDI_PALETTEENTRY{static_cast<BYTE>(0xF0 + i), 0x84, 0x0F, 0};
  struct Row {
    uint32_t bpp;
    uint32_t shift;
  } rows[] = {{32, 0}, {8, 2}, {16, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bpp);
    adapter()->gpu.present.views[0].bitsPerPixel = r.bpp;
    DXGKARG_SETPALETTE p{0, 240, 16, entries};
    EXPECT_EQ(ZtGSetPalette_mrd(adapter(), &p), STATUS_SUCCESS);
    const uint8_t* dac = ztplat::adapterPalette(adapterDefault());
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(dac[3 * (240 + i)], (0xF0 + i) >> r.shift) << i;
      EXPECT_EQ(dac[3 * (240 + i) + 1], 0x84u >> r.shift);
      EXPECT_EQ(dac[3 * (240 + i) + 2], 0x0Fu >> r.shift);
    }
  }
  // IGA1's palette is selected through sequencer 0x47 and the index
  // registers are left as they were.
  volatile UCHAR* base = adapter()->vgaRegWindow;
  WRITE_REGISTER_UCHAR(base + 4, 0x47);
  WRITE_REGISTER_UCHAR(base + 5, 0x06);
  WRITE_REGISTER_UCHAR(base + 4, 0x11);
  WRITE_REGISTER_UCHAR(base + 0x14, 0x22);
  DXGKARG_SETPALETTE p{0, 0, 1, entries};
  EXPECT_EQ(ZtGSetPalette_mrd(adapter(), &p), STATUS_SUCCESS);
  EXPECT_EQ(READ_REGISTER_UCHAR(base + 4), 0x11);
  EXPECT_EQ(READ_REGISTER_UCHAR(base + 0x14), 0x22);
  WRITE_REGISTER_UCHAR(base + 4, 0x47);
  EXPECT_EQ(READ_REGISTER_UCHAR(base + 5), 0x05);  // (0x06 & 0xFD) | 1
  // IGA2's selection is put back afterwards.
  adapter()->gpu.present.views[0].igaWord = 1;
  WRITE_REGISTER_UCHAR(base + 5, 0x05);
  EXPECT_EQ(ZtGSetPalette_mrd(adapter(), &p), STATUS_SUCCESS);
  WRITE_REGISTER_UCHAR(base + 4, 0x47);
  EXPECT_EQ(READ_REGISTER_UCHAR(base + 5), 0x05);
  // A source on IGA2 leaves IGA1's DAC alone, unless Bivista shows it on
  // both controllers: then IGA1 takes the entries too.
  adapter()->gpu.present.views[0].bitsPerPixel = 32;
  WRITE_REGISTER_UCHAR(base + 4, 0x47);
  WRITE_REGISTER_UCHAR(base + 5, 0x00);  // the DAC ports on the palettes
  const D3DDDI_PALETTEENTRY other{0x12, 0x34, 0x56, 0};
  DXGKARG_SETPALETTE q{0, 7, 1, &other};
  const uint8_t* iga1 = ztplat::adapterPalette(adapterDefault());
  const std::vector<uint8_t> before(iga1 + 21, iga1 + 24);
  ASSERT_EQ(ZtGSetPalette_mrd(adapter(), &q), STATUS_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(iga1 + 21, iga1 + 24), before);
  adapter()->gpu.multiPathFlag = 1;
  ASSERT_EQ(ZtGSetPalette_mrd(adapter(), &q), STATUS_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(iga1 + 21, iga1 + 24), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  adapter()->gpu.multiPathFlag = 0;
}

// On a packed-pixel board SetPalette keeps the entries (none past 255) and,
// for a colour monitor whose table comes from the palette (LUT mode 1 with
// kind 3 or 5) while the share buffer is mapped, rebuilds the source's 256
// gamma words in its share block from the device's colour table of that
// kind: red from the first word of the record the palette's red names,
// green from the second, blue from the third.
TEST_F(ScanoutTest, PackedPixelPalettesRebuildAColourMonitorsGammaWords) {
  AdapterContext* a = adapter();
  a->featureByte |= kFeaturePackedPixel;
  // The CRT's 24-bit table inverts red, halves green and keeps blue; its
  // 30-bit table keeps red, inverts green and gives blue 0x11.
  constexpr uint32_t kGray = 0x232140, kCrtBit = 0x1;
  std::vector<uint32_t> colour24{3, kCrtBit, 0, 8}, colour30{3, kCrtBit, 0, 16};
  for (uint32_t i = 0; i < 256; ++i) colour24.push_back(255 - i), colour30.push_back(i);
  for (uint32_t i = 0; i < 256; ++i) colour24.push_back(i / 2), colour30.push_back(255 - i);
  for (uint32_t i = 0; i < 256; ++i) colour24.push_back(i), colour30.push_back(0x11);
  ASSERT_EQ(ioRequest(kGray, {1, kCrtBit, 3}), 0u);
  ASSERT_EQ(ioRequest(kGray, colour24), 0u);
  ASSERT_EQ(ioRequest(kGray, {1, kCrtBit, 5}), 0u);
  ASSERT_EQ(ioRequest(kGray, colour30), 0u);
  // The second channel of the split DVI output (0x200 to the utility) has a
  // 24-bit table of its own, 0x22 everywhere; its first channel has none.
  constexpr uint32_t kDviZ = 0x200, kDvi = 0x20;
  a->packedPixelDeviceMask = kDvi;
  std::vector<uint32_t> secondChannel{3, kDviZ, 0, 8};
  secondChannel.resize(4 + 3 * 256, 0x22);
  ASSERT_EQ(ioRequest(kGray, {1, kDviZ, 3}), 0u);
  ASSERT_EQ(ioRequest(kGray, secondChannel), 0u);

  D3DDDI_PALETTEENTRY entries[16];
  for (uint32_t i = 0; i < 16; ++i) entries[i] = D3DDDI_PALETTEENTRY{static_cast<BYTE>(0xF0 + i), 0x84, 0x0F, 0};
  // Room for a fourth block, which no source has: the area holds three.
  std::vector<uint32_t> share(592 + 4 * 4107);
  struct Row {
    uint32_t source, device, pair;
    bool mapped;
    uint32_t lutMode, lutKind;
    uint32_t word0, word250, word255;  // 0: none written
  } rows[] = {
      {2, kCrtBit, 0, true, 1, 3, 0x0000FF, 0x0F420F, 0x0F420A},
      {2, kCrtBit, 0, true, 1, 5, 0x11FF00, 0x117BF0, 0x117BF5},
      {0, kCrtBit, 0, true, 1, 3, 0x0000FF, 0x0F420F, 0x0F420A},
      {1, kDvi, 2, true, 1, 3, 0x222222, 0x222222, 0x222222},
      {2, kCrtBit, 0, false, 1, 3, 0, 0, 0},
      {2, kCrtBit, 0, true, 4, 3, 0, 0, 0},
      {2, kCrtBit, 0, true, 1, 1, 0, 0, 0},
      {2, kCrtBit, 0, true, 1, 4, 0, 0, 0},
      {3, kCrtBit, 0, true, 1, 3, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.source << " " << r.mapped << " " << r.lutMode << " " << r.lutKind);
    std::fill(share.begin(), share.end(), 0);
    a->shareBuffer = r.mapped ? reinterpret_cast<uint8_t*>(share.data()) : nullptr;
    PackedPixelRecord& record = a->gpu.packedRecords[r.source];
    record.outputDevice = r.device;
    record.secondOfPair = r.pair;
    record.lutMode = r.lutMode;
    record.lutKind = r.lutKind;
    DXGKARG_SETPALETTE late{r.source, 250, 16, entries};
    EXPECT_EQ(ZtGSetPalette_mrd(a, &late), STATUS_SUCCESS);
    EXPECT_EQ(a->gpu.present.palettes[r.source][255][0], 0xF5);
    EXPECT_EQ(a->gpu.present.palettes[r.source][250][1], 0x84);
    const uint32_t* words = share.data() + 592 + r.source * 4107 + 9;
    EXPECT_EQ(words[0], r.word0);
    EXPECT_EQ(words[250], r.word250);
    EXPECT_EQ(words[255], r.word255);
    EXPECT_EQ(words[256], 0u);
    record = PackedPixelRecord{};
  }
  a->shareBuffer = nullptr;
}

// The packed-pixel copy takes NumEntries entries, no more: a table of
// exactly two entries on the heap is read only that far.
TEST_F(ScanoutTest, PaletteCopyTakesNumEntries) {
  adapter()->featureByte |= kFeaturePackedPixel;
  auto* two = new D3DDDI_PALETTEENTRY[2]{{0x11, 0x22, 0x33, 0}, {0x44, 0x55, 0x66, 0}};
  std::memset(adapter()->gpu.present.palettes[1], 0xAB, sizeof adapter()->gpu.present.palettes[1]);
  DXGKARG_SETPALETTE p{1, 7, 2, two};
  EXPECT_EQ(ZtGSetPalette_mrd(adapter(), &p), STATUS_SUCCESS);
  delete[] two;
  const auto& pal = adapter()->gpu.present.palettes[1];
  EXPECT_EQ(pal[7][0], 0x11);
  EXPECT_EQ(pal[8][2], 0x66);
  EXPECT_EQ(pal[8][3], 0);
  EXPECT_EQ(pal[6][0], 0xAB);
  EXPECT_EQ(pal[9][0], 0xAB);
}

// The set-mode request the callback hands on: control code 0x23040C with
// the 24-word request, 96 bytes; one byte short is refused (122, the
// buffer is too small) and sets no mode.
TEST_F(ScanoutTest, TheSetModeRequestIsControlCode0x23040CWithNinetySixBytes) {
  uint32_t request[24] = {};
  request[0] = 32, request[2] = 1024, request[3] = 768, request[5] = 6000;
  request[10] = 0x1, request[11] = 1024u << 16 | 768, request[12] = 6000;
  const struct {
    ULONG length;
    uint32_t status;
    size_t modeSets;
  } rows[] = {{95, 122, 0}, {96, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    ztplat::biosClearCallLog();
    VIDEO_REQUEST_PACKET packet{};
    STATUS_BLOCK status{};
    status.Status = 0xFFFF;
    packet.IoControlCode = 0x23040C;
    packet.StatusBlock = &status;
    packet.InputBuffer = request;
    packet.InputBufferLength = r.length;
    ZtgmStartIO(adapter(), &packet, 0);
    EXPECT_EQ(status.Status, r.status);
    EXPECT_EQ(ztplat::biosCallCount("CBiosSetModeToIGA"), r.modeSets);
  }
  const CBiosSetModeParams* set = ztplat::biosLastSetMode(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->SourceWidth, 1024u);
}

TEST_F(ScanoutTest, ModeSetCallbackAndGammaWords) {
  // 800 x 600 x 32 at 60 Hz on the CRT, through the set-mode request.
  uint32_t request[24] = {};
  request[0] = 32, request[2] = 800, request[3] = 600, request[5] = 6000;
  request[10] = 0x1, request[11] = 800u << 16 | 600, request[12] = 6000;
  EXPECT_EQ(adapter()->callbacks.setMode(adapter(), request, 0, 0), 0);
  const CBiosSetModeParams* set = ztplat::biosLastSetMode(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->SourceWidth, 800u);
  EXPECT_EQ(set->TargetRefresh, 6000u);
  // A controller the library refuses fails the request.
  request[2] = 640, request[3] = 480, request[11] = 640u << 16 | 480;
  ztplat::biosRemoveFunction("CBiosSetModeToIGA");
  EXPECT_EQ(adapter()->callbacks.setMode(adapter(), request, 0, 0), -1);
  ztplat::biosRestoreFunctions();
  EXPECT_EQ(request[7], 0u);
  // Packed-pixel boards name the view in word 7; there are two views.
  adapter()->featureByte |= kFeaturePackedPixel;
  EXPECT_EQ(ZtgmSetModeCallback(adapter(), request, 0, 3), -1);
  EXPECT_EQ(request[7], 3u);
  EXPECT_EQ(ZtgmSetModeCallback(adapter(), nullptr, 0, 3), -1);

  uint8_t palette[256][4] = {};
  palette[1][0] = 2;
  palette[1][1] = 3;
  palette[1][2] = 4;
  GammaLutEntry lut[256];
  for (uint32_t i = 0; i < 256; ++i)
    lut[i] = GammaLutEntry{i + 1, i + 2, i + 3, 0};
  uint32_t out[256] = {};
  EXPECT_EQ(ZtgmBuildGammaWordsFromLut(adapter(), &palette[0][0], lut, out), 1u);
  EXPECT_EQ(out[0], 0x030201u);
  EXPECT_EQ(out[1], 0x070503u);
  EXPECT_EQ(ZtgmBuildGammaWordsFromLut(adapter(), nullptr, lut, out), 0u);
  EXPECT_EQ(ZtgmBuildGammaWordsFromLut(adapter(), &palette[0][0], nullptr, out), 0u);
}

}  // namespace

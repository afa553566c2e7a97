// The packed-pixel conversion of a present to the primary: the pass the
// chip runs from the present's DMA buffer (the blit program with the
// effect's pixel program and the source's look-up table, its patch
// entries, the completion packet), the converted picture in the output
// buffer that was not written last, and the passes and packets of the
// monitor layouts with two outputs.
#include <allocation_private_data.h>
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/device_context.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/paging_buffer.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "ntos_control.h"
#ifdef ZT_HAVE_PNG
#include "support/png_pixels.h"
#endif

namespace {

using namespace ztplat;

// Local-memory places of the test's ring, DMA buffer, primary and the two
// output buffers of source 0 (and of output 2).
constexpr uint32_t kRing = 0x1800000;
constexpr uint32_t kDma = 0x1810000;
constexpr uint32_t kPrimary = 0x1900000;
constexpr uint32_t kOutput[2] = {0x1A00000, 0x1B00000};
constexpr uint32_t kSecondOutput[2] = {0x1C00000, 0x1D00000};
constexpr uint32_t kWidth = 64, kHeight = 32, kPitch = 256;
constexpr uint32_t kProgramDwords = 371;
constexpr uint32_t kCrt = 0x1;
// The control utility's gray-scale request: its code, the functions that
// set a channel's mode, its table and its table state, and the CRT's bit.
constexpr uint32_t kGrayIoctl = 0x232140;
constexpr uint32_t kGraySetMode = 1, kGraySetLut = 3, kGraySetLutState = 5;
constexpr uint32_t kUtilCrt = 0x1;

class PackedPixelPresent : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    AdapterContext* a = adapter();
    a->featureByte |= kFeaturePackedPixel;
    a->softwareCursorEnabled = 0;
    device_.adapter = a;
    context_.device = &device_;
    context_.engineAffinity = 1;
    GpuAdapterState& g = a->gpu;
    g.present.packedPixelSourceMask = 0x1;
    for (uint32_t k = 0; k < 2; ++k) {
      g.reservedScanOut[0][k] = kOutput[k];
      g.reservedScanOut[2][k] = kSecondOutput[k];
    }
    for (auto& box : g.dirtyBoxes[0]) box[0] = box[1] = 0xFFFFFFFFu, box[2] = box[3] = 0;
    // A 10-bit grey monitor of one part, converted where it changed.
    PackedPixelRecord& r = g.packedRecords[0];
    r = PackedPixelRecord{};
    r.outputWidth = kWidth;
    r.outputHeight = kHeight;
    r.valid = 1;
    r.outputBitsPerPixel = 32;
    r.jobMode = 1;
    r.lutKind = 1;
    r.layoutKind = 1;
    r.outputFormat = 80;
    r.outputDevice = kCrt;
    primary_.format = 80;
    primary_.bitsPerElement = 32;
    primary_.width = kWidth;
    primary_.height = kHeight;
    primary_.pitch = kPitch;
    primary_.pitchInElements = kWidth;
    primary_.alignedHeight = kHeight;
    primary_.size = kPitch * kHeight;
    primary_.segmentId = 1;
    primary_.standard = 1;
    primary_.standardType = D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
    list_[2].hDeviceSpecificAllocation = &primary_;
    list_[2].Flags = 1u << 1;  // segment 1: resident
    list_[2].PhysicalAddress.QuadPart = kPrimary;
    std::memset(local(kOutput[0]), 0, kPitch * kHeight);
    std::memset(local(kOutput[1]), 0, kPitch * kHeight);
    args_ = DXGKARG_PRESENT{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_;
    args_.PatchLocationListOutSize = 64;
    args_.Flags = DXGK_PRESENT_COLORFILL;
    args_.DstRect = RECT{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    args_.SubRectCnt = 1;
    args_.pDstSubRects = &args_.DstRect;
  }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(hw_) + offset); }
  uint32_t written() const {
    return static_cast<uint32_t>(static_cast<uint8_t*>(args_.pDmaBuffer) - adapterVideoMemory(hw_) - kDma) / 4;
  }
  const uint32_t* dma() { return local(kDma); }
  // Runs the present's DMA buffer as a buffer called from a ring of the test's own.
  void run() {
    const uint32_t words = written();
    ASSERT_GT(words, 0u);
    adapterResetEngine(hw_);
    uint32_t* ring = local(kRing);
    ring[0] = 128;
    ring[1] = 64;
    ring[2] = 0x1000;
    for (uint32_t at = 0x10000; uint32_t w : {0x2C000000u, kRing, 0u, 0u}) {
      adapterRegWrite(hw_, kAdapterMmio, at, 4, w);
      at += 4;
    }
    ring[32] = 0x20000000u | ((words - 1) << 2);
    ring[33] = kDma;
    for (uint32_t off = 0x10000; uint32_t w : {0x240000C8u, 136u, 0u, 0u}) {
      adapterRegWrite(hw_, kAdapterMmio, off, 4, w);
      off += 4;
    }
    adapterRunCommands(hw_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(hw_, &text), kEngineRunning) << text;
  }
  // Where the blit programs of the conversion start: after the fill.
  std::vector<uint32_t> programStarts() {
    std::vector<uint32_t> starts;
    const uint32_t first = adapter()->gpu.packedSequence;
    (void)first;
    for (uint32_t i = 0; i + 4 <= written(); ++i)
      if (dma()[i] == 0x43008001u && dma()[i + 1] == adapter()->gpu.engine.fencePageGpu + 0x30) starts.push_back(i);
    return starts;
  }
  ZtAdapter* hw_ = nullptr;
  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation primary_{};
  DXGK_ALLOCATIONLIST list_[3]{};
  D3DDDI_PATCHLOCATIONLIST patches_[64]{};
  DXGKARG_PRESENT args_{};
};

// A grey fill of the primary converted for a 10-bit grey monitor of one
// part without a look-up table: each output pixel carries the level's top
// eight bits in red and green and its two low bits (0) in blue; buffer 1
// (the one not written last) receives it and the completion packet names
// the next sequence number.
TEST_F(PackedPixelPresent, AFillOfThePrimaryIsConvertedIntoTheBufferNotShown) {
  AdapterContext* a = adapter();
  args_.Color = 0xFFC8C8C8;  // level 200
  const uint32_t sequence = a->gpu.packedSequence;
  ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
  // The fill, one blit program and the packet.
  const uint32_t n = written();
  ASSERT_GE(n, kProgramDwords + 4);
  const uint32_t* packet = dma() + n - 4;
  EXPECT_EQ(packet[0], 0x43008001u);
  EXPECT_EQ(packet[1], a->gpu.engine.fencePageGpu + 0x30);
  EXPECT_EQ(packet[2], sequence + 1);
  EXPECT_EQ(packet[3], 0u);
  EXPECT_EQ(a->gpu.packedOutputs[0].nextIndex, 1);
  EXPECT_EQ(a->gpu.packedRecords[0].bufferIndex, 1u);
  // The program slots: the one-part pixel program (B + 0xD00), the table
  // region of source 0 (B + 0x6000) and the constant blocks at B + 0x800.
  const uint32_t b = a->gartBuffers.shaderBase + 0x10000;
  const uint32_t* program = packet - kProgramDwords;
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  struct Slot {
    uint32_t entry, value;
  } slots[] = {{35, b + 0xD00},
               {51, b + 0x6000},
               {53, b + 0x6000},
               {49, ZtgmRangeMask(b + 0x6000, 0x10000)},
               {2, b},
               {26, b},
               {28, b + 0xFC},
               {29, b + 0x100},
               {25, ZtgmRangeMask(b, 256)},
               {4, b + 0x800},
               {43, b + 0x800},
               {50, b + 0x900},
               {45, ZtgmRangeMask(b + 0x800, 256)},
               {48, ZtgmRangeMask(b + 0x900, 256)},
               {59, kOutput[1]}};
  for (const Slot& s : slots) EXPECT_EQ(program[index[s.entry]], s.value) << "entry " << s.entry;
  // The source's patch entries: slot 1, driver ids 35 and 100, not written.
  const uint32_t base = static_cast<uint32_t>((program - dma()) * 4);
  uint32_t found = 0;
  for (const D3DDDI_PATCHLOCATIONLIST* e = patches_; e < args_.pPatchLocationListOut; ++e) {
    if (e->PatchOffset < base) continue;
    const uint32_t dword = (e->PatchOffset - base) / 4;
    uint32_t want = 0, allocation = 1;
    if (dword == index[59]) want = 48, allocation = 2;
    if (dword == index[16]) want = 35;
    if (dword == index[54] || dword == index[72]) want = 100;
    EXPECT_EQ(e->DriverId, want) << "dword " << dword;
    EXPECT_EQ(e->AllocationIndex, allocation) << "dword " << dword;
    EXPECT_EQ(e->SplitOffset, base);
    ++found;
  }
  EXPECT_EQ(found, 4u);
  EXPECT_EQ(list_[1].Flags & 1u, 0u);

  run();
  const uint32_t* out = local(kOutput[1]);
  for (uint32_t y : {0u, 13u, kHeight - 1})
    for (uint32_t x : {0u, 31u, kWidth - 1}) EXPECT_EQ(out[y * kWidth + x], 0xFFC8C800u) << x << "," << y;
  EXPECT_EQ(local(kOutput[0])[0], 0u) << "the buffer on screen is left alone";

  // The chip wrote the packet's sequence; two blanks of controller 1 show
  // buffer 1 and end the output's busy time.
  EXPECT_EQ(ZtgmFencePage(a)[12], sequence + 1);
  a->gpu.engine.mask1 = 0x5;
  for (uint32_t k = 0; k < 2; ++k) {
    adapterRaiseStatus(hw_, 0x1, 0);
    EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
  }
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C0, 4), (kOutput[1] >> 2) | 0x80000000u);
  EXPECT_FALSE(ZtgmPackedPixelOutputBusy(a, 0));
  // A smaller fill of level 100: buffer 0 still lacks the first picture, so
  // it receives the whole surface, the new rectangle in its rows.
  args_.pDmaBuffer = local(kDma);
  args_.DmaSize = 0x4000;
  args_.pPatchLocationListOut = patches_;
  args_.Color = 0xFF646464;
  args_.DstRect = RECT{10, 5, 20, 8};
  ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
  EXPECT_EQ(a->gpu.packedRecords[0].bufferIndex, 0u);
  run();
  const uint32_t* second = local(kOutput[0]);
  struct Pixel {
    uint32_t x, y, value;
  } pixels[] = {{10, 5, 0xFF646400}, {19, 7, 0xFF646400}, {9, 5, 0xFFC8C800},
                {20, 5, 0xFFC8C800}, {10, 4, 0xFFC8C800}, {10, 8, 0xFFC8C800}, {0, 0, 0xFFC8C800}};
  for (const Pixel& px : pixels) EXPECT_EQ(second[px.y * kWidth + px.x], px.value) << px.x << "," << px.y;
}

// What the monitor's controller shows is the converted picture: a mode
// change programs output 0 on its source's controller (IGA1: 0x81C0 and
// 0x81C8; IGA2: 0x81B0 and 0x81B8) with its first reserved buffer and the
// tiled stride of the 64-pixel packed-pixel surface, each present converts
// into the buffer not shown, and that controller's vertical blank after the
// fence has passed a conversion puts that buffer on its start register; the
// frame read through that controller's scan-out, as a saved frame is,
// carries the converted levels (level v in red and green, its low bits in
// blue) where the presents drew them, in the tiled layout the stride names.
TEST_F(PackedPixelPresent, TheControllerScansOutTheConvertedPictureOnceItsBlankHasFlippedIt) {
  AdapterContext* a = adapter();
  primary_.swizzled = 1;
  primary_.tilesAcross = 1;
  primary_.tilesDown = 1;
  primary_.alignedHeight = 64;
  primary_.size = 16384;
  struct Controller {
    const char* name;
    uint32_t iga, blank, start, stride;
  } const controllers[] = {{"IGA1", 0, 0x1, 0x81C0, 0x81C8}, {"IGA2", 1, 0x4, 0x81B0, 0x81B8}};
  for (const Controller& c : controllers) {
    SCOPED_TRACE(c.name);
    std::memset(local(kPrimary), 0, 16384);
    std::memset(local(kOutput[0]), 0x11, 16384);
    std::memset(local(kOutput[1]), 0x22, 16384);
    for (auto& box : a->gpu.dirtyBoxes[0]) box[0] = box[1] = 0xFFFFFFFFu, box[2] = box[3] = 0;
    a->gpu.present.views[0].igaWord = c.iga;
    DXGKARG_SETVIDPNSOURCEADDRESS flip{};
    flip.VidPnSourceId = 0;
    flip.PrimarySegment = 1;
    flip.PrimaryAddress.QuadPart = kPrimary;
    flip.hAllocation = &primary_;
    flip.Flags = DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE;
    ASSERT_EQ(ZtGSetVidPnSourceAddress_mrd(a, &flip), STATUS_SUCCESS);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, c.start, 4), (kOutput[0] >> 2) | 0x80000000u);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, c.stride, 4), 0xC0000020u);
    a->gpu.engine.mask1 = 0x5;
    auto blanks = [&] {
      for (uint32_t k = 0; k < 2; ++k) {
        adapterRaiseStatus(hw_, c.blank, 0);
        EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
        ntosAdvanceClock(17);
      }
    };
    auto frame = [&] {
      std::vector<uint32_t> pixels;
      EXPECT_TRUE(adapterReadScanout(hw_, c.iga, kWidth, kHeight, 32, &pixels));
      pixels.resize(size_t{kWidth} * kHeight);
      return pixels;
    };
    auto present = [&](uint32_t colour, RECT rect) {
      args_.pDmaBuffer = local(kDma);
      args_.DmaSize = 0x4000;
      args_.pPatchLocationListOut = patches_;
      args_.Color = colour;
      args_.DstRect = rect;
      ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
      run();
    };
    ntosAdvanceClock(17);
    EXPECT_EQ(frame()[0], 0x11111111u) << "the first reserved buffer, before any conversion";

    present(0xFFC8C8C8, RECT{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)});  // level 200
    EXPECT_EQ(frame()[0], 0x11111111u) << "converted, not yet flipped";
    blanks();
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, c.start, 4), (kOutput[1] >> 2) | 0x80000000u);
    std::vector<uint32_t> shown = frame();
    for (uint32_t y : {0u, 13u, kHeight - 1})
      for (uint32_t x : {0u, 31u, kWidth - 1}) EXPECT_EQ(shown[y * kWidth + x], 0xFFC8C800u) << x << "," << y;

    present(0xFF646464, RECT{10, 5, 20, 8});  // level 100, into buffer 0
    EXPECT_EQ(frame()[5 * kWidth + 10], 0xFFC8C800u) << "buffer 1 until the blank";
    blanks();
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, c.start, 4), (kOutput[0] >> 2) | 0x80000000u);
    shown = frame();
    struct Pixel {
      uint32_t x, y, value;
    } pixels[] = {{10, 5, 0xFF646400}, {19, 7, 0xFF646400}, {15, 6, 0xFF646400}, {9, 5, 0xFFC8C800},
                  {20, 5, 0xFFC8C800}, {10, 4, 0xFFC8C800}, {10, 8, 0xFFC8C800}, {0, 0, 0xFFC8C800},
                  {63, 31, 0xFFC8C800}};
    for (const Pixel& px : pixels) EXPECT_EQ(shown[px.y * kWidth + px.x], px.value) << px.x << "," << px.y;
  #ifdef ZT_HAVE_PNG
    // The frame saved as the graphics kernel saves a display's frames: the
    // same pixels, without their top byte.
    const std::string path = (std::filesystem::temp_directory_path() / "zt-packed-pixel-frame.png").string();
    std::string why;
    ASSERT_TRUE(dxgkWritePng(path, kWidth, kHeight, shown, &why)) << why;
    zttest::PngPixels saved;
    ASSERT_TRUE(zttest::readPng(path, &saved));
    std::filesystem::remove(path);
    EXPECT_EQ(saved.width, kWidth);
    EXPECT_EQ(saved.height, kHeight);
    for (const Pixel& px : pixels) EXPECT_EQ(saved.at(px.x, px.y), px.value & 0xFFFFFFu) << px.x << "," << px.y;
  #endif
  }
  a->gpu.present.views[0].igaWord = 0;
}

// A rotated present to the primary of a packed-pixel source lays the
// primary out at the source's packed-pixel surface size: turned for
// orientations 2 and 4, twice as high at 8 bits per pixel, with the pitch
// of the linear layout (64-byte rows) and its rows in 64-row tiles, or in
// whole tiles; the surface is marked as changed. The layout must fit the
// primary's memory (its size stays): a surface one row too many for it is
// refused with nothing written, the room given back and the primary as it
// was. Without Rotate, or while the source has no packed-pixel surface,
// the primary keeps its layout.
TEST_F(PackedPixelPresent, ARotatedPresentLaysThePrimaryOutAtThePackedPixelSurface) {
  PackedPixelRecord& record = adapter()->gpu.packedRecords[0];
  constexpr uint32_t kStale = 9;  // the tiles down of the earlier layout
  struct Row {
    bool rotate, valid, tiled;
    uint32_t bitsPerPixel, format, width, height, rotation, size;
    uint32_t laidWidth, laidHeight, pitch, tilesAcross, alignedHeight, tilesDown;
    NTSTATUS status;
  } rows[] = {
      {true, true, false, 32, 80, 32, 64, 2, 8192, 64, 32, 256, 1, 32, 1, STATUS_SUCCESS},
      {true, true, false, 32, 80, 48, 16, 1, 8192, 48, 16, 192, 1, 16, 1, STATUS_SUCCESS},
      {true, true, false, 32, 80, 16, 40, 4, 8192, 40, 16, 192, 1, 16, 1, STATUS_SUCCESS},
      {true, true, false, 32, 80, 40, 16, 3, 8192, 40, 16, 192, 1, 16, 1, STATUS_SUCCESS},
      {true, true, false, 32, 80, 200, 16, 1, 13312, 200, 16, 832, 4, 16, 1, STATUS_SUCCESS},
      {true, true, false, 32, 80, 32, 129, 1, 16512, 32, 129, 128, 1, 129, 3, STATUS_SUCCESS},
      {true, true, false, 8, 126, 100, 30, 1, 8192, 100, 60, 128, 1, 60, 1, STATUS_SUCCESS},
      // One row past the memory: 832 x 17 > 13312, 128 x 130 > 16512.
      {true, true, false, 32, 80, 200, 17, 1, 13312, kWidth, kHeight, kPitch, 1, kHeight, kStale,
       STATUS_INVALID_PARAMETER},
      {true, true, false, 32, 80, 130, 32, 2, 16512, kWidth, kHeight, kPitch, 1, kHeight, kStale,
       STATUS_INVALID_PARAMETER},
      // A tiled primary: whole 64 x 64 tiles of 32 bits, 16 KB each.
      {true, true, true, 32, 80, 70, 100, 2, 65536, 100, 70, 512, 2, 128, 2, STATUS_SUCCESS},
      {true, true, true, 32, 80, 65, 10, 1, 32768, 65, 10, 512, 2, 64, 1, STATUS_SUCCESS},
      {true, true, true, 32, 80, 64, 64, 1, 16384, 64, 64, 256, 1, 64, 1, STATUS_SUCCESS},
      // Row 65 needs a second tile row: 2 tiles > 16384.
      {true, true, true, 32, 80, 64, 65, 1, 16384, kWidth, kHeight, kPitch, 1, kHeight, kStale,
       STATUS_INVALID_PARAMETER},
      {false, true, false, 32, 80, 48, 16, 1, 8192, kWidth, kHeight, kPitch, 1, kHeight, kStale, STATUS_SUCCESS},
      {true, false, false, 32, 80, 48, 16, 1, 8192, kWidth, kHeight, kPitch, 1, kHeight, kStale, STATUS_SUCCESS},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " rotation " << r.rotation << " in "
                                    << r.size);
    primary_.bitsPerElement = r.bitsPerPixel;
    primary_.format = r.format;
    primary_.width = kWidth;
    primary_.height = kHeight;
    primary_.pitch = kPitch;
    primary_.pitchInElements = kWidth;
    primary_.tilesAcross = 1;
    primary_.alignedHeight = kHeight;
    primary_.tilesDown = kStale;
    primary_.size = r.size;
    primary_.swizzled = r.tiled ? 1 : 0;
    record.valid = r.valid ? 1 : 0;
    record.sourceWidth = r.width;
    record.sourceHeight = r.height;
    record.sourceRotation = r.rotation;
    record.geometryChanged = 0;
    for (auto& o : adapter()->gpu.packedOutputs) o = PackedPixelOutputState{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    args_.Flags = DXGK_PRESENT_COLORFILL | (r.rotate ? DXGK_PRESENT_ROTATE : 0u);
    g_gpuPrintedErrors.clear();
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), r.status);
    EXPECT_EQ(args_.Flags & DXGK_PRESENT_ROTATE, r.rotate ? DXGK_PRESENT_ROTATE : 0u);
    EXPECT_EQ(primary_.width, r.laidWidth);
    EXPECT_EQ(primary_.height, r.laidHeight);
    EXPECT_EQ(primary_.pitch, r.pitch);
    EXPECT_EQ(primary_.pitchInElements, r.pitch * 8 / r.bitsPerPixel);
    EXPECT_EQ(primary_.tilesAcross, r.tilesAcross);
    EXPECT_EQ(primary_.alignedHeight, r.alignedHeight);
    EXPECT_EQ(primary_.tilesDown, r.tilesDown);
    EXPECT_EQ(primary_.size, r.size) << "the allocation's memory stays";
    const bool laid = r.rotate && r.valid && r.status == STATUS_SUCCESS;
    EXPECT_EQ(record.geometryChanged, laid ? 1u : 0u);
    if (r.status != STATUS_SUCCESS) {
      EXPECT_EQ(args_.pDmaBuffer, local(kDma)) << "nothing written";
      EXPECT_EQ(args_.DmaSize, 0x4000u) << "the room is given back";
      EXPECT_NE(g_gpuPrintedErrors.find("ZtGPresent_mrd() target allocation too small for the packed-pixel surface!\n"),
                std::string::npos);
    }
  }
  primary_.swizzled = 0;
  primary_.size = kPitch * kHeight;
}

// Grey monitors of two outputs (layout kinds 6-8) run one pass per output,
// each followed by its own packet; a colour monitor of the same layout one.
TEST_F(PackedPixelPresent, TwoOutputLayoutsWriteAPassAndAPacketPerOutput) {
  struct Row {
    const char* name;
    uint32_t lutKind;
    uint32_t passes;
  } rows[] = {{"10-bit grey, four-part sideways", 1, 2}, {"colour, four-part sideways", 3, 1}};
  AdapterContext* a = adapter();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PackedPixelRecord& record = a->gpu.packedRecords[0];
    record.lutKind = r.lutKind;
    record.layoutKind = 7;
    record.passLayoutCodes = 9 | 10u << 16;
    record.bufferIndex = 0;
    for (auto& o : a->gpu.packedOutputs) o = PackedPixelOutputState{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    const uint32_t sequence = a->gpu.packedSequence;
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
    std::vector<uint32_t> packets = programStarts();
    ASSERT_EQ(packets.size(), r.passes);
    uint32_t index[kBlitIndexEntries];
    ZtgmGetBlitProgramIndex(index);
    for (uint32_t k = 0; k < r.passes; ++k) {
      EXPECT_EQ(dma()[packets[k] + 2], sequence + 1 + k);
      const uint32_t* program = dma() + packets[k] - kProgramDwords;
      EXPECT_EQ(program[index[59]], k == 0 ? kOutput[1] : kSecondOutput[1]);
    }
    EXPECT_EQ(a->gpu.packedOutputs[0].inFlight, 1);
    EXPECT_EQ(a->gpu.packedOutputs[2].inFlight, r.passes == 2 ? 1 : 0);
  }
}

// The effect's result kind picks the pixel program and the constant block:
// the look-up-table effect of layout code 1, the rotated pass through a
// float table (job mode 3), the four-part grid (8, with three more target
// entries a surface apart) and the interleave (5, with the fence slots of
// request bit 15 and the source read through entry 17).
TEST_F(PackedPixelPresent, EachResultKindWritesItsProgramAndSlots) {
  struct Row {
    const char* name;
    uint32_t jobMode;
    uint32_t program, constants;
    uint32_t targetEntries;
    bool fenceSlots;
  } rows[] = {
      {"one part (kind 1)", 1, 0xD00, 0x800, 1, false},
      {"rotated through a float table (kind 3)", 3, 0x1100, 0x800, 1, false},
      {"four-part grid (kind 4)", 8, 0x1400, 0x800, 4, false},
      {"interleave (kind 5)", 5, 0x2C00, 0x2A00, 1, true},
  };
  AdapterContext* a = adapter();
  const uint32_t b = a->gartBuffers.shaderBase + 0x10000;
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->gpu.packedRecords[0].jobMode = r.jobMode;
    a->gpu.packedRecords[0].bufferIndex = 0;
    for (auto& o : a->gpu.packedOutputs) o = PackedPixelOutputState{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
    const uint32_t* program = dma() + written() - 4 - kProgramDwords;
    EXPECT_EQ(program[index[35]], b + r.program);
    EXPECT_EQ(program[index[4]], b + r.constants);
    EXPECT_EQ(program[index[50]], b + r.constants + 0x100);
    EXPECT_EQ(program[index[51]], b + 0x6000);
    if (r.fenceSlots) {
      EXPECT_EQ(program[index[15]], b + 0x700);
      EXPECT_EQ(program[index[39]], b + 0x700);
      EXPECT_EQ(program[index[37]], (b + 0x700) & 0xFFFFFF00u);
      EXPECT_EQ(program[index[36]], 0x56003448u);
    }
    const uint32_t base = static_cast<uint32_t>((program - dma()) * 4);
    uint32_t targets = 0, source = 0;
    for (const D3DDDI_PATCHLOCATIONLIST* e = patches_; e < args_.pPatchLocationListOut; ++e) {
      if (e->PatchOffset < base) continue;
      const uint32_t dword = (e->PatchOffset - base) / 4;
      if (e->DriverId == 48) {
        EXPECT_EQ(dword, index[59] + targets);
        EXPECT_EQ(program[dword], kOutput[1] + targets * primary_.size) << "target " << targets;
        ++targets;
      }
      if (e->DriverId == 35 && source++ == 0) EXPECT_EQ(dword, index[r.fenceSlots ? 17 : 16]);
    }
    EXPECT_EQ(targets, r.targetEntries);
  }
}

// With the device's table in use and none loaded, a colour monitor's gamma
// words come from the palette copy: its 256 entries go into source 0's
// region (shader area + 0x6000) as records of red, green, blue and 0. A
// grey monitor gets no table at all and the region is left alone.
TEST_F(PackedPixelPresent, ThePaletteCopyIsTheColourTableWhenTheDeviceHasNone) {
  AdapterContext* a = adapter();
  ZtgmGetDeviceContextFromDeviceType(a, kCrt)->lutEnabled[0] = 1;
  for (uint32_t i = 0; i < 256; ++i) {
    a->gpu.present.palettes[0][i][0] = static_cast<uint8_t>(i);
    a->gpu.present.palettes[0][i][1] = static_cast<uint8_t>(255 - i);
    a->gpu.present.palettes[0][i][2] = static_cast<uint8_t>(i / 2);
  }
  auto* region = reinterpret_cast<uint32_t*>(a->gartBuffers.shaderArea + 0x6000);
  struct Row {
    const char* name;
    uint32_t lutKind, lutMode;
    bool uploaded;
    uint32_t program;  // float tables take the rotated pass (job mode 3)
  } rows[] = {{"colour, gamma words", 3, 1, true, 0xD00},
              {"10-bit grey", 1, 1, false, 0xD00},
              {"colour, float table", 3, 4, false, 0x1100},
              {"sub-pixel grey: the device's own table", 4, 4, false, 0xD00}};
  const uint32_t b = a->gartBuffers.shaderBase + 0x10000;
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(region, 0xAB, 256 * 16);
    for (auto& o : a->gpu.packedOutputs) o = PackedPixelOutputState{};
    a->gpu.packedRecords[0].lutKind = r.lutKind;
    a->gpu.packedRecords[0].lutMode = r.lutMode;
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
    EXPECT_EQ((dma() + written() - 4 - kProgramDwords)[index[35]], b + r.program);
    for (uint32_t i : {0u, 1u, 100u, 255u}) {
      const uint32_t want[4] = {i, 255 - i, i / 2, 0};
      for (uint32_t j = 0; j < 4; ++j)
        EXPECT_EQ(region[4 * i + j], r.uploaded ? want[j] : 0xABABABABu) << "record " << i << " word " << j;
    }
  }
}

// A colour monitor converted through gamma words looks each channel up in
// its own byte of the word its level names: the chip's output buffer shows
// the palette's red, green and blue of each fill's levels, and, once the
// device keeps a colour table, those colours passed through the table.
TEST_F(PackedPixelPresent, AColourMonitorsTableChangesEachChannelOfTheConvertedPicture) {
  AdapterContext* a = adapter();
  ASSERT_EQ(ioRequest(kGrayIoctl, {kGraySetLutState, kUtilCrt, 1}), 0u);
  for (uint32_t i = 0; i < 256; ++i) {
    a->gpu.present.palettes[0][i][0] = static_cast<uint8_t>(i);
    a->gpu.present.palettes[0][i][1] = static_cast<uint8_t>(255 - i);
    a->gpu.present.palettes[0][i][2] = static_cast<uint8_t>(i / 2);
  }
  a->gpu.packedRecords[0].lutKind = 3;
  a->gpu.packedRecords[0].lutMode = 1;
  struct Row {
    uint32_t fill, converted;
  };
  auto convert = [&](const Row& r) {
    SCOPED_TRACE(r.fill);
    for (auto& o : a->gpu.packedOutputs) o = PackedPixelOutputState{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    args_.Color = r.fill;
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
    run();
    const uint32_t* out = local(kOutput[a->gpu.packedRecords[0].bufferIndex]);
    for (uint32_t y : {0u, kHeight - 1})
      for (uint32_t x : {0u, kWidth - 1}) EXPECT_EQ(out[y * kWidth + x], r.converted) << x << "," << y;
  };
  // The device has no colour table yet: the palette copy is the table.
  for (const Row& r : {Row{0xFF102030, 0xFF10DF18}, Row{0xFFFF0080, 0xFFFFFF40}, Row{0xFF01FE7F, 0xFF01013F}})
    convert(r);
  // Once the utility loads the device's 24-bit colour table (red inverted,
  // green halved, blue kept), each palette colour passes through it: the
  // gamma words take red from the first word of the record the palette's
  // red names, green from the second, blue from the third.
  std::vector<uint32_t> setLut{kGraySetLut, kUtilCrt, 0, 8};
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(255 - i);
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(i / 2);
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(i);
  ASSERT_EQ(ioRequest(kGrayIoctl, {kGraySetMode, kUtilCrt, 3}), 0u);
  ASSERT_EQ(ioRequest(kGrayIoctl, setLut), 0u);
  for (const Row& r : {Row{0xFF102030, 0xFFEF6F18}, Row{0xFFFF0080, 0xFF007F40}, Row{0xFF01FE7F, 0xFFFE003F}})
    convert(r);
}

// A colour monitor whose device keeps a table of 1,024 values is converted
// through that table as floats (value / 255, records of four) by the
// rotated pass: each channel picks its own word of the record its level
// names. The device's table inverts red, halves green and keeps blue, so
// the chip's output buffer shows each fill changed that way, levels 1 and
// 254 included (the small bias before the cut).
TEST_F(PackedPixelPresent, AFloatTableChangesEachChannelOfTheConvertedPicture) {
  AdapterContext* a = adapter();
  // The control utility puts the CRT's colour channel in 24-bit colour,
  // loads its table (red, green and blue planes of 256 words) and turns
  // the table on.
  std::vector<uint32_t> setLut{kGraySetLut, kUtilCrt, 0, 8};
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(255 - i);
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(i / 2);
  for (uint32_t i = 0; i < 256; ++i) setLut.push_back(i);
  ASSERT_EQ(ioRequest(kGrayIoctl, {kGraySetMode, kUtilCrt, 3}), 0u);
  ASSERT_EQ(ioRequest(kGrayIoctl, setLut), 0u);
  ASSERT_EQ(ioRequest(kGrayIoctl, {kGraySetLutState, kUtilCrt, 1}), 0u);
  a->gpu.packedRecords[0].lutKind = 3;
  a->gpu.packedRecords[0].lutMode = 4;
  const auto* region = reinterpret_cast<const float*>(a->gartBuffers.shaderArea + 0x6000);
  struct Row {
    uint32_t fill, converted;
  } rows[] = {{0xFF102030, 0xFFEF1030}, {0xFFFF0080, 0xFF000080}, {0xFF01FE7F, 0xFFFE7F7F}, {0xFF000000, 0xFFFF0000}};
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  const uint32_t b = a->gartBuffers.shaderBase + 0x10000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fill);
    for (auto& o : a->gpu.packedOutputs) o = PackedPixelOutputState{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pPatchLocationListOut = patches_;
    args_.Color = r.fill;
    ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
    EXPECT_EQ((dma() + written() - 4 - kProgramDwords)[index[35]], b + 0x1100);
    EXPECT_EQ(region[4 * 16], 239.0f / 255.0f);
    EXPECT_EQ(region[4 * 200 + 1], 100.0f / 255.0f);
    run();
    const uint32_t* out = local(kOutput[a->gpu.packedRecords[0].bufferIndex]);
    for (uint32_t y : {0u, kHeight - 1})
      for (uint32_t x : {0u, kWidth - 1}) EXPECT_EQ(out[y * kWidth + x], r.converted) << x << "," << y;
  }
}

// A present to a monitor of four parts (job mode 8) runs the pass with
// four outputs over the whole picture: target k, a surface (the primary's
// size) after target k - 1 in the output buffer, receives quarter k of the
// primary, each texel as it is. The primary's texel (x, y) holds x in
// red, y in green and its quarter in blue. On the chip model only targets
// 2 and 3 (the bottom quarters) are written: the four-target packets put
// target 2's and 3's width words where the model reads targets 0 and 1's
// write masks (docs/limitations.md).
TEST_F(PackedPixelPresent, AFourPartMonitorsTargetsTakeTheQuartersOfThePrimary) {
  PackedPixelRecord& record = adapter()->gpu.packedRecords[0];
  record.jobMode = 8;
  record.outputWidth = kWidth / 2;
  record.outputHeight = kHeight / 2;
  uint32_t* primary = local(kPrimary);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      primary[y * kWidth + x] = 0xFF000000u | x << 16 | y << 8 | ((x >= 32 ? 1u : 0u) + (y >= 16 ? 2u : 0u));
  args_.Color = 0xFF000000u;
  args_.DstRect = RECT{0, 0, 1, 1};
  ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
  run();
  struct Pixel {
    uint32_t target, x, y, value;
  } pixels[] = {{2, 0, 0, 0xFF001002}, {2, 1, 1, 0xFF011102}, {2, 31, 0, 0xFF1F1002}, {2, 31, 15, 0xFF1F1F02},
                {3, 0, 0, 0xFF201003}, {3, 1, 1, 0xFF211103}, {3, 31, 0, 0xFF3F1003}, {3, 31, 15, 0xFF3F1F03}};
  for (const Pixel& p : pixels) {
    const uint32_t* target = local(kOutput[1] + p.target * primary_.size);
    EXPECT_EQ(target[p.y * (kWidth / 2) + p.x], p.value) << "target " << p.target << " at " << p.x << "," << p.y;
  }
}

}  // namespace

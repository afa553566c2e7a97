// Present on a started adapter: the 2D command stream of copies and fills,
// the routing between the 2D engine, the 3D engine and the 8-bit paths,
// multipass continuation, flips, the overlay's colour-key fills, the dirty
// boxes and the buffer-size checks.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <string>

#include "adapter/bios_interface.h"
#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu_fixture.h"

namespace {

// The same status that the driver reports as STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER, telling the
// caller to come back with a new buffer.
constexpr NTSTATUS kShortDma = static_cast<NTSTATUS>(0xC01E0001);
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008);

// How often the driver printed `text`.
uint32_t printed(const std::string& text) {
  // The search resumes one character after each hit. The count covers everything since the log was
  // last cleared, which Present() does before each call.
  uint32_t n = 0;
  for (size_t at = g_gpuPrinted.find(text); at != std::string::npos; at = g_gpuPrinted.find(text, at + 1)) ++n;
  return n;
}
// The engine choice is not returned by the driver, so it is read from the entry line it prints.
// Changing that text in the driver breaks the routing tests even when the routing is right.
bool went3D() { return printed("ZtGPresent3D_mrd() entered.\n") != 0; }
// The rotated present prints Present's own line a second time.
bool wentRotated() { return printed("ZtGPresent_mrd() entered.\n") == 2; }
// In bytes this is 371 * 4 = 1484, the figure used where a test gives a buffer exactly enough room
// for one 3D present.
constexpr uint32_t kProgramDwords = 371;

KmdAllocation surface(uint32_t format, uint32_t bpp, uint32_t width, uint32_t height, uint32_t pitch) {
  KmdAllocation a{};
  a.format = format;
  a.bitsPerElement = bpp;
  a.width = width;
  a.height = height;
  a.pitch = pitch;
  a.size = pitch * height;
  return a;
}

// A started adapter with one source and one target. In the allocation list, entry 1 is the source
// and entry 2 the target; entry 0 stays empty. The driver works on pointers into dma_, patches_,
// list_ and the two allocations, so a test changes those members directly and then calls
// Present().
class PresentTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    device_.adapter = adapter();
    context_.device = &device_;
    context_.engineAffinity = 1;
    source_ = surface(81, 32, 64, 64, 256);
    target_ = surface(80, 32, 1024, 768, 4096);
    list_[1].hDeviceSpecificAllocation = &source_;
    list_[2].hDeviceSpecificAllocation = &target_;
    list_[1].Flags = 1;  // WriteOperation set: a source entry loses it
    dma_.assign(1024, 0xEEEEEEEEu);
    patches_.assign(256, D3DDDI_PATCHLOCATIONLIST{});
    std::memset(private_, 0, sizeof(private_));
    ResetArgs(0x1000);
  }
  // Needed before every further present in a test, because the call moves the buffer and patch
  // pointers forward and may change DmaSize, Flags, the rectangles and MultipassOffset. It leaves
  // the contents of dma_ and patches_, the allocation list and the surfaces alone. Both default
  // rectangles are 30 by 40, so the default copy does not scale.
  void ResetArgs(uint32_t dmaBytes) {
    args_ = DXGKARG_PRESENT{};
    args_.pDmaBuffer = dma_.data();
    args_.DmaSize = dmaBytes;
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_.data();
    args_.PatchLocationListOutSize = static_cast<UINT>(patches_.size());
    args_.Flags = DXGK_PRESENT_BLT;
    args_.DstRect = RECT{10, 20, 40, 60};
    args_.SrcRect = RECT{5, 7, 35, 47};
  }
  NTSTATUS Present() {
    g_gpuPrinted.clear();
    g_gpuPrintedErrors.clear();
    ZtgmStubLogReset();
    return ZtGPresent_mrd(&context_, &args_);
  }
  // Counts dwords by how far the driver advanced the caller's buffer pointer, so a test that sets
  // pDmaBuffer to null must not use it.
  uint32_t written() const {
    return static_cast<uint32_t>(static_cast<uint32_t*>(args_.pDmaBuffer) - dma_.data());
  }
  uint32_t patchCount() const { return static_cast<uint32_t>(args_.pPatchLocationListOut - patches_.data()); }
  std::vector<uint32_t> words() const { return std::vector<uint32_t>(dma_.begin(), dma_.begin() + written()); }
  void makePrimary(KmdAllocation* a) {
    a->standard = 1;
    a->standardType = D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
  }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation source_{}, target_{};
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_;
  alignas(8) uint8_t private_[sizeof(DmaBufferPrivateData)];
  DXGKARG_PRESENT args_{};
};

TEST_F(PresentTest, PlainCopyWritesTheCommandAndTwoPatchEntries) {
  // Points and sizes are packed as y << 13 | x: source (5, 7), target (10, 20), size 30 by 40.
  // Dwords 4 and 6 hold format << 16 | pitch, so 0x00501000 is format 80 with 4096 bytes a row.
  // The two zero dwords, 3 and 5, are the surface addresses, and the patch offsets 12 and 20 are
  // their byte positions.
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  const std::vector<uint32_t> expected = {0x25006804, 0xFFFFFFFF, 0x11CCB100, 0, 0x00501000, 0, 0x00510100,
                                          (7u << 13) | 5, (20u << 13) | 10, (40u << 13) | 30};
  EXPECT_EQ(words(), expected);
  ASSERT_EQ(patchCount(), 2u);
  const D3DDDI_PATCHLOCATIONLIST& t = patches_[0];
  EXPECT_EQ(t.AllocationIndex, 2u);
  EXPECT_EQ(t.Value, 2u);
  EXPECT_EQ(t.DriverId, 2u);
  EXPECT_EQ(t.PatchOffset, 12u);
  const D3DDDI_PATCHLOCATIONLIST& s = patches_[1];
  EXPECT_EQ(s.AllocationIndex, 1u);
  EXPECT_EQ(s.Value, 1u);
  EXPECT_EQ(s.DriverId, 1u);
  EXPECT_EQ(s.PatchOffset, 20u);
  EXPECT_EQ(list_[2].Flags & 1, 1u);
  EXPECT_EQ(list_[1].Flags & 1, 0u);
  EXPECT_NE(g_gpuPrinted.find("ZtGPresent_mrd() entered.\n"), std::string::npos);
}

TEST_F(PresentTest, AResidentTargetIsPatchedAtOnce) {
  // A segment number in the list entry means the allocation is already in place, so its physical
  // address goes into dword 3 at once.
  list_[2].Flags = 1u << 1;  // segment 1
  list_[2].PhysicalAddress.QuadPart = 0x200000;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(dma_[3], 0x200000u);
  EXPECT_EQ(dma_[5], 0u);  // the source has no segment: left for Patch
}

// The 2D engine takes only unscaled copies between formats it can handle. Moving the right edge
// from 35 to 36 makes the source 31 wide against a target of 30, and that one pixel is enough for
// the 3D engine. Colour keying, conversion to sRGB and rotation between different formats go there
// too.
TEST_F(PresentTest, BltRoutesBetweenTheEngines) {
  struct Row {
    const char* name;
    uint32_t sourceFormat, targetFormat;
    int32_t sourceRight;  // SrcRect.right (30 wide when 35)
    uint32_t flags;
    bool threeD;
  } rows[] = {
      {"XRGB to ARGB", 81, 80, 35, DXGK_PRESENT_BLT, false},
      {"ARGB to XRGB", 80, 81, 35, DXGK_PRESENT_BLT, false},
      {"one pixel wider", 81, 80, 36, DXGK_PRESENT_BLT, true},
      {"source colour key", 80, 80, 35, DXGK_PRESENT_BLT | DXGK_PRESENT_SRCCOLORKEY, true},
      {"linear to sRGB", 80, 80, 35, DXGK_PRESENT_BLT | DXGK_PRESENT_LINEARTOSRGB, true},
      {"rotate between formats", 81, 80, 35, DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE, true},
      {"format 2 is not 2D", 2, 2, 35, DXGK_PRESENT_BLT, true},
      {"format 125 is not 2D", 125, 125, 35, DXGK_PRESENT_BLT, true},
      {"5:6:5 to XRGB", 82, 81, 35, DXGK_PRESENT_BLT, true},
      {"5:6:5 to 5:6:5", 82, 82, 35, DXGK_PRESENT_BLT, false},
      {"two palettised surfaces", 126, 126, 35, DXGK_PRESENT_BLT, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    source_.format = r.sourceFormat;
    target_.format = r.targetFormat;
    ResetArgs(0x1000);
    args_.SrcRect.right = r.sourceRight;
    args_.Flags = r.flags;
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    EXPECT_EQ(went3D(), r.threeD);
    EXPECT_EQ(written(), r.threeD ? kProgramDwords : 10u);
    // Rotation with differing formats must be handled by the 3D engine itself and not reach the
    // separate rotated present.
    if (r.flags & DXGK_PRESENT_ROTATE) EXPECT_FALSE(wentRotated());
  }
}

TEST_F(PresentTest, RotatedAndPalettisedPresentsGoToTheirOwnPaths) {
  // Rotate with equal formats and sizes: the rotated present.
  source_.format = target_.format = 80;
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_TRUE(wentRotated());
  EXPECT_EQ(dma_[0], 0x25000424u);  // the rotation register first
  EXPECT_EQ(args_.Flags, DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE);
  // With packed-pixel support the Rotate flag is ignored for the call and
  // put back afterwards.
  adapter()->featureByte |= kFeaturePackedPixel;
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_FALSE(wentRotated());
  EXPECT_EQ(args_.Flags, DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE);
  // The feature bit is taken back here; otherwise the palettised case below would run with
  // packed-pixel support as well.
  adapter()->featureByte &= static_cast<uint8_t>(~kFeaturePackedPixel);
  // A palettised surface copied onto itself: the overlap copy, then 3D.
  target_ = surface(126, 8, 64, 32, 64);
  // Source and target are now the same allocation, which is what triggers the overlap copy. It
  // treats the rows as 32-bit pixels of format 80: 64 bytes a row are 16 pixels, hence a size of
  // 16 by 16, written from row 16 on.
  list_[1].hDeviceSpecificAllocation = &target_;
  ResetArgs(0x1000);
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  const std::vector<uint32_t> overlap = {0x25006804, 0xFFFFFFFF, 0x11CCB100, 0, 0x00500040, 0, 0x00500040, 0,
                                         (16u << 13) | 0, (16u << 13) | 16};
  ASSERT_EQ(written(), 10 + kProgramDwords);
  EXPECT_EQ(std::vector<uint32_t>(dma_.begin(), dma_.begin() + 10), overlap);
  EXPECT_TRUE(went3D());
  EXPECT_NE(g_gpuPrinted.find("ZtGPresentFor8bppOverlap_mrd() entered.\n"), std::string::npos);
  EXPECT_EQ(g_gpuPrintedErrors.find("entered"), std::string::npos);
  ASSERT_EQ(patchCount(), 2u + 4u);  // the 3D present adds four
  const uint32_t entries[2][4] = {{2, 2, 2, 12}, {1, 1, 1, 20}};  // index, slot, driver id, offset
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(patches_[i].AllocationIndex, entries[i][0]);
    EXPECT_EQ(patches_[i].Value, entries[i][1]);
    EXPECT_EQ(patches_[i].DriverId, entries[i][2]);
    EXPECT_EQ(patches_[i].PatchOffset, entries[i][3]);
  }
}

// The check asks for 36 * 4 = 144 bytes although the copy writes only 40. With 140 nothing is
// written. With exactly 144 the copy goes out, 104 bytes remain, and the 3D present needing 1484
// fails; the 40 bytes already written stay counted.
TEST_F(PresentTest, OverlapCopyNeedsThirtySixDwords) {
  target_ = surface(126, 8, 64, 32, 64);
  list_[1].hDeviceSpecificAllocation = &target_;
  ResetArgs(36 * 4 - 4);
  EXPECT_EQ(Present(), kShortDma);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGPresentFor8bppOverlap_mrd(): not enough Dma buffer.\n"), std::string::npos);
  EXPECT_EQ(written(), 0u);
  // Room for the copy only: the 3D present that follows finds none.
  ResetArgs(36 * 4);
  EXPECT_EQ(Present(), kShortDma);
  EXPECT_EQ(written(), 10u);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  ResetArgs(10 * 4 + 1484);
  EXPECT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(written(), 10u + kProgramDwords);
}

// For format 82 the 8-bit channels are cut to 5, 6 and 5 bits: 0x80 becomes 16, 32 and 16, and 16
// << 11 | 32 << 5 | 16 = 0x8410. The 32-bit formats take the colour as it is. A fill reads no
// source, so its list entry may be null and only the target gets a patch entry.
TEST_F(PresentTest, ColourFillsConvertToTheTargetFormat) {
  struct Row {
    uint32_t format, colour, word;
  } rows[] = {
      {82, 0x00FF0000, 0xF800}, {82, 0x0000FF00, 0x07E0}, {82, 0x000000FF, 0x001F},
      {82, 0x00808080, 0x8410}, {80, 0x00123456, 0x00123456}, {81, 0xFF00FF00, 0xFF00FF00},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.colour);
    target_.format = r.format;
    ResetArgs(0x1000);
    args_.Flags = DXGK_PRESENT_COLORFILL;
    args_.Color = r.colour;
    list_[1].hDeviceSpecificAllocation = nullptr;
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    const std::vector<uint32_t> expected = {0x25006804, 0xFFFFFFFF, 0x25006810, r.word, 0x25016808, 0xFFFFFFFF,
                                            0xFFFFFFFF, 0x11F0A780, 0, (r.format << 16) | 4096, (20u << 13) | 10,
                                            (40u << 13) | 30};
    EXPECT_EQ(words(), expected);
    EXPECT_EQ(patchCount(), 1u);
  }
}

TEST_F(PresentTest, SubRectanglesTakeTheirSourceOffsetAndSplitOffsets) {
  // For the second rectangle the source origin is 5 - 10 + 30 = 25 across and 7 - 20 + 40 = 27
  // down. The empty third one must produce neither a command nor patch entries.
  const RECT subs[3] = {{10, 20, 20, 30}, {30, 40, 40, 60}, {15, 25, 15, 40}};  // the third is empty
  args_.SubRectCnt = 3;
  args_.pDstSubRects = subs;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  ASSERT_EQ(written(), 20u);
  // Source origin = SrcRect origin - DstRect origin + sub origin.
  EXPECT_EQ(dma_[7], (7u << 13) | 5);
  EXPECT_EQ(dma_[17], (27u << 13) | 25);
  EXPECT_EQ(dma_[18], (40u << 13) | 30);
  EXPECT_EQ(dma_[19], (20u << 13) | 10);
  ASSERT_EQ(patchCount(), 4u);
  EXPECT_EQ(patches_[0].SplitOffset, 0u);
  // The split offset is the start of the command the entry belongs to: the second copy begins at
  // byte 40, and its target address lies at 40 + 12 = 52.
  EXPECT_EQ(patches_[2].SplitOffset, 40u);
  EXPECT_EQ(patches_[2].PatchOffset, 52u);
}

TEST_F(PresentTest, ABufferTooSmallForAllSubRectanglesResumesWhereItStopped) {
  // Each rectangle needs 0x90 bytes of room beyond the write position and
  // writes 40.
  static const RECT subs[5] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {16, 0, 24, 8}, {24, 0, 32, 8}, {32, 0, 40, 8}};
  struct Row {
    uint32_t dmaSize, startAt;
    NTSTATUS status;
    uint32_t rects, resumeAt;
  } rows[] = {
      {144, 0, kShortDma, 0, 0}, {145, 0, kShortDma, 1, 1},      {184, 0, kShortDma, 1, 1},
      {185, 0, kShortDma, 2, 2}, {225, 0, kShortDma, 3, 3},      {1000, 0, STATUS_SUCCESS, 5, 0},
      {184, 3, kShortDma, 1, 4}, {1000, 3, STATUS_SUCCESS, 2, 3}, {1000, 5, STATUS_SUCCESS, 0, 5},
  };
  // The room must exceed 144 bytes, not just reach it: 144 writes nothing and 145 writes one
  // rectangle. After that one, 184 - 40 = 144 is again too little, while 185 allows a second. On a
  // short buffer MultipassOffset becomes the index of the next rectangle; on success it keeps the
  // value it came in with.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dmaSize << " from " << r.startAt);
    ResetArgs(r.dmaSize);
    args_.SubRectCnt = 5;
    args_.pDstSubRects = subs;
    args_.MultipassOffset = r.startAt;
    EXPECT_EQ(Present(), r.status);
    EXPECT_EQ(written(), r.rects * 10);
    EXPECT_EQ(patchCount(), r.rects * 2);
    EXPECT_EQ(args_.MultipassOffset, r.resumeAt);
    if (r.rects) {
      EXPECT_EQ(dma_[8], (0u << 13) | (8 * r.startAt));  // the first rectangle written is the resume point
      EXPECT_EQ(patches_[0].SplitOffset, 0u);
    }
  }
}

// A flip without a usable buffer succeeds and writes nothing, while copies and fills report a
// short buffer. A copy without a source is an invalid handle. A request without any operation flag
// prints an error but still returns success.
TEST_F(PresentTest, MissingBuffersSourcesAndFlags) {
  struct Row {
    const char* name;
    bool nullBuffer;
    uint32_t size;
    uint32_t flags;
    bool withSource;
    NTSTATUS status;
    const char* message;
  } rows[] = {
      {"flip without buffer", true, 0x1000, DXGK_PRESENT_FLIP, true, STATUS_SUCCESS, nullptr},
      {"flip with empty buffer", false, 0, DXGK_PRESENT_FLIP, true, STATUS_SUCCESS, nullptr},
      {"copy without buffer", true, 0x1000, DXGK_PRESENT_BLT, true, kShortDma, "ZtGPresent_mrd() DMA buffer too small.\n"},
      {"fill with empty buffer", false, 0, DXGK_PRESENT_COLORFILL, true, kShortDma,
       "ZtGPresent_mrd() DMA buffer too small.\n"},
      {"copy without source", false, 0x1000, DXGK_PRESENT_BLT, false, kInvalidHandle,
       "ZtGPresent_mrd() No valid source allocation and not fill operation!\n"},
      {"no operation", false, 0x1000, 0, true, STATUS_SUCCESS, "ZtGPresent_mrd() Flags value unsupported!\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetArgs(r.size);
    // Done after ResetArgs, which sets the buffer pointer again for each row.
    if (r.nullBuffer) args_.pDmaBuffer = nullptr;
    args_.Flags = r.flags;
    list_[1].hDeviceSpecificAllocation = r.withSource ? &source_ : nullptr;
    EXPECT_EQ(Present(), r.status);
    if (!r.nullBuffer) EXPECT_EQ(written(), 0u);
    if (r.message) EXPECT_NE(g_gpuPrintedErrors.find(r.message), std::string::npos);
  }
}

// Interval 1 gives a three-dword packet and interval 0 a four-dword one whose last dword is
// repeated. Interval 2 prints the warning; it then takes the form of interval 1 while the device
// holds a window slot and that of interval 0 otherwise. Both controllers lit means two packets,
// and none lit means no output at all.
TEST_F(PresentTest, FlipsWriteTheScanOutPacketOfEachLitController) {
  struct Row {
    uint32_t interval, slotHeld, iga1, iga2;
    std::vector<uint32_t> words;
    bool warning;
  } rows[] = {
      {1, 0, 1, 0, {0x61700011, 0, 0x18000010}, false},
      {0, 0, 1, 0, {0x61700001, 0, 0x18000004, 0x18000004}, false},
      {2, 2, 1, 0, {0x61700011, 0, 0x18000010}, true},
      {2, 0, 1, 0, {0x61700001, 0, 0x18000004, 0x18000004}, true},
      {1, 0, 1, 8, {0x61700011, 0, 0x18000010, 0x616C0021, 0, 0x18000020}, false},
      {0, 0, 0, 8, {0x616C0001, 0, 0x18000008, 0x18000008}, false},
      {0, 0, 0, 0, {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "interval " << r.interval << " IGAs " << r.iga1 << "," << r.iga2);
    adapter()->igaCurrentDevices[0] = r.iga1;
    adapter()->igaCurrentDevices[1] = r.iga2;
    device_.windowSlotHeld = r.slotHeld;
    ResetArgs(0x1000);
    args_.Flags = DXGK_PRESENT_FLIP;
    args_.FlipInterval = r.interval;
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    EXPECT_EQ(words(), r.words);
    EXPECT_EQ(g_gpuPrintedErrors.find("ZtGPresent_mrd() wrong way, should go MMIO flip path!\n") != std::string::npos,
              r.warning);
    uint32_t n = 0;
    // Only lit controllers get an entry, so n, not k, indexes the patch list: with the second
    // controller alone, its entry with slot 5 comes first.
    for (uint32_t k = 0; k < 2; ++k) {
      if (!(k == 0 ? r.iga1 : r.iga2)) continue;
      EXPECT_EQ(patches_[n].AllocationIndex, 1u);
      EXPECT_EQ(patches_[n].Value, 4 + k);
      EXPECT_EQ(patches_[n].DriverId, 4 + k);
      ++n;
    }
    EXPECT_EQ(patchCount(), n);
  }
}

// The flip's address entries carry each IGA's scan-out start offset; under
// SAMM only the IGA whose devices are the source's first lit device flips.
TEST_F(PresentTest, FlipsPatchTheStartOffsetsAndFollowTheSourceUnderSamm) {
  adapter()->igaCurrentDevices[0] = 1;
  adapter()->igaCurrentDevices[1] = 8;
  adapter()->gpu.present.scanOutStartOffset[0] = 0x1000;
  adapter()->gpu.present.scanOutStartOffset[1] = 0x2000;
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  ASSERT_EQ(patchCount(), 2u);
  EXPECT_EQ(patches_[0].AllocationOffset, 0x1000u);
  EXPECT_EQ(patches_[1].AllocationOffset, 0x2000u);
  struct Row {
    uint32_t source, firstLit;
    std::vector<uint32_t> words;
  } rows[] = {
      {1, 8, {0x616C0001, 0, 0x18000008, 0x18000008}},
      {2, 1, {0x61700001, 0, 0x18000004, 0x18000004}},
      {3, 4, {}},
  };
  // A controller's flip takes at most 16 bytes: 16 left is enough, 15 not.
  adapter()->igaCurrentDevices[1] = 0;
  for (uint32_t size : {16u, 15u}) {
    SCOPED_TRACE(size);
    ResetArgs(size);
    args_.Flags = DXGK_PRESENT_FLIP;
    EXPECT_EQ(Present(), size == 16 ? STATUS_SUCCESS : kShortDma);
    EXPECT_EQ(written(), size == 16 ? 4u : 0u);
  }
  adapter()->igaCurrentDevices[1] = 8;
  adapter()->gpu.sammFlag = 1;
  // With both controllers lit, source 1 whose first lit device is 8 flips only the second one, and
  // source 2 with device 1 only the first. Device 4 of source 3 belongs to neither, so the present
  // succeeds without writing a packet.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    source_.descriptor[kDescriptorSourceId] = r.source;
    adapter()->gpu.present.views[r.source].firstLitDevice = r.firstLit;
    ResetArgs(0x1000);
    args_.Flags = DXGK_PRESENT_FLIP;
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    EXPECT_EQ(words(), r.words);
  }
  // The flag is put back so that nothing running afterwards on this adapter sees the
  // one-controller rule.
  adapter()->gpu.sammFlag = 0;
}

// Chip 13 of revision 0 leaves the bits alone; its revision 1 writes them.
TEST_F(PresentTest, FlipIntervalBitsFollowTheDisplayType) {
  struct Row {
    uint32_t samm, iga, interval, chip, revision;
    UCHAR bits;  // of register type 0 index 0x65, from 0
  } rows[] = {{0, 0, 1, 14, 0, 0x3}, {0, 0, 0, 14, 0, 0x0}, {1, 1, 1, 14, 0, 0x1}, {1, 0, 1, 14, 0, 0x2},
              {1, 0, 0, 14, 0, 0x0}, {0, 0, 1, 13, 0, 0x0}, {0, 0, 1, 13, 1, 0x3}};
  adapter()->igaCurrentDevices[0] = 1;
  const uint32_t chip = adapter()->genericChipId;
  const uint8_t revision = adapter()->revisionByte;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.samm << r.iga << r.interval << " chip " << r.chip << " revision "
                                    << r.revision);
    // Starts the two low bits at 0 for every row, so a set bit can come only from the present
    // under test. Without SAMM an interval of 1 sets both bits; with it only one is set, chosen by
    // the view's igaWord: 0 gives 0x2 and 1 gives 0x1. An interval of 0 sets none.
    ZtgmCBiosWriteReg(adapter(), 0, 0x65, 0, 0xFC);
    adapter()->genericChipId = r.chip;
    adapter()->revisionByte = static_cast<uint8_t>(r.revision);
    adapter()->gpu.sammFlag = r.samm;
    adapter()->gpu.present.views[0].igaWord = r.iga;
    adapter()->gpu.present.views[0].firstLitDevice = 1;
    ResetArgs(0x1000);
    args_.Flags = DXGK_PRESENT_FLIP;
    args_.FlipInterval = r.interval;
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    EXPECT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0x65) & 0x3, r.bits);
  }
  // The real chip and revision go back in, since the fixture still has to work with this adapter
  // after the loop.
  adapter()->genericChipId = chip;
  adapter()->revisionByte = revision;
}

TEST_F(PresentTest, TheFlipStatisticSamplesTheBusyRateOncePerSecond) {
  adapter()->igaCurrentDevices[0] = 1;
  // Dword 3 receives the sampled rate and dword 2 is the lock word that guards it. The marker
  // 0xDEAD is not a possible percentage, so it shows whether a sample was taken.
  uint32_t* status = adapter()->shareInfo;
  ASSERT_NE(status, nullptr);
  status[3] = 0xDEAD;
  adapter()->gpu.engine.busy = 1;  // no activity logged since: the busy word answers 100
  ztplat::ntosAdvanceClock(1500);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(status[3], 100u);
  EXPECT_EQ(status[2], 0u);  // the lock word is given back
  // Within the second: no new sample; with the lock word held: none either.
  status[3] = 0xDEAD;
  ztplat::ntosAdvanceClock(500);
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(status[3], 0xDEADu);
  // The lock word is now held by someone else. The present must neither write the sample nor
  // release a lock it did not take, and it must not wait for it.
  status[2] = 1;
  ztplat::ntosAdvanceClock(1100);
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(status[3], 0xDEADu);
  EXPECT_EQ(status[2], 1u);
  // That present took its time as the sample's all the same: a second of
  // 10,000,000 units later is not past it, one unit more is.
  status[2] = 0;
  ztplat::ntosAdvanceClockTicks(10000000);
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(status[3], 0xDEADu);
  ztplat::ntosAdvanceClockTicks(1);
  ResetArgs(0x1000);
  args_.Flags = DXGK_PRESENT_FLIP;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(status[3], 100u);
}

// The wide command packs points as y << 16 | x instead of y << 13 | x, so dword 8 for (3000, 20)
// is 20 << 16 | 3000. The choice follows the view's largeSource mark and not the coordinates: 3000
// would still fit in 13 bits.
TEST_F(PresentTest, WideCoordinatesForLargeSourcesAndSurroundCopies) {
  makePrimary(&target_);
  adapter()->gpu.present.views[0].largeSource = 1;
  args_.DstRect = RECT{3000, 20, 3840, 60};
  args_.SrcRect = RECT{0, 0, 840, 40};
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  ASSERT_EQ(written(), 10u);
  EXPECT_EQ(dma_[2], 0x59CCB100u);
  EXPECT_EQ(dma_[8], (20u << 16) | 3000);
  EXPECT_EQ(dma_[9], (40u << 16) | 840);
  // Surround across a linked pair with three views: every rectangle twice,
  // the first with target driver id 112.
  adapter()->gpu.present.views[0].largeSource = 0;
  // The surround path is set up from several conditions together: a linked pair, the surround mark
  // and three views. largeSource is cleared first, so the wide command now has to come from
  // surround alone.
  adapter()->linked = 1;
  adapter()->linkedCount = 2;
  adapter()->gpu.present.surround = 1;
  adapter()->gpu.present.viewCount = 3;
  ResetArgs(0x1000);
  args_.DstRect = RECT{3000, 20, 3840, 60};
  args_.SrcRect = RECT{0, 0, 840, 40};
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  ASSERT_EQ(written(), 20u);
  EXPECT_EQ(dma_[2], 0x59CCB100u);
  EXPECT_EQ(dma_[12], 0x59CCB100u);
  ASSERT_EQ(patchCount(), 4u);
  EXPECT_EQ(patches_[0].DriverId, 112u);
  EXPECT_EQ(patches_[2].DriverId, 2u);
  // Room for one surround rectangle is 0x120 bytes.
  ResetArgs(0x120);
  // 0x120 is twice the 0x90 of a single copy, since each rectangle is written twice. As with plain
  // copies the room must be greater than that, so exactly 0x120 fails and nothing is written.
  args_.DstRect = RECT{0, 0, 8, 8};
  args_.SrcRect = RECT{0, 0, 8, 8};
  EXPECT_EQ(Present(), kShortDma);
  EXPECT_EQ(written(), 0u);
}

TEST_F(PresentTest, VideoPresentedOntoThePrimaryBecomesAColourKeyFill) {
  makePrimary(&target_);
  source_ = surface(81, 32, 320, 240, 1280);
  source_.flags = kAllocFlagVideoSource;
  OverlayState& o = adapter()->gpu.present.overlay;
  // The target hangs over the top by 10 and over the right edge by 196. Clipped to the primary it
  // is (900, 0)-(1024, 230), and the source shrinks by the same amounts: it starts at row 10 and
  // ends at column 1024 - 900 = 124.
  args_.DstRect = RECT{900, -10, 1220, 230};
  args_.SrcRect = RECT{0, 0, 320, 240};
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  // The overlay is off: a copy, and the overlay state takes the clipped
  // geometry (the primary is 1024 x 768).
  EXPECT_EQ(dma_[2], 0x11CCB100u);
  EXPECT_EQ(o.sourceKind, 7);
  const uint16_t target[4] = {900, 0, 1024, 230};
  const uint16_t source[4] = {0, 10, 124, 240};
  EXPECT_EQ(std::memcmp(o.targetRect, target, sizeof(target)), 0);
  EXPECT_EQ(std::memcmp(o.sourceRect, source, sizeof(source)), 0);
  EXPECT_EQ(o.colourKey, 0x00100010u);
  EXPECT_EQ(o.updateState, 4u);
  EXPECT_EQ(o.geometryChanged, 1u);
  // Again, the same geometry: unchanged; with the overlay on, a fill.
  o.enabled = o.visible = 1;
  o.geometryChanged = 0;
  ResetArgs(0x1000);
  args_.DstRect = RECT{900, -10, 1220, 230};
  args_.SrcRect = RECT{0, 0, 320, 240};
  args_.SubRectCnt = 31;
  // The rectangles are all empty, since only their number matters for the mark: 31 counts as many
  // and 30 does not.
  const RECT subs[31] = {};
  args_.pDstSubRects = subs;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(o.updateState, 5u);
  EXPECT_EQ(o.geometryChanged, 0u);
  EXPECT_EQ(o.manySubRects, 1u);
  // The driver rewrites the caller's own arguments: the copy flag is replaced by the fill flag and
  // Color by the overlay's key. A test that presents again must reset them first.
  EXPECT_EQ(args_.Flags & (DXGK_PRESENT_BLT | DXGK_PRESENT_COLORFILL), DXGK_PRESENT_COLORFILL);
  EXPECT_EQ(args_.Color, 0x00100010u);
  // Thirty sub-rectangles are not many.
  ResetArgs(0x1000);
  args_.DstRect = RECT{900, -10, 1220, 230};
  args_.SrcRect = RECT{0, 0, 320, 240};
  args_.SubRectCnt = 30;
  args_.pDstSubRects = subs;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  EXPECT_EQ(o.manySubRects, 0u);
  // A 16-bit primary keys with the same colour in 5:6:5.
  target_.bitsPerElement = 16;
  target_.format = 82;
  o.enabled = 0;
  ResetArgs(0x1000);
  args_.DstRect = RECT{0, 0, 320, 240};
  args_.SrcRect = RECT{0, 0, 320, 240};
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  // The key 0x00100010 has red and blue at 0x10, which become 2 in five bits each: 2 << 11 | 2 =
  // 0x1002.
  EXPECT_EQ(o.colourKey, 0x1002u);
  EXPECT_EQ(o.updateState, 4u);
}

// A video source keyed onto a standard surface that is not the primary: the
// overlay route leaves it a copy, written with the key mask of format 81.
TEST_F(PresentTest, VideoSourceColourKeyCopyWritesItsKey) {
  source_.flags = kAllocFlagVideoSource;
  target_.standard = 1;
  target_.standardType = 4;  // a GDI surface
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_SRCCOLORKEY;
  args_.Color = 0x00FF00FF;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  // Dword 3 is the key mask, covering the 24 colour bits, and dword 5 the key. The command
  // 0x11CCB110 differs from the plain copy 0x11CCB100 only in bit 4. Here the key does not send
  // the copy to the 3D engine, as it does for an ordinary source.
  const std::vector<uint32_t> w = words();
  ASSERT_GE(w.size(), 7u);
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 7),
            (std::vector<uint32_t>{0x25006804, 0xFFFFFFFF, 0x25006820, 0x00FFFFFF, 0x25006824, 0x00FF00FF, 0x11CCB110}));
  EXPECT_FALSE(went3D());
}

// A full-screen video (its size the mode of view 0) with the overlay in mode
// 2 shows whole: both rectangles become the source's size at the origin.
TEST_F(PresentTest, FullScreenVideoInOverlayModeTwoShowsWhole) {
  makePrimary(&target_);
  source_ = surface(81, 32, 1024, 768, 4096);
  source_.flags = kAllocFlagVideoSource;
  adapter()->gpu.present.views[0].modeWidth = 1024;
  adapter()->gpu.present.views[0].modeHeight = 768;
  OverlayState& o = adapter()->gpu.present.overlay;
  struct Row {
    uint32_t mode;
    RECT dst;
    uint16_t target[4];
  } rows[] = {
      {2, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {1, {100, 50, 1124, 818}, {100, 50, 1024, 768}},
  };
  // In mode 2 both the caller's DstRect and the overlay's target move to the origin. In mode 1
  // DstRect stays as it came, and only the overlay's copy of it is clipped, from (1124, 818) to
  // (1024, 768).
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    o.mode = r.mode;
    ResetArgs(0x1000);
    args_.DstRect = RECT{100, 50, 1124, 818};
    args_.SrcRect = RECT{0, 0, 1024, 768};
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    EXPECT_EQ(args_.DstRect.left, r.dst.left);
    EXPECT_EQ(args_.DstRect.top, r.dst.top);
    EXPECT_EQ(std::memcmp(o.targetRect, r.target, sizeof(r.target)), 0);
  }
}

// With packed-pixel support a present to the primary keeps 16 + count x
// 0x68C bytes for the conversions: one for its source (two for layout kinds
// 6-8) and as many for each other packed-pixel source whose conversion is
// due (a whole-surface request, or a pending one older than 80 ms).
TEST_F(PresentTest, PackedPixelConversionsAreReservedOnThePrimary) {
  makePrimary(&target_);
  adapter()->featureByte |= kFeaturePackedPixel;
  GpuAdapterState& g = adapter()->gpu;
  g.present.packedPixelSourceMask = 0xF;
  struct Row {
    const char* name;
    int64_t kind;
    uint32_t fullRefresh, pending;
    uint32_t reserved;
  } rows[] = {
      {"one conversion", 0, 0, 0, 16 + 0x68C},
      {"layout kind 6: two", 6, 0, 0, 16 + 2 * 0x68C},
      {"layout kind 9: one", 9, 0, 0, 16 + 0x68C},
      {"a whole-surface request: three more sources", 0, 1, 0, 16 + 4 * 0x68C},
      {"pending, converted just now: none more", 0, 0, 1, 16 + 0x68C},
  };
  // One conversion takes 0x68C = 1676 bytes, so the plain row reserves 16 + 1676 = 1692. Layout
  // kind 6 doubles the conversions, and the whole-surface request adds one for each of the three
  // other sources in the mask 0xF.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (PackedPixelRecord& record : g.packedRecords) record.layoutKind = static_cast<uint32_t>(r.kind);
    // A buffer of just the reserve is too small; 0x100 bytes more take the
    // fill. Conversions without a monitor device give their room back.
    for (const uint32_t size : {r.reserved, r.reserved + 0x100}) {
      adapter()->gpu.present.primaryPresented = 0;
      ResetArgs(size);
      args_.Flags = DXGK_PRESENT_COLORFILL;
      g_gpuPrinted.clear();
      ZtgmStubLogReset();
      g.fullRefresh[2] = r.fullRefresh;
      LARGE_INTEGER now;
      ZtgmQuerySystemTime(&now);
      for (uint32_t s = 0; s < kMaxSources; ++s) {
        g.present.conversionPending[s] = r.pending;
        // The conversion time is set to the present moment for each call. A time left from an
        // earlier row could grow older than 80 ms and would turn the pending row into one that
        // reserves more.
        g.present.conversionTime[s] = now.QuadPart;
      }
      if (size == r.reserved) {
        EXPECT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER);
        continue;
      }
      ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
      // After a successful present only the 16 bytes and the fill itself are gone from DmaSize;
      // the room reserved for conversions has been returned.
      EXPECT_EQ(args_.DmaSize, size - 16 - 4 * written());
      EXPECT_EQ(adapter()->gpu.present.primaryPresented, 1);
    }
  }
}

TEST_F(PresentTest, PrivateDataAndDirtyBoxes) {
  makePrimary(&target_);
  target_.descriptor[kDescriptorSourceId] = 1;
  // An empty box is stored inverted, with the minimum at its largest value and the maximum at 0,
  // so the first rectangle replaces it through plain minimum and maximum steps. The two rectangles
  // then grow it to their union: left 10, top 5, right 120, bottom 60. Every box of source 1 is
  // prepared, and the first two are checked to grow alike.
  for (uint32_t* b : adapter()->gpu.dirtyBoxes[1]) {
    b[0] = b[1] = 0xFFFFFFFFu;
    b[2] = b[3] = 0;
  }
  const uint32_t* box = adapter()->gpu.dirtyBoxes[1][0];
  const RECT subs[2] = {{10, 20, 40, 60}, {100, 5, 120, 30}};
  args_.SubRectCnt = 2;
  args_.pDstSubRects = subs;
  args_.pDmaBufferPrivateData = private_;
  args_.DmaBufferPrivateDataSize = sizeof(private_);
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  const uint32_t grown[4] = {10, 5, 120, 60};
  EXPECT_EQ(std::memcmp(box, grown, sizeof(grown)), 0);
  EXPECT_EQ(std::memcmp(adapter()->gpu.dirtyBoxes[1][1], grown, sizeof(grown)), 0);
  const auto* pd = reinterpret_cast<const DmaBufferPrivateData*>(private_);
  EXPECT_EQ(pd->buffer, dma_.data());
  EXPECT_EQ(pd->flags, 4u);
  EXPECT_EQ(pd->hwContextBufferId, 0u);
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_ + 128) << "the record with 64-bit pointers";
  EXPECT_EQ(device_.lastPresentedSource, 1u);
  // Under the software cursor the rectangles go into the record instead.
  adapter()->softwareCursorEnabled = 1;
  ASSERT_EQ(ZtgmStartSoftwareCursor(adapter()), 1u);
  // The record is cleared so that old contents cannot satisfy the checks. pd still points at its
  // start, and ResetArgs followed by the new private pointer makes the driver write there again.
  std::memset(private_, 0, sizeof(private_));
  ResetArgs(0x1000);
  args_.SubRectCnt = 2;
  args_.pDstSubRects = subs;
  args_.pDmaBufferPrivateData = private_;
  args_.DmaBufferPrivateDataSize = sizeof(private_);
  ASSERT_EQ(ZtGPresent_mrd(&context_, &args_), STATUS_SUCCESS);
  // The source mask has one bit per source: source 1 gives 1 << 1 = 0x2, and its rectangle is
  // entry 1. That entry holds the union of both sub-rectangles, the same right and bottom edges as
  // the dirty box above.
  EXPECT_EQ(pd->sourceMask, 0x2u);
  EXPECT_EQ(pd->presentRects[1][2], 120u);
  EXPECT_EQ(pd->presentRects[1][3], 60u);
}

// Only sources 0-3 have dirty boxes: a target of source 4 grows none.
TEST_F(PresentTest, TargetsOfSourcesPastThreeHaveNoDirtyBoxes) {
  target_.descriptor[kDescriptorSourceId] = 4;
  // All boxes start empty so that growth in any of them shows. The view words are saved as well,
  // because an index of 4 used without a check would write beyond the boxes into other adapter
  // state.
  for (auto& source : adapter()->gpu.dirtyBoxes)
    for (uint32_t* b : source) {
      b[0] = b[1] = 0xFFFFFFFFu;
      b[2] = b[3] = 0;
    }
  PresentViewWords views[kMaxSources];
  std::memcpy(views, adapter()->gpu.present.views, sizeof views);
  // A fill whose rectangle would grow any box it reached.
  args_.Flags = DXGK_PRESENT_COLORFILL;
  args_.DstRect = RECT{0, 0, 0x7FFF0000, 0x7FFF0000};
  args_.SubRectCnt = 1;
  ASSERT_EQ(Present(), STATUS_SUCCESS);
  for (auto& source : adapter()->gpu.dirtyBoxes)
    for (uint32_t* b : source) EXPECT_EQ(b[0], 0xFFFFFFFFu);
  EXPECT_EQ(std::memcmp(views, adapter()->gpu.present.views, sizeof views), 0) << "nothing past the boxes";
}

TEST_F(PresentTest, ShadowReservesAreCheckedBeforeTheyAreTaken) {
  makePrimary(&target_);
  // Both shadow records become active with the size of the primary, so each calls for its own 3D
  // copy after the main one.
  for (IgaShadowRecord& s : adapter()->gpu.present.shadow) {
    s.active = 1;
    s.bufferWidth = 1024;
    s.bufferHeight = 768;
    s.bufferFormat = 81;
    s.image[2] = 1024;
    s.image[3] = 768;
  }
  struct Row {
    uint32_t size;
    // Two 3D copies reserve 2 * 0x68C = 0xD18 bytes, and the 2D copy needs more than 0x90 on top,
    // so 0xD18 + 0x91 is the smallest size that works. On failure DmaSize must be unchanged: a
    // reserve subtracted before the check would leave the caller with a wrong size.
    NTSTATUS status;
  } rows[] = {{0x100, kShortDma}, {0xD18, kShortDma}, {0xD18 + 0x91, STATUS_SUCCESS}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    ResetArgs(r.size);
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(Present(), r.status);
    if (r.status == kShortDma) {
      EXPECT_EQ(written(), 0u);
      EXPECT_EQ(args_.DmaSize, r.size);
      EXPECT_NE(g_gpuPrintedErrors.find("ZtGPresent_mrd() DMA buffer too small.\n"), std::string::npos);
    } else {
      // The copy, then one 3D copy into each shadow buffer.
      EXPECT_EQ(written(), 10u + 2 * kProgramDwords);
      EXPECT_EQ(printed("ZtGPresent3D_mrd() entered.\n"), 2u);
    }
  }
}

TEST_F(PresentTest, PalettisedFillsAreWrittenAs16BitPieces) {
  // An 8-bit surface is filled as 16-bit pixels, each covering two columns, with the colour
  // doubled to 0x0707. Columns 3-10 give a middle piece from 16-bit pixel 2, three wide, and then
  // column 3 alone as the upper byte of pixel 1 under mask 0xFF00FF00. A right edge ending on an
  // odd column, as in 2-11, uses the lower byte of pixel 5 with 0x00FF00FF. Columns 3-5 have no
  // middle at all.
  target_ = surface(126, 8, 64, 32, 64);
  struct Row {
    int32_t left, right;
    std::vector<uint32_t> points;  // x of each piece, in 16-bit pixels
    std::vector<uint32_t> masks;   // 0: middle piece
    std::vector<uint32_t> widths;
  } rows[] = {
      {3, 10, {2, 1}, {0, 0xFF00FF00}, {3, 1}},
      {3, 4, {1}, {0xFF00FF00}, {1}},
      {4, 5, {2}, {0x00FF00FF}, {1}},
      {3, 5, {1, 2}, {0xFF00FF00, 0x00FF00FF}, {1, 1}},
      {2, 10, {1}, {0}, {4}},
      {2, 11, {1, 5}, {0, 0x00FF00FF}, {4, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.left << "-" << r.right);
    ResetArgs(0x1000);
    args_.Flags = DXGK_PRESENT_COLORFILL;
    args_.Color = 0x7;
    args_.DstRect = RECT{r.left, 4, r.right, 12};
    ASSERT_EQ(Present(), STATUS_SUCCESS);
    std::vector<uint32_t> w = words();
    size_t at = 0;
    for (size_t p = 0; p < r.points.size(); ++p) {
      const bool middle = r.masks[p] == 0;
      // Checked before the piece is read, so a short stream ends the test instead of indexing past
      // the vector. A middle piece has 12 dwords; an edge piece has 14, because it sets the mask
      // first and puts it back to all ones at the end.
      ASSERT_LE(at + (middle ? 12 : 14), w.size());
      const uint32_t* piece = &w[at];
      EXPECT_EQ(piece[middle ? 3 : 1], 0x0707u);
      if (!middle) EXPECT_EQ(piece[3], r.masks[p]);
      EXPECT_EQ(piece[7], 0x11F0A780u);
      EXPECT_EQ(piece[9], 0x00550040u);
      EXPECT_EQ(piece[10], (4u << 13) | r.points[p]);
      EXPECT_EQ(piece[11], (8u << 13) | r.widths[p]);
      if (!middle) EXPECT_EQ(piece[13], 0xFFFFFFFFu);
      at += middle ? 12 : 14;
    }
    // Every dword must belong to one of the expected pieces, so an extra piece at the end also
    // fails.
    EXPECT_EQ(at, w.size());
  }
  // 160 bytes of room per rectangle.
  ResetArgs(159);
  args_.Flags = DXGK_PRESENT_COLORFILL;
  args_.DstRect = RECT{3, 4, 10, 12};
  EXPECT_EQ(Present(), kShortDma);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  EXPECT_NE(g_gpuPrinted.find("ZtGColorFillfor8bpp_mrd() entered.\n"), std::string::npos);
}

}  // namespace

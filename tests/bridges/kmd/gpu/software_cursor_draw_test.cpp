// The software cursor inside a conversion: the draw step saves the screen
// under the cursor and copies a colour cursor over the primary or blends a
// monochrome one with it (the 3D engine), the restore step puts the saved
// pixels back, all run by the chip from the present's DMA buffer; hidden
// cursors leave the screen alone, a failed allocation turns the software cursor
// off, and the reset asks every source for a whole-surface conversion.
#include <allocation_private_data.h>
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter_control.h"
#include "gpu/blit_builder.h"
#include "gpu/software_cursor.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu_fixture.h"
#include "ntos_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t kMono = 0x1, kColour = 0x2;
// Local-memory places of the test's ring, DMA buffer and primary.
constexpr uint32_t kRing = 0x1800000;
constexpr uint32_t kDma = 0x1810000;
constexpr uint32_t kPrimary = 0x1900000;
constexpr uint32_t kWidth = 256, kHeight = 128, kPitch = 1024;
constexpr uint32_t kBackground = 0xFF203040;

class SoftwareCursorDrawTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    adapter()->softwareCursorEnabled = 1;
    ASSERT_EQ(ZtgmStartSoftwareCursor(adapter()), 1u);
    for (uint32_t s = 0; s < 3; ++s) {
      adapter()->gpu.present.views[s].bitsPerPixel = 32;
      adapter()->gpu.present.views[s].modeWidth = 1024;
      adapter()->gpu.present.views[s].modeHeight = 768;
    }
    ZtgmInitSoftwareCursorSlots(adapter());
    hw_ = adapterDefault();
    primary_.format = 0x51;
    primary_.width = kWidth;
    primary_.height = kHeight;
    primary_.pitch = kPitch;
    primary_.pitchInElements = kWidth;
    primary_.alignedHeight = kHeight;
    primary_.segmentId = 1;
    primary_.descriptor[kDescriptorSourceId] = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) *pixel(x, y) = kBackground + x + (y << 8);
    list_[2].hDeviceSpecificAllocation = &primary_;
    list_[2].Flags = 1u << 1;  // segment 1: resident
    list_[2].PhysicalAddress.QuadPart = kPrimary;
    startPresent();
  }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(hw_) + offset); }
  uint32_t* pixel(uint32_t x, uint32_t y) { return local(kPrimary + y * kPitch + x * 4); }
  uint32_t original(uint32_t x, uint32_t y) { return kBackground + x + (y << 8); }
  uint32_t& record(uint32_t s, uint32_t w) { return adapter()->shareInfo[23 + s * 15 + w]; }
  void startPresent() {
    args_ = DXGKARG_PRESENT{};
    args_.pDmaBuffer = local(kDma);
    args_.DmaSize = 0x4000;
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_;
    args_.PatchLocationListOutSize = 20;
  }
  uint32_t written() const {
    return static_cast<uint32_t>(static_cast<uint8_t*>(args_.pDmaBuffer) - adapterVideoMemory(hw_) - kDma);
  }
  // Runs what the steps wrote as a buffer called from a ring of the test's own.
  void run() {
    const uint32_t words = written() / 4;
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
  NTSTATUS shape(uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, const void* pixels) {
    DXGKARG_SETPOINTERSHAPE a{};
    a.Flags = flags;
    a.Width = width;
    a.Height = height;
    a.Pitch = pitch;
    a.pPixels = pixels;
    return ZtGSetPointerShape_mrd(adapter(), &a);
  }
  NTSTATUS position(int32_t x, int32_t y, bool visible) {
    DXGKARG_SETPOINTERPOSITION a{};
    a.X = x;
    a.Y = y;
    a.Flags = visible ? DXGK_POINTERPOSITION_VISIBLE : 0;
    return ZtGSetPointerPosition_mrd(adapter(), &a);
  }
  uint8_t* dmaStart() { return adapterVideoMemory(hw_) + kDma; }
  ZtAdapter* hw_ = nullptr;
  KmdAllocation primary_{};
  DXGK_ALLOCATIONLIST list_[3]{};
  D3DDDI_PATCHLOCATIONLIST patches_[20]{};
  DXGKARG_PRESENT args_{};
};

TEST_F(SoftwareCursorDrawTest, TheCursorIsDrawnForTheConversionAndTakenOutAfterIt) {
  // A 2x2 colour pointer at (100, 50).
  const uint32_t colour[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  ASSERT_EQ(shape(kColour, 2, 2, 8, colour), STATUS_SUCCESS);
  ASSERT_EQ(position(100, 50, true), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), 1u);
  EXPECT_EQ(written(), 80u);  // the save and the draw, ten dwords each
  const uint32_t* w = reinterpret_cast<const uint32_t*>(dmaStart());
  EXPECT_EQ(w[0], 0x25006804u);
  EXPECT_EQ(w[2], 0x59CCB100u);
  EXPECT_EQ(w[3], adapter()->cursorBase + 0x8000);  // the save area
  EXPECT_EQ(w[5], kPrimary);                         // patched at once
  EXPECT_EQ(w[12], 0x59CCB102u);                     // the draw: flag bit 0 into the command
  EXPECT_EQ(w[13], kPrimary);
  EXPECT_EQ(w[15], adapter()->cursorBase + 0x4000);  // image buffer 1 holds the shape
  ASSERT_EQ(static_cast<D3DDDI_PATCHLOCATIONLIST*>(args_.pPatchLocationListOut) - patches_, 2);
  EXPECT_EQ(patches_[0].PatchOffset, 20u);
  EXPECT_EQ(patches_[0].Value, 1u);
  EXPECT_EQ(patches_[0].DriverId, 1u);
  EXPECT_EQ(patches_[0].SplitOffset, 0u);
  EXPECT_EQ(patches_[1].PatchOffset, 52u);
  EXPECT_EQ(patches_[1].Value, 2u);
  EXPECT_EQ(patches_[1].DriverId, 2u);
  EXPECT_EQ(patches_[1].SplitOffset, 40u);
  EXPECT_EQ(list_[2].Flags & 1u, 1u);  // the primary is written
  EXPECT_EQ(record(0, 5), 100u);
  EXPECT_EQ(record(0, 6), 50u);
  run();
  // The primary shows the cursor's pixels at its position...
  EXPECT_EQ(*pixel(100, 50), 0xFF0000FFu);
  EXPECT_EQ(*pixel(101, 50), 0xFF00FF00u);
  EXPECT_EQ(*pixel(100, 51), 0xFFFF0000u);
  EXPECT_EQ(*pixel(101, 51), 0xFFFFFFFFu);
  EXPECT_EQ(*pixel(102, 50), 0u);  // the rest of the 64x64 image is zero
  EXPECT_EQ(*pixel(99, 50), original(99, 50));
  EXPECT_EQ(*pixel(100, 49), original(100, 49));
  // ...and the save area what was under it.
  const uint8_t* save = adapterVideoMemory(hw_) + adapter()->cursorBase + 0x8000;
  uint32_t saved;
  std::memcpy(&saved, save + 256 + 4, 4);
  EXPECT_EQ(saved, original(101, 51));

  // The pointer moves before the restore: the pixels go back where they came from.
  ASSERT_EQ(position(10, 10, true), STATUS_SUCCESS);
  startPresent();
  ASSERT_EQ(ZtgmSoftwareCursorRestore(adapter(), &args_, dmaStart()), 1u);
  EXPECT_EQ(written(), 40u);
  ASSERT_EQ(static_cast<D3DDDI_PATCHLOCATIONLIST*>(args_.pPatchLocationListOut) - patches_, 1);
  EXPECT_EQ(patches_[0].PatchOffset, 12u);
  EXPECT_EQ(patches_[0].Value, 2u);
  EXPECT_EQ(patches_[0].DriverId, 2u);
  EXPECT_EQ(w[3], kPrimary);
  EXPECT_EQ(w[5], adapter()->cursorBase + 0x8000);
  run();
  for (uint32_t y = 48; y < 116; ++y)
    for (uint32_t x = 96; x < 166; ++x) ASSERT_EQ(*pixel(x, y), original(x, y)) << x << "," << y;
  EXPECT_EQ(*pixel(10, 10), original(10, 10));
}

// A pointer that came as a monochrome AND/XOR pair is blended over the
// screen by the 3D engine: transparent pixels leave the screen, inverting
// ones invert it, black and white ones replace it; the rest of the 64 x 64
// image is transparent. The blend reads the shader area's cursor program
// and the screen as its second source.
TEST_F(SoftwareCursorDrawTest, AMonoPointerIsBlendedOverTheScreen) {
  // Four pixels: AND 1100, XOR 0101 -> transparent, inverting, black, white.
  const uint8_t mono[2] = {0xC0, 0x50};
  // A primary of format 80, whose texels the blend reads as they are
  // stored (the chip decodes format 81 from sRGB).
  primary_.format = 80;
  ASSERT_EQ(shape(kMono, 4, 1, 1, mono), STATUS_SUCCESS);
  ASSERT_EQ(position(100, 50, true), STATUS_SUCCESS);
  const uint32_t counted = adapter()->blit3dCount;
  ASSERT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), 1u);
  EXPECT_EQ(written(), 40u + 1484u);
  EXPECT_EQ(adapter()->blit3dCount, counted + 1);
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  const uint32_t* blend = reinterpret_cast<const uint32_t*>(dmaStart()) + 10;
  const uint32_t area = adapter()->gartBuffers.shaderBase + 0x10000;
  const uint32_t image = adapter()->cursorBase + 0x4000;
  struct Slot {
    uint32_t entry, value;
  } slots[] = {{2, area},           {26, area},          {27, area},         {4, area + 0x1300},
               {43, area + 0x1300}, {44, area + 0x1300}, {28, area + 0x5F},  {29, area + 0x100},
               {35, area + 0x1200}, {54, image},         {72, image},        {59, kPrimary},
               {55, kPrimary},      {56, kPrimary}};
  for (const Slot& sl : slots) EXPECT_EQ(blend[index[sl.entry]], sl.value) << sl.entry;
  EXPECT_EQ(blend[index[16]] & 0x3FFFFu, image >> 14);
  // The save's patch, then the target, the second source and the two
  // source-address dwords of the blend, all on the primary's entry.
  ASSERT_EQ(static_cast<D3DDDI_PATCHLOCATIONLIST*>(args_.pPatchLocationListOut) - patches_, 5);
  struct Patch {
    uint32_t entry, slot, driver;
  } expected[] = {{59, 2, 48}, {19, 1, 35}, {55, 1, 100}, {56, 1, 100}};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(patches_[1 + k].PatchOffset, 40 + 4 * index[expected[k].entry]) << k;
    EXPECT_EQ(patches_[1 + k].Value, expected[k].slot) << k;
    EXPECT_EQ(patches_[1 + k].DriverId, expected[k].driver) << k;
  }
  EXPECT_EQ(list_[2].Flags & 1u, 1u);  // the primary is written
  run();
  const uint32_t under = original(101, 50);
  EXPECT_EQ(*pixel(100, 50), original(100, 50));
  EXPECT_EQ(*pixel(101, 50), 0xFF000000u | (~under & 0xFFFFFFu));
  EXPECT_EQ(*pixel(102, 50), 0xFF000000u);
  EXPECT_EQ(*pixel(103, 50), 0xFFFFFFFFu);
  EXPECT_EQ(*pixel(104, 50), original(104, 50));
  EXPECT_EQ(*pixel(100, 51), original(100, 51));
  EXPECT_EQ(*pixel(99, 50), original(99, 50));

  // The restore puts the screen back.
  startPresent();
  ASSERT_EQ(ZtgmSoftwareCursorRestore(adapter(), &args_, dmaStart()), 1u);
  run();
  for (uint32_t x = 99; x < 105; ++x) EXPECT_EQ(*pixel(x, 50), original(x, 50)) << x;
}

TEST_F(SoftwareCursorDrawTest, CursorsCutByTheScreenEdgeAreSavedAndRestoredWhole) {
  const uint32_t colour[4] = {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444};
  ASSERT_EQ(shape(kColour, 2, 2, 8, colour), STATUS_SUCCESS);
  // One column left of the screen and 20 rows above the bottom.
  ASSERT_EQ(position(-1, kHeight - 20, true), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), 1u);
  run();
  EXPECT_EQ(*pixel(0, kHeight - 20), 0xFF222222u);
  EXPECT_EQ(*pixel(0, kHeight - 19), 0xFF444444u);
  EXPECT_EQ(*pixel(62, kHeight - 1), 0u);
  EXPECT_EQ(*pixel(62, kHeight - 21), original(62, kHeight - 21));
  EXPECT_EQ(*pixel(63, kHeight - 1), original(63, kHeight - 1));
  startPresent();
  ASSERT_EQ(ZtgmSoftwareCursorRestore(adapter(), &args_, dmaStart()), 1u);
  run();
  for (uint32_t y = kHeight - 24; y < kHeight; ++y)
    for (uint32_t x = 0; x < 68; ++x) ASSERT_EQ(*pixel(x, y), original(x, y)) << x << "," << y;
}

TEST_F(SoftwareCursorDrawTest, NothingIsDrawnThatShouldNotBe) {
  const uint32_t colour[1] = {0xFF0000FF};
  const uint8_t mono[2] = {0x00, 0x00};
  struct Row {
    const char* name;
    bool colourShape, visible, enabled;
    int32_t x;
    uint32_t draw, bytes;
  } rows[] = {
      {"hidden", true, false, true, 5, 1, 0},
      {"software cursor off", true, true, false, 5, 1, 0},
      {"off the screen", true, true, true, static_cast<int32_t>(kWidth), 0, 0},
      {"a mono shape: the save and the 3D blend", false, true, true, 5, 1, 40 + 1484},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter()->softwareCursorEnabled = 1;
    ASSERT_EQ(r.colourShape ? shape(kColour, 1, 1, 4, colour) : shape(kMono, 8, 1, 1, mono), STATUS_SUCCESS);
    ASSERT_EQ(position(r.x, 5, r.visible), STATUS_SUCCESS);
    adapter()->softwareCursorEnabled = r.enabled;
    startPresent();
    EXPECT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), r.draw);
    EXPECT_EQ(written(), r.bytes);
    if (r.draw == 1) {
      EXPECT_EQ(ZtgmSoftwareCursorRestore(adapter(), &args_, dmaStart()), 1u);
      EXPECT_EQ(written(), r.bytes ? r.bytes + 40 : 0u);  // the restore's copy after a drawn cursor
    }
    EXPECT_EQ(adapter()->softwareCursorEnabled, r.enabled ? 1u : 0u);
  }
}

TEST_F(SoftwareCursorDrawTest, AFailedAllocationTurnsTheSoftwareCursorOff) {
  const uint32_t colour[1] = {0xFF0000FF};
  ASSERT_EQ(shape(kColour, 1, 1, 4, colour), STATUS_SUCCESS);
  ASSERT_EQ(position(5, 5, true), STATUS_SUCCESS);
  // Blocks of the three surface descriptions ('ptrs', 'pmrs', 'pkrs') and
  // of the work area ('begi').
  const auto blocks = [] {
    return ntosPoolBlocks(0x73727470u) + ntosPoolBlocks(0x73726D70u) + ntosPoolBlocks(0x73726B70u) +
           ntosPoolBlocks(0x69676562u);
  };
  const uint32_t before = blocks();
  // The work area, then each of the three descriptions.
  for (uint32_t nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    adapter()->softwareCursorEnabled = 1;
    ntosFailPoolAllocation(nth);
    EXPECT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), 0u);
    ntosFailPoolAllocation(0);
    EXPECT_EQ(written(), 0u);
    EXPECT_EQ(adapter()->softwareCursorEnabled, 0u);
    EXPECT_EQ(blocks(), before);
  }
  // Set up once, the descriptions stay until they are freed.
  adapter()->softwareCursorEnabled = 1;
  ASSERT_EQ(ZtgmSoftwareCursorDraw(adapter(), &args_, dmaStart()), 1u);
  EXPECT_EQ(blocks(), before + 3);
  ZtgmFreeSoftwareCursorBuffers(adapter());
  EXPECT_EQ(blocks(), before);
}

TEST_F(SoftwareCursorDrawTest, TheResetAsksForWholeSurfaceConversionsAndTurnsTheCursorOff) {
  adapter()->gpu.present.views[1].modeWidth = 0;
  adapter()->gpu.present.views[1].modeHeight = 0;
  adapter()->gpu.present.views[2].modeWidth = 800;
  adapter()->gpu.present.views[2].modeHeight = 600;
  for (auto& source : adapter()->gpu.dirtyBoxes)
    for (auto& box : source) box[0] = box[1] = 0xFFFFFFFFu, box[2] = box[3] = 0;
  ZtgmResetSoftwareCursor(adapter());
  EXPECT_EQ(adapter()->softwareCursorEnabled, 0u);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(adapter()->gpu.fullRefresh[s], 1u) << s;
  for (uint32_t b = 0; b < 2; ++b) {
    const uint32_t* zero = adapter()->gpu.dirtyBoxes[0][b];
    EXPECT_EQ(zero[0], 0u);
    EXPECT_EQ(zero[2], 1024u);
    EXPECT_EQ(zero[3], 768u);
    EXPECT_EQ(adapter()->gpu.dirtyBoxes[1][b][0], 0xFFFFFFFFu);  // no source mode: left alone
    EXPECT_EQ(adapter()->gpu.dirtyBoxes[2][b][2], 800u);
    EXPECT_EQ(adapter()->gpu.dirtyBoxes[2][b][3], 600u);
  }
}

}  // namespace

// The software cursor's start and stop and its redraw thread: the start
// makes the ten-slot command ring in the aperture, the workspace, the
// redraw hook and the thread, the stop gives everything back; a pointer
// that moves without a present is redrawn by the thread (woken from the
// vertical blank through the DPC) as a conversion of the unchanged primary
// in a command slot, written into the engine's ring, whose output buffer
// the chip fills with the converted picture and the cursor in it.
#include <allocation_private_data.h>
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/ddi_table.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "gpu/cursor_redraw.h"
#include "gpu/engine_2d.h"
#include "gpu/software_cursor.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "ntos_control.h"
#ifdef ZT_HAVE_PNG
#include "support/png_pixels.h"
#endif

namespace {

using namespace ztplat;

constexpr ULONG kWorkspaceTag = 0x73777263u;
constexpr uint32_t kPrimary = 0x1900000;
constexpr uint32_t kOutput[2] = {0x1A00000, 0x1B00000};
constexpr uint32_t kWidth = 128, kHeight = 96, kPitch = kWidth * 4;
constexpr uint32_t kColour = 0x2;

// Byte offset of (x, y) in a tiled surface of 32-bit pixels: 16 KB tiles of
// 64 x 64, the in-tile address bits above the two byte bits taken from
// x0 x1 y0 y1 x2 y2 x3 y3 x4 y4 x5 y5.
uint32_t tiled(uint32_t x, uint32_t y, uint32_t pitchTiles) {
  const char order[] = "xxyyxyxyxyxy";
  const uint32_t bitOf[] = {0, 1, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  uint32_t in = 0;
  for (uint32_t i = 0; i < 12; ++i) in |= (((order[i] == 'x' ? x : y) >> bitOf[i]) & 1) << (2 + i);
  return ((y / 64) * pitchTiles + x / 64) * 16384 + in;
}

class SoftwareCursorThread : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
  }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(hw_) + offset); }
  uint32_t& record(uint32_t s, uint32_t w) { return adapter()->shareInfo[23 + s * 15 + w]; }
  // The software cursor running for a grey primary (level 200) shown on a
  // 10-bit grey monitor of one part, as the start and a commit leave it.
  void startOnAGreyMonitor() {
    AdapterContext* a = adapter();
    GpuAdapterState& g = a->gpu;
    a->featureByte |= kFeaturePackedPixel;
    a->softwareCursorEnabled = 1;
    ASSERT_EQ(ZtgmStartSoftwareCursor(a), 1u);
    ZtgmInitSoftwareCursorSlots(a);
    g.present.packedPixelSourceMask = 0x1;
    g.present.views[0].bitsPerPixel = 32;
    g.present.views[0].modeWidth = kWidth;
    g.present.views[0].modeHeight = kHeight;
    g.present.views[0].igaWord = 0;
    g.present.sourceAddress[0] = kPrimary;
    g.reservedScanOut[0][0] = kOutput[0];
    g.reservedScanOut[0][1] = kOutput[1];
    for (auto& box : g.dirtyBoxes[0]) box[0] = box[1] = 0xFFFFFFFFu, box[2] = box[3] = 0;
    PackedPixelRecord& pp = g.packedRecords[0];
    pp = PackedPixelRecord{};
    pp.outputWidth = kWidth;
    pp.outputHeight = kHeight;
    pp.outputBitsPerPixel = 32;
    pp.valid = 1;
    pp.jobMode = 1;
    pp.lutKind = 1;
    pp.layoutKind = 1;
    pp.outputFormat = 80;
    pp.outputDevice = 0x1;
    // Level 200 in every pixel of the primary's four tiles (2 x 2 of 64 x 64).
    for (uint32_t i = 0; i < 4 * 4096; ++i) local(kPrimary)[i] = 0xFFC8C8C8;
    std::memset(local(kOutput[1]), 0, kPitch * kHeight);
    g.engine.mask1 = 0x5;
  }
  // A vertical blank of controller 1; the DPC wakes the redraw thread.
  void blank() {
    adapterRaiseStatus(hw_, 0x1, 0);
    EXPECT_TRUE(ZtgInterruptRoutine(adapter(), 0));
    ntosRunDpcs();
    ASSERT_TRUE(ntosWaitSystemThreadsIdle());
  }
  // The first submission (a null buffer), after which redraws run.
  void firstSubmission() {
    DXGKARG_SUBMITCOMMAND first{};
    first.Flags = 1;
    first.SubmissionFenceId = 1;
    ASSERT_EQ(ZtGSubmitCommand(adapter(), &first), STATUS_SUCCESS);
  }
  // A mode change of source 0 to its 128 x 96 tiled primary: IGA1 takes the
  // stride (the start address waits for the cursor's flips).
  void modeChange() {
    primary_.format = 80;
    primary_.bitsPerElement = 32;
    primary_.width = kWidth;
    primary_.height = kHeight;
    primary_.pitch = kPitch;
    primary_.swizzled = 1;
    primary_.tilesAcross = 2;
    primary_.standard = 1;
    DXGKARG_SETVIDPNSOURCEADDRESS flip{};
    flip.PrimarySegment = 1;
    flip.PrimaryAddress.QuadPart = kPrimary;
    flip.hAllocation = &primary_;
    flip.Flags = DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE;
    ASSERT_EQ(ZtGSetVidPnSourceAddress_mrd(adapter(), &flip), STATUS_SUCCESS);
  }
  // What controller 1 shows, read through its scan-out as a saved frame is.
  // The pointer of shape s at (x, y) on the grey monitor: the thread
  // redraws at the first blank, the chip runs the redraw, and the next blank
  // puts the redrawn buffer on 0x81C0; *shown is the frame controller 1
  // shows then.
  void showAt(const DXGKARG_SETPOINTERSHAPE& s, int x, int y, std::vector<uint32_t>* shown) {
    ASSERT_EQ(ZtGSetPointerShape_mrd(adapter(), &s), STATUS_SUCCESS);
    DXGKARG_SETPOINTERPOSITION p{};
    p.X = x;
    p.Y = y;
    p.Flags = DXGK_POINTERPOSITION_VISIBLE;
    ASSERT_EQ(ZtGSetPointerPosition_mrd(adapter(), &p), STATUS_SUCCESS);
    firstSubmission();
    blank();
    ASSERT_EQ(adapter()->gpu.cursorRedraw->queues[0].count, 1);
    adapterRunCommands(hw_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(hw_, &text), kEngineRunning) << text;
    blank();
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C0, 4), (kOutput[1] >> 2) | 0x80000000u);
    *shown = frame();
  }
  std::vector<uint32_t> frame() {
    ntosAdvanceClock(17);
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(adapterReadScanout(hw_, 0, kWidth, kHeight, 32, &pixels));
    pixels.resize(size_t{kWidth} * kHeight);
    return pixels;
  }
  ZtAdapter* hw_ = nullptr;
  KmdAllocation primary_{};
};

TEST_F(SoftwareCursorThread, TheStartMakesTheRingWorkspaceAndThreadAndTheStopGivesThemBack) {
  AdapterContext* a = adapter();
  const uint32_t taken = a->gart.takenFromTop;
  const uint32_t threads = ntosSystemThreadCount();
  a->softwareCursorEnabled = 0;
  EXPECT_EQ(ZtgmStartSoftwareCursor(a), 0u) << "the software-cursor word is off";
  EXPECT_EQ(a->gpu.cursorRedraw, nullptr);
  a->softwareCursorEnabled = 1;
  ASSERT_EQ(ZtgmStartSoftwareCursor(a), 1u);
  EXPECT_TRUE(ZtgmSoftwareCursorActive(a));
  CursorRedraw* r = a->gpu.cursorRedraw;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(a->gart.takenFromTop, taken + 40) << "0x28000 bytes of GART pages";
  EXPECT_GE(r->ringGpu, a->videoMemorySize);
  for (uint32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(r->ring.slots[k].gpu, static_cast<uint32_t>(r->ringGpu + k * 0x4000));
    EXPECT_EQ(r->ring.slots[k].cpu, r->ringCpu + k * 0x4000);
  }
  ASSERT_NE(r->workspace, nullptr);
  EXPECT_EQ(r->workspace->present.DmaSize, 0x4000u);
  EXPECT_EQ(r->workspace->present.AllocationListSize, 3u);
  EXPECT_EQ(r->workspace->present.PatchLocationListOutSize, 20u);
  // The whole private record (128 bytes with 64-bit pointers): with less the
  // submission does not read it, and the redraw's fence went to word 0.
  EXPECT_EQ(r->workspace->present.DmaBufferPrivateDataSize, 128u);
  EXPECT_EQ(r->workspace->submit.DmaBufferPrivateDataSize, 128u);
  EXPECT_EQ(r->workspace->present.Flags, static_cast<UINT>(DXGK_PRESENT_BLT));
  EXPECT_EQ(r->workspace->present.SubRectCnt, 0u);
  EXPECT_EQ(r->workspace->submit.Flags, 0u);
  EXPECT_EQ(r->workspace->submit.FlipInterval, 0u);
  EXPECT_EQ(r->workspace->submit.hContext, &r->workspace->context);
  EXPECT_EQ(r->workspace->context.device->adapter, a);
  EXPECT_EQ(a->gpu.cursorRedrawHook, &ZtgmRedrawSoftwareCursor);
  EXPECT_NE(a->gpu.cursorSpinLock, nullptr);
  EXPECT_EQ(ntosSystemThreadCount(), threads + 1);
  EXPECT_EQ(ntosPoolBlocks(kWorkspaceTag), 1u);

  ZtgmStopSoftwareCursor(a);
  EXPECT_FALSE(ZtgmSoftwareCursorActive(a));
  EXPECT_EQ(a->gpu.cursorRedraw, nullptr);
  EXPECT_EQ(a->gpu.cursorRedrawHook, nullptr);
  EXPECT_EQ(a->gart.takenFromTop, taken);
  EXPECT_EQ(ntosPoolBlocks(kWorkspaceTag), 0u);
  EXPECT_TRUE(ntosWaitSystemThreadsIdle());
  EXPECT_EQ(ntosSystemThreadCount(), threads);
  EXPECT_EQ(a->softwareCursorEnabled, 0u) << "the stop resets the software cursor";
}

// A grey primary shown on a 10-bit grey monitor of one part; a colour
// pointer moves without a present. At the next vertical blank the thread
// converts the primary with the pointer drawn in, into output buffer 1;
// the chip runs it from the engine's ring, and the primary is left as it
// was.
TEST_F(SoftwareCursorThread, AMovedPointerIsRedrawnByTheThreadIntoTheConvertedPicture) {
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  startOnAGreyMonitor();

  // A 2x2 pointer of levels 100 and 50 at (20, 10).
  const uint32_t shape[4] = {0xFF646464, 0xFF323232, 0xFF323232, 0xFF646464};
  DXGKARG_SETPOINTERSHAPE s{};
  s.Flags = kColour;
  s.Width = s.Height = 2;
  s.Pitch = 8;
  s.pPixels = shape;
  ASSERT_EQ(ZtGSetPointerShape_mrd(a, &s), STATUS_SUCCESS);
  DXGKARG_SETPOINTERPOSITION p{};
  p.X = 20;
  p.Y = 10;
  p.Flags = DXGK_POINTERPOSITION_VISIBLE;
  ASSERT_EQ(ZtGSetPointerPosition_mrd(a, &p), STATUS_SUCCESS);
  EXPECT_EQ(g.cursorMovedFlags[0] & 0x4, 0x4u);

  // A blank wakes the thread through the DPC; before the engine's first
  // submission it draws nothing.
  CursorRedraw* r = g.cursorRedraw;
  blank();
  EXPECT_EQ(r->ring.inFlight, 0);
  EXPECT_EQ(r->redrawRequest & 0x1, 1) << "the request waits";
  // The first submission (a null buffer) lets the next blank's redraw run.
  firstSubmission();
  blank();
  EXPECT_EQ(r->ring.inFlight, 1);
  EXPECT_EQ(r->ring.lastAssigned, 1u);
  EXPECT_EQ(r->ring.slots[0].sequence, 1u);
  EXPECT_EQ(r->ring.writeIndex, 1u);
  EXPECT_EQ(r->queues[0].count, 1);
  EXPECT_EQ(r->queues[0].entries[0].address, kOutput[1]);
  EXPECT_EQ(r->queues[0].entries[0].sequence, 1u);
  EXPECT_EQ(g.cursorMovedFlags[0], 0u);
  EXPECT_EQ(r->redrawRequest & 0x1, 0);
  EXPECT_EQ(record(0, 5), 20u) << "drawn at the pointer's position";

  adapterRunCommands(hw_);
  std::string text;
  EXPECT_EQ(adapterEngineStatus(hw_, &text), kEngineRunning) << text;
  // The shared primary is tiled, and so is the output buffer made from it.
  EXPECT_EQ(r->workspace->primary.swizzled, 1u);
  const uint32_t pitchTiles = r->workspace->primary.tilesAcross;
  auto out = [&](uint32_t x, uint32_t y) { return *local(kOutput[1] + tiled(x, y, pitchTiles)); };
  EXPECT_EQ(out(20, 10), 0xFF646400u);
  EXPECT_EQ(out(21, 10), 0xFF323200u);
  EXPECT_EQ(out(20, 11), 0xFF323200u);
  EXPECT_EQ(out(21, 11), 0xFF646400u);
  EXPECT_EQ(out(19, 10), 0xFFC8C800u) << "left of the pointer";
  EXPECT_EQ(out(20, 9), 0xFFC8C800u) << "above it";
  EXPECT_EQ(out(22, 10), 0xFF000000u) << "the rest of the 64 x 64 image is clear";
  EXPECT_EQ(*local(kPrimary + tiled(20, 10, pitchTiles)), 0xFFC8C8C8u) << "the primary is restored";

  // The monitor's controller: a mode change gives IGA1 the tiled stride of
  // the 128-pixel surface (two tile columns) and, the cursor running, not
  // the start address; the blank after the chip has passed the slot's fence
  // puts the redrawn buffer on 0x81C0, and the frame read through the
  // scan-out, as a saved frame is, shows the pointer at (20, 10).
  adapterRegPoke(hw_, kAdapterMmio, 0x81C0, 4, 0);
  modeChange();
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C0, 4), 0u);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C8, 4), 0xC0000040u);
  EXPECT_EQ(ZtgmFencePage(a)[12], 1u) << "the slot's fence, in the software cursor's word";
  blank();
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C0, 4), (kOutput[1] >> 2) | 0x80000000u);
  const std::vector<uint32_t> shown = frame();
  struct Pixel {
    uint32_t x, y, value;
  } pixels[] = {{20, 10, 0xFF646400}, {21, 10, 0xFF323200}, {20, 11, 0xFF323200}, {21, 11, 0xFF646400},
                {19, 10, 0xFFC8C800}, {20, 9, 0xFFC8C800}, {22, 10, 0xFF000000}};
  for (const Pixel& px : pixels) EXPECT_EQ(shown[px.y * kWidth + px.x], px.value) << px.x << "," << px.y;
#ifdef ZT_HAVE_PNG
  // Saved as the graphics kernel saves a display's frames.
  const std::string path = (std::filesystem::temp_directory_path() / "zt-software-cursor-frame.png").string();
  std::string why;
  ASSERT_TRUE(dxgkWritePng(path, kWidth, kHeight, shown, &why)) << why;
  zttest::PngPixels saved;
  ASSERT_TRUE(zttest::readPng(path, &saved));
  std::filesystem::remove(path);
  for (const Pixel& px : pixels) EXPECT_EQ(saved.at(px.x, px.y), px.value & 0xFFFFFFu) << px.x << "," << px.y;
#endif
}

// A mono pointer on the packed-pixel monitor is drawn by the thread with
// the 3D blend of its 32-bit image: AND 0 XOR 0 black, AND 0 XOR 1 white,
// AND 1 XOR 0 the picture under it; the frame controller 1 shows after the
// blank carries it at its position, and nothing of it elsewhere.
TEST_F(SoftwareCursorThread, AMonoPointerIsBlendedIntoTheFrameTheControllerShows) {
  startOnAGreyMonitor();
  modeChange();
  // 16 x 2: AND rows, then XOR rows, two bytes each.
  const uint8_t mono[8] = {0x0F, 0xFF, 0xFF, 0xFF,   // AND
                           0x30, 0x00, 0x00, 0x00};  // XOR
  DXGKARG_SETPOINTERSHAPE s{};
  s.Flags = 1;  // mono
  s.Width = 16;
  s.Height = 2;
  s.Pitch = 2;
  s.pPixels = mono;
  std::vector<uint32_t> shown;
  ASSERT_NO_FATAL_FAILURE(showAt(s, 40, 30, &shown));
  struct Pixel {
    uint32_t x, y, value;
  } pixels[] = {{40, 30, 0xFF000000}, {41, 30, 0xFF000000}, {42, 30, 0xFFFFFF00}, {43, 30, 0xFFFFFF00},
                {44, 30, 0xFFC8C800}, {55, 30, 0xFFC8C800}, {40, 31, 0xFFC8C800}, {39, 30, 0xFFC8C800},
                {40, 29, 0xFFC8C800}, {0, 0, 0xFFC8C800},   {127, 95, 0xFFC8C800}};
  for (const Pixel& px : pixels) EXPECT_EQ(shown[px.y * kWidth + px.x], px.value) << px.x << "," << px.y;
}

// A masked colour pointer is not drawn by the software cursor: the thread
// still converts the picture at the pointer's move, and the frame the
// controller shows has nothing of the pointer.
TEST_F(SoftwareCursorThread, AMaskedColourPointerIsLeftOutOfTheFrame) {
  startOnAGreyMonitor();
  modeChange();
  const uint32_t masked[2] = {0x00445566, 0x03FFFFFF};
  DXGKARG_SETPOINTERSHAPE s{};
  s.Flags = 4;  // masked colour
  s.Width = 2;
  s.Height = 1;
  s.Pitch = 8;
  s.pPixels = masked;
  std::vector<uint32_t> shown;
  ASSERT_NO_FATAL_FAILURE(showAt(s, 40, 30, &shown));
  for (uint32_t x : {39u, 40u, 41u, 42u}) EXPECT_EQ(shown[30 * kWidth + x], 0xFFC8C800u) << x;
}

// A pointer moved again is redrawn into the other output buffer, which has
// not held a picture yet and so is converted whole, and then into the first
// one again, where the pointer's old place is converted back: after each
// redraw's flip the frame shows the pointer at its latest place only (the
// places lie outside each other's 64 x 64 images).
TEST_F(SoftwareCursorThread, APointerMovedAgainIsShownAtItsNewPlaceOnly) {
  startOnAGreyMonitor();
  modeChange();
  const uint32_t shape[4] = {0xFF646464, 0xFF323232, 0xFF323232, 0xFF646464};
  DXGKARG_SETPOINTERSHAPE s{};
  s.Flags = kColour;
  s.Width = s.Height = 2;
  s.Pitch = 8;
  s.pPixels = shape;
  ASSERT_EQ(ZtGSetPointerShape_mrd(adapter(), &s), STATUS_SUCCESS);
  firstSubmission();
  struct Move {
    LONG x, y;
    uint32_t shownBuffer;
  } const moves[] = {{20, 10, kOutput[1]}, {90, 70, kOutput[0]}, {5, 80, kOutput[1]}};
  std::vector<uint32_t> shown;
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
    DXGKARG_SETPOINTERPOSITION p{};
    p.X = m.x;
    p.Y = m.y;
    p.Flags = DXGK_POINTERPOSITION_VISIBLE;
    ASSERT_EQ(ZtGSetPointerPosition_mrd(adapter(), &p), STATUS_SUCCESS);
    blank();
    adapterRunCommands(hw_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(hw_, &text), kEngineRunning) << text;
    blank();
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81C0, 4), (m.shownBuffer >> 2) | 0x80000000u);
    shown = frame();
    const auto x = static_cast<uint32_t>(m.x), y = static_cast<uint32_t>(m.y);
    EXPECT_EQ(shown[y * kWidth + x], 0xFF646400u);
    EXPECT_EQ(shown[y * kWidth + x + 1], 0xFF323200u);
    EXPECT_EQ(shown[(y + 1) * kWidth + x + 1], 0xFF646400u);
    for (const Move& other : moves) {
      if (other.x == m.x) continue;
      EXPECT_EQ(shown[static_cast<uint32_t>(other.y) * kWidth + static_cast<uint32_t>(other.x) + 1], 0xFFC8C800u)
          << "not at " << other.x << "," << other.y;
    }
  }
}

}  // namespace

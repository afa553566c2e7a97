// A packed-pixel monitor's picture on the screen, through the graphics
// kernel: an adapter with packed-pixel support and the monitor file that
// makes the CRT's monitor a two-part grey panel starts, the graphics kernel
// sets the desktop's mode (the commit and the mode change's scan-out
// address), a present fills the primary, the conversion runs with it, the
// next vertical blank puts the converted picture on the monitor, and the
// frame saved of the display is that picture at the monitor's size.
#include <dxgk/dxgk_present.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "gpu/engine_2d.h"
#include "gpu_fixture.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "sandbox.h"
#ifdef ZT_HAVE_PNG
#include "support/png_pixels.h"
#endif

namespace {

using namespace ztplat;

// The CRT's monitor (id ZTM0000): a two-part sideways 10-bit grey panel of
// 1024 x 768 whose first input channel carries the right half.
const char kMonitorFile[] =
    "[Monitors]\r\nA=P1, ZTM0000\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\n"
    "Mode0_InputSignal=GRAYSCALE10\r\nMode0_Name=Gray10\r\nMode0_DispPartComposition=2PART_SIDEWAYS\r\n"
    "Mode0_ScanLineDirection=RIGHT_DOWN\r\nMode0_InputCh0_DispPartPos=1, 0\r\nMode0_InputCh1_DispPartPos=0, 0\r\n"
    "Mode0_DispTmgType=STANDARD\r\nMode0_DispAreaSize=1024, 768\r\n";
const char* const kMonitorFiles[] = {"\\SystemRoot\\System32\\kasmo_xyz.ini",
                                     "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini"};
const char kDisplayClassKey[] =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";

class PackedPixelFrame : public GpuAdapterTest {
 protected:
  void Configure() override {
    for (const char* file : kMonitorFiles) {
      const std::string host = sandboxMapPath(file);
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream(host, std::ios::binary) << kMonitorFile;
    }
    regSetDword(key(), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    regSetDword(key(), "ZTGDW_ForcePackedPixelSupport", 1);
    if (!softwareCursor_) regSetDword(key(), "ZTGDW_EnableFakeHwCursor", 0);
    regCreateKey(kDisplayClassKey);
  }
  void SetUp() override {
    // The headless session's frames go to a directory of this process,
    // named before the first present reads the setting.
    static const std::filesystem::path dir = [] {
      char pattern[] = "/tmp/zt_packed_frames_XXXXXX";
      const char* made = mkdtemp(pattern);
      return std::filesystem::path(made ? made : "");
    }();
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir);  // a case before this one removed it
    frames_ = dir;
    setenv("ZT_FRAME_DIR", dir.c_str(), 1);
    GpuAdapterTest::SetUp();
    // The monitor's vertical blanks, 60 times a second.
    adapterSetVblankPeriod(dxgkAdapterHardware(dxgk_), 0, 16);
    // The chip finds the GART where the driver laid it out.
    const AdapterContext* c = adapter();
    const AdapterGartState& gart = c->gart;
    adapterSetGart(dxgkAdapterHardware(dxgk_),
                   gart.useFrameBufferLocation ? c->apertureAddress + gart.frameBufferOffset : gart.tablePhysical,
                   gart.entryCount, 0, c->videoMemorySize);
  }
  void TearDown() override {
    adapterSetVblankPeriod(dxgkAdapterHardware(dxgk_), 0, 0);
    std::filesystem::remove_all(frames_);
    GpuAdapterTest::TearDown();
    for (const char* file : kMonitorFiles) std::filesystem::remove(sandboxMapPath(file));
  }
  // A colour fill of the primary of source 0 through Present.
  void fill(const RECT& rect, uint32_t colour) {
    if (!context_) {
      const D3DKMT_HANDLE dev = device();
      ASSERT_EQ(dxgkCreateContext(dev, DxgkContextRequest{}, &context_, nullptr), STATUS_SUCCESS);
    }
    DxgkPresentRequest r;
    r.context = context_;
    r.flags = DXGK_PRESENT_COLORFILL;
    r.color = colour;
    r.dstRect = rect;
    r.subRects = {rect};
    ASSERT_EQ(dxgkPresent(r), STATUS_SUCCESS);
  }
  D3DKMT_HANDLE context_ = 0;
  std::filesystem::path frames_;
  bool softwareCursor_ = false;  // packed-pixel support keeps the software cursor unless told
};

class PackedPixelFrameSoftwareCursor : public PackedPixelFrame {
 protected:
  PackedPixelFrameSoftwareCursor() { softwareCursor_ = true; }
};

// The desktop at 800 x 600 and then at 1024 x 768 on the grey panel. At
// its size the commit lays out a 512 x 768 picture (each pixel carries the
// right half's level in red and the left half's in green), the primary no
// longer lies at address 0, and the start's two buffers of output 0 take
// turns on controller 1. Each frame saved is the whole picture at 512 x 768:
// white everywhere, then the left half black, then a white square on the
// black half and a black one on the white half, each present converted into
// the buffer not shown.
TEST_F(PackedPixelFrame, TheSavedFrameIsTheConvertedPictureAtTheMonitorsSize) {
  AdapterContext* a = adapter();
  ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
  // At 800 x 600, a size the panel does not scan, no source is shown
  // through packed pixels.
  ASSERT_EQ(dxgkSetDisplayMode(dxgk_, 0, DxgkDisplayMode{800, 600, 32, 60}, false), STATUS_SUCCESS);
  EXPECT_EQ(a->gpu.present.packedPixelSourceMask, 0u);
  fill(RECT{0, 0, 800, 600}, 0xFF336699);
  ASSERT_EQ(dxgkWaitForIdle(dxgk_, 2000), STATUS_SUCCESS);
  EXPECT_EQ(a->gpu.packedSequence, 0u);
  // At 1024 x 768 the new primary lies elsewhere in memory.
  ASSERT_EQ(dxgkSetDisplayMode(dxgk_, 0, DxgkDisplayMode{1024, 768, 32, 60}, false), STATUS_SUCCESS);
  ASSERT_EQ(a->gpu.present.packedPixelSourceMask, 0x1u);
  ASSERT_EQ(a->gpu.packedRecords[0].outputWidth, 512u);
  ASSERT_EQ(a->gpu.packedRecords[0].outputHeight, 768u);
  // The mode change shows the first buffer, 8 tile columns wide.
  EXPECT_EQ(adapterScanoutAddress(hw, 0), 0xE478000u);
  EXPECT_EQ(adapterScanoutStride(hw, 0), 0xC0000100u);

  struct Pixel {
    uint32_t x, y, rgb;
  };
  struct Step {
    const char* what;
    RECT rect;  // filled by one present
    uint32_t colour;
    uint32_t shown;  // the buffer on the monitor afterwards
    std::vector<Pixel> pixels;
  } const steps[] = {
      {"white", RECT{0, 0, 1024, 768}, 0xFFFFFFFF, 0xAC78000,
       {{0, 0, 0xFFFF00}, {511, 0, 0xFFFF00}, {0, 767, 0xFFFF00}, {511, 767, 0xFFFF00}, {256, 384, 0xFFFF00}}},
      {"the left half black", RECT{0, 0, 512, 768}, 0xFF000000, 0xE478000,
       {{0, 0, 0xFF0000}, {511, 0, 0xFF0000}, {0, 767, 0xFF0000}, {511, 767, 0xFF0000}, {256, 384, 0xFF0000}}},
      {"a white square on the black half", RECT{100, 200, 110, 210}, 0xFFFFFFFF, 0xAC78000,
       {{100, 200, 0xFFFF00}, {109, 209, 0xFFFF00}, {99, 200, 0xFF0000}, {110, 209, 0xFF0000}, {100, 210, 0xFF0000},
        {88, 300, 0xFF0000}, {0, 0, 0xFF0000}}},
      // The other buffer takes both squares: what changed since it was
      // last written.
      {"a black square on the white half", RECT{600, 300, 620, 310}, 0xFF000000, 0xE478000,
       {{88, 300, 0x000000}, {107, 309, 0x000000}, {87, 300, 0xFF0000}, {108, 305, 0xFF0000}, {88, 310, 0xFF0000},
        {100, 200, 0xFFFF00}, {109, 209, 0xFFFF00}, {110, 209, 0xFF0000}, {0, 0, 0xFF0000}, {511, 767, 0xFF0000}}},
  };
  uint32_t saved = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    fill(step.rect, step.colour);
    // As the present thunk saves it: the frame waits for the blanks that
    // put the converted picture on the monitor.
    EXPECT_FALSE(dxgkFramePresented(context_, 0, std::string(), 0, RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}));
    ++saved;
    EXPECT_EQ(adapterScanoutAddress(hw, 0), step.shown);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(dxgkReadDisplaySource(dxgk_, 0, &width, &height, &shown));
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 768u);
#ifdef ZT_HAVE_PNG
    zttest::PngPixels frame;
    const std::string name = "source0-" + std::to_string(saved) + ".png";
    ASSERT_TRUE(zttest::readPng((frames_ / name).string(), &frame)) << name;
    EXPECT_EQ(frame.width, 512u);
    EXPECT_EQ(frame.height, 768u);
    for (const Pixel& p : step.pixels) EXPECT_EQ(frame.at(p.x, p.y), p.rgb) << "(" << p.x << ", " << p.y << ")";
#endif
  }
  EXPECT_EQ(a->gpu.packedSequence, 4u) << "one conversion per present";
  EXPECT_NE(dxgkAllocationAddress(dxgkPrimarySurface(dxgk_, 0)), 0u) << "the primary the conversions read";
}

// With the software cursor (the default with packed-pixel support), as the
// start and a commit leave it: a present only fills the primary, and the
// cursor's redraw thread converts it with the pointer drawn in, woken at
// the blank after the pointer moved. Three blanks after the present the
// monitor shows the converted picture with the pointer: a 2 x 2 colour pointer of levels
// 100 and 50 at (20, 10) on the white desktop shows in green (the left
// half), beside the right half's white in red. (The rest of the pointer's
// 64 x 64 image is not checked here.)
TEST_F(PackedPixelFrameSoftwareCursor, APointerOnTheDesktopIsInTheConvertedPictureTheThreadRedraws) {
  AdapterContext* a = adapter();
  ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
  ASSERT_TRUE(ZtgmSoftwareCursorActive(a));
  ASSERT_EQ(dxgkSetDisplayMode(dxgk_, 0, DxgkDisplayMode{1024, 768, 32, 60}, false), STATUS_SUCCESS);
  ASSERT_EQ(a->gpu.present.packedPixelSourceMask, 0x1u);
  const uint32_t shape[4] = {0xFF646464, 0xFF323232, 0xFF323232, 0xFF646464};
  DXGKARG_SETPOINTERSHAPE s{};
  s.Flags = 0x2;  // colour
  s.Width = s.Height = 2;
  s.Pitch = 8;
  s.pPixels = shape;
  ASSERT_EQ(dxgkSetPointerShape(dxgk_, s), STATUS_SUCCESS);
  DXGKARG_SETPOINTERPOSITION p{};
  p.X = 20;
  p.Y = 10;
  p.Flags = DXGK_POINTERPOSITION_VISIBLE;
  ASSERT_EQ(dxgkSetPointerPosition(dxgk_, p), STATUS_SUCCESS);
  fill(RECT{0, 0, 1024, 768}, 0xFFFFFFFF);
  ASSERT_EQ(dxgkWaitForIdle(dxgk_, 2000), STATUS_SUCCESS);
  EXPECT_EQ(a->gpu.packedSequence, 0u) << "the present converts nothing itself";
  // Three blanks: the thread converts after the first, the interrupt routine
  // puts the buffer on the controller at the next, and it latches at the
  // third (the wait of a saved frame).
  for (uint32_t ms = 0; ms < 50; ++ms) {
    ntosAdvanceClock(1);
    dxgkPump(dxgk_);
  }
  const uint32_t shown = adapterScanoutAddress(hw, 0);
  EXPECT_TRUE(shown == 0xE478000u || shown == 0xAC78000u) << std::hex << shown;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> frame;
  ASSERT_TRUE(dxgkReadDisplaySource(dxgk_, 0, &width, &height, &frame));
  ASSERT_EQ(width, 512u);
  ASSERT_EQ(height, 768u);
  struct Pixel {
    uint32_t x, y, rgb;
  } const pixels[] = {{20, 10, 0xFF6400}, {21, 10, 0xFF3200}, {20, 11, 0xFF3200}, {21, 11, 0xFF6400},
                      {19, 10, 0xFFFF00}, {20, 9, 0xFFFF00},  {84, 10, 0xFFFF00}, {20, 74, 0xFFFF00},
                      {0, 0, 0xFFFF00},   {511, 767, 0xFFFF00}};
  for (const Pixel& px : pixels)
    EXPECT_EQ(frame[size_t{px.y} * width + px.x] & 0xFFFFFFu, px.rgb) << "(" << px.x << ", " << px.y << ")";
}

}  // namespace

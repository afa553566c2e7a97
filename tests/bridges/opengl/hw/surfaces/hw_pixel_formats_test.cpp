// The pixel formats of a display output: list sizes per chip class and
// display depth, the factor order of the numbering, the describe operation's
// views and its refusal of unknown numbers, and the overlay layer planes.
#include <gtest/gtest.h>

#include <vector>

#include "cil/os/os_memory.h"
#include "hw/device/hw_driver.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

struct Lists {
  std::vector<HwPixelFormat> formats;
  int32_t a = 0;
  int32_t b = 0;
};

Lists generate(uint32_t chipClass, uint32_t bpp, uint32_t overlay = 0) {
  Lists l;
  const int32_t total = hwGeneratePixelFormats(chipClass, bpp, 4, overlay, nullptr, &l.a, &l.b);
  l.formats.resize(static_cast<size_t>(total));
  hwGeneratePixelFormats(chipClass, bpp, 4, overlay, l.formats.data(), &l.a, &l.b);
  return l;
}

TEST(PixelFormatLists, SizesFollowChipClassAndDisplayDepth) {
  struct Row {
    uint32_t chipClass, bpp;
    int32_t a, b;
  } const rows[] = {
      {13, 32, 360, 360},  // 5 x 2 x 3 x 4 x 3 each
      {16, 32, 360, 360},
      {12, 32, 288, 288},  // four sample rows
      {13, 16, 90, 720},   // one colour row; B: the 32-bpp product, then the float part
      {13, 24, 450, 720},  // five colour rows
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.chipClass << "/" << r.bpp);
    const Lists l = generate(r.chipClass, r.bpp);
    EXPECT_EQ(l.a, r.a);
    EXPECT_EQ(l.b, r.b);
  }
}

TEST(PixelFormatLists, NumbersRunInMixedRadixWithTheFlagsFastest) {
  struct Row {
    int32_t number;
    uint8_t pixelType;
    uint32_t samples;
    uint8_t depth, stencil, accum, colour;
    uint8_t red, green, blue, alpha;
    uint8_t redShift, greenShift, blueShift, alphaShift;
    uint8_t variant;
    DWORD flags;
  } const rows[] = {
      {1, 0, 0, 24, 0, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8024},
      {2, 0, 0, 24, 0, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8225},
      {3, 0, 0, 24, 0, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8425},
      {5, 0, 0, 24, 0, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 1, 0x8225},
      {10, 0, 0, 24, 0, 0, 24, 8, 8, 8, 0, 16, 8, 0, 0, 1, 0x8024},
      {13, 0, 0, 24, 0, 64, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8024},
      {37, 0, 0, 24, 8, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8024},
      {73, 0, 2, 24, 0, 0, 32, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0x8024},
      {360, 0, 16, 24, 8, 128, 24, 8, 8, 8, 0, 16, 8, 0, 0, 1, 0x8425},
      // The off-screen list starts behind the four generic formats; its
      // float colour rows are 32-32-32-32, 32-32-32, 16-16-16-16, 16-16-16.
      {365, 0x77, 0, 24, 0, 0, 128, 32, 32, 32, 32, 0, 32, 64, 96, 0, 0x8020},
      {368, 0x77, 0, 24, 0, 0, 96, 32, 32, 32, 0, 0, 32, 64, 0, 0, 0x8020},
      {371, 0x77, 0, 24, 0, 0, 64, 16, 16, 16, 16, 0, 16, 32, 48, 0, 0x8020},
      {724, 0x77, 16, 24, 8, 128, 64, 16, 16, 16, 0, 0, 16, 32, 0, 0, 0x8421},
  };
  const Lists l = generate(13, 32);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    const int32_t index = r.number <= l.a ? r.number - 1 : r.number - 4 - 1;
    const HwPixelFormat& f = l.formats[static_cast<size_t>(index)];
    EXPECT_EQ(f.formatNumber, r.number);
    EXPECT_EQ(f.descriptor.nSize, 40);
    EXPECT_EQ(f.descriptor.nVersion, 1);
    EXPECT_EQ(f.descriptor.iPixelType, r.pixelType);
    EXPECT_EQ(f.samples, r.samples);
    EXPECT_EQ(f.sampleBuffers, r.samples ? 1u : 0u);
    EXPECT_EQ(f.descriptor.cDepthBits, r.depth);
    EXPECT_EQ(f.descriptor.cStencilBits, r.stencil);
    EXPECT_EQ(f.descriptor.cAccumBits, r.accum);
    EXPECT_EQ(f.descriptor.cColorBits, r.colour);
    EXPECT_EQ(f.descriptor.cRedBits, r.red);
    EXPECT_EQ(f.descriptor.cGreenBits, r.green);
    EXPECT_EQ(f.descriptor.cBlueBits, r.blue);
    EXPECT_EQ(f.descriptor.cAlphaBits, r.alpha);
    EXPECT_EQ(f.descriptor.cRedShift, r.redShift);
    EXPECT_EQ(f.descriptor.cGreenShift, r.greenShift);
    EXPECT_EQ(f.descriptor.cBlueShift, r.blueShift);
    EXPECT_EQ(f.descriptor.cAlphaShift, r.alphaShift);
    EXPECT_EQ(f.srgbCapable, r.variant);
    EXPECT_EQ(f.descriptor.dwFlags, r.flags);
  }
  // A 16-bpp display offers 5-6-5 only.
  const Lists l16 = generate(13, 16);
  EXPECT_EQ(l16.formats[0].descriptor.cColorBits, 16);
  EXPECT_EQ(l16.formats[0].descriptor.cRedShift, 11);
  EXPECT_EQ(l16.formats[0].descriptor.cGreenShift, 5);
}

class DescribeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    info_.chipClass = 13;
    adapter_.info = &info_;
    InitializeCriticalSection(&display_.lock);
    display_.bitsPerPixel = 32;
    adapter_.displays[0] = &display_;
  }
  void TearDown() override {
    osFreeMem(display_.pixelFormats);
    DeleteCriticalSection(&display_.lock);
    osDestroyHeap();
  }
  AdapterRecord adapter_ = {};
  AdapterInfo info_ = {};
  DisplayRecord display_ = {};
};

TEST_F(DescribeTest, BuildsOnFirstUseAndCountsByView) {
  EXPECT_EQ(hwDescribePixelFormat(&adapter_, 0, 1, 0, nullptr, 1), 360);
  EXPECT_EQ(hwDescribePixelFormat(&adapter_, 0, 1, 0, nullptr, 0), 720);
  EXPECT_EQ(display_.onScreenCount, 360);
  EXPECT_EQ(display_.offScreenCount, 360);
  EXPECT_EQ(display_.extraCount, 4);
  EXPECT_EQ(display_.totalCount, 724);
  const PixelFormatList& view = adapter_.pixelFormatLists[0];
  EXPECT_EQ(view.formats, display_.pixelFormats);
  EXPECT_EQ(view.gdiCount, 360);
  EXPECT_EQ(view.extraCount, 360);
  EXPECT_EQ(view.total, 724);
  // Rebuilding replaces the list.
  hwBuildPixelFormats(&adapter_, 0);
  EXPECT_EQ(view.formats, display_.pixelFormats);
  EXPECT_EQ(display_.onScreenCount, 360);
}

TEST_F(DescribeTest, GdiViewHidesMultisampleAndVariantFormatsFromOpenGl) {
  struct Row {
    int32_t number;
    int32_t gdiView;
    DWORD flags;
  } const rows[] = {
      {1, 1, 0x8024}, {4, 1, 0x8004}, {73, 1, 0x8004}, {73, 0, 0x8024}, {365, 0, 0x8020},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    HwPixelFormat out = {};
    EXPECT_EQ(hwDescribePixelFormat(&adapter_, 0, r.number, sizeof(out), &out, r.gdiView), r.gdiView ? 360 : 720);
    EXPECT_EQ(out.formatNumber, r.number);
    EXPECT_EQ(out.descriptor.dwFlags, r.flags);
  }
  // At most the asked size is copied.
  HwPixelFormat partial = {};
  partial.formatNumber = -1;
  EXPECT_EQ(hwDescribePixelFormat(&adapter_, 0, 2, 40, &partial, 0), 720);
  EXPECT_EQ(partial.descriptor.dwFlags, 0x8225u);
  EXPECT_EQ(partial.formatNumber, -1);
}

TEST_F(DescribeTest, UnknownNumbersFailInsteadOfDescribingAnotherFormat) {
  for (int32_t number : {0, 361, 364, 725, -3}) {
    SCOPED_TRACE(number);
    HwPixelFormat out = {};
    out.formatNumber = 77;
    EXPECT_EQ(hwDescribePixelFormat(&adapter_, 0, number, sizeof(out), &out, 0), 0);
    EXPECT_EQ(out.formatNumber, 77);
  }
  // An output without a record describes nothing.
  HwPixelFormat out = {};
  EXPECT_EQ(hwDescribePixelFormat(&adapter_, 1, 1, sizeof(out), &out, 0), 0);
}

TEST(PixelFormatOverlay, QualifyingFormatsGetAPlaneAndTheLastOneWins) {
  const Lists l = generate(13, 32, 1);
  const Lists withoutOverlay = generate(13, 32, 0);
  struct Row {
    int32_t number;
    bool overlay;
  } const rows[] = {{49, true}, {51, true}, {61, true}, {63, true}, {50, false}, {1, false}, {121, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    const PIXELFORMATDESCRIPTOR& d = l.formats[static_cast<size_t>(r.number - 1)].descriptor;
    EXPECT_EQ(d.bReserved, r.overlay ? 1 : 0);
    EXPECT_EQ((d.dwFlags & 0x800) != 0, r.overlay);
    // Without the device setting no format gets a plane.
    const PIXELFORMATDESCRIPTOR& plain = withoutOverlay.formats[static_cast<size_t>(r.number - 1)].descriptor;
    EXPECT_EQ(plain.bReserved, 0);
    EXPECT_EQ(plain.dwFlags & 0x800, 0u);
  }
  struct Plane {
    int32_t number;
    uint8_t accum;
    DWORD buffers;
  } const planes[] = {{49, 64, 0}, {51, 64, 0x401}, {61, 128, 0}, {63, 128, 0x401}};
  for (const Plane& p : planes) {
    SCOPED_TRACE(p.number);
    LAYERPLANEDESCRIPTOR out = {};
    ASSERT_TRUE(hwDescribeLayerPlane(p.number, 1, sizeof(out), &out));
    EXPECT_EQ(out.nSize, 32);
    EXPECT_EQ(out.iLayerPlane, 1);
    EXPECT_EQ(out.cColorBits, 8);
    EXPECT_EQ(out.iPixelType, 1);
    EXPECT_EQ(out.cAccumBits, p.accum);
    EXPECT_EQ(out.cDepthBits, 24);
    EXPECT_EQ(out.cStencilBits, 8);
    EXPECT_EQ(out.dwFlags & 0x401, p.buffers);
    EXPECT_EQ(out.dwFlags & 0x1000, 0x1000u);
    EXPECT_FALSE(hwDescribeLayerPlane(p.number, 2, sizeof(out), &out));
  }
  EXPECT_FALSE(hwDescribeLayerPlane(50, 1, 32, nullptr));
}

TEST(ChipClass, DeviceIdsMapToTheirClasses) {
  struct Row {
    uint32_t deviceId, chipClass;
  } const rows[] = {
      {0x9040, 13}, {0x9050, 13}, {0x9045, 13}, {0x9060, 16}, {0x9070, 16}, {0x9000, 2},
      {0x9080, 12}, {0x9010, 12}, {0x6122, 14}, {0x6100, 14}, {0x1234, 12}, {0x91FF, 12},
  };
  for (const Row& r : rows) EXPECT_EQ(hwChipClassFromDeviceId(r.deviceId), r.chipClass) << std::hex << r.deviceId;
}

}  // namespace
}  // namespace zticd

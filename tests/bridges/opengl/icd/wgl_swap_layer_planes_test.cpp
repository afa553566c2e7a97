// Layer-plane description and the per-window palettes of colour-index planes.
#include "hw/device/hw_driver.h"
#include "win32/user32_control.h"
#include "wgl_swap_test_support.h"

namespace zticd_test {
namespace {

BYTE gPlaneType;
BYTE gPlaneBits;
bool gPlaneDescribable;
uint8_t describePlane(zticd::AdapterRecord*, int32_t, int32_t, int32_t plane, uint32_t, LAYERPLANEDESCRIPTOR* out) {
  *out = LAYERPLANEDESCRIPTOR{};
  if (!gPlaneDescribable) return 0;
  out->iPixelType = gPlaneType;
  out->cColorBits = gPlaneBits;
  out->iLayerPlane = static_cast<BYTE>(plane);
  return 1;
}

class LayerPlaneTest : public SwapTest {
 protected:
  void SetUp() override {
    SwapTest::SetUp();
    ASSERT_GE(adapterIndex_, 0);
    adapter = zticd::hwOpenAdapters[adapterIndex_];
    ASSERT_NE(adapter, nullptr);
    saved_ = adapter->wglOps.describeLayerPlane;
    adapter->wglOps.describeLayerPlane = describePlane;
    ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(hdc_, 1));
    gPlaneType = 1;
    gPlaneBits = 8;
    gPlaneDescribable = true;
  }
  void TearDown() override {
    adapter->wglOps.describeLayerPlane = saved_;
    SwapTest::TearDown();
  }
  zticd::AdapterRecord* adapter = nullptr;
  uint8_t (*saved_)(zticd::AdapterRecord*, int32_t, int32_t, int32_t, uint32_t, LAYERPLANEDESCRIPTOR*) = nullptr;
};

TEST_F(LayerPlaneTest, PlaneZeroAndFormatZeroAreReportedWithTheirFunctionsName) {
  LAYERPLANEDESCRIPTOR d;
  COLORREF colours[1] = {};
  EXPECT_FALSE(zticd::icdDescribeLayerPlane(hdc_, 0, 1, sizeof d, &d));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  SetLastError(0);
  EXPECT_FALSE(zticd::icdDescribeLayerPlane(hdc_, 1, 0, sizeof d, &d));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  SetLastError(0);
  EXPECT_EQ(zticd::icdSetLayerPaletteEntries(hdc_, 0, 0, 1, colours), 0);
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  SetLastError(0);
  EXPECT_EQ(zticd::icdGetLayerPaletteEntries(hdc_, 0, 0, 1, colours), 0);
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  SetLastError(0);
  EXPECT_FALSE(zticd::icdRealizeLayerPalette(hdc_, 0, TRUE));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  EXPECT_TRUE(zticd::icdRealizeLayerPalette(hdc_, 1, TRUE));
  // A handle that is no DC is on no known adapter.
  HDC unknown = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7777));
  SetLastError(0);
  EXPECT_FALSE(zticd::icdDescribeLayerPlane(unknown, 1, 1, sizeof d, &d));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  EXPECT_FALSE(zticd::icdRealizeLayerPalette(unknown, 1, TRUE));
}

// Setting entries of a plane the adapter cannot describe reports System
// Error 2000 "wglDescribeLayerPlane"; reading them only returns 0.
TEST_F(LayerPlaneTest, SettingEntriesOfAnIndescribablePlaneIsReported) {
  gPlaneDescribable = false;
  COLORREF colours[2] = {1, 2};
  SetLastError(0);
  EXPECT_EQ(zticd::icdSetLayerPaletteEntries(hdc_, 1, 0, 2, colours), 0);
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  EXPECT_EQ(zticd::icdFindWindowData(WindowFromDC(hdc_), 1), nullptr);
  SetLastError(0);
  EXPECT_EQ(zticd::icdGetLayerPaletteEntries(hdc_, 1, 0, 2, colours), 0);
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(LayerPlaneTest, PaletteRangesAreCheckedAgainstThePlanesColourBits) {
  COLORREF colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = 0x100u + static_cast<COLORREF>(i);
  struct Case {
    const char* name;
    BYTE type;
    int start;
    int count;
    int expected;
  };
  const Case refused[] = {
      {"entries 250 to 259 of an 8-bit plane", 1, 250, 10, 0},
      {"negative start", 1, -1, 2, 0},
      {"negative count", 1, 0, -2, 0},
      {"an RGBA plane", 0, 0, 4, 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    gPlaneType = c.type;
    EXPECT_EQ(zticd::icdSetLayerPaletteEntries(hdc_, 1, c.start, c.count, colours), c.expected);
    EXPECT_EQ(zticd::icdFindWindowData(window_, 1), nullptr);  // no record was made
  }
  gPlaneType = 1;
  EXPECT_EQ(zticd::icdSetLayerPaletteEntries(hdc_, 1, 246, 10, colours), 10);
  zticd::WindowData* record = zticd::icdFindWindowData(window_, 1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->paletteEntries, 256u);
  EXPECT_EQ(record->palette[255], 0x109u);
  EXPECT_EQ(record->palette[0], 0u);

  COLORREF read[16] = {};
  EXPECT_EQ(zticd::icdGetLayerPaletteEntries(hdc_, 1, 250, 6, read), 6);
  EXPECT_EQ(read[0], 0x104u);
  EXPECT_EQ(zticd::icdGetLayerPaletteEntries(hdc_, 1, 250, 7, read), 0);
  // A plane the window has no palette for.
  EXPECT_EQ(zticd::icdGetLayerPaletteEntries(hdc_, 2, 0, 1, read), 0);
  // A memory DC is no window DC.
  HDC memory = CreateCompatibleDC(hdc_);
  EXPECT_EQ(zticd::icdSetLayerPaletteEntries(memory, 1, 0, 1, colours), 0);
  DeleteDC(memory);
}

// The colour lookup of colour-index drawing: an entry of the palette of the
// context's window and plane, 0 past the palette's end or without one.
TEST_F(LayerPlaneTest, WindowDataServiceReadsOnlyEntriesThePaletteHolds) {
  gPlaneBits = 2;  // a 4-entry palette
  const COLORREF colours[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(zticd::icdSetLayerPaletteEntries(hdc_, 1, 0, 4, colours), 4);
  zticd::IcdContext context = {};
  context.window = window_;
  struct Case {
    int32_t plane;
    int32_t entry;
    uint32_t expected;
  };
  const Case cases[] = {
      {1, 0, 0x11}, {1, 3, 0x44}, {1, 4, 0}, {1, 255, 0}, {1, -1, 0}, {1, 0x7FFFFFFF, 0}, {2, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zticd::icdGetWindowData(c.plane, &context, c.entry), c.expected) << c.plane << " " << c.entry;
  // Through the service table, as the GL context calls it.
  EXPECT_EQ(zticd::icdServiceTableTemplate.getWindowData(1, &context, 2), 0x33u);
  context.window = nullptr;
  EXPECT_EQ(zticd::icdGetWindowData(1, &context, 0), 0u);
  EXPECT_EQ(zticd::icdGetWindowData(1, nullptr, 0), 0u);
}

}  // namespace
}  // namespace zticd_test

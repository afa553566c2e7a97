// Shared support of the pixel-format tests: an attached process whose first
// adapter's display source 0 carries a small list of known formats, and a DC
// on that source.
//
//   1: RGBA8, depth 24, stencil 8, double-buffered, exchange swaps
//   2: RGBX8, depth 32, stencil 8, double-buffered, copy swaps
//   3: RGBA8, depth 16, no stencil, 4 samples
//   4: RGBA8, depth 24, stencil 8, single-buffered with GDI and bitmaps,
//      sRGB-capable, reserved byte 2, one auxiliary buffer
//   5, 6: the system's generic formats
//   7: floating-point RGBA16, depth 24, stencil 8 (extra)
//   8: colour index, depth 24, stencil 8 (extra)
#pragma once

#include <windows.h>

#include <array>

#include "icd/pixel_format.h"
#include "lifecycle_support.h"

namespace zticd_test {

constexpr int32_t kFixtureGdiCount = 4;
constexpr int32_t kFixtureGenericCount = 2;
constexpr int32_t kFixtureExtraCount = 2;
constexpr int32_t kFixtureTotal = 8;

inline zticd::ExtendedPixelFormat fixtureFormat(DWORD flags, BYTE pixelType, BYTE channelBits, BYTE alphaBits,
                                                BYTE depth, BYTE stencil, int32_t number) {
  zticd::ExtendedPixelFormat r = {};
  PIXELFORMATDESCRIPTOR& d = r.descriptor;
  d.nSize = sizeof d;
  d.nVersion = 1;
  d.dwFlags = flags;
  d.iPixelType = pixelType;
  d.cColorBits = static_cast<BYTE>(4 * channelBits);
  d.cRedBits = d.cGreenBits = d.cBlueBits = channelBits;
  d.cRedShift = 0;
  d.cGreenShift = channelBits;
  d.cBlueShift = static_cast<BYTE>(2 * channelBits);
  d.cAlphaBits = alphaBits;
  d.cAlphaShift = alphaBits ? static_cast<BYTE>(3 * channelBits) : 0;
  d.cDepthBits = depth;
  d.cStencilBits = stencil;
  r.formatNumber = number;
  return r;
}

class PixelFormatTest : public AttachedProcessTest {
 protected:
  static constexpr DWORD kDouble = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;

  void SetUp() override {
    AttachedProcessTest::SetUp();
    ASSERT_NE(zticd::hwOpenAdapters[0], nullptr);
    adapter_ = zticd::hwOpenAdapters[0];
    ASSERT_NE(adapter_->wglOps.describePixelFormat, nullptr);
    records_[0] = fixtureFormat(kDouble | PFD_SWAP_EXCHANGE, PFD_TYPE_RGBA, 8, 8, 24, 8, 1);
    records_[1] = fixtureFormat(kDouble | PFD_SWAP_COPY, PFD_TYPE_RGBA, 8, 0, 32, 8, 2);
    records_[2] = fixtureFormat(kDouble | PFD_SWAP_EXCHANGE, PFD_TYPE_RGBA, 8, 8, 16, 0, 3);
    records_[2].sampleBuffers = 1;
    records_[2].samples = 4;
    records_[3] = fixtureFormat(PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL,
                                PFD_TYPE_RGBA, 8, 8, 24, 8, 4);
    records_[3].srgbCapable = 1;
    records_[3].descriptor.bReserved = 2;
    records_[3].descriptor.cAuxBuffers = 1;
    records_[4] = fixtureFormat(kDouble | PFD_SWAP_EXCHANGE, zticd::kPixelTypeFloatRgbaFormat, 16, 16, 24, 8, 7);
    records_[5] = fixtureFormat(kDouble | PFD_SWAP_EXCHANGE, PFD_TYPE_COLORINDEX, 8, 0, 24, 8, 8);
    zticd::PixelFormatList& list = adapter_->pixelFormatLists[0];
    list = {records_.data(), kFixtureGdiCount, kFixtureExtraCount, kFixtureGenericCount, kFixtureTotal};
    hdc_ = GetDC(nullptr);
    ASSERT_NE(hdc_, nullptr);
  }
  void TearDown() override {
    if (hdc_) ReleaseDC(nullptr, hdc_);
    AttachedProcessTest::TearDown();
  }

  // A DC that is on none of the driver's adapters.
  static HDC foreignDc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7EADBEE0)); }

  zticd::AdapterRecord* adapter_ = nullptr;
  std::array<zticd::ExtendedPixelFormat, kFixtureGdiCount + kFixtureExtraCount> records_ = {};
  HDC hdc_ = nullptr;
};

}  // namespace zticd_test

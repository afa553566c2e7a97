// The small VidPN DDIs through the driver's table on the booted default
// board: the VidPN hardware capabilities, the gamma ramp of an active path
// (refused without the option, on an 8-bit mode, for a device that is not
// active or with a short ramp), and the half-float and
// unit-float conversions of the DXGI ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_set.h"
#include "adapter/vidpn_small_ddis.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

class SmallDdis : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
  }
  void TearDown() override { dxgkUnloadDriver(); }
  NTSTATUS Update(uint32_t source, uint32_t target, UINT type, void* data, size_t size) {
    DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH args{};
    args.VidPnPresentPathInfo.VidPnSourceId = source;
    args.VidPnPresentPathInfo.VidPnTargetId = target;
    args.VidPnPresentPathInfo.GammaRamp.Type = type;
    args.VidPnPresentPathInfo.GammaRamp.DataSize = size;
    args.VidPnPresentPathInfo.GammaRamp.pRaw = data;
    return dxgkDriverTable()->DxgkDdiUpdateActiveVidPnPresentPath(adapter, &args);
  }
  // A 32-bit mode on the CRT, as the mode setter leaves it.
  void ShowCrt() {
    uint32_t r[24] = {};
    r[0] = 32, r[2] = 800, r[3] = 600, r[5] = 6000, r[10] = kDevCrt, r[11] = 800u << 16 | 600, r[12] = 6000;
    adapter->currentDevices = kDevCrt;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(SmallDdis, HardwareCapabilitiesAreNone) {
  DXGKARG_QUERYVIDPNHWCAPABILITY args{};
  args.VidPnHWCaps.Bits = 0xFFFFFFFFu;
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiQueryVidPnHWCapability(adapter, &args), STATUS_SUCCESS);
  EXPECT_EQ(args.VidPnHWCaps.Bits, 0xFFFFFFC0u);
}

TEST_F(SmallDdis, HalfAndUnitFloats) {
  struct Row {
    float value;
    uint32_t half;
  } const rows[] = {
      {1.0f, 0x3C00},         {-2.0f, 0xC000},       {0.5f, 0x3800},          {1.5f, 0x3E00},
      {65504.0f, 0x7BFF},     {70000.0f, 0x7BFF},    {-1e9f, 0xFBFF},         {0.0f, 0x0000},
      {std::ldexp(1.0f, -15), 0x0200},  // below the normal range: subnormal
      {std::ldexp(1.0f, -24), 0x0001},  {std::ldexp(1.0f, -30), 0x0000},  {std::ldexp(1.0f, -33), 0x0000},
      {65520.0f, 0x7BFF},  {1e-10f, 0x0000},     {-1e-10f, 0x8000},
      {1.0009765625f, 0x3C01},          {1.00048828125f, 0x3C00},  // truncated
      {std::numeric_limits<float>::infinity(), 0x7C00},  {-std::numeric_limits<float>::infinity(), 0xFC00},
  };
  for (const Row& r : rows) EXPECT_EQ(ZtgmFloatToHalf(&r.value), r.half) << r.value;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const uint32_t h = ZtgmFloatToHalf(&nan);
  EXPECT_EQ(h & 0x7C00, 0x7C00u);
  EXPECT_NE(h & 0x3FF, 0u);
  struct Byte {
    float value;
    uint8_t byte;
  } const bytes[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {2.0f, 255}};
  for (const Byte& b : bytes) EXPECT_EQ(ZtgmUnitFloatToByte(b.value), b.byte) << b.value;
}

TEST_F(SmallDdis, GammaRampsOfAnActivePath) {
  ShowCrt();
  std::vector<uint16_t> ramp(3 * 256);
  for (uint32_t i = 0; i < 256; ++i) {
    ramp[i] = static_cast<uint16_t>(i << 8 | 0xFF);            // red
    ramp[256 + i] = static_cast<uint16_t>((255 - i) << 8 | 0x7F);  // green
    ramp[512 + i] = static_cast<uint16_t>(0x4000 | i);          // blue: high byte 0x40
  }
  // Without the gamma option nothing is taken.
  const uint32_t caps = adapter->supportedCaps;
  adapter->supportedCaps &= ~0x100000u;
  EXPECT_EQ(Update(0, kDevCrt, D3DDDI_GAMMARAMP_RGB256x3x16, ramp.data(), ramp.size() * 2),
            STATUS_GRAPHICS_GAMMA_RAMP_NOT_SUPPORTED);
  adapter->supportedCaps = caps | 0x100000u;
  // A device that is not active, a short ramp.
  EXPECT_EQ(Update(0, kDevDvi, D3DDDI_GAMMARAMP_RGB256x3x16, ramp.data(), ramp.size() * 2),
            STATUS_GRAPHICS_GAMMA_RAMP_NOT_SUPPORTED);
  EXPECT_EQ(Update(0, kDevCrt, D3DDDI_GAMMARAMP_RGB256x3x16, ramp.data(), 100), STATUS_INVALID_PARAMETER);
  // The 16-bit ramp keeps the high bytes of each value.
  ASSERT_EQ(Update(0, kDevCrt, D3DDDI_GAMMARAMP_RGB256x3x16, ramp.data(), ramp.size() * 2), STATUS_SUCCESS);
  EXPECT_NE(adapter->activatedCaps & 0x100000u, 0u);
  // Other ramp types change nothing and succeed.
  EXPECT_EQ(Update(0, kDevCrt, 7, nullptr, 0), STATUS_SUCCESS);

  // A DXGI ramp on an 8-bit mode is refused.
  adapter->views[0].lastRequest[0] = 8;
  DXGI_GAMMA_CONTROL dxgi{};
  EXPECT_EQ(Update(0, kDevCrt, D3DDDI_GAMMARAMP_DXGI_1, &dxgi, sizeof dxgi), STATUS_GRAPHICS_GAMMA_RAMP_NOT_SUPPORTED);
  adapter->views[0].lastRequest[0] = 32;
  for (uint32_t i = 0; i < 256; ++i) dxgi.GammaCurve[i] = DXGI_RGB{i / 255.0f, 0.5f, 1.0f};
  EXPECT_EQ(Update(0, kDevCrt, D3DDDI_GAMMARAMP_DXGI_1, &dxgi, sizeof dxgi), STATUS_SUCCESS);
}

}  // namespace

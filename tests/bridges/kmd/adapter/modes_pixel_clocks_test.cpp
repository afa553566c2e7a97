// Pixel clocks of modes per output family, the formula for modes no table
// lists, and the memory efficiency and total bandwidth of the bandwidth
// checks.
#include "adapter/device_context.h"
#include "adapter/mode_list.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = refresh, m.libraryRefresh = refresh, m.scan = 1;
  return m;
}

class PixelClocks : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
    ZtgmInitSupportedDeviceContexts(adapter);
  }
};

struct ClockRow {
  uint32_t device, width, height, refresh, tvFormat;
  uint32_t table, rate;
};
const ClockRow kClockRows[] = {
    // analogue and digital outputs: by size and whole hertz
    {0x1, 1024, 768, 6000, 0, 6500, 6500},
    {0x1, 1024, 768, 5994, 0, 0, 4639},   // 1024 x 768 x 59 / 10000
    {0x1, 1024, 768, 6099, 0, 6500, 6500},  // hertz = refresh / 100
    {0x40, 320, 200, 7000, 0, 1262, 1262},  {0x20, 1440, 900, 6000, 0, 10638, 10638},
    {0x10, 1920, 1440, 8500, 0, 34134, 34134}, {0x400, 2048, 1536, 7500, 0, 34050, 34050},
    {0x800, 1280, 720, 6000, 0, 7437, 7437}, {0x8000, 640, 400, 7000, 0, 2517, 2517},
    {0x10000, 1680, 1050, 6000, 0, 14700, 14700}, {0x1, 640, 480, 7500, 0, 3150, 3150},
    {0x1, 1024, 768, 13000, 0, 14840, 14840}, {0x1, 720, 540, 6000, 0, 3005, 3005},
    {0x1, 1366, 768, 6000, 0, 0, 6294},
    // panels: by size alone
    {0x2, 1024, 768, 7500, 0, 6498, 6498}, {0x100, 1400, 1050, 6000, 0, 10800, 10800},
    {0x2, 1920, 1200, 5000, 0, 18000, 18000}, {0x2, 800, 600, 6000, 0, 4001, 4001},
    {0x2, 1366, 768, 6000, 0, 0, 6294},
    // TV: by size and standard
    {0x4, 800, 600, 6000, 0, 4834, 4834}, {0x4, 800, 600, 6000, 4, 4834, 4834},
    {0x4, 800, 600, 5000, 8, 3375, 3375}, {0x4, 720, 540, 5000, 15, 3375, 3375},
    {0x4, 720, 540, 5000, 0, 0, 1944}, {0x4, 1024, 768, 5000, 9, 0, 3932},
    // HDTV: by its format alone
    {0x8, 1920, 1080, 6000, 32, 7425, 7425}, {0x8, 640, 480, 6000, 32, 7425, 7425},
    {0x8, 720, 480, 6000, 64, 2700, 2700}, {0x8, 720, 576, 5000, 48, 2700, 2700},
    {0x8, 1920, 1080, 6000, 16, 14850, 14850}, {0x8, 1920, 1080, 6000, 0, 14850, 14850},
    {0x8, 1280, 720, 6000, 33, 0, 5529},
    // HDMI outputs: no table
    {0x1000, 1024, 768, 6000, 0, 0, 4718}, {0x4000, 1920, 1080, 6000, 0, 0, 12441},
    // no device
    {0, 1024, 768, 6000, 0, 0, 4718},
};

TEST_F(PixelClocks, TablesPerOutputFamilyAndTheFormulaOtherwise) {
  for (const ClockRow& r : kClockRows) {
    SCOPED_TRACE(::testing::Message() << r.device << " " << r.width << "x" << r.height << "@" << r.refresh);
    if (r.device == 0x4 || r.device == 0x8) ZtgmGetDeviceContextFromDeviceType(adapter, r.device)->tvFormat = r.tvFormat;
    const ZtMode m = Mode(r.width, r.height, r.refresh);
    EXPECT_EQ(ZtgmLookupModePixelClock(adapter, r.device, &m), r.table);
    EXPECT_EQ(ZtgmModePixelRate(adapter, r.device, &m), r.rate);
  }
  // A mode without a size has no rate, also on a table device.
  const ZtMode empty = Mode(0, 768, 6000);
  EXPECT_EQ(ZtgmModePixelRate(adapter, 0x1, &empty), 0u);
  const ZtMode flat = Mode(1024, 0, 6000);
  EXPECT_EQ(ZtgmModePixelRate(adapter, 0x8, &flat), 0u);
  // Sizes the formula would overflow 32 bits on still give the true rate.
  const ZtMode huge = Mode(8192, 8192, 15000);
  EXPECT_EQ(ZtgmModePixelRate(adapter, 0x1000, &huge), 1006632u);
}

TEST_F(PixelClocks, MemoryEfficiencyAndTotalBandwidth) {
  ZtgmMemoryEfficiency e{{1, 2, 3}};
  EXPECT_EQ(ZtgmGetMemoryEfficiency(nullptr, &e), TRUE);
  for (uint32_t v : e.perDepth) EXPECT_EQ(v, 5000000u);
  // memory clock x bus bits / 8 x transfers x 100
  EXPECT_EQ(ZtgmTotalDisplayBandwidth(400, 128, 2), 1280000u);
  EXPECT_EQ(ZtgmTotalDisplayBandwidth(333, 64, 1), 266400u);
}

}  // namespace
}  // namespace k3_test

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

// Every entry of the analogue and digital outputs' table, in its order.
const uint32_t kCrtFamilyTable[79][4] = {
    {320, 200, 70, 1262},
    {320, 240, 72, 1550},
    {400, 300, 72, 2505},
    {512, 384, 70, 3758},
    {640, 350, 85, 3150},
    {640, 400, 70, 2517},
    {640, 400, 85, 3150},
    {720, 400, 85, 3550},
    {720, 480, 60, 2663},
    {720, 480, 75, 3488},
    {720, 576, 60, 3263},
    {720, 576, 75, 4250},
    {640, 480, 60, 2517},
    {640, 480, 72, 3150},
    {640, 480, 75, 3150},
    {640, 480, 85, 3600},
    {640, 480, 100, 4230},
    {800, 600, 56, 3600},
    {800, 600, 60, 4000},
    {800, 600, 72, 5000},
    {800, 600, 75, 4950},
    {800, 600, 85, 5625},
    {800, 600, 100, 6613},
    {848, 480, 60, 3150},
    {848, 480, 75, 4085},
    {1024, 768, 43, 4490},
    {1024, 768, 60, 6500},
    {1024, 768, 70, 7500},
    {1024, 768, 75, 7857},
    {1024, 768, 85, 9450},
    {1024, 768, 100, 11110},
    {1024, 768, 130, 14840},
    {1152, 864, 60, 8640},
    {1152, 864, 70, 10080},
    {1152, 864, 72, 10350},
    {1152, 864, 75, 10800},
    {1152, 864, 85, 12240},
    {1152, 864, 100, 14400},
    {1280, 768, 60, 8013},
    {1280, 800, 60, 8338},
    {1280, 960, 60, 10200},
    {1280, 960, 75, 12988},
    {1280, 960, 85, 15470},
    {1280, 1024, 60, 10800},
    {1280, 1024, 75, 13500},
    {1280, 1024, 85, 15750},
    {1280, 1024, 100, 19043},
    {1280, 720, 60, 7437},
    {1360, 768, 60, 8463},
    {1360, 768, 75, 10875},
    {1400, 1050, 60, 12250},
    {1400, 1050, 75, 15588},
    {1400, 1050, 85, 17913},
    {1400, 1050, 100, 21438},
    {1600, 1200, 60, 16200},
    {1600, 1200, 70, 19025},
    {1600, 1200, 75, 20250},
    {1600, 1200, 85, 22950},
    {1600, 1200, 100, 27000},
    {1792, 1344, 60, 20475},
    {1792, 1344, 75, 26100},
    {1856, 1392, 60, 21825},
    {1856, 1392, 75, 28800},
    {1920, 1200, 60, 19313},
    {1920, 1440, 60, 23400},
    {1920, 1440, 75, 29700},
    {1920, 1440, 85, 34134},
    {1920, 1080, 60, 17275},
    {1792, 1008, 60, 14950},
    {1200, 672, 60, 6500},
    {1648, 928, 60, 12550},
    {1104, 624, 60, 5475},
    {2048, 1536, 60, 26700},
    {2048, 1536, 75, 34050},
    {624, 416, 60, 2375},
    {672, 448, 60, 2475},
    {720, 540, 60, 3005},
    {1680, 1050, 60, 14700},
    {1440, 900, 60, 10638}};

TEST_F(PixelClocks, EveryAnalogueAndDigitalTableEntry) {
  for (const auto& e : kCrtFamilyTable) {
    // The refresh a list carries for the entry's whole hertz.
    const ZtMode m = Mode(e[0], e[1], e[2] * 100 + 3);
    EXPECT_EQ(ZtgmLookupModePixelClock(adapter, 0x1, &m), e[3]) << e[0] << "x" << e[1] << "@" << e[2];
  }
  // The panels' table (refresh not looked at) and the TV's.
  const uint32_t panels[9][3] = {{640, 480, 2517},    {800, 600, 4001},    {1024, 768, 6498},
                                 {1280, 768, 8013},   {1280, 800, 8338},   {1280, 1024, 10800},
                                 {1400, 1050, 10800}, {1600, 1200, 16200}, {1920, 1200, 18000}};
  for (const auto& p : panels) {
    const ZtMode m = Mode(p[0], p[1], 7500);
    EXPECT_EQ(ZtgmLookupModePixelClock(adapter, 0x100, &m), p[2]) << p[0];
  }
  const uint32_t tv[8][4] = {{640, 480, 0, 2794}, {720, 480, 4, 2794}, {800, 600, 0, 4834}, {1024, 768, 4, 6042},
                             {640, 480, 8, 2625}, {720, 540, 15, 3375}, {800, 600, 15, 3375}, {1024, 768, 8, 6300}};
  for (const auto& t : tv) {
    ZtgmGetDeviceContextFromDeviceType(adapter, 0x4)->tvFormat = t[2];
    const ZtMode m = Mode(t[0], t[1], 6000);
    EXPECT_EQ(ZtgmLookupModePixelClock(adapter, 0x4, &m), t[3]) << t[0] << " " << t[2];
  }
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

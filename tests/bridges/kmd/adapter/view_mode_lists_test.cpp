// View mode lists on a started adapter: generation and its cache, the list
// a device takes, the primary device of a set, the video-port mode records
// and the small view helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <ntddk/ntddvdeo.h>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/trace_log.h"
#include "adapter/view_mode_lists.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// Text of the traced messages since the last clear, run together without separators, so a test can
// search it for a whole message.
std::string g_printed;
// Messages that carry no text are skipped, since appending a null pointer to a string is
// undefined.
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

// Gives each test a freshly loaded driver with one started adapter. The fatal asserts in SetUp
// matter: when one of them fails, the test body is skipped and does not run on a null adapter.
class ViewModeLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // A driver or adapter left over from an earlier test goes first; the registry and kernel state
    // are reset after that.
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    // RtlInitUnicodeString stores the pointer and does not copy the text, so the buffer is static
    // and stays valid after SetUp returns.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&g_controller);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    // The controller is attached before the adapter is added, so start-up messages were collected
    // too. They are dropped here to leave a test with the messages of its own calls.
    g_printed.clear();
  }
  void TearDown() override { dxgkUnloadDriver(); }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(ViewModeLists, GenerationIsCachedAndASingleListOfOneViewClearsTheOther) {
  // Precondition of the whole test: generation refuses a set holding a device that is not
  // initialised, as the last part shows.
  ASSERT_NE(adapter->initialisedDevices & kDevCrt, 0u);
  ViewInfo* v = adapter->views;
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, v, 0, 0, 0, kDevCrt, kDevCrt), 1u);
  ASSERT_GT(v[0].modes.count, 0u);
  EXPECT_EQ(v[0].genPrimary, kDevCrt);
  EXPECT_EQ(v[0].primaryDevices, kDevCrt);
  // Every record is one the CRT's own validation passes, sorted by size.
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  for (uint32_t i = 0; i < v[0].modes.count; ++i) {
    const ZtMode& m = v[0].modes.modes[i];
    EXPECT_NE(ZtgmValidateMode(adapter, &m, kDevCrt, kValidateIgnoreRefresh, nullptr), 0u) << m.width;
    EXPECT_NE(m.scan, 0u) << m.width;  // the record's scan where validation reports none
    // Width goes in the high 16 bits and height in the low 16, so records are ordered by width,
    // then height: 800x600 gives 0x3200258. Equal keys are allowed, because one size may occur
    // more than once.
    if (i) EXPECT_LE(v[0].modes.modes[i - 1].width * 65536 + v[0].modes.modes[i - 1].height, m.width * 65536 + m.height + 0u);
  }
  EXPECT_GE(v[0].modes.count, 1u);
  (void)crt;
  // The array's address serves as the cache check: it is compared again after an identical
  // request.
  const ZtMode* first = v[0].modes.modes;
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, v, 0, 0, 0, kDevCrt, kDevCrt), 1u);
  EXPECT_EQ(v[0].modes.modes, first);  // the same request rebuilds nothing

  // A list of view 1 made in SAMM keeps view 0; a single list of view 0 then
  // clears view 1's parameters and device pair.
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, v, 1, 0, 1, kDevCrt, kDevCrt), 1u);
  EXPECT_EQ(v[1].genSamm, 1u);
  EXPECT_EQ(v[1].primaryDevices, kDevCrt);
  // Invalidation forgets the stored request but not the records. Without it the next call would
  // repeat the cached request and would not show what a new single list does to view 1.
  ZtgmInvalidateViewModeList(adapter, 0);
  EXPECT_EQ(v[0].genPrimary, 0u);
  EXPECT_NE(v[0].modes.count, 0u);  // the list stays until the next generation
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, v, 0, 0, 0, kDevCrt, kDevCrt), 1u);
  EXPECT_EQ(v[1].genSamm + v[1].genPrimary + v[1].primaryDevices, 0u);

  // A device that had no set-up is refused with its message.
  const uint32_t missing = kDevDvi2;
  ASSERT_EQ(adapter->initialisedDevices & missing, 0u);
  uint32_t p = 0, s = 0;
  EXPECT_EQ(ZtgmPrepareParametersForGenerateModeList(adapter, kDevCrt | missing, kDevCrt, 0, 1, &p, &s), 0u);
  // The number printed is the whole requested set, CRT bit included, and not just the missing
  // device. It is padded to eight columns, hence the six spaces before 11.
  EXPECT_NE(g_printed.find("ZtgmPrepareParametersForGenerateModeList: device 0x      11 not inited!\n"),
            std::string::npos);
  EXPECT_EQ(ZtgmGenerateViewModeList(adapter, v, 0, 1, 0, kDevCrt | missing, kDevCrt), 0u);
}

TEST_F(ViewModeLists, ADeviceTakesViewOnesListOnlyWhenItIsViewOnesDevice) {
  // Local views with hand-made lists, so the results do not depend on what the adapter generated.
  // The lengths differ (two records for view 0, one for view 1), which lets the count alone tell
  // which list was selected.
  ViewInfo views[2] = {};
  ZtMode a[2] = {}, b[1] = {};
  a[0].width = 640, a[1].width = 800, b[0].width = 1024;
  // Heights follow from 4:3, giving 640x480, 800x600 and 1024x768. Refresh rates are in hundredths
  // of a hertz, so 6000 is 60 Hz.
  for (ZtMode* m : {&a[0], &a[1], &b[0]}) m->height = m->width * 3 / 4, m->refresh = 6000;
  views[0].modes = {2, a};
  views[1].modes = {1, b};
  views[1].primaryDevices = kDevLcd;
  views[1].secondaryDevices = kDevDvi;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  struct Row {
    uint32_t device, count;
  };
  // View 1's list goes to a device equal to its primary or its secondary. The combined LCD and DVI
  // mask equals neither of them and falls back to view 0, as does an empty mask.
  for (const Row& r : {Row{kDevLcd, 1}, Row{kDevDvi, 1}, Row{kDevCrt, 2}, Row{kDevLcd | kDevDvi, 2}, Row{0, 2}}) {
    ASSERT_EQ(ZtgmSelectModeList(adapter, views, r.device, &modes, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, r.count) << r.device;
  }
  ZtMode found{};
  // The refresh rate may be off by less than 5 hundredths: 6004 matches the 6000 record and 6005
  // does not. A requested rate of 0 matches without comparing rates.
  EXPECT_EQ(ZtgmFindViewMode(adapter, views, 800, 600, 6004, kDevCrt, &found), 1u);
  EXPECT_EQ(found.width, 800u);
  EXPECT_EQ(ZtgmFindViewMode(adapter, views, 800, 600, 6005, kDevCrt, &found), 0u);
  EXPECT_EQ(ZtgmFindViewMode(adapter, views, 800, 600, 0, kDevCrt, &found), 1u);
  // The lookup uses the list selected for the device. The LCD gets view 1's list, which holds just
  // 1024x768, so 800x600 is not found although view 0 has it.
  EXPECT_EQ(ZtgmFindViewMode(adapter, views, 800, 600, 6000, kDevLcd, &found), 0u);
  // An empty list is an error for its own device; there is no fallback to view 0's records.
  views[1].modes = {0, nullptr};
  EXPECT_EQ(ZtgmSelectModeList(adapter, views, kDevLcd, &modes, &count), STATUS_UNSUCCESSFUL);
}

TEST_F(ViewModeLists, PrimaryDeviceOfASet) {
  adapter->primaryDevices = kDevDvi;
  // Lit devices left by the adapter start would take part in the choice, so they are cleared and
  // the test sets its own.
  for (ViewInfo& v : adapter->views) std::memset(v.litDevices, 0, sizeof(v.litDevices));
  EXPECT_EQ(ZtgmDecidePrimaryDevice(adapter, kDevDvi | kDevCrt), kDevDvi);
  // Not in the set: the one lit device of the set, else the first by priority.
  adapter->views[1].litDevices[0] = kDevLcd;
  EXPECT_EQ(ZtgmDecidePrimaryDevice(adapter, kDevTv | kDevLcd), kDevLcd);
  // Now two devices of the set are lit, one in each view, so being lit no longer decides and the
  // priority order does.
  adapter->views[0].litDevices[1] = kDevTv;
  const uint32_t both = ZtgmDecidePrimaryDevice(adapter, kDevTv | kDevLcd);
  EXPECT_EQ(both, ZtgmPickDeviceByPriority(adapter, kDevTv | kDevLcd, 0));
  // CRT + LCD with "ZTGLCD_alwaysprimary": the LCD, stored as primary.
  regSetDword(dxgkRegistryPath(dxgk_), "ZTGLCD_alwaysprimary", 1);
  adapter->primaryDevices = kDevCrt;
  EXPECT_EQ(ZtgmDecidePrimaryDevice(adapter, 0x3), kDevLcd);
  EXPECT_EQ(adapter->primaryDevices, kDevLcd);
  regSetDword(dxgkRegistryPath(dxgk_), "ZTGLCD_alwaysprimary", 0);
  // The previous call stored the LCD as primary, so the CRT has to be put back before the setting
  // is tried at 0. The registry value takes effect without restarting the adapter.
  adapter->primaryDevices = kDevCrt;
  EXPECT_EQ(ZtgmDecidePrimaryDevice(adapter, 0x3), kDevCrt);
}

TEST_F(ViewModeLists, VideoModeRecordsPerColourFormatAndScan) {
  ZtMode m[2] = {};
  m[0].width = 800, m[0].height = 600, m[0].refresh = 6000, m[0].colorFormats = 0x5, m[0].scan = 0x3;
  // One output record is due for each pair of colour format bit and scan bit: 2 formats x 2 scans
  // for the first mode plus 4 x 1 for the second make 8.
  m[1].width = 1024, m[1].height = 768, m[1].refresh = 7500, m[1].colorFormats = 0x2 | 0x10 | 0x40 | 0x8, m[1].scan = 1;
  ViewInfo& v = adapter->views[0];
  // The view borrows the stack array m for the two calls. Its own list is put back before m goes
  // out of scope and the driver is unloaded.
  ZtModeList saved = v.modes;
  v.modes = {2, m};
  EXPECT_EQ(ZtgmCountViewModeVariants(adapter, 0), 8u);
  std::vector<VIDEO_MODE_INFORMATION> out(8);
  out[0].ModeIndex = 0x55;
  // Room for seven of the eight 80-byte records is refused as a whole.
  EXPECT_EQ(ZtgmFillVideoModeInformation(adapter, 0, out.data(), 7 * 80), static_cast<uint32_t>(STATUS_BUFFER_TOO_SMALL));
  ASSERT_EQ(ZtgmFillVideoModeInformation(adapter, 0, out.data(), 8 * 80), 0u);
  v.modes = saved;
  struct Row {
    uint32_t width, bpp, stride, freq, red, redMask, greenMask, blueMask, attributes, flag;
  };
  // Rows run by mode, then by rising format bit, then by scan. The second scan bit halves the
  // frequency, 60 to 30. The stride is width x bits / 8, for example 1024 x 16 / 8 = 2048. The
  // 8-bit format has no colour masks and different attributes.
  const Row rows[] = {
      {800, 32, 3200, 60, 8, 0xFF0000, 0xFF00, 0xFF, 3, 0x1},
      {800, 32, 3200, 30, 8, 0xFF0000, 0xFF00, 0xFF, 3, 0x1},
      {800, 8, 800, 60, 6, 0, 0, 0, 15, 0x4},
      {800, 8, 800, 30, 6, 0, 0, 0, 15, 0x4},
      {1024, 16, 2048, 75, 8, 0xF800, 0x7E0, 0x1F, 3, 0x2},
      {1024, 32, 4096, 75, 8, 0xFF, 0xFF00, 0xFF0000, 3, 0x8},
      {1024, 32, 4096, 75, 10, 0x3FF00000, 0xFFC00, 0x3FF, 3, 0x10},
      {1024, 32, 4096, 75, 10, 0x3FF, 0xFFC00, 0x3FF00000, 3, 0x40},
  };
  for (size_t i = 0; i < 8; ++i) {
    const VIDEO_MODE_INFORMATION& r = out[i];
    EXPECT_EQ(r.Length, 80u);
    EXPECT_EQ(r.VisScreenWidth, rows[i].width) << i;
    EXPECT_EQ(r.BitsPerPlane, rows[i].bpp) << i;
    EXPECT_EQ(r.ScreenStride, rows[i].stride) << i;
    EXPECT_EQ(r.Frequency, rows[i].freq) << i;
    EXPECT_EQ(r.NumberRedBits, rows[i].red) << i;
    EXPECT_EQ(r.NumberBlueBits, rows[i].red) << i;
    EXPECT_EQ(r.RedMask, rows[i].redMask) << i;
    EXPECT_EQ(r.GreenMask, rows[i].greenMask) << i;
    EXPECT_EQ(r.BlueMask, rows[i].blueMask) << i;
    EXPECT_EQ(r.AttributeFlags, rows[i].attributes) << i;
    EXPECT_EQ(r.DriverSpecificAttributeFlags, rows[i].flag) << i;
    EXPECT_EQ(r.NumberOfPlanes, 1u);
    EXPECT_EQ(r.XMillimeter, 320u);
    EXPECT_EQ(r.YMillimeter, 240u);
    EXPECT_EQ(r.VideoMemoryBitmapWidth + r.VideoMemoryBitmapHeight, 0u);
  }
  EXPECT_EQ(out[0].ModeIndex, 0x55u);  // not written
}

TEST_F(ViewModeLists, ResolutionChangeFlagsAndGammaRamps) {
  ViewInfo& v = adapter->views[1];
  v.lastRequest[2] = 1024, v.lastRequest[3] = 768;
  struct Row {
    uint32_t w, h, flags;
  };
  // The flags add up: 0x400000 wider, 0x800000 taller, 0x1000000 narrower, 0x2000000 shorter, and
  // 0x8000000 when one side grows while the other shrinks. From 1024x768 to 1280x600 that is
  // 0x400000 + 0x2000000 + 0x8000000 = 0xA400000.
  const Row rows[] = {{1024, 768, 0},          {1280, 1024, 0xC00000},  {800, 600, 0x3000000},
                      {1280, 600, 0xA400000},  {800, 1024, 0x9800000}, {1024, 600, 0x2000000}};
  for (const Row& r : rows) EXPECT_EQ(ZtgmCompareViewResolution(adapter, 1, r.w << 16 | r.h), r.flags) << r.w;
  uint32_t a[256], b[256];
  ZtgmFillIdentityGammaRamps(adapter, a, b);
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(a[1], 0x010101u);
  EXPECT_EQ(b[255], 0xFFFFFFu);
  uint32_t iga1[256] = {}, iga2[256] = {};
  // The 0 and 1 select the second table alone: the ramp is copied to iga2 and saved as GammaB,
  // while iga1 stays zero and GammaA is not created. The saved value holds 256 entries of 4 bytes,
  // 1024 in all.
  EXPECT_EQ(ZtgmStoreGammaLut(adapter, iga1, iga2, a, 0, 1, ZT_WSTR("GammaA"), ZT_WSTR("GammaB")), STATUS_SUCCESS);
  EXPECT_EQ(iga2[200], 200u * 0x010101u);
  EXPECT_EQ(iga1[200], 0u);
  RegValue value;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(dxgk_), "GammaB", &value));
  EXPECT_EQ(value.data.size(), 1024u);
  EXPECT_FALSE(regGetValue(dxgkRegistryPath(dxgk_), "GammaA", &value));
}

}  // namespace

// The client driver's kernel road over the built kernel driver: thunks bound
// from gdi32.dll, our adapters found among display devices of other makers,
// the kernel adapter and device opened into an adapter record, and private
// escapes answered by the kernel driver.
#include <gtest/gtest.h>

#include <cstring>

#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_monitor.h"
#include "d3dkmt_boot_fixture.h"
#include "umd_private_adapter_info.h"
#include "user32_control.h"

namespace zticd {
namespace {

class KernelDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d3dkmtBootDriver());
    ASSERT_EQ(osLoadKernelThunks(), 1u);
  }
  void TearDown() override {
    ztplat::user32SetDisplays({ztplat::user32DefaultDisplay()});
    d3dkmtShutDownDriver();
    osUnloadKernelThunks();
  }
  // What the back end's close does with the kernel objects.
  void closeRecord(const AdapterRecordHead& record) {
    D3DKMT_DESTROYDEVICE destroy = {record.hDevice};
    EXPECT_EQ(osKernelThunks.D3DKMTDestroyDevice(&destroy), 0);
    D3DKMT_CLOSEADAPTER close = {record.hAdapter};
    EXPECT_EQ(osKernelThunks.D3DKMTCloseAdapter(&close), 0);
    CloseHandle(record.checkExclusiveMutex);
    CloseHandle(record.exclusiveMutex);
  }
  bool openRecord(const char* deviceName, AdapterRecordHead* record, UmdPrivateAdapterInfo* info) {
    KernelDeviceOpenRequest request = {};
    request.callerValue2 = 4096;
    request.callerValue = 0x77;
    std::strncpy(request.deviceName, deviceName, sizeof(request.deviceName));
    request.record = record;
    request.adapterInfo = info;
    return osOpenKernelDevice(&request) == 1;
  }
};

TEST_F(KernelDevice, EnumeratesOurAdapterAmongOtherMakersDevices) {
  ztplat::DisplayDevice ours = ztplat::user32DefaultDisplay();
  ztplat::DisplayDevice other = ours;
  other.name = "\\\\.\\DISPLAY2";
  other.deviceId = "PCI\\VEN_1234&DEV_0001&SUBSYS_00011234&REV_00";
  other.deviceKey = ztplat::user32AdapterDeviceKey(2, 0);
  other.primary = false;
  other.x = 1024;
  ztplat::DisplayDevice ours2 = ours;
  ours2.name = "\\\\.\\DISPLAY3";
  ours2.deviceId = "PCI\\VEN_1D0B&DEV_9045&SUBSYS_00011D0B&REV_01";
  ours2.primary = false;
  ours2.x = 2048;
  ASSERT_TRUE(ztplat::user32SetDisplays({other, ours, ours2}));

  struct Row {
    uint32_t index;
    uint32_t result;
    int32_t adapterIndex, sourceId;
    const char* name;
  };
  const Row rows[] = {
      {0, 1, -1, -1, ""},
      {1, 1, 0, 0, "\\\\.\\DISPLAY1"},
      {2, 1, 0, 1, "\\\\.\\DISPLAY3"},  // the adapter's second source
      {3, 0, -1, -1, ""},
  };
  for (const Row& row : rows) {
    AdapterEnumRecord record;
    std::memset(&record, 0x5A, sizeof(record));
    EXPECT_EQ(osEnumAdapters(&record, row.index), row.result) << row.index;
    EXPECT_EQ(record.adapterIndex, row.adapterIndex) << row.index;
    EXPECT_EQ(record.sourceId, row.sourceId) << row.index;
    if (row.adapterIndex >= 0) EXPECT_STREQ(record.deviceName, row.name) << row.index;
  }
  EXPECT_EQ(d3dkmtLiveHandles(), 0u) << "every adapter opened for the query is closed";
}

TEST_F(KernelDevice, QueryHdcAdapterOfAWindow) {
  HDC dc = CreateDCA(nullptr, "\\\\.\\DISPLAY1", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  KernelAdapterQuery query = {dc, 7, 7};
  EXPECT_EQ(osQueryHdcAdapter(&query), 1u);
  EXPECT_EQ(query.adapterIndex, 0);
  EXPECT_EQ(query.sourceId, 0);
  DeleteDC(dc);
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
}

// The monitor list the back end's window code builds: each monitor of one of
// our adapters once, with its adapter index and source; another maker's
// monitor and a second monitor on a listed rectangle are left out, and a
// full list takes no more.
TEST_F(KernelDevice, TheMonitorListHoldsEachOfOurMonitorsOnce) {
  ztplat::DisplayDevice ours = ztplat::user32DefaultDisplay();
  ztplat::DisplayDevice other = ours;
  other.name = "\\\\.\\DISPLAY2";
  other.deviceId = "PCI\\VEN_1234&DEV_0001&SUBSYS_00011234&REV_00";
  other.deviceKey = ztplat::user32AdapterDeviceKey(2, 0);
  other.primary = false;
  other.x = 1024;
  ztplat::DisplayDevice ours2 = ours;
  ours2.name = "\\\\.\\DISPLAY3";
  ours2.deviceId = "PCI\\VEN_1D0B&DEV_9045&SUBSYS_00011D0B&REV_01";
  ours2.primary = false;
  ours2.x = 2048;
  ztplat::DisplayDevice mirror = ours2;  // the same rectangle as DISPLAY3
  mirror.name = "\\\\.\\DISPLAY4";
  ASSERT_TRUE(ztplat::user32SetDisplays({other, ours, ours2, mirror}));
  OsMonitorList list;
  std::memset(&list, 0, sizeof list);
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, osEnumMonitorProc, reinterpret_cast<LPARAM>(&list)));
  ASSERT_EQ(list.count, 2u);
  const RECT first = {0, 0, 1024, 768}, second = {2048, 0, 3072, 768};
  EXPECT_EQ(std::memcmp(&list.rects[0], &first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&list.rects[1], &second, sizeof second), 0);
  EXPECT_EQ(list.adapterIndex[0], 0u);
  EXPECT_EQ(list.sourceId[0], 0u);
  EXPECT_EQ(list.adapterIndex[1], 0u);
  EXPECT_EQ(list.sourceId[1], 1u);
  // A full list is left as it is.
  OsMonitorList full;
  std::memset(&full, 0, sizeof full);
  for (uint32_t i = 0; i < kOsMaxMonitors; ++i) full.rects[i] = {-100 - static_cast<LONG>(i), 0, -1, 1};
  full.count = kOsMaxMonitors;
  const OsMonitorList before = full;
  EnumDisplayMonitors(nullptr, nullptr, osEnumMonitorProc, reinterpret_cast<LPARAM>(&full));
  EXPECT_EQ(std::memcmp(&full, &before, sizeof full), 0);
  EXPECT_EQ(d3dkmtLiveHandles(), 0u) << "every adapter opened for the query is closed";
}

TEST_F(KernelDevice, OpeningFillsTheRecordHeadAndTheAdapterInformation) {
  AdapterRecordHead record;
  std::memset(&record, 0xEE, sizeof(record));
  UmdPrivateAdapterInfo info = {};
  ASSERT_TRUE(openRecord("\\\\.\\DISPLAY1", &record, &info));
  EXPECT_EQ(info.vendorId, 0x5A74u);
  EXPECT_EQ(info.deviceId, 0x9045u);
  EXPECT_EQ(info.localMemorySize, 0x10000000u);
  EXPECT_TRUE(info.osVersion == 0x600u || info.osVersion == 0x601u);

  EXPECT_EQ(record.callerValue, 0x77u);
  EXPECT_EQ(record.one, 1u);
  EXPECT_EQ(record.callerValue2, 4096u);
  EXPECT_NE(record.hAdapter, 0u);
  EXPECT_EQ(record.sourceId, 0u);
  EXPECT_NE(record.hDevice, 0u);
  EXPECT_EQ(record.cleared0, 0u);
  EXPECT_NE(record.checkExclusiveMutex, nullptr);
  EXPECT_NE(record.exclusiveMutex, nullptr);
  EXPECT_NE(record.checkExclusiveMutex, record.exclusiveMutex);
  EXPECT_EQ(record.exclusive, 0u);
  EXPECT_EQ(record.compositionUnchanged, 1u);
  EXPECT_EQ(record.osVersion, info.osVersion);
  EXPECT_EQ(record.cleared1, 0u);
  EXPECT_EQ(record.cleared2, 0u);
  EXPECT_STREQ(record.deviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(record.minusOne, -1);
  EXPECT_EQ(record.cleared3, 0u);
  EXPECT_EQ(record.one2, 1u);

  D3DKMT_OPENADAPTERFROMHDC open = {};
  HDC dc = CreateDCA(nullptr, "\\\\.\\DISPLAY1", nullptr, nullptr);
  open.hDc = dc;
  ASSERT_EQ(osKernelThunks.D3DKMTOpenAdapterFromHdc(&open), 0);
  EXPECT_EQ(record.luidLow, open.AdapterLuid.LowPart);
  EXPECT_EQ(record.luidHigh, open.AdapterLuid.HighPart);
  D3DKMT_CLOSEADAPTER close = {open.hAdapter};
  osKernelThunks.D3DKMTCloseAdapter(&close);
  DeleteDC(dc);

  // A second open of the same names shares the process's mutexes' names.
  AdapterRecordHead second;
  UmdPrivateAdapterInfo info2 = {};
  ASSERT_TRUE(openRecord("\\\\.\\DISPLAY1", &second, &info2));
  EXPECT_NE(second.hDevice, record.hDevice);
  closeRecord(second);
  closeRecord(record);
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
}

TEST_F(KernelDevice, FailedOpenLeavesNothingOpen) {
  AdapterRecordHead record;
  UmdPrivateAdapterInfo info = {};
  EXPECT_FALSE(openRecord("\\\\.\\DISPLAY9", &record, &info));
  EXPECT_EQ(record.hAdapter, 0u);
  EXPECT_EQ(record.hDevice, 0u);
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
}

TEST_F(KernelDevice, EscapesRoundTripThroughTheKernelDriver) {
  AdapterRecordHead record;
  UmdPrivateAdapterInfo info = {};
  ASSERT_TRUE(openRecord("\\\\.\\DISPLAY1", &record, &info));
  CmContext context = {};
  context.adapter = &record;
  struct Row {
    uint32_t type, code, argument;
    NTSTATUS status;
    uint32_t word4;
  };
  const Row rows[] = {
      // Adding or removing a HW context buffer names the kernel context
      // that owns it; with none named the kernel driver does nothing and
      // succeeds.
      {1, 6, 0x40000777, 0, 0},
      {1, 7, 0x40000777, 0, 0},
      {1, 12, 0, 0, 1},                                      // one engine
      {1, 13, 0, 0, 0},                                      // kernel context value
      {1, 20, 0, 0, 0},                                      // no shared block yet
      {1, 16, 0, 0, 0},                                      // one more client
      {1, 17, 0, 0, 0},                                      // one client less
      {1, 24, 0, 0, 1},                                      // the adapter has an aperture segment
      {1, 28, 0, 0, 0},                                      // adapter slot 0
      {1, 0x8000000, 64, static_cast<NTSTATUS>(0xC000000D), 0},  // unknown to the kernel driver
  };
  for (const Row& row : rows) {
    UmdEscape40 escape;
    EXPECT_EQ(osEscape40(&context, 0, row.type, row.code, row.argument, &escape), row.status) << row.code;
    EXPECT_EQ(escape.answer[0], row.word4) << row.code;
    EXPECT_EQ(escape.type, row.type);
    EXPECT_EQ(escape.code, row.code);
  }
  // A record of no escape size is left alone by the kernel driver: nothing
  // is done and the escape succeeds, the record unchanged.
  uint8_t odd[33] = {1, 0, 0, 0, 12};
  EscapeRequest request = {&context, 0, 0, odd, sizeof(odd)};
  EXPECT_EQ(osEscape(&request), 0);
  EXPECT_EQ(odd[4], 12);
  EXPECT_EQ(odd[8], 0);
  closeRecord(record);
}

}  // namespace
}  // namespace zticd

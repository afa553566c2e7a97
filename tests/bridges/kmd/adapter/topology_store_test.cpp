// The topology values written after a commit, read back from the adapter's
// registry key with their literal names and data.
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/topology_store.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// Each test starts the driver and one adapter from nothing, then plants the mode setter's results
// by hand instead of setting a mode.
class TopologyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    // RtlInitUnicodeString stores a pointer to these characters and copies nothing; static storage
    // keeps them valid after SetUp returns.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
    dvi = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
    // Both devices start without the 0x400 bit, so value names carry no _E until a test sets it.
    crt->scalingCaps &= ~0x400u;
    dvi->scalingCaps &= ~0x400u;
  }
  void TearDown() override { dxgkUnloadDriver(); }
  // What the mode setter leaves on a view after lighting `device` with a
  // request.
  void Lit(uint32_t view, uint32_t device, DeviceContext* c, uint32_t w, uint32_t h, uint32_t refresh, uint32_t bpp,
           uint32_t scan) {
    ViewInfo& v = adapter->views[view];
    v.litDevices[0] = device;
    c->viewIndex = view;
    v.lastRequest[0] = bpp, v.lastRequest[2] = w, v.lastRequest[3] = h, v.lastRequest[4] = scan;
    v.lastRequest[5] = refresh, v.lastRequest[7] = 0;
  }
  std::string Value(const std::string& name) {
    RegValue value;
    if (!regGetValue(dxgkRegistryPath(dxgk_), name, &value)) return "<none>";
    EXPECT_EQ(value.type, 3u);  // REG_BINARY
    return std::string(value.data.begin(), value.data.end());
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  DeviceContext* crt = nullptr;
  DeviceContext* dvi = nullptr;
};

TEST_F(TopologyStore, ASingleDeviceWritesItsSourceValueOnly) {
  Lit(0, kDevCrt, crt, 1024, 768, 6000, 32, 1);
  adapter->currentDevices = kDevCrt;
  EXPECT_EQ(ZtgmSaveSourceTopology(adapter, 0, kDevCrt), 1u);
  // The name holds the device and view number, the data the planted request. Numbers are padded on
  // the left: 768 becomes " 768", and 32 bpp becomes " 32BPP".
  EXPECT_EQ(Value("   CRT(0)"), "SourceID0,1024, 768, 6000Hz,  32BPP,   1;");
  EXPECT_EQ(Value("ZtTopology_   CRT"), "<none>");
  // An expanding device carries _E; nothing lit writes nothing.
  crt->scalingCaps |= 0x400;
  Lit(1, kDevCrt, crt, 800, 600, 7500, 16, 0);
  EXPECT_EQ(ZtgmSaveSourceTopology(adapter, 1, kDevCrt), 1u);
  // The view number moves to 1 in the name, while the data still begins with SourceID0.
  EXPECT_EQ(Value("   CRT_E(1)"), "SourceID0, 800, 600, 7500Hz,  16BPP,   0;");
  adapter->views[0].litDevices[0] = 0;
  EXPECT_EQ(ZtgmSaveSourceTopology(adapter, 0, kDevCrt), 0u);
}

TEST_F(TopologyStore, TwoDevicesAlsoWriteTheLitDevicesValue) {
  // The views are crossed on purpose: CRT on view 1 and DVI on view 0, so an order by view differs
  // from the order CRT, DVI.
  Lit(1, kDevCrt, crt, 1280, 1024, 6000, 32, 1);
  Lit(0, kDevDvi, dvi, 1920, 1080, 6000, 32, 1);
  adapter->currentDevices = kDevCrt | kDevDvi;
  adapter->primaryDevices = kDevDvi;
  EXPECT_EQ(ZtgmSaveSourceTopology(adapter, 0, kDevCrt | kDevDvi), 1u);
  // Entries run by view in both name and data, so DVI's 1920 x 1080 comes before CRT's 1280 x
  // 1024.
  EXPECT_EQ(Value("   DVI(0)   CRT(1)"),
            "SourceID0,1920,1080, 6000Hz,  32BPP,   1;SourceID0,1280,1024, 6000Hz,  32BPP,   1;");
  // Here the name lists CRT before DVI, and the closing 1,0 matches their views in that order.
  EXPECT_EQ(Value("ZtTopology_   CRT   DVI"), "Primary:10,1,0,");
  // 0x10021 has bits 0, 5 and 16 set, so bits above the low word count too.
  EXPECT_EQ(ZtgmCountBits(adapter, 0x10021), 3u);
}

}  // namespace

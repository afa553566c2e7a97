// RecommendVidPnTopology through the driver's table on the booted default
// board (the CRT and the DVI connected): every source at the first boot,
// only for the reasons that ask for it; one source before the first mode
// set, once; the second device on its own source with "SAMMEnabled"; after
// the first mode set the device the other view does not show; and the
// paths' unpinned scaling, every rotation and their importance.
#include <gtest/gtest.h>

#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/vidpn_topology.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

class Topology : public ::testing::Test {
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
    dxgkVidPnClearMisuse();
  }
  void TearDown() override { dxgkUnloadDriver(); }
  // The paths (source, target) recommended into a new VidPN.
  NTSTATUS Recommend(uint32_t source, DXGK_RECOMMENDVIDPNTOPOLOGY_REASON reason,
                     std::vector<D3DKMDT_VIDPN_PRESENT_PATH>* paths) {
    D3DKMDT_HVIDPN vidPn = dxgkVidPnCreate();
    DXGKARG_RECOMMENDVIDPNTOPOLOGY args{};
    args.hVidPn = vidPn;
    args.VidPnSourceId = source;
    args.RequestReason = reason;
    const NTSTATUS st = dxgkDriverTable()->DxgkDdiRecommendVidPnTopology(adapter, &args);
    *paths = dxgkVidPnPaths(vidPn);
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    dxgkVidPnDestroy(vidPn);
    return st;
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(Topology, EverySourceAtTheFirstBoot) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  EXPECT_EQ(Recommend(0xFFFFFFFDu, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY);
  EXPECT_TRUE(paths.empty());
  ASSERT_EQ(Recommend(0xFFFFFFFDu, DXGK_RVT_INITIALIZATION_NOLKG, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 1u);  // one device lit: no second path
  EXPECT_EQ(paths[0].VidPnSourceId, 0u);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);  // the boot pair's primary
  EXPECT_EQ(paths[0].ContentTransformation.Scaling, 254u);  // unpinned
  EXPECT_EQ(paths[0].ContentTransformation.ScalingSupport.Bits, 0xFu);
  EXPECT_EQ(paths[0].ContentTransformation.Rotation, D3DKMDT_VPPR_IDENTITY);
  EXPECT_EQ(paths[0].ContentTransformation.RotationSupport.Bits, 0xFu);
  EXPECT_EQ(adapter->modeSet.settingsWritePending, 1u);
  EXPECT_EQ(adapter->modeSet.topologyRecommended, 1u);
  // Two lit devices: the second on source 1 with "SAMMEnabled" = 1, else a
  // clone on source 0; the last-known-good override asks as well.
  adapter->currentDevices = kDevCrt | kDevDvi;
  ASSERT_EQ(Recommend(0xFFFFFFFDu, DXGK_RVT_INITIALIZATION_LKGOVERRIDE, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].VidPnSourceId, 0u);
  EXPECT_EQ(paths[1].VidPnTargetId, kDevDvi);
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 1);
  ASSERT_EQ(Recommend(0xFFFFFFFDu, DXGK_RVT_INITIALIZATION_NOLKG, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].VidPnSourceId, 1u);
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 2);
  ASSERT_EQ(Recommend(0xFFFFFFFDu, DXGK_RVT_INITIALIZATION_NOLKG, &paths), STATUS_SUCCESS);
  EXPECT_EQ(paths[1].VidPnSourceId, 0u);  // only 1 means its own source
  EXPECT_TRUE(dxgkVidPnMisuse().empty());
}

TEST_F(Topology, OneSourceBeforeAndAfterTheFirstModeSet) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  ASSERT_EQ(Recommend(0, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);
  EXPECT_EQ(adapter->modeSet.settingsWritePending, 0u);
  // Once only.
  EXPECT_EQ(Recommend(0, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY);
  // Two lit devices and "SAMMEnabled": each on its own source.
  adapter->currentDevices = kDevCrt | kDevDvi;
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 1);
  ASSERT_EQ(Recommend(0, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].VidPnSourceId, 0u);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);
  EXPECT_EQ(paths[1].VidPnSourceId, 1u);
  EXPECT_EQ(paths[1].VidPnTargetId, kDevDvi);
  EXPECT_EQ(paths[1].ImportanceOrdinal, D3DKMDT_VPPI_SECONDARY);

  // After the first mode set: source 1 gets the device view 0 does not show.
  adapter->firstModeSetDone = 1;
  adapter->views[0].litDevices[0] = kDevDvi;
  ASSERT_EQ(Recommend(1, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].VidPnSourceId, 1u);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);
  adapter->views[0].litDevices[0] = kDevCrt;
  ASSERT_EQ(Recommend(1, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_SUCCESS);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevDvi);
  // A clone entered from SAMM by the utility: nothing for a single source.
  adapter->modeSet.cloneFromSamm = 1;
  EXPECT_EQ(Recommend(1, DXGK_RVT_AUGMENTATION_NOLKG, &paths), STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY);
  EXPECT_TRUE(paths.empty());
}

}  // namespace

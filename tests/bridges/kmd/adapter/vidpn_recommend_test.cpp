// DxgkDdiRecommendFunctionalVidPn through the driver's table on the booted
// default board (the CRT and the DVI connected): the hot key's preferred
// device, the utility's device switches, clone requests and refusals, the
// closing port-80 code and the sync token, and the target mode a path pins.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "acpi_control.h"
#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/vidpn_model.h"
#include "adapter/combination_modes.h"
#include "adapter/view_mode_lists.h"
#include "adapter/vidpn_recommend.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

constexpr NTSTATUS kNoRecommended = static_cast<NTSTATUS>(0xC01E0323u);
constexpr uint32_t kUtilCrt = 0x1, kUtilDvi = 0x10;

// An input block in the low 2 GB, where the utility's 32-bit words can name it.
struct LowBlock {
  LowBlock() {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    words = p == MAP_FAILED ? nullptr : static_cast<uint32_t*>(p);
  }
  ~LowBlock() {
    if (words) munmap(words, 4096);
  }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words)); }
  uint32_t* words;
};

class Recommend : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    acpiReset();
    biosResetBoard();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_EnablePort80Output", 1);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    ASSERT_EQ(adapter->connectedDevices & (kDevCrt | kDevDvi), kDevCrt | kDevDvi);
    // The boot sets up the lit CRT only; the DVI is set up as detection
    // does when it lights.
    ZtgmInitDisplayDevices(adapter, kDevDvi);
    dxgkVidPnClearMisuse();
    ASSERT_NE(block.words, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(dxgkVidPnMisuse().empty());
    dxgkUnloadDriver();
  }
  // A utility request: the 36-byte escape naming the input block.
  NTSTATUS Ask(DXGK_RECOMMENDFUNCTIONALVIDPN_REASON reason, std::vector<uint32_t> input,
               std::vector<D3DKMDT_VIDPN_PRESENT_PATH>* paths, uint32_t escapeBytes = 36, uint32_t syncIndex = 0,
               uint32_t view = 0) {
    if (!input.empty()) std::memcpy(block.words, input.data(), input.size() * 4);
    uint32_t escape[9] = {};
    escape[2] = input.empty() ? 0 : block.address();
    escape[3] = static_cast<uint32_t>(input.size() * 4);
    escape[7] = view;
    escape[8] = syncIndex;
    DXGKARG_RECOMMENDFUNCTIONALVIDPN args{};
    args.hRecommendedFunctionalVidPn = vidPn = dxgkVidPnCreate();
    args.RequestReason = reason;
    args.pPrivateDriverData = escape;
    args.PrivateDriverDataSize = escapeBytes;
    codesBefore = ntosPort80Codes().size();
    const NTSTATUS st = dxgkDriverTable()->DxgkDdiRecommendFunctionalVidPn(adapter, &args);
    *paths = dxgkVidPnPaths(vidPn);
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    return st;
  }
  // The port-80 codes of the last request.
  std::vector<uint8_t> Codes() const {
    const std::vector<uint8_t> all = ntosPort80Codes();
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(codesBefore), all.end());
  }
  void Drop() {
    if (vidPn) dxgkVidPnDestroy(vidPn);
    vidPn = nullptr;
  }
  // The pinned source size and target active size of a path's source and target.
  D3DKMDT_2DREGION PinnedSource(uint32_t source) {
    uint32_t id = 0;
    for (const auto& m : dxgkVidPnSourceModes(vidPn, source, &id))
      if (m.Id == id) return m.Format.Graphics.PrimSurfSize;
    return {0, 0};
  }
  D3DKMDT_VIDEO_SIGNAL_INFO PinnedTarget(uint32_t target) {
    uint32_t id = 0;
    for (const auto& m : dxgkVidPnTargetModes(vidPn, target, &id))
      if (m.Id == id) return m.VideoSignalInfo;
    return {};
  }
  NTSTATUS CommitIt() {
    DXGKARG_COMMITVIDPN args{};
    args.hFunctionalVidPn = vidPn;
    args.AffectedVidPnSourceId = 0xFFFFFFFDu;
    args.MonitorConnectivityChecks = D3DKMDT_MCC_ENFORCE;
    args.hPrimaryAllocation = reinterpret_cast<HANDLE>(0x1234);
    return dxgkDriverTable()->DxgkDdiCommitVidPn(adapter, &args);
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  D3DKMDT_HVIDPN vidPn = nullptr;
  LowBlock block;
  size_t codesBefore = 0;
};

TEST_F(Recommend, TheHotKeyShowsThePreferredConnectedDevice) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  // No output asks for the switch: nothing is recommended, the codes close.
  EXPECT_EQ(Ask(DXGK_RFVR_HOTKEY, {}, &paths, 0), kNoRecommended);
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{38, 39}));
  Drop();

  acpiSetIntegers("_DGS", {1}, kDevDvi);
  ASSERT_EQ(Ask(DXGK_RFVR_HOTKEY, {}, &paths, 0), STATUS_SUCCESS);
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{38, 39}));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].VidPnSourceId, 0u);
  EXPECT_EQ(paths[0].VidPnTargetId, kDevDvi);
  EXPECT_EQ(adapter->primaryDevices, kDevDvi);
  EXPECT_EQ(adapter->bandwidth.displayType, 1u);
  // The DVI's preferred mode on both ends, shown unscaled.
  ZtMode preferred{};
  ZtgmCopyDevicePreferredMode(adapter, kDevDvi, &preferred);
  const D3DKMDT_2DREGION source = PinnedSource(0);
  EXPECT_EQ(source.cx, preferred.width);
  EXPECT_EQ(source.cy, preferred.height);
  const D3DKMDT_VIDEO_SIGNAL_INFO target = PinnedTarget(kDevDvi);
  EXPECT_EQ(target.ActiveSize.cx, preferred.width);
  EXPECT_EQ(target.ActiveSize.cy, preferred.height);
  EXPECT_EQ(paths[0].ContentTransformation.Scaling, D3DKMDT_VPPS_IDENTITY);
  // The recommendation commits as it stands.
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  EXPECT_EQ(adapter->views[0].committedModes[0].width, preferred.width);
  EXPECT_EQ(adapter->igaCurrentDevices[0] | adapter->igaCurrentDevices[1], kDevDvi);
  Drop();
}

TEST_F(Recommend, UtilityDeviceSwitchesAndRefusals) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  struct Case {
    std::vector<uint32_t> input;
    NTSTATUS status;
    std::vector<std::pair<uint32_t, uint32_t>> paths;  // (source, target)
    uint32_t displayType;
  } cases[] = {
      // 200: set, type, primary. One source per target, one source on both,
      // the CRT alone.
      {{200, kUtilCrt | kUtilDvi, 3, kUtilCrt}, STATUS_SUCCESS, {{0, kDevCrt}, {1, kDevDvi}}, 3},
      {{200, kUtilCrt | kUtilDvi, 2, kUtilDvi}, STATUS_SUCCESS, {{0, kDevDvi}, {0, kDevCrt}}, 2},
      {{200, kUtilCrt, 1, kUtilCrt}, STATUS_SUCCESS, {{0, kDevCrt}}, 1},
      // Two devices wanted for types 2 and 3; connected devices only; a
      // device of the switchable mask.
      {{200, kUtilCrt, 3, kUtilCrt}, kNoRecommended, {}, 0},
      {{200, kUtilCrt, 2, kUtilCrt}, kNoRecommended, {}, 0},
      {{200, kUtilCrt | 0x2, 3, kUtilCrt}, kNoRecommended, {}, 0},  // the panel is not connected
      {{200, 0, 1, 0}, kNoRecommended, {}, 0},
      // 2: the driver chooses: one source per target without a panel.
      {{2, kUtilCrt | kUtilDvi}, STATUS_SUCCESS, {{0, kDevCrt}, {1, kDevDvi}}, 3},
      {{2, kUtilDvi}, STATUS_SUCCESS, {{0, kDevDvi}}, 1},
      // Re-apply needs a pending request; cancels and unknown codes refuse.
      {{35}, kNoRecommended, {}, 0},
      {{173}, kNoRecommended, {}, 0},
      {{66}, kNoRecommended, {}, 0},
      {{166}, kNoRecommended, {}, 0},
      {{321}, kNoRecommended, {}, 0},
      {{7}, kNoRecommended, {}, 0},
      // Clone needs two active devices; modes above 2 refuse.
      {{16, 3}, kNoRecommended, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input[0]);
    adapter->bandwidth.displayType = 0;
    adapter->activeDevices = kDevCrt;
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, c.input, &paths), c.status);
    ASSERT_EQ(paths.size(), c.paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(paths[i].VidPnSourceId, c.paths[i].first);
      EXPECT_EQ(paths[i].VidPnTargetId, c.paths[i].second);
      EXPECT_NE(PinnedSource(paths[i].VidPnSourceId).cx, 0u);
      EXPECT_NE(PinnedTarget(paths[i].VidPnTargetId).ActiveSize.cx, 0u);
    }
    if (c.status == STATUS_SUCCESS) EXPECT_EQ(adapter->bandwidth.displayType, c.displayType);
    EXPECT_EQ(Codes(), (std::vector<uint8_t>{38, 39}));
    Drop();
  }
  // One source per target starts from each device's preferred mode.
  ZtMode crtPreferred{}, dviPreferred{};
  ASSERT_EQ(ZtgmCopyDevicePreferredMode(adapter, kDevCrt, &crtPreferred), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmCopyDevicePreferredMode(adapter, kDevDvi, &dviPreferred), STATUS_SUCCESS);
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilCrt | kUtilDvi, 3, kUtilCrt}, &paths), STATUS_SUCCESS);
  EXPECT_EQ(PinnedSource(0).cx, crtPreferred.width);
  EXPECT_EQ(PinnedSource(0).cy, crtPreferred.height);
  EXPECT_EQ(PinnedSource(1).cx, dviPreferred.width);
  EXPECT_EQ(PinnedSource(1).cy, dviPreferred.height);
  EXPECT_EQ(crtPreferred.width, 1280u);
  EXPECT_EQ(dviPreferred.width, 1920u);
  Drop();
  // A clone shows one source on both: one source format, both targets.
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilCrt | kUtilDvi, 2, kUtilCrt}, &paths), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnSourceModes(vidPn, 0).size(), 1u);
  EXPECT_TRUE(dxgkVidPnSourceModes(vidPn, 1).empty());
  Drop();

  // Private data the driver cannot use: too short, no block, a block it
  // cannot read, or no data at all.
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilCrt, 1, kUtilCrt}, &paths, 35), kNoRecommended);
  Drop();
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {}, &paths), kNoRecommended);
  Drop();
  DXGKARG_RECOMMENDFUNCTIONALVIDPN args{};
  args.hRecommendedFunctionalVidPn = vidPn = dxgkVidPnCreate();
  args.RequestReason = DXGK_RFVR_USERMODE;
  uint32_t escape[9] = {0, 0, 0x7FFFFFF0u, 64, 0, 0, 0, 0, 0};
  args.pPrivateDriverData = escape;
  args.PrivateDriverDataSize = 36;
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiRecommendFunctionalVidPn(adapter, &args), kNoRecommended);
  args.pPrivateDriverData = nullptr;
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiRecommendFunctionalVidPn(adapter, &args), kNoRecommended);
  args.RequestReason = DXGK_RFVR_UNINITIALIZED;
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiRecommendFunctionalVidPn(adapter, &args), kNoRecommended);
  EXPECT_TRUE(dxgkVidPnPaths(vidPn).empty());
  Drop();
}

TEST_F(Recommend, PendingRequestsAndTheSyncToken) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  // Re-apply after the escape path left request 1 (or 8 for 173): the
  // current devices keep their views; the request is cleared.
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilCrt | kUtilDvi, 3, kUtilCrt}, &paths), STATUS_SUCCESS);
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  Drop();
  struct Case {
    uint32_t pending, subCode;
    NTSTATUS status;
  } cases[] = {{1, 35, STATUS_SUCCESS}, {2, 35, STATUS_SUCCESS}, {8, 35, kNoRecommended},
               {8, 173, STATUS_SUCCESS}, {1, 173, kNoRecommended}, {1, 66, kNoRecommended}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subCode);
    adapter->modeSet.pendingRequest = c.pending;
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {c.subCode}, &paths), c.status);
    if (c.status == STATUS_SUCCESS) {
      ASSERT_EQ(paths.size(), 2u);
      EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);
      EXPECT_EQ(paths[0].VidPnSourceId, 0u);
      EXPECT_EQ(paths[1].VidPnTargetId, kDevDvi);
      EXPECT_EQ(paths[1].VidPnSourceId, 1u);
      EXPECT_EQ(adapter->bandwidth.displayType, 3u);
    }
    EXPECT_EQ(adapter->modeSet.pendingRequest, c.status == STATUS_SUCCESS || c.subCode == 66 ? 0u : c.pending);
    Drop();
  }

  // Sub-code 185 with a zero flag returns at once: no closing code, the
  // token stays waiting. Any other request hands the waiting token out.
  // A token already handed out (2) is not handed out again.
  adapter->modeSet.syncTokenState[6] = 2;
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {321}, &paths, 36, 6), kNoRecommended);
  EXPECT_EQ(adapter->modeSet.syncTokenState[6], 2u);
  EXPECT_EQ(ntosFindNamedEvent("\\BaseNamedObjects\\SyncToken"), nullptr);
  Drop();
  adapter->modeSet.syncTokenState[5] = 1;
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {185, 0}, &paths, 36, 0x305), kNoRecommended);
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{38}));
  EXPECT_EQ(adapter->modeSet.syncTokenState[5], 1u);
  EXPECT_EQ(ntosFindNamedEvent("\\BaseNamedObjects\\SyncToken"), nullptr);
  Drop();
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {321}, &paths, 36, 0x305), kNoRecommended);
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{38, 39}));
  EXPECT_EQ(adapter->modeSet.syncTokenState[5], 2u);
  EXPECT_NE(ntosFindNamedEvent("\\BaseNamedObjects\\SyncToken"), nullptr);
  Drop();
}

TEST_F(Recommend, CloneFromOneSourcePerTargetAndBack) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  for (uint32_t primary : {kUtilCrt, kUtilDvi}) {
    SCOPED_TRACE(primary);
    const uint32_t p = primary == kUtilCrt ? kDevCrt : kDevDvi, s = p ^ (kDevCrt | kDevDvi);
    // The CRT on view 0 and the DVI on view 1, committed.
    ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilCrt | kUtilDvi, 3, kUtilCrt}, &paths), STATUS_SUCCESS);
    ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
    Drop();
    ASSERT_EQ(adapter->views[0].litDevices[0], kDevCrt);
    ASSERT_EQ(adapter->views[1].litDevices[0], kDevDvi);
    adapter->activeDevices = kDevCrt | kDevDvi;
    adapter->primaryDevices = p;
    // Clone mode 1: both on view 0, remembered; the clone-from flag is set.
    ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {16, 1}, &paths), STATUS_SUCCESS);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].VidPnSourceId, 0u);
    EXPECT_EQ(paths[0].VidPnTargetId, p);
    EXPECT_EQ(paths[1].VidPnSourceId, 0u);
    EXPECT_EQ(paths[1].VidPnTargetId, s);
    EXPECT_EQ(adapter->modeSet.cloneFromSamm, 1u);
    EXPECT_EQ(adapter->bandwidth.displayType, 2u);
    EXPECT_EQ(adapter->modeSet.cloneAssignment[0], kDevCrt);
    EXPECT_EQ(adapter->modeSet.cloneAssignment[1], 0u);
    EXPECT_EQ(adapter->modeSet.cloneAssignment[2], kDevDvi);
    EXPECT_EQ(adapter->modeSet.cloneAssignment[3], 1u);
    Drop();
    // Clone mode 2: each device back on its own view, whichever is primary.
    ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {16, 2}, &paths), STATUS_SUCCESS);
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& path : paths) EXPECT_EQ(path.VidPnSourceId, path.VidPnTargetId == kDevCrt ? 0u : 1u);
    EXPECT_EQ(adapter->bandwidth.displayType, 3u);
    // Committing one source per target again clears the clone-from flag.
    adapter->previousSamm = 0;
    ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
    EXPECT_EQ(adapter->modeSet.cloneFromSamm, 0u);
    Drop();
  }
  // Clone mode 2 without a remembered assignment puts both on view 0.
  std::memset(adapter->modeSet.cloneAssignment, 0, sizeof(adapter->modeSet.cloneAssignment));
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {16, 2}, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].VidPnSourceId, 0u);
  EXPECT_EQ(paths[1].VidPnSourceId, 0u);
  Drop();
  // Clone mode 0 goes to view 0 while it shows a device.
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {16, 0}, &paths), STATUS_SUCCESS);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].VidPnSourceId, 0u);
  EXPECT_EQ(paths[1].VidPnSourceId, 0u);
  EXPECT_EQ(adapter->bandwidth.displayType, 2u);
  Drop();
}

// The target mode a path pins among the modes of the target's set.
TEST_F(Recommend, APathPinsTheTargetModeOfTheSourceSizeAndRefresh) {
  struct Target {
    uint32_t width, height, hertz;
  };
  struct Case {
    uint32_t centerExpand;
    std::vector<Target> modes;
    uint32_t viewRefresh;  // hertz x 100
    uint32_t pinned;       // index of the pinned mode
    uint32_t centerExpandAfter;
  } cases[] = {
      // One mode is taken whatever its size; scaling marks the device.
      {0x01, {{1024, 768, 60}}, 6000, 0, 0x82},
      // The source size, with the view's refresh.
      {0x01, {{1024, 768, 60}, {800, 600, 75}, {800, 600, 60}}, 6000, 2, 0x01},
      // The source size, no refresh match: the lowest.
      {0x00, {{800, 600, 85}, {800, 600, 72}, {800, 600, 75}}, 6000, 1, 0x00},
      // Expanding: a size differing in both, else the first equal one.
      {0x02, {{800, 600, 60}, {1024, 768, 75}, {1024, 768, 60}}, 6000, 2, 0x02},
      {0x02, {{800, 600, 60}, {800, 768, 60}}, 6000, 0, 0x02},  // 800 x 768 differs in one only
      {0x02, {{800, 600, 75}, {800, 600, 60}}, 6000, 1, 0x02},
      // Centring, no mode of the source size: the first differing mode.
      {0x01, {{1024, 768, 75}, {1280, 1024, 60}}, 7500, 0, 0x82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes.size());
    vidPn = dxgkVidPnCreate();
    const DXGK_VIDPN_INTERFACE* vi = nullptr;
    ASSERT_EQ(adapter->dxgkInterface->DxgkCbQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi),
              STATUS_SUCCESS);
    D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
    const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
    ASSERT_EQ(vi->pfnGetTopology(vidPn, &topology, &ti), STATUS_SUCCESS);
    D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
    const DXGK_VIDPNTARGETMODESET_INTERFACE* tsi = nullptr;
    ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
    ASSERT_EQ(vi->pfnCreateNewTargetModeSet(vidPn, kDevCrt, &set, &tsi), STATUS_SUCCESS);
    std::vector<uint32_t> ids;
    for (const Target& t : c.modes) {
      D3DKMDT_VIDPN_TARGET_MODE* m = nullptr;
      ASSERT_EQ(tsi->pfnCreateNewModeInfo(set, &m), STATUS_SUCCESS);
      m->VideoSignalInfo.ActiveSize = {t.width, t.height};
      m->VideoSignalInfo.TotalSize = {t.width + 160, t.height + 30};
      m->VideoSignalInfo.VSyncFreq = {t.hertz * 1000, 1000};
      m->VideoSignalInfo.HSyncFreq = {t.hertz * (t.height + 30), 1};
      m->VideoSignalInfo.PixelRate = uint64_t{t.hertz} * (t.width + 160) * (t.height + 30);
      m->VideoSignalInfo.ScanLineOrdering = D3DDDI_VSSLO_PROGRESSIVE;
      ids.push_back(m->Id);
      ASSERT_EQ(tsi->pfnAddMode(set, m), STATUS_SUCCESS);
    }
    ASSERT_EQ(vi->pfnAssignTargetModeSet(vidPn, kDevCrt, set), STATUS_SUCCESS);
    DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
    crt->centerExpandMode = c.centerExpand;
    D3DKMDT_GRAPHICS_RENDERING_FORMAT format{};
    ZtMode view{};
    view.width = 800, view.height = 600, view.bytesPerPixel = 4, view.refresh = c.viewRefresh;
    ZtgmModeToSourceFormat(adapter, &format, &view);
    ASSERT_EQ(RecommendFunctionalVidPnbyPathWithViewInfo(adapter, adapter->views, vidPn, vi, topology, ti, 0, &format,
                                                         kDevCrt, &view),
              STATUS_SUCCESS);
    uint32_t pinned = 0;
    dxgkVidPnTargetModes(vidPn, kDevCrt, &pinned);
    EXPECT_EQ(pinned, ids[c.pinned]);
    EXPECT_EQ(crt->centerExpandMode & 0xFF, c.centerExpandAfter);
    EXPECT_EQ(PinnedSource(0).cx, 800u);
    const auto paths = dxgkVidPnPaths(vidPn);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].VidPnTargetId, kDevCrt);
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    Drop();
  }
  // An empty set: nothing is added.
  vidPn = dxgkVidPnCreate();
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  adapter->dxgkInterface->DxgkCbQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  vi->pfnGetTopology(vidPn, &topology, &ti);
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* tsi = nullptr;
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(vi->pfnCreateNewTargetModeSet(vidPn, kDevCrt, &set, &tsi), STATUS_SUCCESS);
  ASSERT_EQ(vi->pfnAssignTargetModeSet(vidPn, kDevCrt, set), STATUS_SUCCESS);
  D3DKMDT_GRAPHICS_RENDERING_FORMAT format{};
  ZtMode view{};
  view.width = 800, view.height = 600, view.bytesPerPixel = 4;
  ZtgmModeToSourceFormat(adapter, &format, &view);
  EXPECT_EQ(RecommendFunctionalVidPnbyPathWithViewInfo(adapter, adapter->views, vidPn, vi, topology, ti, 0, &format,
                                                       kDevCrt, &view),
            STATUS_UNSUCCESSFUL);
  EXPECT_EQ(dxgkVidPnPaths(vidPn).size(), 1u);  // only the graphics kernel's own path
  EXPECT_EQ(dxgkVidPnSourceModes(vidPn, 0).size(), 0u);
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
  Drop();
}

}  // namespace

namespace {

// The pair of source modes a combination starts from.
TEST_F(Recommend, CombinationModesStartFromPreferredModesOrTheDefault) {
  ViewInfo pair[2] = {};
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, pair, 0, 0, 0, kDevCrt, kDevCrt), 1u);
  ZtMode a{}, b{};
  // TV with HDTV is never a combination.
  EXPECT_EQ(ZtgmChooseCombinationModes(adapter, pair, kDevTv, kDevHdtv, 2, 1, &adapter->bandwidth, &a, &b),
            kNoRecommended);
  // One device: its preferred mode when its view list holds it.
  ZtMode preferred{};
  ASSERT_EQ(ZtgmCopyDevicePreferredMode(adapter, kDevCrt, &preferred), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmChooseCombinationModes(adapter, pair, kDevCrt, 0, 1, 1, &adapter->bandwidth, &a, &b), STATUS_SUCCESS);
  EXPECT_EQ(a.width, preferred.width);
  EXPECT_EQ(a.height, preferred.height);
  EXPECT_EQ(b.width, a.width);
  // A device without a view list: 800 x 600 at 60 Hz, progressive, 4 bytes.
  ViewInfo empty[2] = {};
  ASSERT_EQ(ZtgmChooseCombinationModes(adapter, empty, kDevCrt, 0, 1, 1, &adapter->bandwidth, &a, &b), STATUS_SUCCESS);
  EXPECT_EQ(a.width, 800u);
  EXPECT_EQ(a.height, 600u);
  EXPECT_EQ(a.refresh, 6000u);
  EXPECT_EQ(a.scan, 1u);
  EXPECT_EQ(a.bytesPerPixel, 4u);
  // A preferred mode the list does not hold, and a monitor without EDID
  // sections to search: the default again.
  ASSERT_GT(pair[0].modes.count, 1u);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  const ZtMode saved = crt->preferredMode;
  crt->preferredMode.refresh = 8500;  // not a refresh of the list
  ASSERT_EQ(ZtgmChooseCombinationModes(adapter, pair, kDevCrt, 0, 1, 1, &adapter->bandwidth, &a, &b), STATUS_SUCCESS);
  EXPECT_EQ(a.width, 800u);
  EXPECT_EQ(a.height, 600u);
  EXPECT_EQ(a.refresh, 6000u);
  crt->preferredMode = saved;
  ZtgmFreeModeLists(pair, 2);
}

// The utility's 39-word mode description at `at` in an input block:
// rotation code, bits per pixel, size, flags and refresh in hertz.
void Describe(std::vector<uint32_t>& in, size_t at, uint32_t rotation, uint32_t w, uint32_t h, uint32_t flags,
              uint32_t hertz) {
  if (in.size() < at + 39) in.resize(at + 39, 0);
  in[at + 13] = rotation, in[at + 26] = 32, in[at + 27] = w, in[at + 28] = h, in[at + 29] = flags,
          in[at + 30] = hertz;
}

// Sub-codes 320 (a mode for a device, from the utility's description or
// from a timing) and 185 (the mode of an invalid VidPN again): the view's
// lit device gets a path with that mode pinned, the rotation code mapped.
TEST_F(Recommend, AModeRequestShowsTheModeOnTheViewsDevice) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilDvi, 1, kUtilDvi}, &paths), STATUS_SUCCESS);
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  Drop();
  ASSERT_EQ(adapter->views[0].litDevices[0], kDevDvi);
  ASSERT_EQ(adapter->modeSet.igas[0].lastSet.sourceWidth, 1920u);
  std::vector<uint32_t> kind2 = {320, kUtilDvi, 2}, rotated = {320, kUtilDvi, 2}, timing(25, 0), kind7 = {320, kUtilDvi, 7},
                        invalid = {185, 1, 0};
  Describe(kind2, 45, 0, 1024, 768, 0, 60);
  Describe(rotated, 45, 1, 1024, 768, 0, 60);
  timing[0] = 320, timing[1] = kUtilDvi, timing[2] = 1;
  timing[3 + 12] = 800, timing[3 + 13] = 600, timing[3 + 19] = 1, timing[3 + 21] = 60;  // 59.94 Hz
  Describe(invalid, 3, 3, 600, 800, 0, 60);  // 270 degrees: the size comes exchanged
  struct Case {
    const char* name;
    const std::vector<uint32_t>* input;
    uint32_t view;
    NTSTATUS status;
    uint32_t width, height;  // the pinned source
    D3DKMDT_VIDPN_PRESENT_PATH_ROTATION rotation;
  } cases[] = {
      {"a described mode", &kind2, 0, STATUS_SUCCESS, 1024, 768, D3DKMDT_VPPR_IDENTITY},
      {"a described mode turned 90 degrees", &rotated, 0, STATUS_SUCCESS, 1024, 768, D3DKMDT_VPPR_ROTATE90},
      {"a mode from a timing", &timing, 0, STATUS_SUCCESS, 800, 600, D3DKMDT_VPPR_IDENTITY},
      {"a kind the driver does not know", &kind7, 0, kNoRecommended, 0, 0, D3DKMDT_VPPR_IDENTITY},
      {"a view the primary is not on", &kind2, 1, kNoRecommended, 0, 0, D3DKMDT_VPPR_IDENTITY},
      {"an invalid VidPN's mode again", &invalid, 0, STATUS_SUCCESS, 800, 600, D3DKMDT_VPPR_ROTATE270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, *c.input, &paths, 36, 0, c.view), c.status);
    if (c.status == STATUS_SUCCESS) {
      ASSERT_EQ(paths.size(), 1u);
      EXPECT_EQ(paths[0].VidPnSourceId, 0u);
      EXPECT_EQ(paths[0].VidPnTargetId, kDevDvi);
      EXPECT_EQ(paths[0].ContentTransformation.Rotation, c.rotation);
      EXPECT_EQ(PinnedSource(0).cx, c.width);
      EXPECT_EQ(PinnedSource(0).cy, c.height);
      EXPECT_EQ(PinnedTarget(kDevDvi).VSyncFreq.Numerator, 60000u);
    } else {
      EXPECT_TRUE(paths.empty());
    }
    EXPECT_EQ(adapter->modeSet.customTimingRequest, 0u);
    Drop();
  }
  // A mode request clears the device's controller record, so the next
  // commit sets the controller whatever it showed.
  EXPECT_EQ(adapter->modeSet.igas[0].lastSet.sourceWidth, 0u);
  // Too short for its kind.
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {320, kUtilDvi, 2, 0}, &paths), kNoRecommended);
  Drop();
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {185, 1, 0}, &paths), kNoRecommended);
  Drop();
}

TEST_F(Recommend, ATimingBecomesAModeQuery) {
  uint32_t timing[22] = {};
  timing[12] = 1280, timing[13] = 720, timing[20] = 1, timing[21] = 60;
  uint32_t query[39];
  std::memset(query, 0xAB, sizeof(query));
  ZtgmTimingToModeQuery(adapter, nullptr, timing, query);
  const uint32_t expected[5] = {32, 1280, 720, 2, 6000};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(query[26 + i], expected[i]) << "dword " << 26 + i;
  EXPECT_EQ(query[0], 0u);
  EXPECT_EQ(query[38], 0u);
  timing[19] = 1, timing[20] = 0;
  ZtgmTimingToModeQuery(adapter, nullptr, timing, query);
  EXPECT_EQ(query[29], 0u);
  EXPECT_EQ(query[30], 5994u);
}

// Sub-code 141: the DVI's centre/expand choice for its current 1024 x 768
// on the 1920 x 1080 panel, written to "DVICenterExpandMode"; a choice the
// panel cannot show is written and refused.
TEST_F(Recommend, TheExpandStateOfADevice) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, {200, kUtilDvi, 1, kUtilDvi}, &paths), STATUS_SUCCESS);
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  Drop();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
  const std::string key = dxgkRegistryPath(dxgk_);
  auto stored = [&] {
    RegValue v;
    uint32_t value = 0xFFFFFFFFu;
    if (regGetValue(key, "DVICenterExpandMode", &v) && v.data.size() == 4) std::memcpy(&value, v.data.data(), 4);
    return value;
  };
  // At the panel's own 1920 x 1080 there is nothing to stretch.
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {141, kUtilDvi, 2, 0}, &paths), kNoRecommended);
  EXPECT_EQ(stored(), 0x82u);
  Drop();
  std::vector<uint32_t> mode = {320, kUtilDvi, 2};
  Describe(mode, 45, 0, 1024, 768, 0, 60);
  ASSERT_EQ(Ask(DXGK_RFVR_USERMODE, mode, &paths), STATUS_SUCCESS);
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  Drop();
  ASSERT_EQ(adapter->modeSet.igas[0].lastSet.sourceWidth, 1024u);
  struct Case {
    const char* name;
    uint32_t state, aspect;
    NTSTATUS status;
    uint32_t centerExpand;
    uint8_t once;
  } cases[] = {
      {"stretched", 2, 0, STATUS_SUCCESS, 0x82, 0},
      {"stretched keeping the aspect", 2, 1, STATUS_SUCCESS, 0x86, 0},
      {"identity", 256, 0, STATUS_SUCCESS, 0x01, 1},
      {"centred", 1, 0, STATUS_SUCCESS, 0x81, 0},
      {"an unknown state", 5, 0, kNoRecommended, 0x81, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->modeSet.pendingRequest = 1;
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {141, kUtilDvi, c.state, c.aspect}, &paths), c.status);
    EXPECT_EQ(dvi->centerExpandMode & 0xFF, c.centerExpand);
    EXPECT_EQ(stored(), dvi->centerExpandMode);
    EXPECT_EQ(adapter->identityOnce[dvi->deviceIndex], c.once);
    // Success re-applies the configuration: the DVI's path again.
    EXPECT_EQ(paths.size(), c.status == STATUS_SUCCESS ? 1u : 0u);
    if (c.status == STATUS_SUCCESS) EXPECT_EQ(adapter->modeSet.pendingRequest, 0u);
    Drop();
  }
  EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, {141, kUtilCrt | kUtilDvi, 2, 0}, &paths), kNoRecommended);
  Drop();
}

// The path record of an explicit topology: 71 words, of which 58 to 62 are
// bits per pixel, width, height, flags and refresh in hertz.
void TopologyPath(std::vector<uint32_t>& in, uint32_t w, uint32_t h, uint32_t bits = 32) {
  const size_t at = in.size();
  in.resize(at + 71, 0);
  in[at + 58] = bits, in[at + 59] = w, in[at + 60] = h, in[at + 62] = 60;
}

// Sub-codes 177 (devices named by id, one source on two targets or a single
// device) and 206 (an explicit topology of paths and views).
TEST_F(Recommend, DevicesByIdAndExplicitTopologies) {
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  struct IdCase {
    const char* name;
    std::vector<uint32_t> input;
    NTSTATUS status;
    std::vector<std::pair<uint32_t, uint32_t>> paths;  // source, target
  } idCases[] = {
      {"one device", {177, 0, 2, 1, kDevCrt}, STATUS_SUCCESS, {{0, kDevCrt}}},
      {"two devices on one source", {177, 0, 1, 2, kDevCrt, kDevDvi}, STATUS_SUCCESS, {{0, kDevCrt}, {0, kDevDvi}}},
      {"one source on two targets needs two", {177, 0, 1, 1, kDevCrt}, kNoRecommended, {}},
      {"an unknown state", {177, 0, 3, 1, kDevCrt}, kNoRecommended, {}},
      {"an id naming nothing", {177, 0, 2, 1, 0x12345}, kNoRecommended, {}},
      {"more ids than words", {177, 0, 2, 3, kDevCrt}, kNoRecommended, {}},
  };
  for (const IdCase& c : idCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, c.input, &paths), c.status);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto& p : paths) got.emplace_back(p.VidPnSourceId, p.VidPnTargetId);
    EXPECT_EQ(got, c.paths);
    Drop();
  }

  std::vector<uint32_t> samm = {206, 2}, clone = {206, 1}, secondView = {206, 1}, cut = {206, 1};
  TopologyPath(samm, 1024, 768);
  TopologyPath(samm, 1280, 720);
  samm.insert(samm.end(), {2, 0, 1, kDevCrt, 1, 1, kDevDvi});
  TopologyPath(clone, 1024, 768);
  clone.insert(clone.end(), {1, 0, 2, kDevCrt, kDevDvi});
  TopologyPath(secondView, 800, 600, 16);
  secondView.insert(secondView.end(), {1, 1, 1, kDevDvi});
  TopologyPath(cut, 800, 600);
  cut.insert(cut.end(), {1, 1, 3, kDevDvi});
  struct TopologyCase {
    const char* name;
    const std::vector<uint32_t>* input;
    NTSTATUS status;
    std::vector<std::pair<uint32_t, uint32_t>> paths;
    uint32_t width0, width1;  // pinned source widths
    uint32_t format;          // of every pinned source: 21 X8R8G8B8, 23 R5G6B5
  } topologyCases[] = {
      {"one source per target", &samm, STATUS_SUCCESS, {{0, kDevCrt}, {1, kDevDvi}}, 1024, 1280, 21},
      {"one source on two targets", &clone, STATUS_SUCCESS, {{0, kDevCrt}, {0, kDevDvi}}, 1024, 0, 21},
      {"only the second view, 16 bits", &secondView, STATUS_SUCCESS, {{1, kDevDvi}}, 0, 800, 23},
      {"a group longer than the request", &cut, kNoRecommended, {}, 0, 0, 0},
  };
  for (const TopologyCase& c : topologyCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(DXGK_RFVR_USERMODE, *c.input, &paths), c.status);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto& p : paths) got.emplace_back(p.VidPnSourceId, p.VidPnTargetId);
    EXPECT_EQ(got, c.paths);
    EXPECT_EQ(PinnedSource(0).cx, c.width0);
    EXPECT_EQ(PinnedSource(1).cx, c.width1);
    for (const auto& p : paths) {
      uint32_t id = 0;
      for (const auto& m : dxgkVidPnSourceModes(vidPn, p.VidPnSourceId, &id))
        if (m.Id == id) EXPECT_EQ(m.Format.Graphics.PixelFormat, c.format);
    }
    Drop();
  }
}

}  // namespace

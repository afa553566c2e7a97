// The driver's side of the VidPN model on a started adapter: the answer of
// DxgkDdiIsSupportedVidPn, the surface formats of the colour-depth bits,
// and the paths, source modes and target modes the builders put into a
// VidPN of the graphics kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/trace_log.h"
#include "adapter/vidpn_model.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// Runs a real driver start against an emulated graphics kernel, then calls the driver's VidPN
// helpers directly and compares what the emulated VidPN holds afterwards. The fixture loads the
// driver, starts one adapter and opens an empty VidPN with its topology, and the tests then change
// adapter and device fields by hand to reach one case at a time. Trace messages flow through a
// collector into two strings, which let a test check that a refusal was also reported. After every
// test the fixture checks that the VidPN has nothing outstanding and that no misuse of its
// interfaces was recorded.
std::string g_printed;
std::string g_level0;  // the messages printed at level 0 (failures)
// A level 0 message lands in both strings, so g_level0 holds a subset of g_printed. Messages
// without text are skipped.
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
  if (message->Text && message->Level == 0) g_level0 += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};
const std::string& Printed() { return g_printed; }

// Refresh is in hundredths of a hertz, so 6000 is 60 Hz. A scan of 1 comes out as a progressive
// signal and 2 as an interlaced one. The same rate goes into both refresh fields.
ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh, uint32_t bytes = 4, uint32_t scan = 1) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = m.libraryRefresh = refresh, m.bytesPerPixel = bytes, m.scan = scan;
  return m;
}

class VidPnModel : public ::testing::Test {
 protected:
  // Order matters here: the driver and the adapters of an earlier test go before the registry and
  // kernel state are reset, and the trace controller is attached before the adapter starts. The
  // pointers kept in the fixture are valid only once the adapter has started and the VidPN exists.
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    // RtlInitUnicodeString stores a pointer to this buffer and does not copy it, so the characters
    // have to outlive the UNICODE_STRING; static storage ensures that.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&g_controller);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    vidPn = dxgkVidPnCreate();
    ASSERT_EQ(dxgkQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi), STATUS_SUCCESS);
    ASSERT_EQ(vi->pfnGetTopology(vidPn, &topology, &ti), STATUS_SUCCESS);
    // Misuse records and messages from the start are dropped, so the checks in a test and in
    // TearDown see only what the test itself caused.
    dxgkVidPnClearMisuse();
    g_printed.clear();
    g_level0.clear();
  }
  void TearDown() override {
    // Zero outstanding means that what was acquired from this VidPN was given back, on failure
    // paths too. It has to be asked before the VidPN is destroyed, and it covers only the VidPN
    // that the member names at this point.
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    EXPECT_TRUE(dxgkVidPnMisuse().empty());
    dxgkVidPnDestroy(vidPn);
    dxgkUnloadDriver();
  }
  bool Supported() {
    DXGKARG_ISSUPPORTEDVIDPN args{};
    args.hDesiredVidPn = vidPn;
    // 7 is neither TRUE nor FALSE, so a driver that returns success without writing its answer
    // fails the check after the call.
    args.IsVidPnSupported = 7;
    EXPECT_EQ(dxgkDriverTable()->DxgkDdiIsSupportedVidPn(adapter, &args), STATUS_SUCCESS);
    EXPECT_TRUE(args.IsVidPnSupported == TRUE || args.IsVidPnSupported == FALSE);
    return args.IsVidPnSupported == TRUE;
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  D3DKMDT_HVIDPN vidPn = nullptr;
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
};

TEST_F(VidPnModel, IsSupportedVidPnCountsPathsAndRejectsAnUnlitTargetOnlyBeforeTheFirstModeSetOnVista) {
  // The limit tested below is the source count: two paths on two sources pass, a third path makes
  // three and is refused.
  ASSERT_EQ(adapter->sourceCount, 2u);
  EXPECT_TRUE(Supported());  // no path: the count alone
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x20), STATUS_SUCCESS);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 1, 0x1), STATUS_SUCCESS);
  EXPECT_TRUE(Supported());
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 1, 0x2), STATUS_SUCCESS);
  EXPECT_FALSE(Supported());  // three paths, two sources

  // Supported() reads the vidPn member, so a fresh VidPN takes its place while the first is kept
  // here. TearDown handles only the new one, which is why this test checks and destroys the old
  // one itself. The topology member still belongs to the old VidPN and must not be used for the
  // new one.
  D3DKMDT_HVIDPN two = vidPn;
  vidPn = dxgkVidPnCreate();
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x20), STATUS_SUCCESS);
  // Bit 0x20 is missing from the current devices, so the only path of this VidPN leads to an unlit
  // target. Adding the bit later (0x21) lights it.
  adapter->currentDevices = 0x1;
  struct Row {
    uint32_t os, primary, firstSetDone;
    bool supported;
  };
  // The first row is the only refused one: version 0x600, primary adapter, no mode set done yet.
  // Each other row changes just one of these three values and is accepted, so all three conditions
  // are needed together.
  const Row rows[] = {
      {0x600, 1, 0, false}, {0x600, 1, 1, true}, {0x600, 0, 0, true}, {0x601, 1, 0, true},
  };
  for (const Row& r : rows) {
    adapter->osVersion = r.os;
    adapter->primaryAdapter = r.primary;
    adapter->firstModeSetDone = r.firstSetDone;
    g_printed.clear();
    EXPECT_EQ(Supported(), r.supported) << r.os << " " << r.primary << " " << r.firstSetDone;
    // The message is matched in two pieces because the value printed after "path 0x" is not known
    // to the test.
    const bool told = Printed().find("Rejected NOT PREFERRED path 0x") != std::string::npos &&
                      Printed().find(",SourceID = 0x00000000,TargetId = 0x00000020\n") != std::string::npos;
    EXPECT_EQ(told, !r.supported) << r.os;
  }
  // A lit target is never refused.
  adapter->osVersion = 0x600, adapter->primaryAdapter = 1, adapter->firstModeSetDone = 0;
  adapter->currentDevices = 0x21;
  EXPECT_TRUE(Supported());
  EXPECT_EQ(dxgkVidPnOutstanding(two), 0u);
  dxgkVidPnDestroy(two);
}

TEST_F(VidPnModel, ColourDepthBitsMapToFormatsBothWays) {
  struct Row {
    uint32_t bit, bpp;
    D3DDDIFORMAT format;
    uint32_t access;
  };
  // Each row is checked in both directions, so a format must lead back to the very bit it came
  // from. Only the 8-bit row expects access mode 2.
  const Row rows[] = {{0x01, 32, 21, 1}, {0x02, 16, 23, 1}, {0x04, 8, 41, 2},   {0x08, 32, 32, 1},
                      {0x10, 32, 35, 1}, {0x20, 32, 31, 1}, {0x40, 64, 113, 1}, {0x80, 32, 22, 1}};
  for (const Row& r : rows) {
    uint32_t bpp = 0, access = 0, bit = 0;
    D3DDDIFORMAT f = 0;
    EXPECT_TRUE(ZtgmColorDepthBitToFormat(r.bit, &bpp, &f, &access));
    EXPECT_EQ(bpp, r.bpp) << r.bit;
    EXPECT_EQ(f, r.format) << r.bit;
    EXPECT_EQ(access, r.access) << r.bit;
    ZtgmFormatToColorDepthBit(r.format, &bpp, &bit);
    EXPECT_EQ(bit, r.bit);
    EXPECT_EQ(bpp, r.bpp);
  }
  // No bit, a bit above the highest in the table, and two bits at once are all refused. The
  // outputs start at 9, so a sum of zero shows that a refusal clears them rather than leaving them
  // alone.
  for (uint32_t bit : {0u, 0x100u, 0x3u}) {
    uint32_t bpp = 9, access = 9;
    D3DDDIFORMAT f = 9;
    EXPECT_FALSE(ZtgmColorDepthBitToFormat(bit, &bpp, &f, &access));
    EXPECT_EQ(bpp + f + access, 0u);
  }
  uint32_t bpp = 0, bit = 0;
  ZtgmFormatToColorDepthBit(77, &bpp, &bit);  // D3DFMT_D24S8: not a scan-out format
  // A format outside the table does not fail: it falls back to 32 bits and bit 0x01, the bit that
  // format 21 has.
  EXPECT_EQ(bpp, 32u);
  EXPECT_EQ(bit, 0x01u);
}

TEST_F(VidPnModel, PresentPathsCarryBorderColourBasisAndReplaceAConflictingPath) {
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, 0x20);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, 0x1);
  ASSERT_NE(dvi, nullptr);
  ASSERT_NE(crt, nullptr);
  // The two devices differ so that both outcomes show in the paths: 0x86 yields offsets of 10 at
  // the top left and bottom right, 0x82 yields a zero offset.
  dvi->centerExpandMode = 0x86;  // aspect kept: a 10-pixel border
  crt->centerExpandMode = 0x82;
  D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION t{};
  t.Scaling = D3DKMDT_VPPS_IDENTITY;
  t.ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_IDENTITY;
  t.Rotation = D3DKMDT_VPPR_IDENTITY;
  t.RotationSupport.Bits = 0xF;
  ASSERT_EQ(ZtgmAddPresentPath(topology, ti, 0, 0x20, D3DKMDT_VPPI_PRIMARY, &t, dvi), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmAddPresentPath(topology, ti, 1, 0x1, D3DKMDT_VPPI_SECONDARY, &t, crt), STATUS_SUCCESS);
  EXPECT_NE(Printed().find("Added SourceID = 0x00000001,TargetId = 0x00000001\n"), std::string::npos);
  // A second path to a target is the topology's to refuse; nothing leaks.
  EXPECT_EQ(ZtgmAddPresentPath(topology, ti, 1, 0x20, D3DKMDT_VPPI_SECONDARY, &t, dvi),
            STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY);
  // The refusal is reported at level 0, while the message of a successful add must stay out of
  // that level although it was printed.
  EXPECT_NE(g_level0.find("Added SourceID = 0x00000001,TargetId = 0x00000020 is invalid\n"), std::string::npos);
  EXPECT_EQ(g_level0.find("Added SourceID = 0x00000001,TargetId = 0x00000001\n"), std::string::npos);
  auto paths = dxgkVidPnPaths(vidPn);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].ImportanceOrdinal, D3DKMDT_VPPI_PRIMARY);
  EXPECT_EQ(paths[0].VisibleFromActiveTLOffset.cx, 10u);
  EXPECT_EQ(paths[0].VisibleFromActiveBROffset.cy, 10u);
  EXPECT_EQ(paths[1].VisibleFromActiveTLOffset.cx, 0u);
  EXPECT_EQ(paths[1].VidPnTargetColorBasis, D3DKMDT_CB_SRGB);
  EXPECT_EQ(paths[1].VidPnTargetColorCoeffDynamicRanges.FirstChannel, 8u);
  EXPECT_EQ(paths[1].VidPnTargetColorCoeffDynamicRanges.ThirdChannel, 8u);
  EXPECT_EQ(paths[1].VidPnTargetColorCoeffDynamicRanges.FourthChannel, 0u);
  EXPECT_EQ(paths[1].ContentTransformation.RotationSupport.Bits, 0xFu);

  // Two paths: the path of the target asked for goes; one path: none.
  ZtgmRemoveTargetPath(adapter, topology, ti, 0, 0x20);
  paths = dxgkVidPnPaths(vidPn);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].VidPnTargetId, 0x1u);
  // The last remaining path stays even though its own target is the one asked for, so a topology
  // is never emptied by this call.
  ZtgmRemoveTargetPath(adapter, topology, ti, 0, 0x1);
  EXPECT_EQ(dxgkVidPnPaths(vidPn).size(), 1u);
  ASSERT_EQ(ZtgmAddPresentPath(topology, ti, 0, 0x20, D3DKMDT_VPPI_PRIMARY, &t, dvi), STATUS_SUCCESS);
  // The path to 0x1 was added on source 1, yet this call passes source 0 and the path still goes:
  // the target decides, not the source. It comes first now because the path to 0x20 was added
  // again after it.
  ZtgmRemoveTargetPath(adapter, topology, ti, 0, 0x1);  // the first path's target
  paths = dxgkVidPnPaths(vidPn);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].VidPnTargetId, 0x20u);
  ZtgmRemoveTargetPath(adapter, topology, ti, 0, 0x4);  // neither: both stay
  EXPECT_EQ(dxgkVidPnPaths(vidPn).size(), 1u);
}

TEST_F(VidPnModel, SourceModesFromModeRecordsKeepTheirIdsAndDuplicatesAreGivenBack) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
  D3DKMDT_HVIDPNSOURCEMODESET set = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* si = nullptr;
  ASSERT_EQ(vi->pfnCreateNewSourceModeSet(vidPn, 0, &set, &si), STATUS_SUCCESS);
  struct Row {
    uint32_t bytes, stride;
    D3DDDIFORMAT format;
    uint32_t access;
  };
  // The stride is the width times the bytes per pixel, for example 800 * 3 = 2400. Modes of 3 and
  // 4 bytes share format 21 and differ in stride, and the set accepts both.
  const Row rows[] = {{1, 800, 41, 2}, {2, 1600, 23, 1}, {4, 3200, 21, 1}, {3, 2400, 21, 1}};
  uint32_t ids[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const ZtMode m = Mode(800, 600, 6000, rows[i].bytes);
    D3DKMDT_GRAPHICS_RENDERING_FORMAT f{};
    ZtgmModeToSourceFormat(adapter, &f, &m);
    EXPECT_EQ(f.PrimSurfSize.cx, 800u);
    EXPECT_EQ(f.VisibleRegionSize.cy, 600u);
    EXPECT_EQ(f.Stride, rows[i].stride);
    EXPECT_EQ(f.PixelFormat, rows[i].format);
    EXPECT_EQ(f.ColorBasis, D3DKMDT_CB_SRGB);
    EXPECT_EQ(static_cast<uint32_t>(f.PixelValueAccessMode), rows[i].access);
    // Only the second mode asks for an id of its own, 40, which is pinned by that id further down.
    // The others pass 0xFFFFFFFF and are not tied to a particular id.
    ASSERT_EQ(ZtgmAddSourceMode(set, si, &f, &ids[i], i == 1 ? 40 : 0xFFFFFFFFu), STATUS_SUCCESS) << i;
  }
  EXPECT_EQ(ids[1], 40u);
  // The same format again is refused by the set and the info given back.
  const ZtMode again = Mode(800, 600, 6000, 4);
  D3DKMDT_GRAPHICS_RENDERING_FORMAT f{};
  ZtgmModeToSourceFormat(adapter, &f, &again);
  // The value 99 shows that a refused add leaves the caller's id untouched.
  uint32_t id = 99;
  EXPECT_EQ(ZtgmAddSourceMode(set, si, &f, &id, 0xFFFFFFFFu), STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET);
  EXPECT_EQ(id, 99u);
  ASSERT_EQ(vi->pfnAssignSourceModeSet(vidPn, 0, set), STATUS_SUCCESS);
  const auto modes = dxgkVidPnSourceModes(vidPn, 0);
  ASSERT_EQ(modes.size(), 4u);
  EXPECT_EQ(modes[0].Type, D3DKMDT_RMT_GRAPHICS);

  // Pinned or not, as the graphics kernel left it.
  D3DKMDT_GRAPHICS_RENDERING_FORMAT pinned{};
  EXPECT_EQ(ZtgmGetPinnedSourceMode(adapter, vidPn, vi, 0, &pinned), STATUS_GRAPHICS_MODE_NOT_PINNED);
  ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, 40), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmGetPinnedSourceMode(adapter, vidPn, vi, 0, &pinned), STATUS_SUCCESS);
  EXPECT_EQ(pinned.PixelFormat, 23u);
  // Source 1 was given no path and no mode set in this VidPN, so the lookup reports an invalid
  // source instead of "not pinned".
  EXPECT_EQ(ZtgmGetPinnedSourceMode(adapter, vidPn, vi, 1, &pinned), STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE);
}

TEST_F(VidPnModel, TargetSignalsFromTheLibraryTimingOrTheModeAlone) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
  D3DKMDT_VIDEO_SIGNAL_INFO s{};
  const ZtMode m = Mode(800, 600, 6000);
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  EXPECT_EQ(s.VideoStandard, D3DKMDT_VSS_OTHER);
  EXPECT_EQ(s.ActiveSize.cx, 800u);
  EXPECT_EQ(s.ActiveSize.cy, 600u);
  EXPECT_GT(s.TotalSize.cx, 800u);  // the library's horizontal total
  EXPECT_GT(s.TotalSize.cy, 600u);
  EXPECT_EQ(s.VSyncFreq.Numerator, 60000u);
  EXPECT_EQ(s.VSyncFreq.Denominator, 1000u);
  // The line rate is the total line count times the frame rate, over the same denominator of 1000.
  // It has to use the total height, blanking included, not the 600 visible lines.
  EXPECT_EQ(s.HSyncFreq.Numerator, s.TotalSize.cy * 60000u);
  EXPECT_EQ(s.HSyncFreq.Denominator, 1000u);
  EXPECT_NE(s.PixelRate, 0u);
  EXPECT_EQ(s.ScanLineOrdering, D3DDDI_VSSLO_PROGRESSIVE);

  // Without the library's timing the mode's own size is the total.
  void* extension = adapter->cbiosExtension;
  // Clearing the extension pointer takes the library's timing away. It is put back right after the
  // call, before any check, so the adapter is whole again for the rest of the test and for the
  // unload.
  adapter->cbiosExtension = nullptr;
  const ZtMode i = Mode(1920, 1080, 3000, 4, 2);
  ZtgmModeToTargetSignal(adapter, &s, &i, 0x8);
  adapter->cbiosExtension = extension;
  EXPECT_EQ(s.TotalSize.cx, 1920u);
  EXPECT_EQ(s.TotalSize.cy, 1080u);
  EXPECT_EQ(s.VSyncFreq.Numerator, 30000u);
  EXPECT_EQ(s.HSyncFreq.Numerator, 1080u * 30000u);
  // With no blanking known, 1080 lines at 30 Hz make 32400 lines a second, and 1920 pixels on each
  // line give the pixel rate.
  EXPECT_EQ(s.PixelRate, 32400u * 1920u);
  EXPECT_EQ(s.ScanLineOrdering, D3DDDI_VSSLO_INTERLACED_UPPERFIELDFIRST);
  EXPECT_EQ(s.VideoStandard, D3DKMDT_VSS_VESA_GTF);

  // A surround desktop over linked adapters multiplies the widths: two
  // chained adapters whose first says "ZTGDW_SurroundingModes" = 1.
  const uint32_t linked = adapter->linkedCount;
  AdapterContext* const head = adapter->chainHead;
  AdapterContext* const next = adapter->chainNext;
  auto* other = new AdapterContext{};
  // The adapter becomes the head of its own chain, so the registry value is looked up under the
  // key this test writes.
  adapter->chainHead = adapter;
  adapter->chainNext = other;
  regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_SurroundingModes", 1);
  adapter->linkedCount = 1;
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  EXPECT_EQ(s.ActiveSize.cx, 800u);
  // Now all conditions hold: a chained neighbour, the value 1 and a linked count of 2. The width
  // becomes 800 * 2 = 1600 and the height stays.
  adapter->linkedCount = 2;
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  EXPECT_EQ(s.ActiveSize.cx, 1600u);
  EXPECT_EQ(s.ActiveSize.cy, 600u);
  // The next signal already follows the changed value, so the setting is not remembered from the
  // earlier calls.
  regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_SurroundingModes", 0);
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  EXPECT_EQ(s.ActiveSize.cx, 800u);
  // A single adapter has no surround desktop whatever the value says.
  regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_SurroundingModes", 1);
  adapter->chainNext = nullptr;
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  EXPECT_EQ(s.ActiveSize.cx, 800u);
  // The saved links go back before the extra adapter is deleted, so that no chain pointer is left
  // to freed memory when the driver unloads.
  adapter->chainHead = head;
  adapter->chainNext = next;
  delete other;
  adapter->linkedCount = linked;
  ZtgmStubLogReset();

  // The TV's standard follows its format code; other outputs are "other".
  DeviceContext* tv = ZtgmGetDeviceContextFromDeviceType(adapter, 0x4);
  ASSERT_NE(tv, nullptr);
  // Pairs of format code and expected standard. Codes 12 and 1 give 255, the same answer as an
  // output that is not the TV, and target 0x8 gives 255 whatever the TV's code is.
  const uint32_t formats[][2] = {{0, 7}, {4, 6}, {8, 30}, {12, 255}, {1, 255}};
  for (const auto& f : formats) {
    tv->tvFormat = f[0];
    EXPECT_EQ(ZtgmGetTvVideoStandard(adapter, 0x4), f[1]) << f[0];
    EXPECT_EQ(ZtgmGetTvVideoStandard(adapter, 0x8), 255u);
  }

  // Pinned target modes are read back whole.
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* tsi = nullptr;
  ASSERT_EQ(vi->pfnCreateNewTargetModeSet(vidPn, 0x1, &set, &tsi), STATUS_SUCCESS);
  ZtgmModeToTargetSignal(adapter, &s, &m, 0x1);
  uint32_t id = 0;
  ASSERT_EQ(ZtgmAddTargetMode(set, tsi, &s, &id, 5, D3DKMDT_MP_NOTPREFERRED), STATUS_SUCCESS);
  EXPECT_EQ(id, 5u);
  // The id differs but the signal is the same, so the set recognises a duplicate by its content
  // and not by its id.
  EXPECT_EQ(ZtgmAddTargetMode(set, tsi, &s, &id, 6, D3DKMDT_MP_NOTPREFERRED), STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET);
  ASSERT_EQ(vi->pfnAssignTargetModeSet(vidPn, 0x1, set), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnTargetModes(vidPn, 0x1)[0].Preference, D3DKMDT_MP_NOTPREFERRED);
  D3DKMDT_VIDEO_SIGNAL_INFO pinned{};
  EXPECT_EQ(ZtgmGetPinnedTargetMode(adapter, vidPn, vi, 0x1, &pinned), STATUS_GRAPHICS_MODE_NOT_PINNED);
  ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, 0x1, 5), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmGetPinnedTargetMode(adapter, vidPn, vi, 0x1, &pinned), STATUS_SUCCESS);
  // The total width is compared because it came from the library's timing; a copy of the visible
  // size alone would not match it.
  EXPECT_EQ(pinned.TotalSize.cx, s.TotalSize.cx);
}

TEST_F(VidPnModel, RoundingAndFieldRates) {
  // Despite its name the function rounds to the nearest whole number, halves upwards: 10 / 4 = 2.5
  // gives 3, 9 / 4 = 2.25 gives 2.
  const uint64_t rows[][3] = {{10, 4, 3}, {9, 4, 2}, {5, 3, 2}, {4, 3, 1}, {7, 7, 1}, {0, 5, 0}};
  for (const auto& r : rows) EXPECT_EQ(ZtgmRoundDown(adapter, r[0], r[1]), r[2]) << r[0] << "/" << r[1];
  EXPECT_EQ(ZtgmRoundDown(adapter, 5, 0), 0u);
  EXPECT_NE(Printed().find("ZtgmRoundDown: fata error -- divisor is ZERO!!!\n"), std::string::npos);
  // Below version 0x600 a last argument of 1 turns the rate into an even number of hertz by
  // whole-number division: 2997 gives 15 * 200 = 3000, whether it counts as 29 or 30 Hz. With an
  // argument of 0, or from 0x600 as tested last, the rate comes back unchanged.
  adapter->osVersion = 0x5FF;
  EXPECT_EQ(ZtgmNormalizeRefreshRate(adapter, nullptr, 6000, 1), 6000u);  // (60 + 1) / 2 * 200
  EXPECT_EQ(ZtgmNormalizeRefreshRate(adapter, nullptr, 5994, 1), 6000u);
  EXPECT_EQ(ZtgmNormalizeRefreshRate(adapter, nullptr, 2997, 1), 3000u);
  EXPECT_EQ(ZtgmNormalizeRefreshRate(adapter, nullptr, 2997, 0), 2997u);
  adapter->osVersion = 0x600;
  EXPECT_EQ(ZtgmNormalizeRefreshRate(adapter, nullptr, 2997, 1), 2997u);
}

}  // namespace

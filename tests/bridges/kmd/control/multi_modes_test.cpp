// The control utility's timing and custom-mode requests through the
// I/O-request road: an output's timing in the 37-word record (from the
// video-BIOS library's timing of the CRT's preferred 1280 x 1024 mode) and
// programmed back, the controller size and overlay state of a device, and
// custom modes where they land (the output's table, its registry values and
// the marks in its mode list).
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/custom_modes.h"
#include "adapter/device_context.h"
#include "adapter/mode_history.h"
#include "adapter/mode_set.h"
#include "adapter/view_mode_lists.h"
#include "control_fixture.h"
#include "dxgkrnl_vidpn_control.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kNoError = 0, kInvalidFunction = 1, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;

class MultiModes : public ControlTest {
 protected:
  struct Result {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes, uint32_t words = 4, int inBytes = -1) {
    std::vector<uint32_t> input(in.size() + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(300, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    for (size_t i = (outBytes + 3) / 4; i < output.size(); ++i)
      EXPECT_EQ(output[i], kFill) << "written past the output, word " << i;
    return {a.status, a.information, std::vector<uint32_t>(output.begin(), output.begin() + words)};
  }
  // The DVI alone on the first view at 1024 x 768, 60 Hz.
  void showDvi() {
    AdapterContext* a = adapter();
    a->currentDevices = kDevDvi;
    uint32_t r[24] = {};
    r[0] = 32, r[2] = 1024, r[3] = 768, r[5] = 6000;
    r[10] = kDevDvi, r[11] = 1024u << 16 | 768, r[12] = 6000;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(a, 0, r));
  }
  // A custom-mode request: h2-h3 the device, h4-h5 the format, then size,
  // depth and refresh.
  static std::vector<uint32_t> custom(uint32_t device, uint32_t w, uint32_t h, uint32_t bits, uint32_t hz) {
    return {0, device, 0, w | h << 16, bits | hz << 16};
  }
  int64_t stored(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
};

// The library times the CRT's 1280 x 1024 as: clock 914976, active 1280,
// blanking 160, front porch 48, sync 32, positive; 1024, 35, 3, 5,
// negative. The record: totals active + blanking + 2 x front porch, sync
// start and end from the active size, and 1 for a library flag of 0.
TEST_F(MultiModes, OutputTimingRecord) {
  const Result got = send(0x232D24, {0, 0x1}, 148, 18);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 148u);
  const std::vector<uint32_t> expected = {148,  1536, 1280, 1328, 160, 1360, 1,      1065, 1024,
                                          1027, 35,   1032, 0,    914976, 0, 0,  1,      0};
  EXPECT_EQ(got.out, expected);

  // Programmed back two words further on: the library is called for the
  // device with the flag inverted (w18 = 0 passes 1).
  struct Row {
    uint32_t w18;
    uint32_t flag;
  };
  for (const Row& r : {Row{0, 1}, Row{1, 0}}) {
    ztplat::biosClearCallLog();
    std::vector<uint32_t> in = {0, 0x1, 0, 0, 1280, 1328, 160, 1360, 1, 0, 1024, 1027, 35, 1032, 0, 914976, 0, 0, r.w18};
    EXPECT_EQ(send(0x232D28, in, 0).status, kNoError);
    ASSERT_EQ(ztplat::biosCallCount("CBiosSetOutputTiming"), 1u);
    for (const auto& c : ztplat::biosCallLog())
      if (c.name == "CBiosSetOutputTiming") {
        EXPECT_EQ(c.arg0, 0x1u);
        EXPECT_EQ(c.arg1, r.flag);
      }
  }
  // Refused: a sync start before the active end, a sync end before its
  // start, two devices, a short record; nothing reaches the library.
  struct Refused {
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t status;
  };
  const std::vector<uint32_t> good = {0, 0x1, 0, 0, 1280, 1328, 160, 1360, 1, 0, 1024, 1027, 35, 1032, 0, 914976, 0, 0, 0};
  auto with = [&](uint32_t word, uint32_t value) {
    std::vector<uint32_t> in = good;
    in[word] = value;
    return in;
  };
  const Refused refused[] = {
      {with(5, 1279), -1, kInvalidParameter}, {with(7, 1327), -1, kInvalidParameter},
      {with(11, 1000), -1, kInvalidParameter}, {with(13, 1026), -1, kInvalidParameter},
      {with(1, 0x11), -1, kInvalidParameter},  {good, 72, kInsufficient},
  };
  ztplat::biosClearCallLog();
  for (const Refused& r : refused) EXPECT_EQ(send(0x232D28, r.in, 0, 0, r.inBytes).status, r.status);
  EXPECT_EQ(ztplat::biosCallCount("CBiosSetOutputTiming"), 0u);

  // Without the library's timing call: the record is zeroed and 1 answered.
  ztplat::biosRemoveFunction("CBiosGetOutputTiming");
  ztplat::biosRemoveFunction("CBiosSetOutputTiming");
  const Result failed = send(0x232D24, {0, 0x1}, 148, 2);
  EXPECT_EQ(failed.status, kInvalidFunction);
  EXPECT_EQ(failed.out, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(send(0x232D28, good, 0).status, kInvalidFunction);
  ztplat::biosRestoreFunctions();
  EXPECT_EQ(send(0x232D24, {0, 0x1}, 144, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232D24, {0, 0x3}, 148, 1).status, kInvalidParameter);
}

// The size of the controller that shows a device, and whether an overlay
// runs on it (word 3 = 0x30 of a zeroed 1,024-byte answer).
TEST_F(MultiModes, ControllerSizeAndOverlayState) {
  showDvi();
  AdapterContext* a = adapter();
  Result got = send(0x232C58, {0, 0x10, 0}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0x04000300u);
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(send(0x232C58, {0, 0x11, 0}, 4).status, kInvalidParameter);
  EXPECT_EQ(send(0x232C58, {0, 0x10, 0}, 2).status, kInsufficient);

  got = send(0x232D1C, {0, 0x10, 0, 0}, 1024, 4);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(got.information, 1024u);
  const uint32_t iga = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi)->igaIndex ? 1 : 0;
  a->gpu.overlays.count[iga] = 1;  // the video path runs an overlay there
  EXPECT_EQ(send(0x232D1C, {0, 0x10, 0, 0}, 1024, 4).out, (std::vector<uint32_t>{0, 0, 0, 0x30}));
  EXPECT_EQ(send(0x232D1C, {0, 0x1, 0, 0}, 1024, 4).out[3], 0u) << "the CRT is not shown";
  // In SAMM the device must be a controller's first device: here the CRT
  // on controller 1. The layout is set whole, as the start reads it from
  // the video BIOS's active devices, which an earlier mode set in the same
  // process may have changed.
  a->gpu.sammFlag = 1;
  a->igaOsDevices[0] = kDevCrt;
  a->igaOsDevices[1] = 0;
  EXPECT_EQ(send(0x232D1C, {0, 0x2, 0, 0}, 1024, 4).status, kInvalidParameter);
  EXPECT_EQ(send(0x232D1C, {0, 0x1, 0, 0}, 1024, 4).status, kNoError);
  a->gpu.sammFlag = 0;
  EXPECT_EQ(send(0x232D1C, {0, 0x10, 0, 0}, 1020, 1).status, kInsufficient);
}

// A custom 1000 x 700 mode on the DVI showing 1024 x 768: stored in its
// table and registry values, the 1024 x 768 mode of its list marked with
// it; counted, listed as {1000, 700, 32, 60}; removed again, its mark only
// while it still names it.
TEST_F(MultiModes, CustomModesLandInTheOutputsTable) {
  showDvi();
  AdapterContext* a = adapter();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  auto marked = [&]() {
    for (uint32_t i = 0; i < dvi->modeCount; ++i)
      if (dvi->modes[i].width == 1024 && dvi->modes[i].height == 768)
        return dvi->modes[i].customWidth << 16 | dvi->modes[i].customHeight;
    return 0u;
  };
  Result got = send(0x232C40, custom(0x10, 1000, 700, 32, 60), 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(marked(), 1000u << 16 | 700);
  EXPECT_GE(stored("DVI.CustomModes.Number"), 1);
  got = send(0x232C48, {0, 0x10, 0}, 4, 1);
  EXPECT_EQ(got.out[0], 1u);
  got = send(0x232C4C, {0, 0x10, 0, 1}, 8, 3);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{700u << 16 | 1000, 60u << 16 | 32, kFill}));
  // A list shorter than the modes is refused with nothing written.
  got = send(0x232C4C, {0, 0x10, 0, 0}, 8, 2);
  EXPECT_EQ(got.status, kInsufficient);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill}));
  EXPECT_EQ(send(0x232C4C, {0, 0x10, 0, 1}, 4, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232C4C, {0, 0x10, 0, 2}, 8, 1).status, kInsufficient) << "a count past the output";

  // A refresh of 0 takes the view's refresh for the device's path.
  EXPECT_EQ(send(0x232C40, custom(0x10, 900, 600, 32, 0), 4, 1).status, kNoError);
  got = send(0x232C4C, {0, 0x10, 0, 2}, 16, 4);
  EXPECT_EQ(got.out[3], 60u << 16 | 32);

  // The mode's mark now names 900 x 600: removing 1000 x 700 keeps it,
  // removing 900 x 600 clears it.
  EXPECT_EQ(marked(), 900u << 16 | 600);
  EXPECT_EQ(send(0x232C44, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kNoError);
  EXPECT_EQ(marked(), 900u << 16 | 600);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);
  EXPECT_EQ(send(0x232C44, custom(0x10, 900, 600, 32, 60), 4, 1).status, kNoError);
  EXPECT_EQ(marked(), 0u);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 0u);
  EXPECT_EQ(send(0x232C44, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kInvalidParameter) << "not found";
  EXPECT_EQ(send(0x232C40, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kNoError);
  struct Refused {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
  };
  const Refused refused[] = {
      {0x232C40, custom(0x11, 1000, 700, 32, 60), 4, kInvalidParameter},
      {0x232C40, custom(0, 1000, 700, 32, 60), 4, kInvalidParameter},
      {0x232C40, {0, 0x10, 0, 1000}, 4, kInsufficient},
      {0x232C48, {0, 0x10, 0}, 2, kInsufficient},
      {0x232C48, {0, 0x30, 0}, 4, kInvalidParameter},
  };
  for (const Refused& r : refused) {
    got = send(r.code, r.in, r.outBytes, 1);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code;
    EXPECT_EQ(got.out[0], kFill);
  }
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);

  // Added for the output's format: it replaces the format's default entry
  // (not one of the listed custom modes) with 800 x 600 in the view's
  // 1024 x 768.
  CustomModeTable& table = a->modeSet.customModes[ZtgmDeviceBitToDeviceIndex(kDevDvi)];
  const uint32_t entries = table.count;
  got = send(0x232C50, {0, 0x10, 0, 800u << 16 | 600}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(table.count, entries);
  bool found = false;
  for (uint32_t i = 0; i < table.count; ++i)
    found |= table.entries[i].index == 0 && table.entries[i].size == (800u << 16 | 600) &&
             table.entries[i].timingSize == (1024u << 16 | 768);
  EXPECT_TRUE(found);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);
  EXPECT_EQ(send(0x232C50, {0, 0x10, 0, 640u << 16 | 480}, 4, 1, 12).status, kInsufficient);
  EXPECT_EQ(table.count, entries);
}

// The scaling page's count of the target modes at one size in the last
// committed VidPN, with their records at detail level 5. The graphics
// kernel's own mode change releases its VidPN after the commit, so the
// request is refused then; a VidPN the test keeps alive is walked, and
// every mode info is released.
TEST_F(MultiModes, ScalingInfoCountsTheCommittedTargetModesOfASize) {
  ASSERT_EQ(ztplat::dxgkSetDisplayMode(dxgk_, 0, {1024, 768, 32, 60}, false), STATUS_SUCCESS);
  const std::vector<uint32_t> request = {0, kDevCrt, 5, 256, 0, 800, 600};
  EXPECT_EQ(send(0x232654, request, 64).status, kInvalidFunction) << "the kernel no longer knows that VidPN";

  D3DKMDT_HVIDPN vidPn = ztplat::dxgkVidPnCreate();
  ASSERT_EQ(ztplat::dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  auto enumerate = [&](D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE pivot) {
    DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
    args.hConstrainingVidPn = vidPn;
    args.EnumPivotType = pivot;
    return ztplat::dxgkDriverTable()->DxgkDdiEnumVidPnCofuncModality(adapter(), &args);
  };
  ASSERT_EQ(enumerate(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  for (const auto& m : ztplat::dxgkVidPnSourceModes(vidPn, 0))
    if (m.Format.Graphics.PrimSurfSize.cx == 800 && m.Format.Graphics.PixelFormat == 21)
      ASSERT_EQ(ztplat::dxgkVidPnPinSourceMode(vidPn, 0, m.Id), STATUS_SUCCESS);
  ASSERT_EQ(enumerate(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
  for (const auto& t : ztplat::dxgkVidPnTargetModes(vidPn, kDevCrt))
    if (t.VideoSignalInfo.VSyncFreq.Numerator == 60000 && t.VideoSignalInfo.ScanLineOrdering == 1)
      ASSERT_EQ(ztplat::dxgkVidPnPinTargetMode(vidPn, kDevCrt, t.Id), STATUS_SUCCESS);
  ASSERT_EQ(ztplat::dxgkVidPnSetPathTransformation(vidPn, 0, kDevCrt, D3DKMDT_VPPS_IDENTITY, D3DKMDT_VPPR_IDENTITY),
            STATUS_SUCCESS);
  DXGKARG_COMMITVIDPN commit{};
  commit.hFunctionalVidPn = vidPn;
  commit.AffectedVidPnSourceId = 0;
  commit.MonitorConnectivityChecks = D3DKMDT_MCC_ENFORCE;
  commit.hPrimaryAllocation = reinterpret_cast<HANDLE>(0x1234);
  ASSERT_EQ(ztplat::dxgkDriverTable()->DxgkDdiCommitVidPn(adapter(), &commit), STATUS_SUCCESS);
  ztplat::dxgkVidPnClearMisuse();

  // The CRT's two 800 x 600 target modes: {VSync numerator, denominator,
  // width, height, scan ordering}.
  g_gpuPrinted.clear();
  Result got = send(0x232654, request, 4 + 20 * 10, 12);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 44u);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{2, 60000, 1000, 800, 600, 1, 75000, 1000, 800, 600, 1, kFill}));
  EXPECT_NE(g_gpuPrinted.find("Target mode Set: Mode number = 2:\n"), std::string::npos);

  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  const Row rows[] = {
      {{0, kDevCrt, 4, 256, 0, 800, 600}, 64, kNoError, 4, {2, kFill}},     // the count alone below level 5
      {{0, kDevCrt, 5, 256, 0, 1024, 768}, 64, kNoError, 4, {0, kFill}},    // no mode of that size
      {{0, kDevCrt, 5, 256, 0, 800, 600}, 43, kNoError, 24, {2, 60000, 1000, 800, 600, 1, kFill}},
      {{0, kDevCrt, 5, 0, 0, 0, 0}, 64, kNoError, 44, {2, 60000}},          // the CRT's default size
      {{0, kDevLcd, 5, 256, 0, 800, 600}, 64, kInvalidFunction, 0, {kFill}},  // no such target in the VidPN
      {{0, kDevCrt, 5, 256, 0, 800}, 64, kInsufficient, 0, {kFill}},
      {{0, kDevCrt, 5, 256, 0, 800, 600}, 3, kInsufficient, 0, {kFill}},
  };
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt)->defaultSize = 800u << 16 | 600;
  for (const Row& r : rows) {
    got = send(0x232654, r.in, r.outBytes, static_cast<uint32_t>(r.out.size()));
    EXPECT_EQ(got.status, r.status) << r.in[2] << " " << r.outBytes;
    EXPECT_EQ(got.information, r.information) << r.in[2] << " " << r.outBytes;
    EXPECT_EQ(got.out, r.out) << r.in[2] << " " << r.outBytes;
  }
  EXPECT_EQ(ztplat::dxgkVidPnOutstanding(vidPn), 0u);
  EXPECT_TRUE(ztplat::dxgkVidPnMisuse().empty());
  ztplat::dxgkVidPnDestroy(vidPn);
}

// The monitor-mode override: operation 1 keeps the 88-byte mode info and
// turns the override on, 2 turns it off; the output's view list is to be
// rebuilt, and the status says the mode list changed (a status the
// dispatcher reports with no bytes).
TEST_F(MultiModes, MonitorModeOverrideIsKeptAndTheViewListRebuilt) {
  showDvi();
  AdapterContext* a = adapter();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  const auto& o = a->control.monitorOverride[dvi->deviceIndex & 15];
  std::vector<uint32_t> in(3 + 22, 0);
  in[1] = 0x10;  // the DVI in utility bits
  in[2] = 1;
  for (uint32_t i = 0; i < 22; ++i) in[3 + i] = 0x01010101u * (i + 1);
  a->views[dvi->viewIndex].genPrimary = 7;
  Result got = send(0x232CB4, in, 20, 6);
  EXPECT_EQ(got.status, 0xC01E0303u);
  EXPECT_EQ(got.information, 0u);
  EXPECT_EQ(o.on, 1u);
  EXPECT_EQ(std::memcmp(o.modeInfo, &in[3], 88), 0);
  EXPECT_EQ(a->views[dvi->viewIndex].genPrimary, 0u);
  in[2] = 2;
  EXPECT_EQ(send(0x232CB4, {0, 0x10, 2}, 20).status, 0xC01E0303u);
  EXPECT_EQ(o.on, 0u);
  EXPECT_EQ(o.modeInfo[87], 22u) << "the mode info stays";

  struct Bad {
    std::vector<uint32_t> in;
    uint32_t outBytes, inBytes, status;
  };
  const Bad bad[] = {{{0, 0x10, 1}, 20, 99, kInsufficient},  {{0, 0x10, 2}, 19, 12, kInsufficient},
                     {{0, 0x10}, 20, 8, kInsufficient},      {{0, 0x10, 3}, 20, 12, kInvalidParameter},
                     {{0, 0x11, 2}, 20, 12, kInvalidParameter}, {{0, 0, 2}, 20, 12, kInvalidParameter}};
  for (const Bad& b : bad) {
    std::vector<uint32_t> words = b.in;
    words.resize(25, 0x77777777u);
    got = send(0x232CB4, words, b.outBytes, 1, static_cast<int>(b.inBytes));
    EXPECT_EQ(got.status, b.status) << b.in.size() << " " << b.inBytes;
    EXPECT_EQ(got.information, 0u);
    EXPECT_EQ(got.out[0], kFill);
    EXPECT_EQ(o.on, 0u);
  }
}

// The custom mode shown centred: the DVI at 1024 x 768 with a 1000 x 700
// custom mode in its view list answers {1, 12, 34, 1000, 700} and keeps it
// as the output's centring; without a fitting custom mode five zeros and
// the centring flag cleared.
TEST_F(MultiModes, CurrentCustomResolutionIsCentredInTheView) {
  showDvi();
  AdapterContext* a = adapter();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  const uint32_t* centring = a->control.customCentring[dvi->deviceIndex & 15];
  g_gpuPrintedErrors.clear();
  Result got = send(0x232C8C, {0, 1}, 20, 6);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 20u);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, 0, 0, 0, 0, kFill}));
  EXPECT_EQ(g_gpuPrintedErrors, "QUERY_CURRENT_CUSTOM_RESOLUTION: not found custom mode!\n");
  EXPECT_EQ(centring[0], 0u);

  // The view list carries an output's custom modes when the output takes
  // them (the custom-mode option gives that to HDMI and HDTV outputs).
  dvi->customModesEnabled = 1;
  ASSERT_EQ(send(0x232C40, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kNoError);
  ZtgmRebuildViewModeList(a, 0);
  got = send(0x232C8C, {0, 1}, 20, 6);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{1, 12, 34, 1000, 700, kFill}));
  EXPECT_EQ(std::vector<uint32_t>(centring, centring + 5), (std::vector<uint32_t>{1, 12, 34, 1000, 700}));

  auto showAt = [&](uint32_t w, uint32_t h) {
    uint32_t q[24] = {};
    q[0] = 32, q[2] = w, q[3] = h, q[5] = 6000;
    q[10] = kDevDvi, q[11] = w << 16 | h, q[12] = 6000;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(a, 0, q));
    ZtgmRebuildViewModeList(a, 0);
  };
  // At 1280 x 720 the modes between the custom mode and the view's size
  // drop it.
  showAt(1280, 720);
  got = send(0x232C8C, {0, 1}, 20, 6);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, 0, 0, 0, 0, kFill}));
  EXPECT_EQ(centring[0], 0u);
  EXPECT_EQ(centring[3], 1000u) << "only the flag is cleared";

  // w1 = 0 does nothing; short buffers and no lit output are refused.
  EXPECT_EQ(send(0x232C8C, {0, 0}, 20, 1).out[0], kFill);
  EXPECT_EQ(send(0x232C8C, {0, 0}, 20).information, 0u);
  EXPECT_EQ(send(0x232C8C, {0, 1}, 19, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232C8C, {0}, 20, 1).status, kInsufficient);
  a->currentDevices = 0;
  got = send(0x232C8C, {0, 1}, 20, 1);
  EXPECT_EQ(got.status, kInvalidParameter);
  EXPECT_EQ(got.out[0], kFill);
}

}  // namespace

namespace {

// The mode recommended for a combination: the CRT alone (utility bit 0x1)
// on the first view. A mode stored for the combination comes back as the
// 60-byte record while it is in the CRT's list (a 90-degree one with its
// sides exchanged, flag 0x20 with w9's refresh); without a stored mode one
// is chosen; without the stored-modes flag nothing is answered.
TEST_F(MultiModes, RecommendedModeOfACombination) {
  AdapterContext* a = adapter();
  ASSERT_TRUE(a->connectedDevices & kDevCrt);
  a->bandwidth.useStoredModes = 1;
  auto request = [](uint32_t combination, uint32_t flags, uint32_t refresh) {
    std::vector<uint32_t> in(11, 0);
    in[1] = combination, in[3] = flags, in[7] = combination, in[9] = refresh;
    return in;
  };
  Result got = send(0x232CC0, request(0x1, 0, 0), 60, 15);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 60u);
  EXPECT_EQ(got.out[0], 1280u) << "chosen: the CRT's preferred size";
  EXPECT_EQ(got.out[1], 1024u);

  struct Row {
    uint32_t rotation, flags, refresh;
    std::vector<uint32_t> answer;  // width, height, refresh
  };
  const Row rows[] = {
      {1, 0, 0, {1024, 768, 7500}},
      {0, 0x20, 6000, {1024, 768, 6000}},
      {2, 0, 0, {768, 1024, 7500}},
      {3, 0, 0, {1024, 768, 7500}},
      {4, 0x20, 8500, {768, 1024, 8500}},
  };
  for (const Row& k : rows) {
    ZtMode stored{};
    stored.width = 1024, stored.height = 768, stored.refresh = 7500, stored.bytesPerPixel = 4;
    stored.rotation = k.rotation;
    a->activeDevices = a->primaryDevices = kDevCrt;
    ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(a, kDevCrt, &stored, &stored), STATUS_SUCCESS);
    got = send(0x232CC0, request(0x1, k.flags, k.refresh), 60, 15);
    EXPECT_EQ(got.status, kNoError) << k.rotation;
    EXPECT_EQ(got.information, 60u) << k.rotation;
    EXPECT_EQ(std::vector<uint32_t>(got.out.begin(), got.out.begin() + 3), k.answer) << k.rotation;
    EXPECT_EQ(got.out[8], 4u) << "bytes per pixel";
    EXPECT_EQ(got.out[12], k.rotation);
  }
  // The stored-modes flag off: success with no bytes.
  a->bandwidth.useStoredModes = 0;
  got = send(0x232CC0, request(0x1, 0, 0), 60, 15);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 0u);
  EXPECT_EQ(got.out, std::vector<uint32_t>(15, kFill));
}

// Malformed requests: short or missing buffers print the message and
// answer 122; a combination without a connected or recommendable device,
// and split channels, answer 87; nothing is written. The scratch lists are
// freed on every path.
TEST_F(MultiModes, RecommendedModeRefusals) {
  AdapterContext* a = adapter();
  a->bandwidth.useStoredModes = 1;
  uint32_t notConnected = 0;
  for (uint32_t d : {kDevLcd, kDevTv, kDevHdtv, kDevDvi, kDevCrt2})
    if (!notConnected && !(a->connectedDevices & d)) notConnected = ZtgmToUtilityDeviceBits(d);
  ASSERT_NE(notConnected, 0u);
  struct Row {
    const char* what;
    uint32_t combination;
    int inBytes;
    uint32_t outBytes;
    uint32_t status;
    bool message;
  };
  const Row rows[] = {
      {"input of 40 bytes", 0x1, 40, 60, kInsufficient, true},
      {"output of 59 bytes", 0x1, 44, 59, kInsufficient, true},
      {"no output", 0x1, 44, 0, kInsufficient, true},
      {"no input", 0x1, 0, 60, kInsufficient, true},
      {"no device", 0, 44, 60, kInvalidParameter, false},
      {"a device not connected", 0x1 | notConnected, 44, 60, kInvalidParameter, false},
  };
  const int32_t blocks = extraBlocks();
  for (const Row& k : rows) {
    std::vector<uint32_t> in(11, 0);
    in[1] = in[7] = k.combination;
    g_gpuPrintedErrors.clear();
    const Result got = send(0x232CC0, in, k.outBytes, 15, k.inBytes);
    EXPECT_EQ(got.status, k.status) << k.what;
    EXPECT_EQ(got.information, 0u) << k.what;
    EXPECT_EQ(got.out, std::vector<uint32_t>(15, kFill)) << k.what;
    EXPECT_EQ(g_gpuPrintedErrors.find("IoMulti: IOCTL_MULTI2_IOCTL_RECOMMEND_MONITOR_MODE Invalid input parameter!!!!\n") !=
                  std::string::npos,
              k.message)
        << k.what;
    EXPECT_EQ(extraBlocks(), blocks) << k.what;
  }
  a->featureByte |= kFeaturePackedPixel;
  std::vector<uint32_t> in(11, 0);
  in[1] = in[7] = 0x1;
  const Result got = send(0x232CC0, in, 60, 15);
  EXPECT_EQ(got.status, kInvalidParameter);
  EXPECT_EQ(got.out, std::vector<uint32_t>(15, kFill));
}

}  // namespace

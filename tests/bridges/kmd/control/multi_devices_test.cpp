// The multi-function requests on the devices the adapter offers, through
// the I/O-request road: the supported devices, the connected target ids,
// a source's active targets and the device combinations (the adapter's and
// the library's hot-key list), with their size checks.
#include <dxgkrnl_control.h>
#include <ntos_control.h>
#include <ztbios_control.h>

#include "adapter/mode_history.h"
#include "control_fixture.h"

namespace {

constexpr uint32_t kFill = 0xA5A5A5A5u;

class MultiDevices : public ControlTest {
 protected:
  IoAnswer send(uint32_t code, std::vector<uint32_t> in, std::vector<uint32_t>& out, int inBytes = -1) {
    return ioctl(code, in.data(), inBytes < 0 ? uint32_t(in.size() * 4) : uint32_t(inBytes), out.data(),
                 uint32_t(out.size() * 4));
  }
  void TearDown() override {
    ControlTest::TearDown();
    ztplat::biosResetBoard();
  }
};

// The default board: CRT, DVI and HDMI1 supported (utility bits 0x1, 0x10,
// 0x800), no TV standards; CRT and DVI connected.
TEST_F(MultiDevices, SupportedDevicesAndConnectedIds) {
  std::vector<uint32_t> out(4, kFill);
  IoAnswer a = send(0x232414, {}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(out[0], 0x811u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], kFill);

  // Target ids of the connected devices: the count, then one id each.
  out.assign(4, kFill);
  a = send(0x232C6C, {0, 0, 16}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 12u);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 0x1u);
  EXPECT_EQ(out[2], 0x20u);
  EXPECT_EQ(out[3], kFill);
  // A capacity of 4 asks for the count alone.
  out.assign(4, kFill);
  a = send(0x232C6C, {0, 0, 4}, out);
  EXPECT_EQ(a.information, 4u);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], kFill);
  // The same in an output of that one word.
  out.assign(1, kFill);
  a = send(0x232C6C, {0, 0, 4}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out[0], 2u);
  out.assign(4, kFill);
  // Too small for the ids: a count of 0, and still success.
  out.assign(4, kFill);
  a = send(0x232C6C, {0, 0, 8}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], kFill);

  // A source's active targets: count and words as the commit left them.
  out.assign(4, kFill);
  a = send(0x232C70, {0, 0, 16}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_LE(out[0], 2u);
  EXPECT_EQ(a.information, 4u + 4u * out[0]);
}

// Combinations: the adapter's list with its count; a capacity equal to the
// count answers 0 bytes and a count of 0; the library's hot-key list kind
// 2 in utility bits; inputs of other sizes refused.
TEST_F(MultiDevices, DeviceCombinations) {
  std::vector<uint32_t> out(129, kFill);
  IoAnswer a = send(0x232C88, {0, 128}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 516u);
  const uint32_t count = out[0];
  ASSERT_GE(count, 3u);
  EXPECT_EQ(out[1], 0x1u);  // the CRT alone first
  out.assign(129, kFill);
  a = send(0x232C88, {0, count}, out);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_NE(g_gpuPrintedErrors.find("IoMulti: escape 195 no enough output buffer   !!!!\n"), std::string::npos);

  ztplat::biosBoard().hotKeyCombinations = {0x1, 0x20, 0x21};
  out.assign(129, kFill);
  a = send(0x232C88, {0, 128, 2}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 516u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 0x1u);
  EXPECT_EQ(out[2], 0x10u);
  EXPECT_EQ(out[3], 0x11u);
  EXPECT_EQ(out[4], kFill);
  // Kind 4 is the adapter's list again.
  out.assign(129, kFill);
  a = send(0x232C88, {0, 128, 4}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out[0], count);
  EXPECT_EQ(out[1], 0x1u);
  // Without the block for the library's list: refused, not an empty list.
  out.assign(129, kFill);
  ztplat::ntosFailPoolAllocation(2);
  a = send(0x232C88, {0, 128, 2}, out);
  ztplat::ntosFailPoolAllocation(0);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(out[0], 0u);
  out.assign(129, kFill);
  a = send(0x232C88, {0, 128, 3}, out);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(out[0], 0u);

  // Malformed: input of 4 or 10 bytes, output under 516 bytes.
  struct Row {
    int inBytes;
    size_t outWords;
  } rows[] = {{4, 129}, {10, 129}, {16, 129}, {8, 128}};
  for (const Row& r : rows) {
    g_gpuPrintedErrors.clear();
    std::vector<uint32_t> o(r.outWords, kFill);
    a = send(0x232C88, {0, 128, 1, 0}, o, r.inBytes);
    EXPECT_EQ(a.status, 122u) << r.inBytes;
    EXPECT_EQ(a.information, 0u);
    EXPECT_EQ(o[0], kFill);
    EXPECT_NE(g_gpuPrintedErrors.find("IOCTL_VIDEO_Zt_MULTI_GET_DEVICESCOMBINATION Invalid input parameter"),
              std::string::npos);
  }
  // Counted lists: a short input or a capacity past the output is refused.
  std::vector<uint32_t> o(4, kFill);
  EXPECT_EQ(send(0x232C6C, {0, 0}, o).status, 122u);
  EXPECT_EQ(send(0x232C70, {0, 0, 17}, o).status, 122u);
  EXPECT_EQ(o[0], kFill);
  std::vector<uint32_t> small(1, kFill);
  EXPECT_EQ(send(0x232414, {}, small).status, 122u);
  EXPECT_EQ(small[0], kFill);
}

// With TV and HDTV outputs on the board their utility bits 0x4 and 0x40
// join the supported devices.
class MultiDevicesTv : public MultiDevices {
 protected:
  void Configure() override { ztplat::biosBoard().supportedDevices |= CBIOS_DEVICE_TV | CBIOS_DEVICE_HDTV; }
};
TEST_F(MultiDevicesTv, SupportedDevicesNameTheTvOutputs) {
  std::vector<uint32_t> out(2, kFill);
  IoAnswer a = send(0x232414, {}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out[0], 0x855u);
}

// The connected devices: the first request detects the outputs no
// interrupt reports, a second within the second answers without detecting;
// after two seconds a monitor taken away is found and the graphics kernel
// told.
TEST_F(MultiDevices, ConnectStatusDetectsAtMostOnceASecond) {
  // The CRT has no hot-plug line; the DVI output has one.
  ASSERT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1)->hpdAwareness, 1u);
  ASSERT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20)->hpdAwareness, 4u);
  auto detections = [] {
    size_t n = 0;
    for (const ztplat::BiosCall& c : ztplat::biosCallLog())
      if (c.name == "CBiosInt10" && c.arg0 == 0x4F14 && c.arg1 == 0x0004) ++n;
    return n;
  };
  ztplat::biosClearCallLog();
  g_gpuPrintedErrors.clear();
  std::vector<uint32_t> out(2, kFill);
  IoAnswer a = send(0x23240C, {}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 4u);
  EXPECT_EQ(out[0], 0x11u);
  EXPECT_EQ(out[1], kFill);
  EXPECT_EQ(detections(), 1u);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtgmIoMulti: ConnectStatus == 0x11\n"), std::string::npos);

  ztplat::biosOutput(CBIOS_DEVICE_CRT)->connected = false;
  g_gpuPrintedErrors.clear();
  out.assign(2, kFill);
  a = send(0x23240C, {}, out);
  EXPECT_EQ(out[0], 0x11u);
  EXPECT_EQ(detections(), 1u);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtStartIO - GetConnectStatus > 1 times in 1 seconds!\n"), std::string::npos);

  const size_t told = ztplat::dxgkChildStatusLog(dxgk_).size();
  ztplat::ntosAdvanceClock(2100);
  out.assign(2, kFill);
  g_gpuPrintedErrors.clear();
  a = send(0x23240C, {}, out);
  EXPECT_EQ(out[0], 0x10u);
  EXPECT_EQ(g_gpuPrintedErrors, "ZtgmIoMulti: ConnectStatus == 0x10\n");
  EXPECT_EQ(detections(), 2u);
  const std::vector<DXGK_CHILD_STATUS> log = ztplat::dxgkChildStatusLog(dxgk_);
  ASSERT_EQ(log.size(), told + 1);
  EXPECT_EQ(log.back().Type, StatusConnection);
  EXPECT_EQ(log.back().HotPlug.Connected, FALSE);
  EXPECT_EQ(log.back().ChildUid, ZtgmTranslateDviDeviceBit(adapter(), 0x1));
  EXPECT_EQ(adapter()->connectedDevices, 0x20u);

  // No output buffer: refused.
  std::vector<uint32_t> none;
  EXPECT_EQ(send(0x23240C, {}, none).status, 122u);
}

// The display type and primary device of a combination: chosen here
// when none is stored (one device Single; several Bivista on a hot-key
// switch or with a panel connected, else SAMM; the primary as the driver
// decides it), or as stored when the combination was last used.
TEST_F(MultiDevices, HistoricStateOfACombination) {
  struct Row {
    uint32_t combination, hotKey, w0, w1, w2;
    const char* printed;
  } rows[] = {
      {0x1, 0, 0x7, 1, 0x1, "            DevicesCombination == 0x1,  DeviceChecked == 0x11  bHotkeySwitch == 0x0\n"},
      {0x11, 0, 0x7, 3, 0x1, "            DevicesCombination == 0x11,  DeviceChecked == 0x11  bHotkeySwitch == 0x0\n"},
      {0x11, 1, 0x7, 2, 0x1, "            DevicesCombination == 0x11,  DeviceChecked == 0x11  bHotkeySwitch == 0x1\n"},
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> out(66, kFill);
    g_gpuPrintedErrors.clear();
    const IoAnswer a = send(0x232CC4, {0, 0x11, r.combination, r.hotKey}, out);
    EXPECT_EQ(a.status, 0u) << r.combination;
    EXPECT_EQ(a.information, 260u);
    EXPECT_EQ(out[0], r.w0) << r.combination << " " << r.hotKey;
    EXPECT_EQ(out[1], r.w1) << r.combination << " " << r.hotKey;
    EXPECT_EQ(out[2], r.w2) << r.combination;
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[64], 0u);
    EXPECT_EQ(out[65], kFill);
    EXPECT_NE(g_gpuPrintedErrors.find(r.printed), std::string::npos) << g_gpuPrintedErrors;
  }
  // Stored when the combination was last used.
  ZtMode mode{};
  mode.width = 1024, mode.height = 768, mode.refresh = 6000;
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter(), 0x21, &mode, &mode), STATUS_SUCCESS);
  std::vector<uint32_t> out(66, kFill);
  send(0x232CC4, {0, 0x11, 0x11, 0}, out);
  EXPECT_EQ(out[0], 0x3u);  // both stored
  EXPECT_EQ(out[1], 1u);    // Single
  EXPECT_EQ(out[2], 0x1u);  // the CRT

  // Malformed: short input or output.
  for (const auto& [inBytes, outWords] : std::vector<std::pair<int, size_t>>{{12, 66}, {16, 64}}) {
    std::vector<uint32_t> o(outWords + 1, kFill);
    o.resize(outWords);
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(send(0x232CC4, {0, 0x11, 0x11, 0}, o, inBytes).status, 122u) << inBytes;
    for (uint32_t w : o) EXPECT_EQ(w, kFill);
    EXPECT_NE(g_gpuPrintedErrors.find("IoMulti: IOCTL_MULTI2_IOCTL_GET_DEVICE_HISTORIC_STATE Invalid input parameter!!!!\n"),
              std::string::npos);
  }
}

// The devices to light after a hot plug: the DVI output shown, the CRT
// and DVI connected. Without a stored choice the shown device is kept and
// the next by priority added; the choice is stored and answered as stored
// the next time. A device plugged out leaves the rest.
TEST_F(MultiDevices, DevicesToLightAfterAHotPlug) {
  uint32_t mode[24] = {32, 0, 1024, 768, 0, 6000};
  mode[10] = 0x20, mode[11] = 1024u << 16 | 768, mode[12] = 6000;
  ASSERT_EQ(ioctl(0x23040C, mode, sizeof(mode), nullptr, 0).status, 0u);
  ASSERT_EQ(adapter()->views[0].litDevices[0], 0x20u);
  struct Row {
    uint32_t connected, pluggedIn, pluggedOut, choice, chosenNow;
  } rows[] = {
      {0x11, 0, 0, 0x11, 1},
      {0x11, 0, 0, 0x11, 0},     // as stored
      {0x11, 0, 0x10, 0x1, 1},   // the DVI output gone
      {0x1, 0x10, 0, 0x11, 0},   // plugged in again: the set stored first
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> out(3, kFill);
    const IoAnswer a = send(0x232CDC, {0, r.connected, 0, r.pluggedIn, r.pluggedOut}, out);
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.information, 8u);
    EXPECT_EQ(out[0], r.choice) << r.connected << " " << r.pluggedOut;
    EXPECT_EQ(out[1], r.chosenNow) << r.connected << " " << r.pluggedOut;
    EXPECT_EQ(out[2], kFill);
  }
  std::vector<uint32_t> out(2, kFill);
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x232CDC, {0, 0x11, 0, 0}, out).status, 122u);
  EXPECT_EQ(out, (std::vector<uint32_t>{kFill, kFill}));
  EXPECT_EQ(g_gpuPrintedErrors,
            "IoMulti: IOCTL_VIDEO_Zt_MULTI_GET_HOTPLUG_DEVICE_COMBINATION_HISTORIC Invalid input parameter!!!!\n");
}

// Installed to light by priority: before the first stored choice the
// highest-priority connected device alone (the DVI output before the CRT).
class MultiDevicesByPriority : public MultiDevices {
 protected:
  void Configure() override { ztplat::regSetDword(key(), "DrvInstalledUseDevPriority", 1); }
};

TEST_F(MultiDevicesByPriority, FirstChoiceIsTheDeviceOfHighestPriority) {
  std::vector<uint32_t> out(2, kFill);
  EXPECT_EQ(send(0x232CDC, {0, 0x11, 0, 0, 0}, out).status, 0u);
  EXPECT_EQ(out, (std::vector<uint32_t>{0x10, 1}));
}

}  // namespace

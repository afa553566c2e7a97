// The multi-function private IOCTLs through the I/O-request road: the
// display-device answers in the utility's bit layout, the primary device
// and the simultaneous switch where they land (the adapter and the
// registry), the fixed answers, the messages for codes nobody serves, and
// malformed requests that get their status with nothing written.
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "adapter_control.h"
#include "adapter/bios_interface.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kNoError = 0, kInvalidFunction = 1, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;

class MultiIoctls : public ControlTest {
 protected:
  struct Result {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  // Sends `code` with the input words (`inBytes` of them, default all) and an
  // output of `outBytes` filled with 0xA5; the first `words` output words.
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes, uint32_t words = 4, int inBytes = -1) {
    std::vector<uint32_t> input(in.size() + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(64, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    for (size_t i = std::max<size_t>(outBytes, 4 * words) / 4 + 1; i < output.size(); ++i)
      EXPECT_EQ(output[i], kFill) << "written past the output, word " << i;
    return {a.status, a.information, std::vector<uint32_t>(output.begin(), output.begin() + words)};
  }
  int64_t stored(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
};

// The device answers: lit, connected, usable, in the utility's layout
// (CRT 0x1, LCD 0x2, HDTV 0x40, DVI 0x10), with GET_DISPLAY_CONTROL's two
// extra bits; the device id and the video-BIOS version bytes.
TEST_F(MultiIoctls, DeviceAnswersUseTheUtilityLayout) {
  AdapterContext* a = adapter();
  a->currentDevices = 0x1 | 0x8;    // CRT and HDTV lit
  a->connectedDevices = 0x1 | 0x8 | 0x20;
  a->biosVersionWord = 0x01020304u;
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t outBytes;
    std::vector<uint32_t> answer;
    uint64_t information;
  };
  const Row rows[] = {
      {0x232400, {0, 0}, 4, {0x1 | 0x40 | 0x4 | 0x8}, 4},
      {0x232400, {0, 0xABCD}, 4, {0x1 | 0x40 | 0x8}, 4},
      {0x232408, {}, 4, {ztplat::adapterDefaultBoard().deviceId}, 4},
      {0x232410, {}, 18, {0x00020001u, 0x00040003u, 0, 0, 0xA5A50000u}, 18},
      {0x232CD8, {}, 12, {0x1 | 0x40 | 0x10, 0, 0}, 12},
      {0x232C84, {0, 0x20 | 0x100, 1}, 4, {0x10 | 0x400}, 4},  // DeviceType DVI, LCD2 to the utility's
      {0x232C84, {0, 0x10 | 0x400, 0}, 4, {0x20 | 0x100}, 4},  // and back
      {0x232CE8, {0, 0x2}, 4, {1}, 4},
      {0x232D10, {0x20}, 16, {0x103, kFill}, 16},
  };
  for (const Row& r : rows) {
    const Result got = send(r.code, r.in, r.outBytes, static_cast<uint32_t>(r.answer.size()));
    EXPECT_EQ(got.status, kNoError) << std::hex << r.code;
    EXPECT_EQ(got.out, r.answer) << std::hex << r.code;
    EXPECT_EQ(got.information, r.information) << std::hex << r.code;
  }
  EXPECT_EQ(ztplat::adapterDefaultBoard().deviceId, 0x9045u);
  // HDTV lit but not connected: no bit 2.
  a->connectedDevices = 0x1;
  EXPECT_EQ(send(0x232400, {0, 0}, 4, 1).out[0], 0x1u | 0x40u | 0x8u);
  // The usable devices are the connected ones on this board's video BIOS.
  a->connectedDevices = 0x1 | 0x2;
  Result usable = send(0x2325A0, {}, 4, 1);
  EXPECT_EQ(usable.status, kNoError);
  EXPECT_EQ(usable.out[0], a->biosType == 2 ? ZtgmToUtilityDeviceBits(a->supportedDeviceMask) : 0x1u | 0x2u);
  EXPECT_EQ(a->usableDevices, a->biosType == 2 ? a->supportedDeviceMask : 0x3u);
}

// The primary device: a lone lit device is its own primary; a set goes to
// the display code's choice. Setting one stores "ZTGDW_PrimaryDevices";
// two devices are refused with nothing stored.
TEST_F(MultiIoctls, PrimaryDeviceIsAnsweredAndStored) {
  AdapterContext* a = adapter();
  a->currentDevices = 0x2;  // LCD
  Result got = send(0x2324F4, {}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0x2u);
  EXPECT_EQ(send(0x2324F8, {0x10}, 0, 0).status, kNoError);  // the utility's DVI
  EXPECT_EQ(a->primaryDevices, 0x20u);
  EXPECT_EQ(stored("ZTGDW_PrimaryDevices"), 0x20);
  EXPECT_EQ(send(0x2324F8, {0x1 | 0x2}, 0, 0).status, kInvalidParameter);
  EXPECT_EQ(a->primaryDevices, 0x20u);
  EXPECT_EQ(stored("ZTGDW_PrimaryDevices"), 0x20);
  a->currentDevices = 0x1 | 0x20;
  got = send(0x2324F4, {}, 4, 1);
  EXPECT_EQ(got.out[0], ZtgmToUtilityDeviceBits(ZtgmGetPrimaryDeviceOfSet(a, 0x21)));
}

// Switching simultaneous mode on and off says so and keeps the choice in
// "ZTGDW_Simultaneous_Enable".
TEST_F(MultiIoctls, SimultaneousModeSwitch) {
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x232D04, {0, 1}, 0, 0).status, kNoError);
  EXPECT_NE(g_gpuPrintedErrors.find("Utility Enable Simultaneous!!!!!!!! in ESCAPE 227 \n"), std::string::npos);
  EXPECT_NE(adapter()->featureFlags & 0x8000000u, 0u);
  EXPECT_EQ(stored("ZTGDW_Simultaneous_Enable"), 1);
  EXPECT_EQ(send(0x232D04, {0, 0}, 0, 0).status, kNoError);
  EXPECT_NE(g_gpuPrintedErrors.find("Utility Disable Simultaneous!!!!!!!! in ESCAPE 227 \n"), std::string::npos);
  EXPECT_EQ(adapter()->featureFlags & 0x8000000u, 0u);
  EXPECT_EQ(stored("ZTGDW_Simultaneous_Enable"), 0);
}

// Fixed answers, the codes not served, and codes outside the index with
// the messages naming their family and offset.
TEST_F(MultiIoctls, FixedAnswersAndUnknownCodes) {
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t status;
    const char* message;  // null: nothing said at level 0
  };
  const Row rows[] = {
      {0x232590, {}, kNoError, nullptr},
      {0x23266C, {}, kNoError, nullptr},
      {0x232CE0, {7}, kNoError, nullptr},
      {0x232D00, {7}, kInvalidParameter, nullptr},
      {0x2324DC, {}, kInvalidFunction, nullptr},
      {0x2324E0, {}, kInvalidFunction, nullptr},
      {0x232540, {}, kInvalidFunction, nullptr},
      {0x23047C, {}, kInvalidFunction, "Invalid IOCTL was IOCTL_VIDEO_SET_COLOR_LUT_DATA. New, not implemented.\n"},
      {0x232D2C, {}, kInvalidFunction,
       "Invalid IOCTL code was: 0x00232d2c.\nThat's FILE_DEVICE_VIDEO. \nFunction code which means: "
       "MULTI2_IOCTL_BASE + 75.\n"},
      {0x232418, {}, kInvalidFunction, "MULTI_IOCTL_BASE + 6.\n"},
      {0x232004, {}, kInvalidFunction, "GENERAL_Zt_BASE + 1.\n"},
      {0x232800, {}, kInvalidFunction, "Fell through Zt Multi IOCTL switch - invalid IOCTL \n"},
      {0x222400, {}, kInvalidFunction, "That's    NOT   FILE_DEVICE_VIDEO. \n"},
  };
  for (const Row& r : rows) {
    g_gpuPrintedErrors.clear();
    const Result got = send(r.code, r.in, 16, 4);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code;
    EXPECT_EQ(got.information, 0u) << std::hex << r.code;
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill, kFill, kFill})) << std::hex << r.code;
    if (r.message) EXPECT_NE(g_gpuPrintedErrors.find(r.message), std::string::npos) << r.message << g_gpuPrintedErrors;
    else EXPECT_EQ(g_gpuPrintedErrors, "") << std::hex << r.code;
  }
  // Every dispatch frees its scratch block; without one the request fails.
  const int32_t blocks = extraBlocks();
  send(0x232408, {}, 4, 1);
  EXPECT_EQ(extraBlocks(), blocks);
  ztplat::ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  const Result failed = send(0x232408, {}, 4, 1);
  EXPECT_EQ(failed.status, kInvalidFunction);
  EXPECT_EQ(failed.out[0], kFill);
}

// Hostile callers: inputs and outputs too short for the words a request
// reads or writes, and a second device where one is allowed, get their
// status with the output, the primary device and the registry unchanged.
TEST_F(MultiIoctls, MalformedRequestsWriteNothing) {
  AdapterContext* a = adapter();
  a->primaryDevices = 0x1;
  const uint32_t flags = a->featureFlags;
  const int64_t primaryValue = stored("ZTGDW_PrimaryDevices");
  const int64_t powerSaveValue = stored("PowerSaveSelection");
  a->dynamicClockSupported = 1;
  a->powerState.powerSaveFeatureAvail = 1;
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t outBytes;
    uint32_t status;
  };
  const Row rows[] = {
      {0x232400, {}, -1, 3, kInsufficient},        {0x232408, {}, -1, 0, kInsufficient},
      {0x232410, {}, -1, 16, kInsufficient},       {0x2324F4, {}, -1, 2, kInsufficient},
      {0x2324F8, {0x2}, 2, 0, kInsufficient},      {0x2324F8, {0x3}, -1, 0, kInvalidParameter},
      {0x2324F8, {0xFFFFFFFFu}, -1, 0, kInvalidParameter},
      {0x2325A0, {}, -1, 0, kInsufficient},        {0x232C84, {0, 1}, -1, 4, kInsufficient},
      {0x232C84, {0, 1, 1}, -1, 3, kInsufficient}, {0x232CD8, {}, -1, 8, kInsufficient},
      {0x232CE0, {}, -1, 16, kInsufficient},       {0x232CE8, {0}, -1, 4, kInsufficient},
      {0x232D04, {0}, -1, 0, kInsufficient},       {0x232D10, {}, -1, 16, kInsufficient},
      {0x232D10, {0x20}, -1, 2, kInsufficient},
      {0x232C14, {0}, -1, 20, kInsufficient},      {0x232C18, {0, 0x1, 0}, -1, 20, kInvalidParameter},
      {0x232654, {0, 1, 5, 256, 0, 800}, -1, 8, kInsufficient},
      {0x232654, {0, 1, 5, 256, 0, 800, 600}, -1, 3, kInsufficient},
      {0x232CB4, {0, 0x10, 1}, -1, 20, kInsufficient},
      {0x232CB4, {0, 0x3, 2}, -1, 20, kInvalidParameter},
      {0x232C8C, {0, 1}, -1, 19, kInsufficient},   {0x232C8C, {0}, -1, 20, kInsufficient},
      {0x232628, {0}, 3, 0, kInsufficient},        {0x232628, {0}, 0, 0, kInsufficient},
      {0x232CD4, {1}, 3, 0, kInsufficient},
      {0x232CC0, std::vector<uint32_t>(11, 0x1), 40, 60, kInsufficient},
      {0x232CC0, std::vector<uint32_t>(11, 0x1), -1, 56, kInsufficient},
      {0x232CC0, std::vector<uint32_t>(11, 0), -1, 60, kInvalidParameter},
      {0x232CC0, {0, 0x80000000u, 0, 0, 0, 0, 0, 0x80000000u, 0, 0, 0}, -1, 60, kInvalidParameter},
      {0x232C54, {0, 0x40}, -1, 8, kInsufficient}, {0x232C54, {0, 0x40, 0}, -1, 4, kInsufficient},
      {0x232C54, {0, 0, 0}, -1, 8, kInvalidParameter},
      {0x232C54, {0, 0xFFFFFFFFu, 0}, -1, 8, kInvalidParameter},
  };
  for (const Row& r : rows) {
    const Result got = send(r.code, r.in, r.outBytes, 4, r.inBytes);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code;
    EXPECT_EQ(got.information, 0u) << std::hex << r.code;
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill, kFill, kFill})) << std::hex << r.code;
  }
  EXPECT_EQ(a->primaryDevices, 0x1u);
  EXPECT_EQ(stored("ZTGDW_PrimaryDevices"), primaryValue);
  EXPECT_EQ(stored("ZTGDW_Simultaneous_Enable"), -1);
  EXPECT_EQ(a->featureFlags, flags);
  EXPECT_EQ(a->control.powerSaveState, 0u);
  EXPECT_EQ(stored("PowerSaveSelection"), powerSaveValue);
}

// The power, clock-saving, TV-format and recommendation requests reach
// their handlers, not the unknown-code answer: without power-saving support
// 1, a TV-format request naming no device 87, a recommendation whose input
// is short 122 with its message.
TEST_F(MultiIoctls, FormerlyPendingRequestsReachTheirHandlers) {
  adapter()->dynamicClockSupported = 0;
  struct Row {
    uint32_t code, status;
    const char* message;
  };
  const Row rows[] = {
      {0x232628, kInvalidFunction, nullptr},
      {0x232CD4, kInvalidFunction, nullptr},
      {0x232C54, kInvalidParameter, nullptr},
      {0x232CC0, kInsufficient, "IoMulti: IOCTL_MULTI2_IOCTL_RECOMMEND_MONITOR_MODE Invalid input parameter!!!!\n"},
  };
  for (const Row& r : rows) {
    g_gpuPrintedErrors.clear();
    const Result got = send(r.code, {0, 0, 0}, 16, 4);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code;
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill, kFill, kFill})) << std::hex << r.code;
    EXPECT_EQ(g_gpuPrintedErrors, r.message ? r.message : "") << std::hex << r.code;
  }
}

// The mobile and panel requests: the window handle kept for the hot keys,
// the flat panel's refresh through the video BIOS, the panel registers
// forced and put back on chips 13 and 16, the constant answers.
TEST_F(MultiIoctls, MobileAndPanelRequests) {
  EXPECT_EQ(send(0x23252C, {}, 4, 1).out[0], 0u);
  EXPECT_EQ(send(0x232530, {0x00120034u}, 0, 0).status, kNoError);
  Result got = send(0x23252C, {}, 4, 1);
  EXPECT_EQ(got.out[0], 0x00120034u);
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(adapter()->control.appWindowHandle, 0x00120034u);
  EXPECT_EQ(send(0x23258C, {}, 4, 1).out[0], 1u);
  g_gpuPrintedErrors.clear();
  got = send(0x2325FC, {}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(g_gpuPrintedErrors, "ZtStartIO - Update DVI, no longer in use!\n");
  g_gpuPrinted.clear();
  EXPECT_EQ(send(0x232520, {}, 0, 0).status, kNoError);
  EXPECT_NE(g_gpuPrinted.find("ZtStartIO - Mobile SuspendProcess\n"), std::string::npos);
  EXPECT_EQ(send(0x232524, {}, 0, 0).status, kNoError);
  EXPECT_NE(g_gpuPrinted.find("ZtStartIO - Mobile ResumeProcess\n"), std::string::npos);

  ztplat::biosClearCallLog();
  const uint32_t refresh = send(0x2325EC, {75}, 0, 0).status;
  EXPECT_EQ(refresh == kNoError, adapter()->lcdRefresh == 7500u) << refresh;
  got = send(0x2325F0, {}, 8, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 8u);

  // The panel registers: type 9, indexes 11 and 15.
  AdapterContext* a = adapter();
  const uint32_t chip = a->genericChipId;
  for (uint32_t id : {13u, 16u, 14u}) {
    a->genericChipId = id;
    ZtgmCBiosWriteReg(a, 9, 11, 0x5A, 0);
    ZtgmCBiosWriteReg(a, 9, 15, 0x3C, 0);
    EXPECT_EQ(send(0x232C98, {}, 0, 0).status, kNoError);
    const bool forced = id != 14;
    EXPECT_EQ(ZtgmCBiosReadReg(a, 9, 11), forced ? 12 : 0x5A) << id;
    EXPECT_EQ(ZtgmCBiosReadReg(a, 9, 15), forced ? 0 : 0x3C) << id;
    send(0x232C98, {}, 0, 0);  // forced twice: the first values are kept
    EXPECT_EQ(send(0x232C9C, {}, 0, 0).status, kNoError);
    EXPECT_EQ(ZtgmCBiosReadReg(a, 9, 11), 0x5A) << id;
    EXPECT_EQ(ZtgmCBiosReadReg(a, 9, 15), 0x3C) << id;
  }
  a->genericChipId = chip;
  // Short buffers.
  for (const auto& r : std::vector<std::pair<uint32_t, uint32_t>>{{0x23252C, 3}, {0x23258C, 0}, {0x2325F0, 4}}) {
    got = send(r.first, {}, r.second, 2);
    EXPECT_EQ(got.status, kInsufficient) << std::hex << r.first;
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill})) << std::hex << r.first;
  }
  EXPECT_EQ(send(0x232530, {7}, 0, 0, 3).status, kInsufficient);
  EXPECT_EQ(send(0x2325EC, {7}, 0, 0, 2).status, kInsufficient);
  EXPECT_EQ(send(0x232C30, {1, 0}, 0, 0).status, kInsufficient);
  EXPECT_EQ(adapter()->control.appWindowHandle, 0x00120034u);
}

// The panel's native size, and a device's EDID: copied as far as the
// output holds (128 to 256 bytes), refused for a CRT without a valid one;
// kind 4 marks the DisplayPort outputs.
TEST_F(MultiIoctls, PanelInfoAndDeviceEdid) {
  AdapterContext* a = adapter();
  ZtgmGetDeviceContextFromDeviceType(a, kDevLcd)->nativeSize = (1400u << 16) | 1050u;
  Result got = send(0x2324D0, {}, 6, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{(1050u << 16) | 1400u, 0xA5A50001u}));
  EXPECT_EQ(got.information, 6u);

  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(a, kDevCrt);
  for (uint32_t i = 0; i < 256; ++i) dvi->edid[i] = static_cast<uint8_t>(i);
  dvi->edidValid = 0;  // a DVI's buffer is answered even without a valid EDID
  got = send(0x232668, {0, 0x10, 1}, 128, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0x03020100u, 0x07060504u}));
  EXPECT_EQ(got.information, 128u);
  EXPECT_EQ(send(0x232668, {0, 0x10, 1}, 256, 1).information, 256u);
  crt->edidValid = 0;
  got = send(0x232668, {0, 0x1, 1}, 128, 1);
  EXPECT_EQ(got.status, kInvalidFunction);
  EXPECT_EQ(got.out[0], 0xA5A5A500u) << "the first byte cleared";
  crt->edidValid = 1;
  crt->edid[0] = 0x77;
  EXPECT_EQ(send(0x232668, {0, 0x1, 1}, 128, 1).out[0] & 0xFFu, 0x77u);
  got = send(0x232668, {0, 0x100000, 4}, 8, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, 16}));
  EXPECT_EQ(send(0x232668, {0, 0x10, 4}, 8, 2).out, (std::vector<uint32_t>{0, 0}));

  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t status;
  };
  const Row rows[] = {
      {{0, 0x10, 1}, 127, kInvalidParameter}, {{0, 0x10, 1}, 257, kInvalidParameter},
      {{0, 0x10, 4}, 7, kInvalidParameter},   {{0, 0x10, 4}, 257, kInvalidParameter},
      {{0, 0x11, 1}, 128, kInvalidParameter}, {{0, 0, 1}, 128, kInvalidParameter},
      {{0, 0x10, 2}, 128, kInvalidParameter}, {{0, 0x10}, 128, kInvalidParameter},
  };
  for (const Row& r : rows) {
    got = send(0x232668, r.in, r.outBytes, 4);
    EXPECT_EQ(got.status, r.status) << r.outBytes;
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill, kFill, kFill})) << r.outBytes;
  }
  EXPECT_EQ(send(0x2324D0, {}, 5, 2).status, kInsufficient);
}

// The platform's hot-key sequence in extended register 0x52 (CRTC index
// port +0x14): the bits each platform sets and clears, and a DVI-only
// mobile board left alone.
TEST_F(MultiIoctls, OemHotkeySequenceRegister) {
  ztplat::ZtAdapter* hw = ztplat::adapterAt(0);
  AdapterContext* a = adapter();
  struct Row {
    uint32_t platform;
    uint16_t vendor;
    uint32_t before, afterInit, afterStop;
  };
  const Row rows[] = {
      {0, 0x1D0B, 0x01, 0x41, 0x01}, {5, 0x1D0B, 0x01, 0x91, 0x01}, {5, 0x10CF, 0xFF, 0xFF, 0x6F},
      {2, 0x10CF, 0x00, 0x10, 0x10}, {4, 0x1D0B, 0xFF, 0xFF, 0xBF},
  };
  for (const Row& r : rows) {
    a->platformType = r.platform;
    a->subsystemVendorId = r.vendor;
    ztplat::adapterRegPoke(hw, ztplat::kAdapterVgaCrtc, 0x52, 1, r.before);
    EXPECT_EQ(send(0x232578, {}, 0, 0).status, kNoError);
    EXPECT_EQ(ztplat::adapterRegPeek(hw, ztplat::kAdapterVgaCrtc, 0x52, 1), r.afterInit) << r.platform << " " << r.vendor;
    EXPECT_EQ(send(0x23257C, {}, 0, 0).status, kNoError);
    EXPECT_EQ(ztplat::adapterRegPeek(hw, ztplat::kAdapterVgaCrtc, 0x52, 1), r.afterStop) << r.platform << " " << r.vendor;
  }
  ztplat::regSetDword(key(), "HotkeyDVIOnly", 1);
  a->platformType = 2;
  ztplat::adapterRegPoke(hw, ztplat::kAdapterVgaCrtc, 0x52, 1, 0x01);
  send(0x232578, {}, 0, 0);
  EXPECT_EQ(ztplat::adapterRegPeek(hw, ztplat::kAdapterVgaCrtc, 0x52, 1), 0x01u) << "a DVI-only hot key";
  a->platformType = 5;
  send(0x232578, {}, 0, 0);
  EXPECT_EQ(ztplat::adapterRegPeek(hw, ztplat::kAdapterVgaCrtc, 0x52, 1), 0x91u) << "only the mobile platform asks";
}

// DDC/CI through the requests: open with the identifier answers the device,
// a transfer reaches the library, a receive returns the bytes behind the
// result word, and zero-length transfers succeed with their message.
TEST_F(MultiIoctls, DdcCiRequestsReachTheBus) {
  const uint32_t set = adapter()->activeDevices & ~(kDevTv | kDevHdtv);
  const uint32_t device = set & (~set + 1);
  ASSERT_NE(device, 0u);
  Result got = send(0x232C74, {0, device, 0xB3C5A406u, 0x44FF6FF9u, 0x9F22FA85u, 0x689B7286u}, 8, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, device}));
  EXPECT_EQ(got.information, 8u);
  got = send(0x232C74, {0, device, 1, 2, 3, 4}, 8, 2);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{6, 0})) << "a wrong identifier";

  ztplat::biosClearCallLog();
  got = send(0x232C7C, {0, device, 0x6E, 4, 0x10018251u}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0u);
  EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataWrite"), 1u);
  ztplat::biosBoard().i2cReadData = {0x6E, 0x88, 0x02};
  got = send(0x232C80, {0, device, 0x6F, 0, 3}, 7, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0u);
  EXPECT_EQ(got.out[1] & 0xFFFFFFu, 0x02886Eu);
  EXPECT_EQ(got.information, 7u);

  g_gpuPrintedErrors.clear();
  ztplat::biosClearCallLog();
  EXPECT_EQ(send(0x232C7C, {0, device, 0x6E, 0}, 4, 1).out[0], 0u);
  EXPECT_EQ(send(0x232C80, {0, device, 0x6F, 0, 0}, 4, 1).out[0], 0u);
  EXPECT_NE(g_gpuPrintedErrors.find("Zt: DDC-CI: 0 length data transmission requested!\n"), std::string::npos);
  EXPECT_NE(g_gpuPrintedErrors.find("Zt: DDC-CI: 0 length data reception requested!\n"), std::string::npos);
  EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataWrite") + ztplat::biosCallCount("CBiosI2CDataRead"), 0u);

  // Lengths past the buffers are refused before the bus is touched.
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t outBytes;
  };
  const Row rows[] = {
      {0x232C74, {0, device, 1, 2, 3}, 8},          {0x232C74, {0, device, 1, 2, 3, 4}, 4},
      {0x232C78, {0}, 4},                           {0x232C78, {0, device}, 2},
      {0x232C7C, {0, device, 0x6E}, 4},             {0x232C7C, {0, device, 0x6E, 5, 0}, 4},
      {0x232C7C, {0, device, 0x6E, 0xFFFFFFFFu}, 4}, {0x232C80, {0, device, 0x6F, 0}, 64},
      {0x232C80, {0, device, 0x6F, 0, 13}, 16},      {0x232C80, {0, device, 0x6F, 0, 0xFFFFFFFDu}, 16},
  };
  ztplat::biosClearCallLog();
  for (const Row& r : rows) {
    got = send(r.code, r.in, r.outBytes, 4);
    EXPECT_EQ(got.status, kInsufficient) << std::hex << r.code << " " << r.in.size();
    EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill, kFill, kFill})) << std::hex << r.code;
  }
  EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataWrite") + ztplat::biosCallCount("CBiosI2CDataRead"), 0u);
  got = send(0x232C78, {0, device}, 4, 1);
  EXPECT_EQ(got.out[0], 0u) << "closed";
  EXPECT_EQ(send(0x232C78, {0, device}, 4, 1).out[0], 1u) << "not open any more";
}

}  // namespace

// Display options, the split-channel and screen paths of extended CRTC
// register 0x67, the register steps before a mode set, and the TV and HDTV
// format codes.
#include "display_options.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "device_detection.h"

namespace {

constexpr UCHAR kPathRegister = 0x67;
constexpr UCHAR kIga1Registers = 0, kIga2Registers = 10;
constexpr uint32_t kCrtcIndexPort = 0x14;  // 0x3D4 in the VGA window from 0x3C0
constexpr uint32_t kScalingCapsHdmiSink = 0x200;

struct PathWrite {
  UCHAR value;
  UCHAR keep;
};
constexpr PathWrite kSecondOn = {0x0D, 0xF2}, kSecondOff = {0x09, 0xF2};
constexpr PathWrite kFirstOn = {0x09, 0xF4}, kFirstOff = {0x0B, 0xF4};
constexpr PathWrite kScreenOn = {0x08, 0xF0}, kScreenOff = {0x00, 0xF0};

void writePath(AdapterContext* adapter, uint32_t iga, PathWrite w) {
  if (iga > 1) return;
  ZtgmCBiosWriteReg(adapter, iga == 0 ? kIga1Registers : kIga2Registers, kPathRegister, w.value, w.keep);
}

// A non-zero value sets the option bit, zero clears it; absent leaves it.
void optionBit(AdapterContext* adapter, PCWSTR name, uint32_t bit) {
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapter, name, &value) != 0) return;
  if (value) {
    adapter->featureFlags |= bit;
  } else {
    adapter->featureFlags &= ~bit;
  }
}

bool splitCapable(const AdapterContext* adapter, uint32_t device) {
  return device && (adapter->packedPixelDeviceMask & device) != 0;
}

bool screenOn(const AdapterContext* adapter, uint32_t slot) { return (adapter->screenBits >> slot & 1) != 0; }

// Another history slot shows the same device, connected, on the other
// channel (location 1 first, 2 second) with its screen on.
bool otherChannelShown(const AdapterContext* adapter, uint32_t slot, uint32_t otherLocation) {
  const DeviceHistoryRecord& mine = adapter->deviceHistory[slot];
  for (uint32_t i = 0; i < kHistorySlots; ++i) {
    const DeviceHistoryRecord& h = adapter->deviceHistory[i];
    if (i != slot && h.device == mine.device && h.connected && h.location == otherLocation && screenOn(adapter, i))
      return true;
  }
  return false;
}

struct TvCode {
  uint32_t utility;
  uint32_t driver;
};
constexpr TvCode kTvCodes[] = {{1, 4}, {2, 8}, {3, 0}, {4, 9}, {15, 15}};
constexpr TvCode kHdtvCodes[] = {{256, 0},   {512, 16},  {768, 32},  {1024, 48},  {1280, 64},
                                 {1536, 128}, {1792, 144}, {2048, 160}, {2304, 176}, {2560, 192}};

struct HdtvName {
  uint32_t code;
  const char* name;
};
// In the order the texts are compared; 576I_50HZ (192) is what matches none.
constexpr HdtvName kHdtvNames[] = {{0, "1080P_60HZ"},   {16, "1080I_60HZ"},  {32, "720P_60HZ"},
                                   {48, "480P_60HZ"},   {64, "480I_60HZ"},   {128, "1080P_50HZ"},
                                   {144, "1080I_50HZ"}, {160, "720P_50HZ"},  {176, "576P_50HZ"}};
constexpr uint32_t kHdtvNoMatch = 192;
constexpr const char* kHdtvNoMatchName = "576I_50HZ";

}  // namespace

void ZtgmReadDisplayOptions(AdapterContext* adapter) {
  optionBit(adapter, ZT_WSTR("SupportAtom"), kOptionAtomPlatform);
  optionBit(adapter, ZT_WSTR("ZTG_NewCBIOS"), kOptionNewBiosInterface);
  optionBit(adapter, ZT_WSTR("ZTGDW_DVI_3D_PANEL"), kOptionDvi3dPanel);
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGDW_EnableBivistaInVGA"), &value) == 0) adapter->bivistaInVga = value;
  value = 0;
  adapter->alwaysShrinkDevices = ZtgmRegQueryDword(adapter, ZT_WSTR("AlwaysShrinkDevices"), &value) == 0 ? value : 0;
  value = 0;
  adapter->shrinkAdjustDevices =
      ZtgmRegQueryDword(adapter, ZT_WSTR("UseShrinkAdjustSizeDevices"), &value) == 0 ? value : kDevTv;
  value = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("SupOneDevRotateWhenBivi"), &value) == 0)
    adapter->rotateInBivista = value ? 1 : 0;
}

void ZtgmSetIgaCr67Bit2(AdapterContext* adapter, uint32_t iga, BOOLEAN on) {
  writePath(adapter, iga, on ? kSecondOn : kSecondOff);
}

void ZtgmSetIgaCr67Bit1(AdapterContext* adapter, uint32_t iga, BOOLEAN on) {
  writePath(adapter, iga, on ? kFirstOn : kFirstOff);
}

uint32_t ZtgmSetPackedPixelIgaPath(AdapterContext* adapter, uint32_t slot, PackedPixelIgaPathRequest* request) {
  if (!adapter || !request || slot == 0 || slot >= kHistorySlots) return 0;
  const DeviceHistoryRecord* h = adapter->deviceHistory;
  const uint32_t device = h[slot].device;
  if (!splitCapable(adapter, device)) return 0;
  const bool shownBy0 = h[0].device == device && screenOn(adapter, 0);
  const bool shownBy1 = h[1].device == device && screenOn(adapter, 1);
  if (slot == 1 ? !shownBy0 : !(shownBy0 || shownBy1)) return 0;
  const uint32_t iga = request->igaDevices != adapter->igaCurrentDevices[0] ? 1 : 0;
  const bool second = (h[slot].location & 1) == 0;
  uint32_t code;
  uint32_t otherLocation;
  if (second) {
    ZtgmSetIgaCr67Bit2(adapter, iga, TRUE);
    code = kChannelSecond;
    otherLocation = 1;
  } else {
    ZtgmSetIgaCr67Bit1(adapter, iga, TRUE);
    code = kChannelFirst;
    otherLocation = 2;
  }
  for (uint32_t i = 0; i < kHistorySlots; ++i) {
    if (h[i].device != device || !h[i].connected || h[i].location != otherLocation) continue;
    if (!screenOn(adapter, i)) {
      if (second) {
        ZtgmSetIgaCr67Bit1(adapter, iga, FALSE);
      } else {
        ZtgmSetIgaCr67Bit2(adapter, iga, FALSE);
      }
    } else {
      code = kChannelBoth;
    }
  }
  request->channelCode = code;
  ZtgmSetDevicePowerState(adapter, 1, iga, request->igaDevices, code);
  return 1;
}

void ZtgmSetIgaScreenOnOff(AdapterContext* adapter, uint32_t slot, uint32_t* channelCode, uint32_t igaDevices) {
  if (!adapter || slot >= kHistorySlots) return;
  const BOOLEAN on = screenOn(adapter, slot) ? TRUE : FALSE;
  const uint32_t iga = igaDevices == adapter->igaCurrentDevices[0] ? 0 : 1;
  const DeviceHistoryRecord& h = adapter->deviceHistory[slot];
  if (!splitCapable(adapter, h.device)) {
    if (adapter->cbiosExtension) CBiosSetIgaScreenOnOffState(adapter->cbiosExtension, on, iga);
    writePath(adapter, iga, on ? kScreenOn : kScreenOff);
    if (channelCode) *channelCode = 0;
    return;
  }
  const bool first = h.location == 1;
  if (first) {
    ZtgmSetIgaCr67Bit1(adapter, iga, on);
  } else {
    ZtgmSetIgaCr67Bit2(adapter, iga, on);
  }
  uint32_t code = first ? kChannelSecond : kChannelFirst;
  if (otherChannelShown(adapter, slot, first ? 2 : 1)) code = kChannelBoth;
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, h.device);
  if (context->fourPartTiled) {
    if (first) {
      ZtgmSetIgaCr67Bit2(adapter, iga, on);
    } else {
      ZtgmSetIgaCr67Bit1(adapter, iga, on);
    }
    code = kChannelBoth;
  } else if (code != kChannelBoth) {
    if (first) {
      ZtgmSetIgaCr67Bit2(adapter, iga, FALSE);
    } else {
      ZtgmSetIgaCr67Bit1(adapter, iga, FALSE);
    }
  }
  ZtgmSetDevicePowerState(adapter, on, iga, igaDevices, code);
  if (channelCode) *channelCode = code;
}

void ZtgmEnsureLinearAddressing(AdapterContext* adapter) {
  if (adapter) ZtgmEnableLinearAddressing(adapter);
}

void ZtgmSaveExtendedCrtcRegisters(AdapterContext* adapter) {
  if (!adapter || !adapter->vgaRegWindow) return;
  static const UCHAR kIndices[4] = {0x86, 0x88, 0xBC, 0xBD};
  for (uint32_t i = 0; i < 4; ++i) {
    WRITE_REGISTER_UCHAR(adapter->vgaRegWindow + kCrtcIndexPort, kIndices[i]);
    adapter->savedExtendedCrtc[i] = READ_REGISTER_UCHAR(adapter->vgaRegWindow + kCrtcIndexPort + 1);
  }
}

uint32_t ZtgmMapTvFormatForDevice(const DeviceContext* context, uint32_t utilityCode) {
  if (!context) return 0;
  if (context->deviceType == kDevTv) {
    for (const TvCode& c : kTvCodes)
      if (c.utility == utilityCode) return c.driver;
    return 255;
  }
  if (context->deviceType == kDevHdtv) {
    for (const TvCode& c : kHdtvCodes)
      if (c.utility == utilityCode) return c.driver;
    return 255;
  }
  return (context->monitorAttributes & 1) ? utilityCode : 0;
}

uint32_t ZtgmHdtvModeFromString(AdapterContext* adapter, const char* text, uint32_t, uint32_t deviceBit,
                                uint32_t* code) {
  if (!code) return 1;
  *code = 0;
  if (!text) return 1;
  if (deviceBit == kDevHdtv) {
    *code = kHdtvNoMatch;
    for (const HdtvName& n : kHdtvNames) {
      const size_t length = n.name[0] == '1' && n.name[1] == '0' ? 10 : 9;
      if (std::strncmp(text, n.name, length) == 0) {
        *code = n.code;
        break;
      }
    }
    return 1;
  }
  const DeviceContext* context = adapter ? ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit) : nullptr;
  // The digits are read only as far as the text goes.
  if (context && (context->scalingCaps & kScalingCapsHdmiSink))
    *code = ZtgmHexStringToValue(text, static_cast<uint32_t>(strnlen(text, 8)));
  return 1;
}

uint32_t ZtgmHdtvModeToString(AdapterContext* adapter, uint32_t code, uint32_t deviceBit, char* text) {
  if (!text) return 1;
  text[0] = 0;
  if (deviceBit == kDevHdtv) {
    const char* name = kHdtvNoMatchName;
    for (const HdtvName& n : kHdtvNames)
      if (n.code == code) name = n.name;
    ZtgmStringPrintfA(text, kHdtvModeTextBytes, "%s", name);
    return 1;
  }
  const DeviceContext* context = adapter ? ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit) : nullptr;
  if (context && (context->scalingCaps & kScalingCapsHdmiSink))
    ZtgmStringPrintfA(text, kHdtvModeTextBytes, "%08X", code);
  return 1;
}

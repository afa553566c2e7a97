// The private IOCTL dispatcher: every video request packet of the I/O-request
// DDI, the escape bridge and the driver itself runs here under the adapter
// mutex. Legacy video IOCTLs and the driver's own requests are answered
// inline; groups go to their handlers; an unknown code goes to IoMulti.
#include <cstring>
#include <initializer_list>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_combinations.h"
#include "adapter/mode_set.h"
#include "adapter/power_management.h"
#include "control/control_state.h"
#include "control/packed_pixel_monitor_query.h"
#include "control/stub_control_neighbours.h"
#include "control/tv_settings.h"

namespace {

constexpr ULONG kVideoParameters = 0x230020;
constexpr ULONG kQueryAvailModes = 0x230400;
constexpr ULONG kQueryNumAvailModes = 0x230404;
constexpr ULONG kQueryPointerCaps = 0x230450;
constexpr ULONG kQueryColorCaps = 0x230468;
constexpr ULONG kGetClock = 0x232014;
constexpr ULONG kInitGamma = 0x232024;
constexpr ULONG kGammaFunction = 0x232060;
constexpr ULONG kSetClock = 0x23208C;
constexpr ULONG kGrayScale = 0x232140;
constexpr ULONG kCurrentTiming = 0x232144;
constexpr ULONG kCapabilityBits = 0x2326A0;
constexpr ULONG kSetLockStatus = 0x2326A8;
constexpr ULONG kTakeHandle = 0x2326AC;
constexpr ULONG kReleaseHandle = 0x2326B0;
constexpr ULONG kQueryFavoriteMessages = 0x232D14;
constexpr ULONG kSendFavoriteMessage = 0x232D18;
constexpr ULONG kPackedPixelMonitorInfo = 0x232D20;

constexpr ULONG kTvCodes[] = {
    0x23241C, 0x232420, 0x23242C, 0x232430, 0x232444, 0x232448, 0x232450, 0x232454, 0x232458,
    0x23245C, 0x232460, 0x232464, 0x232480, 0x232484, 0x232488, 0x23248C, 0x232490, 0x232494,
    0x232498, 0x23249C, 0x2324A0, 0x2324A4, 0x2324A8, 0x2324AC, 0x2324B0, 0x2324C0, 0x2324C4,
    0x2324C8, 0x2324CC, 0x232568, 0x23256C, 0x232570, 0x232574, 0x232614, 0x232680, 0x232684,
    0x232688, 0x23268C, 0x232690, 0x232694, 0x232698, 0x23269C, 0x2326A4,
};
static_assert(sizeof(kTvCodes) / sizeof(kTvCodes[0]) == 43, "43 TV and HDTV requests");
constexpr ULONG kDeviceAudioThermalCodes[] = {0x232C34, 0x232C38, 0x232C3C, 0x232C5C,
                                              0x232C60, 0x232C64, 0x232CAC, 0x232CB0};

constexpr uint32_t kVideoParametersBytes = 356;
constexpr uint32_t kModeRecordBytes = 80;
constexpr uint32_t kCapabilityGamma = 0x100000;
constexpr uint32_t kWmPowerBroadcast = 536;
constexpr uint16_t kDevice6122 = 0x6122;

// The VIDEOPARAMETERS GUID {02C62061-1097-11d1-920F-00A024DF156E}.
constexpr uint8_t kVideoParametersGuid[16] = {0x61, 0x20, 0xC6, 0x02, 0x97, 0x10, 0xD1, 0x11,
                                              0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E};

struct Request {
  AdapterContext* adapter;
  PVIDEO_REQUEST_PACKET packet;
  uint32_t view;
  uint32_t status;
  uint32_t information;
  uint32_t* in() const { return static_cast<uint32_t*>(packet->InputBuffer); }
  uint32_t* out() const { return static_cast<uint32_t*>(packet->OutputBuffer); }
  uint32_t inLength() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outLength() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
};

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

bool listed(const ULONG* codes, size_t count, ULONG code) {
  for (size_t i = 0; i < count; ++i)
    if (codes[i] == code) return true;
  return false;
}

void videoParameters(Request& r) {
  if (r.outLength() < kVideoParametersBytes) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  r.information = kVideoParametersBytes;
  if (r.inLength() < 24 || std::memcmp(r.in(), kVideoParametersGuid, sizeof(kVideoParametersGuid)) != 0) {
    r.status = kIoInvalidParameter;
    return;
  }
  const uint32_t command = r.in()[5];
  if (command == 1) {
    r.status = ZtgmTvGetVideoParameters(r.adapter, r.view, r.in(), r.out());
  } else if (command == 2) {
    // The set reads the structure's words up to the contrast.
    if (r.inLength() < 80) {
      r.status = kIoInvalidParameter;
      return;
    }
    r.status = ZtgmTV_SetVideoParameters_OLM(r.adapter, r.view, r.in(), r.out());
  } else {
    r.status = kIoInvalidParameter;
  }
}

// The view whose list a mode request reads: the given one with packed-pixel
// support or SAMM, else view 0.
uint32_t modeView(const Request& r) {
  return (packedPixel(r.adapter) || r.adapter->gpu.sammFlag) && r.view <= 2 ? r.view : 0;
}

void availableModes(Request& r) {
  const uint32_t view = modeView(r);
  const uint32_t needed = kModeRecordBytes * ZtgmCountViewModeVariants(r.adapter, view);
  if (r.outLength() < needed) {
    r.information = 0;
    r.status = kIoInsufficientBuffer;
    return;
  }
  r.information = needed;
  r.status = ZtgmFillVideoModeInformation(r.adapter, view, r.out(), r.outLength());
}

void numberOfModes(Request& r) {
  if (r.outLength() < 8) {
    r.information = 0;
    r.status = kIoInsufficientBuffer;
    return;
  }
  r.information = 8;
  const uint32_t view = modeView(r);
  ZtgmRebuildViewModeList(r.adapter, view);
  r.out()[0] = ZtgmCountViewModeVariants(r.adapter, view);
  r.out()[1] = kModeRecordBytes;
  r.status = kIoNoError;
}

void setCurrentMode(Request& r) {
  if (r.inLength() < kModeRequestBytes) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  uint8_t request[kModeRequestBytes];
  std::memcpy(request, r.in(), sizeof(request));
  r.status = kIoInvalidParameter;
  if (ZtgmApplyForcedRefreshRate(r.adapter, r.view, request)) r.status = kIoNoError;
}

// Clock types of the utility: 2 the engine clock, 4 the third clock, any
// other the memory clock.
ULONG clockKind(uint32_t type) { return type == 2 ? 4 : type == 4 ? 5 : 0; }

void getClock(Request& r) {
  if (r.inLength() < 4 || r.outLength() < 4) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  const uint32_t type = r.in()[0];
  ULONG clock = 0;
  if (ZtgmGetClock(r.adapter, clockKind(type), &clock) != 0) {
    r.status = kIoInvalidParameter;
    return;
  }
  r.out()[0] = clock;
  r.information = 4;
  r.status = kIoNoError;
  ZTG_PRINT(0, "ZtStartIO - GPU# = %d, ClockType =%d, Clockspeed=%d!\n", r.adapter->chainIndex, type, clock);
}

void setClock(Request& r) {
  if (r.inLength() < 8) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  const uint32_t type = r.in()[0];
  const uint32_t mhz = r.in()[1];
  const ULONG kind = type == 1 ? 0 : clockKind(type);
  // 0xFFFFFFFF asks for the clock's maximum and passes as it is.
  const ULONG value = mhz == 0xFFFFFFFFu ? 0xFFFFFFFFu : mhz * 10000u;
  ZtgmSetClock(r.adapter, kind, value);
  ZTG_PRINT(0, "ZtStartIO - GPU# = %d, ClockType =%d, Set Clockspeed at %d MHz!\n", r.adapter->chainIndex, type,
            mhz);
  r.status = kIoNoError;
}

void currentTiming(Request& r) {
  if (r.outLength() < 16 || r.inLength() < 4) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  const uint32_t view = r.in()[0];
  uint32_t words[3] = {};
  if (view > 2 || !ZtgmGetViewCurrentTiming(r.adapter, view, words)) {
    r.status = kIoInvalidParameter;
    return;
  }
  std::memcpy(r.out(), words, sizeof(words));
  r.out()[3] = 0;
  r.information = r.outLength();
  r.status = kIoNoError;
}

void setBit(uint32_t* bits, uint32_t bit) { bits[bit / 32] |= 1u << (bit % 32); }
void clearBit(uint32_t* bits, uint32_t bit) { bits[bit / 32] &= ~(1u << (bit % 32)); }

void capabilityBits(Request& r) {
  if (r.outLength() < 1024) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  r.information = 1024;
  uint32_t* bits = r.out();
  std::memset(bits, 0, 1024);
  AdapterContext* a = r.adapter;
  if (a->osVersion < 0x600) {
    for (uint32_t bit : {14u, 4u, 5u, 8u, 11u, 15u, 10u, 16u, 21u, 26u, 33u}) setBit(bits, bit);
    if (a->deviceHotPlug) setBit(bits, 7);
    if (a->deviceId == kDevice6122) {
      setBit(bits, 39);
      setBit(bits, 65);
    }
  } else {
    for (uint32_t bit : {1u, 0u, 2u, 3u, 4u, 5u, 9u, 10u, 8u, 18u, 15u, 11u, 16u, 21u, 26u, 33u}) setBit(bits, bit);
    if (a->deviceHotPlug) setBit(bits, 7);
    setBit(bits, 36);
    setBit(bits, 38);
    if (a->deviceId == kDevice6122) {
      setBit(bits, 39);
      if (a->featureByte & 0x2) setBit(bits, 43);
    }
  }
  if (packedPixel(a)) {
    clearBit(bits, 5);
    clearBit(bits, 15);
  }
  setBit(bits, 66);
  r.status = kIoNoError;
}

void setLockStatus(Request& r) {
  if (r.inLength() < 24 || r.outLength() < 16) {
    ZTG_PRINT(0, "IoMulti: IOCTL_VIDEO_Zt_MULTI_SET_LOCK_STATUS Invalid input parameter!!!!\n");
    r.information = 0;
    r.status = kIoInsufficientBuffer;
    return;
  }
  if (packedPixel(r.adapter)) {
    r.status = kIoInvalidParameter;
    return;
  }
  uint32_t* masks = r.adapter->control.lockMasks;
  const uint32_t* in = r.in();
  uint32_t* out = r.out();
  const bool lock = in[1] == 1;
  if (lock) ZtgmPauseDevicePollingThread(r.adapter);
  for (int i = 0; i < 4; ++i) {
    if (in[2 + i] == 0) continue;
    masks[i] = lock ? (masks[i] | in[2 + i]) : (masks[i] & ~in[2 + i]);
    out[i] = masks[i];
  }
  if (!lock) ZtgmResumeDevicePollingThread(r.adapter);
  r.information = 16;
  if (masks[0] & 1) {
    ZtgmIncSuspendCount(r.adapter);
  } else {
    ZtgmDecSuspendCount(r.adapter);
    ZtgmSaveCurrentCombinationModes(r.adapter);
  }
  if (!(masks[0] & 2))
    ZtgmSaveLightOnDevicesForConnection(r.adapter, r.adapter->connectedDevices, r.adapter->activeDevices);
  r.status = kIoNoError;
}

void takeHandle(Request& r) {
  r.information = 8;
  r.status = kIoNoError;
  if (r.outLength() < 4) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  uint8_t* table = r.adapter->control.handleTable;
  for (uint32_t i = 1; i <= kControlHandleEntries; ++i) {
    if (table[i] != 0) continue;
    table[i] = 1;
    r.out()[0] = i;
    return;
  }
}

void releaseHandle(Request& r) {
  r.information = 8;
  r.status = kIoNoError;
  if (r.inLength() < 12 || r.outLength() < 4) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  const uint32_t entry = r.in()[2];
  uint8_t* table = r.adapter->control.handleTable;
  // An entry outside 1 to 254 names nothing: nothing is released.
  if (entry >= 1 && entry <= kControlHandleEntries && table[entry] == 2) {
    table[entry] = 0;
    r.out()[0] = 1;
  } else {
    r.out()[0] = 0;
  }
}

void queryFavoriteMessages(Request& r) {
  ZTG_PRINT(2, "ZtgmStartIO: IOCTL_MULTI2_QUERY_DRIVER_FAVORITE_WINDOWS_MESSAGE was called!\n");
  if (r.outLength() < 516 || packedPixel(r.adapter)) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  r.information = r.outLength();
  uint32_t* out = r.out();
  std::memset(out, 0, 516);
  out[0] = 1;
  out[1] = kWmPowerBroadcast;
  out[2] = 1;
  out[3] = 16;
  out[4] = 18;
  out[5] = 2;
  r.status = kIoNoError;
}

void sendFavoriteMessage(Request& r) {
  ZTG_PRINT(2, "ZtgmStartIO: IOCTL_MULTI2_SEND_FAVORITE_WINDOWS_MESSAGE was called!\n");
  if (r.outLength() < 4 || r.inLength() < 24) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  const uint32_t message = r.in()[1];
  const uint32_t value = r.in()[2];
  r.status = kIoNoError;
  if (message == kWmPowerBroadcast) {
    if (value == 4 || value == 5) {
      ZtgmIncSuspendCount(r.adapter);
    } else if (value == 7 || value == 8) {
      ZtgmDecSuspendCount(r.adapter);
    } else if (value != 18) {
      r.status = kIoInvalidParameter;
    }
  } else if (message == 1) {
    ZtgmDecSuspendCount(r.adapter);
  } else if (message != 2 && message != 16 && message != 18) {
    r.status = kIoInvalidParameter;
  }
}

void packedPixelMonitorInfo(Request& r) {
  ZTG_PRINT(2, "****Escape IOCTL_MULTI2_QUERY_PACKED_PIXEL_MONITOR_INFORMATION is called:\n");
  if (r.outLength() < 40 || r.inLength() < 16) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  uint32_t input[4];
  uint32_t output[10] = {};
  std::memcpy(input, r.in(), sizeof(input));
  std::memset(r.out(), 0, 40);
  r.information = r.outLength();
  r.status = ZtgmQueryPackedPixelMonitorInfo(r.adapter, input, output);
  if (r.status == kIoNoError) std::memcpy(r.out(), output, sizeof(output));
}

void dispatch(Request& r) {
  AdapterContext* a = r.adapter;
  const ULONG code = r.packet->IoControlCode;
  switch (code) {
    case kVideoParameters: return videoParameters(r);
    case kQueryAvailModes: return availableModes(r);
    case kQueryNumAvailModes: return numberOfModes(r);
    case kSetCurrentMode: return setCurrentMode(r);
    case kQueryPointerCaps:
    case kQueryColorCaps: r.status = kIoInvalidFunction; return;
    case kGetClock: return getClock(r);
    case kSetClock: return setClock(r);
    case kInitGamma:
      ZTG_PRINT(1, "ZtStartIO - Init Gamma Support\n");
      r.status = (a->supportedCaps & kCapabilityGamma) && ZtgmbEnableGamma(a, r.view) ? kIoNoError : kIoInvalidParameter;
      return;
    case kGammaFunction:
      ZTG_PRINT(1, "ZtStartIO - Process Gamma function\n");
      r.information = r.outLength();
      r.status = (a->supportedCaps & kCapabilityGamma)
                     ? ZtgmProcessGammaIoctl(a, r.view, r.in(), r.inLength(), r.out(), r.outLength())
                     : kIoInvalidParameter;
      return;
    case kGrayScale:
      ZTG_PRINT(1, "ZtStartIO - Process gray scale monitor function\n");
      r.information = r.outLength();
      r.status = ZtgmGrayscaleIoctl(a, r.view, r.in(), r.inLength(), r.out(), r.outLength());
      return;
    case kCurrentTiming: return currentTiming(r);
    case kCapabilityBits: return capabilityBits(r);
    case kSetLockStatus: return setLockStatus(r);
    case kTakeHandle: return takeHandle(r);
    case kReleaseHandle: return releaseHandle(r);
    case kQueryFavoriteMessages: return queryFavoriteMessages(r);
    case kSendFavoriteMessage: return sendFavoriteMessage(r);
    case kPackedPixelMonitorInfo: return packedPixelMonitorInfo(r);
    default: break;
  }
  if (listed(kTvCodes, sizeof(kTvCodes) / sizeof(kTvCodes[0]), code)) {
    r.status = ZtStartIO(a, r.packet, r.view, &r.information);
    return;
  }
  if (listed(kDeviceAudioThermalCodes, sizeof(kDeviceAudioThermalCodes) / sizeof(kDeviceAudioThermalCodes[0]), code)) {
    r.status = ZtgmDeviceAudioThermalIoctl(a, r.packet, r.view, &r.information);
    return;
  }
  ZTG_PRINT(1, "Fell through Zt startIO routine - next trying IoMulti\n");
  ULONG_PTR returned = 0;
  r.status = ZtgmIoMulti(a, r.packet, r.view, &returned);
  r.information = static_cast<uint32_t>(returned);
}

}  // namespace

BOOLEAN ZtgmStartIO(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG viewIndex) {
  if (!adapter || !packet || !packet->StatusBlock) return TRUE;
  ZTG_PRINT(2, "Go into Zt startIO routine\n");
  KeWaitForSingleObject(adapter->adapterMutex, Executive, KernelMode, FALSE, nullptr);
  Request r = {adapter, packet, viewIndex, kIoNoError, 0};
  // A handler that writes output names the bytes in the information field;
  // one that does not leaves it 0.
  dispatch(r);
  KeReleaseMutex(adapter->adapterMutex, FALSE);
  ZTG_PRINT(2, "Leaving Zt startIO routine\n");
  packet->StatusBlock->Status = static_cast<NTSTATUS>(r.status);
  packet->StatusBlock->Information = r.information;
  return TRUE;
}

// The private IOCTLs of per-device properties (HD audio, the CRT-as-LCD
// monitor switch, the HDTV switches), of the thermal values and saving mode,
// and of the adapter's identity record. Device arguments come in the
// control utility's device bits. Every size check comes before any state
// changes or any output word is written.
#include <cstring>

#include "adapter/acpi_methods.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/display_neighbours.h"
#include "adapter/hdmi_module.h"
#include "adapter/power_management.h"
#include "adapter/thermal_fan.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

namespace {

constexpr ULONG kDeviceCaps = 0x232C34;
constexpr ULONG kGetProperty = 0x232C38;
constexpr ULONG kSetProperty = 0x232C3C;
constexpr ULONG kGetThermalValues = 0x232C5C;
constexpr ULONG kSetThermalValues = 0x232C60;
constexpr ULONG kSetThermalSavingMode = 0x232C64;
constexpr ULONG kSetThermalClock = 0x232CAC;
constexpr ULONG kAdapterIdentity = 0x232CB0;
constexpr uint32_t kStatusPnpRestart = 0xC00002CEu;
constexpr uint32_t kStatusInvalidVidpn = 0xC01E0303u;
constexpr uint32_t kHdtvOptionBit = 1u << 29;
constexpr uint16_t kAudioHostVendor = 0x1D0B;

struct Io {
  AdapterContext* adapter;
  PVIDEO_REQUEST_PACKET packet;
  uint32_t information;
  uint32_t* in() const { return static_cast<uint32_t*>(packet->InputBuffer); }
  uint32_t* out() const { return static_cast<uint32_t*>(packet->OutputBuffer); }
  uint32_t inLength() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outLength() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
};

bool isCrt(uint32_t device) { return device == kDevCrt || device == kDevCrt2; }

bool hasHdAudio(AdapterContext* adapter, uint32_t device) {
  return ZtgmCountDeviceBits(device) == 1 && ZtgmDeviceHasHdAudio(adapter, device);
}

uint32_t deviceCaps(Io& io) {
  if (io.outLength() < 8 || io.inLength() < 8) return kIoInsufficientBuffer;
  const uint32_t device = ZtgmFromUtilityDeviceBits(io.in()[1]);
  if (ZtgmCountDeviceBits(device) != 1) return kIoInsufficientBuffer;
  AdapterContext* a = io.adapter;
  uint32_t caps = 0;
  if (hasHdAudio(a, device)) caps = (ZtgmDeviceCapabilityFlags(a, device) & 0x10) ? 3 : 2;
  if (isCrt(device) && ZtgmDeviceHasMonitorSwitch(a, device) && a->sourceCount >= 2) caps |= 0x10;
  if (device == kDevHdtv) caps |= 0x80;
  io.out()[0] = caps;
  io.out()[1] = 0;
  io.information = 8;
  return kIoNoError;
}

uint32_t getProperty(Io& io) {
  if (io.outLength() < 8 || io.inLength() < 12) return kIoInsufficientBuffer;
  AdapterContext* a = io.adapter;
  const uint32_t device = ZtgmFromUtilityDeviceBits(io.in()[1]);
  const uint32_t property = io.in()[2];
  if (ZtgmCountDeviceBits(device) != 1 || (device & ~a->supportedDeviceMask) != 0) {
    io.information = 0;
    return kIoInvalidParameter;
  }
  uint32_t value = 0;
  uint32_t status = kIoNoError;
  if (hasHdAudio(a, device) && (property == 1 || property == 2 || property == 4 || property == 32)) {
    value = property == 1 ? ZtgmGetDeviceContextFromDeviceType(a, device)->tail.hdmiAudioEnabled : 0xFFFFFFFFu;
  } else if (isCrt(device) && property == 16) {
    value = a->crtLcdMonitorEnable;
  } else if (device == kDevHdtv && property == 4) {
    value = 0xFFFFFFFFu;
  } else if (device == kDevHdtv && property == 1024) {
    value = ZtgmGetDeviceContextFromDeviceType(a, device)->tvFormat;
  } else if (device == kDevHdtv && property == 128) {
    value = (a->displayOptionWord & kHdtvOptionBit) ? 1 : 0;
  } else {
    status = kIoInvalidParameter;
  }
  io.out()[0] = value;
  io.out()[1] = 0;
  io.information = 8;
  return status;
}

void writeAudioEnabled(AdapterContext* a, DeviceContext* context, uint32_t value) {
  WCHAR name[96] = {};
  ZtgmBuildDeviceValueName(a, context, name, 96);
  ZtgmStringCatW(name, sizeof(name), ZT_WSTR("AudioEnabled"));
  ULONG word = value;
  ZtgmRegSetValue(a, name, &word, sizeof(word));
}

uint32_t setAudioProperty(AdapterContext* a, uint32_t device, uint32_t property, uint32_t value) {
  if (property != 1) return kIoInvalidFunction;
  uint32_t status = kIoNoError;
  if (a->hostVendorId == kAudioHostVendor && !a->hdAudioDriverInstalled) {
    ZtgmEvalAcpiAudioMethod(a, device == kDevHdmi3 ? 1 : device == kDevHdmi2 ? 2 : 0);
    ZtgmEnableHdAudioController(a);
    ZtgmUpdateHdmiAudioCodecs(a);
    a->hdAudioDriverInstalled = 1;
    ULONG installed = 1;
    ZtgmRegSetValue(a, ZT_WSTR("HDAudioDriverInstalled"), &installed, sizeof(installed));
    status = kStatusPnpRestart;
  }
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(a, device);
  context->tail.hdmiAudioEnabled = value;
  ZtgmHdmiSetOutputPower(a, device, value);
  writeAudioEnabled(a, context, value);
  return status;
}

uint32_t setCrtSwitch(AdapterContext* a, uint32_t device, uint32_t value) {
  if (value == a->crtLcdMonitorEnable) return kIoNoError;
  ZtgmSetDeviceExpandState(a, ZtgmGetDeviceContextFromDeviceType(a, device), value == 1 ? 1 : 0);
  ULONG word = value;
  ZtgmRegSetValue(a, ZT_WSTR("ZTGDW_CRT_LCD_MonitorEnable"), &word, sizeof(word));
  a->crtLcdMonitorEnable = value;
  if (a->activeDevices & device) ZtgmInitMonitorModesAndLuts(a, device);
  a->control.pendingChange = 8;
  return kStatusInvalidVidpn;
}

uint32_t setProperty(Io& io) {
  if (io.inLength() < 16) return kIoInsufficientBuffer;
  AdapterContext* a = io.adapter;
  uint32_t* in = io.in();
  in[3] &= 1;
  const uint32_t device = ZtgmFromUtilityDeviceBits(in[1]);
  const uint32_t property = in[2];
  const uint32_t value = in[3];
  if (ZtgmCountDeviceBits(device) != 1 || (device & ~a->connectedDevices) != 0) return kIoInvalidParameter;
  if (hasHdAudio(a, device) && (property == 1 || property == 2 || property == 4 || property == 32))
    return setAudioProperty(a, device, property, value);
  if (isCrt(device)) return property == 16 ? setCrtSwitch(a, device, value) : kIoInvalidParameter;
  if (device == kDevHdtv) {
    if (property == 4) return kIoInvalidFunction;
    if (property != 128) return kIoInvalidParameter;
    if (value) {
      a->displayOptionWord |= kHdtvOptionBit;
    } else {
      a->displayOptionWord &= ~kHdtvOptionBit;
    }
    return kIoNoError;
  }
  return kIoInvalidParameter;
}

uint32_t getThermalValues(Io& io) {
  ZTG_PRINT(1, "ZtStartIO - GetThermalValues \n");
  if (io.inLength() < 4 || io.outLength() < 4) return kIoInsufficientBuffer;
  const ULONG value = ZtgmGetThermalThreshold(io.adapter, io.in()[0]);
  if (value != 0xFFFF) {
    io.out()[0] = value;
    io.information = 4;
  }
  return kIoNoError;
}

uint32_t setThermalValues(Io& io) {
  ZTG_PRINT(1, "ZtStartIO - SetThermalValues \n");
  // The item is word 1 and the value word 3: both must be in the input.
  if (io.inLength() < 16) return kIoInsufficientBuffer;
  return ZtgmSetThermalThreshold(io.adapter, io.in()[1], io.in()[3]);
}

uint32_t setThermalSavingMode(Io& io) {
  ZTG_PRINT(1, "ZtStartIO - Set Thermal Saving Mode\n");
  io.information = 0;
  AdapterContext* a = io.adapter;
  if (io.inLength() < 4) return kIoInsufficientBuffer;
  if (!ZtgmIsThermalSensorReady(a)) return kIoInvalidFunction;
  ZtgmUpdateFanControl(a);
  ZtgmThermal_SetSavingMode(a);
  ZTG_PRINT(1, "ZtStartIO - We are at ThermalSavingMode: %d\n", a->thermal.savingLevel);
  return kIoNoError;
}

uint32_t setThermalClock(Io& io) {
  ZTG_PRINT(1, "ZtStartIO - Set Thermal Clock\n");
  if (io.inLength() < 4) return kIoInsufficientBuffer;
  if (!ZtgmIsThermalSensorReady(io.adapter)) return kIoInvalidFunction;
  ZtgmCheckThermalAlert(io.adapter);
  return kIoNoError;
}

void put16(uint8_t* record, uint32_t at, uint32_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  std::memcpy(record + at, &v, sizeof(v));
}

uint32_t adapterIdentity(Io& io) {
  const uint32_t length = io.outLength();
  if (length < 16) return kIoInsufficientBuffer;
  const AdapterContext* a = io.adapter;
  uint8_t record[28] = {};
  put16(record, 0, a->deviceId);
  put16(record, 4, a->subsystemVendorId);
  put16(record, 6, a->subsystemId);
  put16(record, 8, ((a->busNumber & 0x1F) << 8) | ((a->pciDeviceNumber & 0x1F) << 3));
  put16(record, 10, a->revisionByte);
  uint32_t link = 0x8000;
  if (a->pciExpress) link |= 0x100 | (((a->pcieLinkStatus >> 4) & 0xF) << 4) | (a->pcieLinkStatus & 0xF);
  put16(record, 12, link);
  const bool local = a->videoMemorySize != 0;
  const uint32_t base = local ? static_cast<uint32_t>(a->apertureAddress) : a->region1MOffset;
  const uint32_t size = local ? (a->videoMemorySize >> 20) & 0xFFFF : a->sharedFrameBufferSize;
  std::memcpy(record + 16, &base, 4);
  std::memcpy(record + 20, &size, 4);
  const uint32_t written = length >= 28 ? 28 : 16;
  std::memcpy(io.out(), record, written);
  io.information = length;
  return kIoNoError;
}

}  // namespace

uint32_t ZtgmDeviceAudioThermalIoctl(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t,
                                     uint32_t* information) {
  Io io{adapter, packet, 0};
  uint32_t status = kIoInvalidFunction;
  switch (packet->IoControlCode) {
    case kDeviceCaps: status = deviceCaps(io); break;
    case kGetProperty: status = getProperty(io); break;
    case kSetProperty: status = setProperty(io); break;
    case kGetThermalValues: status = getThermalValues(io); break;
    case kSetThermalValues: status = setThermalValues(io); break;
    case kSetThermalSavingMode: status = setThermalSavingMode(io); break;
    case kSetThermalClock: status = setThermalClock(io); break;
    case kAdapterIdentity: status = adapterIdentity(io); break;
    default: break;
  }
  if (information) *information = io.information;
  ZTG_PRINT(2, "Leaving Zt ZtMIoMulti routine\n");
  return status;
}

// Video-BIOS service wrappers and the platform-firmware (CMOS) services.
#include "bios_services.h"

#include "child_devices.h"
#include "device_context.h"
#include "edid_synthesis.h"
#include "hd_audio_codecs.h"
#include "power_management.h"
#include "stub_modes.h"
#include "ztgm_os.h"

namespace {

const char16_t kForEmbeddedCustomer[] = u"ForEmbeddedCustomer";

PCWSTR W(const char16_t* text) { return reinterpret_cast<PCWSTR>(text); }

void ClearRegs(CBiosInt10Regs* regs, uint32_t ax, uint32_t bx) {
  RtlZeroMemory(regs, sizeof(*regs));
  regs->Eax = ax;
  regs->Ebx = bx;
}

// One BIOS call: the library's status, or 87 when it returned 0 but AX did
// not come back as 0x004F.
ULONG Call(AdapterContext* adapter, CBiosInt10Regs* regs) {
  ULONG status = ZtgmCBiosInt10(adapter, regs);
  if (status != 0) return status;
  return (regs->Eax & 0xFFFF) == kBiosCallOk ? 0 : kBiosStatusInvalidParameter;
}

BOOLEAN EmbeddedBoard(AdapterContext* adapter) {
  ULONG value = 0;
  return ZtgmRegQueryDword(adapter, W(kForEmbeddedCustomer), &value) == 0 && value != 0;
}

ULONG MethodName(const char* text) {
  return static_cast<ULONG>(text[0]) | static_cast<ULONG>(text[1]) << 8 | static_cast<ULONG>(text[2]) << 16 |
         static_cast<ULONG>(text[3]) << 24;
}

void* Fetch(const char* name) { return ZtgmCBiosGetProc(name); }

}  // namespace

void ZtgmStall10us(ULONG count) {
  for (ULONG i = 0; i < count; ++i) KeStallExecutionProcessor(10);
}

// ------------------------------------------------------------------ version and BIOS information

ULONG MakeBiosVersionString(ULONG versionWord, PWSTR buffer, ULONG length) {
  if (!buffer || length < 12) {
    ZTGM_PRINT_BOTH(0, "MakeBiosVersionString: Version string array too small.\n");
    return kBiosStatusInvalidParameter;
  }
  ULONG at = 0;
  for (; at < length - 12; ++at) {
    ZTGM_PRINT_BOTH(3, "MakeBiosVersionString: padding leading spaces.\n");
    buffer[at] = ' ';
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int pair = 0; pair < 4; ++pair) {
    ULONG byte = (versionWord >> (24 - 8 * pair)) & 0xFF;
    buffer[at++] = static_cast<WCHAR>(kHex[byte >> 4]);
    buffer[at++] = static_cast<WCHAR>(kHex[byte & 0xF]);
    if (pair < 3) buffer[at++] = '.';
  }
  buffer[at] = 0;
  return 0;
}

ULONG ZtgmBiosQueryVBEInfo(AdapterContext* adapter) {
  ZTGM_PRINT_BOTH(1, "Zt: In ZtgmBiosQueryVBEInfo.\n");
  uint32_t version = 0;
  uint32_t supported = 0;
  auto getInfo = reinterpret_cast<PFN_CBiosGetVBiosInfo>(Fetch("CBiosGetVBiosInfo"));
  if (getInfo) {
    CBiosVBiosInfo info;
    RtlZeroMemory(&info, sizeof(info));
    info.Size = sizeof(info);
    if (!adapter->cbiosExtension || getInfo(adapter->cbiosExtension, &info) != 0) {
      ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosQueryVBEInfo: FAILED\n");
      return kBiosStatusInvalidParameter;
    }
    version = info.VersionWord;
    supported = info.SupportedDevices;
    adapter->packedPixelDeviceMask = info.PackedPixelDevices;
    adapter->packedPixelDeviceWords[0] = info.DeviceWord1;
    adapter->packedPixelDeviceWords[1] = info.DeviceWord2;
  } else {
    CBiosInt10Regs regs;
    ClearRegs(&regs, 0x4F14, 0);
    ULONG status = Call(adapter, &regs);
    if (status != 0) {
      ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosQueryVBEInfo: FAILED\n");
      return status;
    }
    version = regs.Ebx;
    supported = regs.Esi >> 16;
  }
  supported &= CBIOS_DEVICE_ALL;
  ULONG noLcd = 0;
  if (ZtgmRegQueryDword(adapter, W(u"ZTGDW_NOLCDSUPPORT"), &noLcd) == 0 && noLcd) supported &= ~CBIOS_DEVICE_LCD;
  adapter->supportedDeviceMask = supported;

  adapter->biosVersionWord = version;
  BOOLEAN haveString = MakeBiosVersionString(version, adapter->biosVersionString, 12) == 0;
  if (haveString)
    ZtgmRegSetValue(adapter, W(u"HardwareInformation.BiosString"), adapter->biosVersionString, 24);

  uint32_t type = (version >> 12) & 0xF;
  if (type == 0) {
    ULONG oem = 0;
    if (ZtgmRegQueryDword(adapter, W(u"OEM_Override"), &oem) == 0) type = oem;
  }
  adapter->biosType = (type == 2 || type == 4 || type == 5 || type == 7) ? type : 0;

  ZTGM_PRINT_BOTH(1, "Zt: Video Bios Version dword: 0x%x\n", version);
  switch ((version >> 26) & 3) {
    case 0:
      ZTGM_PRINT_BOTH(1, "  Zt: Mobile BIOS.\n");
      adapter->biosMobile = 1;
      break;
    case 1:
      ZTGM_PRINT_BOTH(1, "  Zt: Embedded BIOS.\n");
      adapter->biosEmbedded = 1;
      break;
    case 2:
      ZTGM_PRINT_BOTH(1, "  Zt: Desktop BIOS.\n");
      adapter->biosDesktop = 1;
      break;
    default:
      break;
  }
  ZTGM_PRINT_BOTH(1, "Zt: Bios Device Support byte: 0x%08lx.\n", static_cast<unsigned long>(supported));
  if (haveString) {
    char narrow[13];
    for (int i = 0; i < 13; ++i) narrow[i] = static_cast<char>(adapter->biosVersionString[i]);
    ZTGM_PRINT_BOTH(1, "-----------Zt: Video Bios Version is %s---------------------\n", narrow);
  }
  if (adapter->featureFlags & kFeatureFlagEmulation) adapter->supportedDeviceMask = CBIOS_DEVICE_CRT;
  return 0;
}

// ------------------------------------------------------------------ devices

ULONG ZtgmBiosGetDevicesStatus(AdapterContext* adapter, ULONG requested, PULONG connected, ULONG historyValue,
                               PULONG historyOut, PULONG detectedOut, PULONG connectedSetOut) {
  if (!connected) return kBiosStatusInvalidParameter;
  if (requested & ~adapter->supportedDeviceMask) {
    ZTGM_PRINT_BOTH(0, "ZtgmBiosGetDevicesStatus: Detected Device is not supported!\n");
    return kBiosStatusInvalidParameter;
  }
  if (requested == 0) {
    *connected = 0;
    return 0;
  }
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 4);
  regs.Ecx = requested;
  PVOID fpState = nullptr;
  NTSTATUS saved = ZtgmSaveFloatingPointState(&fpState);
  ULONG status = Call(adapter, &regs);
  if (NT_SUCCESS(saved)) ZtgmRestoreFloatingPointState(fpState);
  if (status != 0) {
    ZTGM_PRINT_BOTH(0, "ZtgmBiosGetDevicesStatus: FAILED \n");
    return status;
  }

  ULONG found = regs.Ecx & CBIOS_DEVICE_ALL;
  ULONG always = 0;
  // The hot-plug DPC asks at DISPATCH_LEVEL, where the registry cannot be
  // read: it uses the value read at boot (0xFFFFFFFF: absent).
  bool alwaysPresent = false;
  if (ZtgmIsPassiveLevel()) {
    alwaysPresent = ZtgmRegQueryDword(adapter, W(u"TV_HDTVAlwaysOn"), &always) == 0;
  } else {
    always = adapter->tvHdtvAlwaysOn;
    alwaysPresent = always != 0xFFFFFFFFu;
  }
  if (alwaysPresent) {
    if (always == 1) found |= CBIOS_DEVICE_TV | CBIOS_DEVICE_HDTV;
    if (always == 2) found |= CBIOS_DEVICE_TV;
    if (always == 3) found |= CBIOS_DEVICE_HDTV;
  } else if (adapter->featureFlags & kFeatureFlagTvHdtvDefault) {
    found |= CBIOS_DEVICE_TV | CBIOS_DEVICE_HDTV;
  }
  if (found & ~adapter->supportedDeviceMask) {
    ZTGM_PRINT_BOTH(0,
                    "ZtgmBiosGetDevicesStatus: BIOS report unsupported device connected!!! Supported device: "
                    "0x%08x\t                 Connected device: 0x%08x\n",
                    adapter->supportedDeviceMask, found);
    found &= adapter->supportedDeviceMask;
  }
  found &= requested;
  if (adapter->lidFollow && adapter->lidState == 0 && (found & CBIOS_DEVICE_LCD) && (found & ~CBIOS_DEVICE_LCD))
    found &= ~CBIOS_DEVICE_LCD;

  if (historyOut) *historyOut = ((historyValue & CBIOS_DEVICE_ALL) | *historyOut) & ~(requested & ~found);
  if (detectedOut) *detectedOut = found | (*detectedOut & ~requested);
  if (connectedSetOut) *connectedSetOut = found | (*connectedSetOut & ~requested);
  *connected = found;
  return 0;
}

ULONG ZtgmBiosGetDevicesStatusDefault(AdapterContext* adapter, ULONG requested, PULONG connected,
                                      ULONG historyValue) {
  return ZtgmBiosGetDevicesStatus(adapter, requested, connected, historyValue, &adapter->deviceHistoryWord,
                                  &adapter->detectedDevices, &adapter->connectedDevices);
}

ULONG ZtgmBiosCheckUsableStatus(AdapterContext* adapter, ULONG devices) {
  adapter->usableDevices = adapter->biosType == 2 ? adapter->supportedDeviceMask : devices;
  return 0;
}

ULONG ZtgmGetSupportedDevicesInfo(AdapterContext* adapter) {
  ZtgmInitSupportedDeviceContexts(adapter);
  ZtgmAllocEdidTimingTables(adapter);
  if (!(adapter->featureFlags & kFeatureFlagDeviceInfo)) return 0;
  for (uint32_t bit = 1; bit && bit <= CBIOS_DEVICE_ALL; bit <<= 1) {
    if (!(adapter->supportedDeviceMask & bit)) continue;
    ULONG record[7] = {};
    uint32_t biosDevice = 0;
    // Library device numbers follow the order CRT, DVI, LCD, CRT2, DVI2, TV,
    // HDTV, LCD2, HDMI3, DVI3, DVI4, HDMI1, HDMI2, HDMI4, DP5, DP6.
    static const uint32_t kOrder[16] = {CBIOS_DEVICE_CRT,   CBIOS_DEVICE_DVI,   CBIOS_DEVICE_LCD,
                                        CBIOS_DEVICE_CRT2,  CBIOS_DEVICE_DVI2,  CBIOS_DEVICE_TV,
                                        CBIOS_DEVICE_HDTV,  CBIOS_DEVICE_LCD2,  CBIOS_DEVICE_HDMI3,
                                        CBIOS_DEVICE_DVI3,  CBIOS_DEVICE_DVI4,  CBIOS_DEVICE_HDMI1,
                                        CBIOS_DEVICE_HDMI2, CBIOS_DEVICE_HDMI4, CBIOS_DEVICE_DP5,
                                        CBIOS_DEVICE_DP6};
    for (uint32_t i = 0; i < 16; ++i)
      if (kOrder[i] == bit) biosDevice = i;
    ULONG port = 0xFFFFFFFFu;
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (ZtgmBiosQueryDeviceInfo(adapter, biosDevice, record) == 0) {
      port = record[6];
      context->i2cPort = record[3] & 0xFF;
    }
    // The interrupt-status bit of the port; none in simultaneous mode.
    ULONG mask = (adapter->featureFlags & kFeatureFlagSimultaneous) ? 0 : ZtgmHpdPortToInterruptBit(port);
    context->hpdPort = port;
    context->hpdInterruptBit = mask;
    context->hpdAwareness = mask ? kHpdInterrupt : kHpdNone;
    adapter->hotPlugMask |= mask;
    ZTGM_PRINT_BOTH(1, "ZtgmGetSupportedDevicesInfo:");
    ZTGM_PRINT_BOTH(1, " Device 0x%08x's hot plug port = 0x%08x\n", bit, port);
  }
  ZTGM_PRINT_BOTH(1, "ZtgmGetSupportedDevicesInfo: ");
  ZTGM_PRINT_BOTH(1, " HotPlugMasks = 0x%08x\n", adapter->hotPlugMask);
  return 0;
}

ULONG ZtgmBiosSetActiveDevices(AdapterContext* adapter, ULONG iga1Devices, ULONG iga2Devices) {
  if (adapter->featureFlags & kFeatureFlagSimultaneous) {
    if (adapter->featureFlags & kFeatureFlagSimultaneousMode3) {
      if (iga1Devices & adapter->primaryDevicesValue) iga1Devices |= CBIOS_DEVICE_CRT;
      else if (iga2Devices & adapter->primaryDevicesValue) iga2Devices |= CBIOS_DEVICE_CRT;
    } else {
      iga1Devices |= adapter->igaSimulDevices[0];
      iga2Devices |= adapter->igaSimulDevices[1];
    }
  }
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F90, 0);
  regs.Ecx = iga1Devices;
  regs.Edx = iga2Devices;
  return Call(adapter, &regs);
}

ULONG ZtgmBiosGetActiveDevices(AdapterContext* adapter, PULONG iga1Devices, PULONG iga2Devices) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F91, 0);
  ULONG status = Call(adapter, &regs);
  if (status != 0) return status;
  ULONG sets[2] = {regs.Ecx, regs.Edx};
  if (adapter->featureFlags & kFeatureFlagSimultaneous) {
    for (int i = 0; i < 2; ++i) {
      if (adapter->featureFlags & kFeatureFlagSimultaneousMode3) {
        if ((sets[i] & adapter->primaryDevicesValue) && (sets[i] & ~CBIOS_DEVICE_CRT))
          sets[i] &= ~CBIOS_DEVICE_CRT;
      } else if (sets[i] & ~adapter->igaSimulDevices[i]) {
        sets[i] &= ~adapter->igaSimulDevices[i];
      }
    }
  }
  if (iga1Devices) *iga1Devices = sets[0];
  if (iga2Devices) *iga2Devices = sets[1];
  return 0;
}

ULONG ZtgmSetDevicePowerState(AdapterContext* adapter, ULONG on, ULONG controller, ULONG devices, ULONG extra) {
  if (devices == 0) return 0;
  // Outputs whose audio may go out over I2S say so before they light.
  if (on && (devices & 0x4200)) ZtgmReportI2SAudioSupport(adapter);
  if ((adapter->featureFlags & kFeatureFlagSimultaneous) && controller < 2) devices |= adapter->igaSimulDevices[controller];
  CBiosInt10Regs regs;
  ClearRegs(&regs, on ? 0x4F60 : 0x4F61, controller);
  regs.Ecx = devices;
  regs.Edx = extra;
  return Call(adapter, &regs);
}

// Both controllers' outputs on (the sets the system asked for) or off (the
// sets that are lit); a split output takes both its channels (code 3).
ULONG ZtgmSetIgaDevicesPower(AdapterContext* adapter, ULONG on) {
  for (ULONG iga = 0; iga < 2; ++iga) {
    const uint32_t set = on ? adapter->igaOsDevices[iga] : adapter->igaCurrentDevices[iga];
    if (!set) continue;
    const uint32_t first = set & (0u - set);
    const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, first);
    const ULONG code = (context && context->splitPresent) ? 3 : 0;
    ZtgmSetDevicePowerState(adapter, on ? 1 : 0, iga, set, code);
  }
  return 1;
}

ULONG ZtgmSetSourceVisibility(AdapterContext* adapter, ULONG source, ULONG visible) {
  if (!adapter || source >= kViewCount) return 0;
  const uint32_t iga = adapter->views[source].litIgas[0];
  if (!adapter->views[source].litDevices[0] || iga > 1) return 1;  // nothing is lit on the source
  const bool packed = (adapter->featureByte & kFeaturePackedPixel) != 0;
  // The packed-pixel screen switch is not built: report the failure before
  // touching an output.
  if (packed) return ZtgmSetPackedPixelSourceVisibility(adapter, iga, visible);
  const bool polling = (adapter->featureFlags & kFeatureFlagDevicePolling) && adapter->outputSwitchMutex;
  if (polling) KeWaitForSingleObject(adapter->outputSwitchMutex, Executive, KernelMode, FALSE, nullptr);
  const uint32_t sets[2] = {adapter->igaCurrentDevices[iga],
                            (adapter->featureFlags & kFeatureFlagSimultaneous) ? adapter->igaSimulDevices[iga] : 0};
  for (uint32_t set : sets) {
    if (!set) continue;
    // An output that is on is switched with the source; one that is off
    // (4) only comes back when the source is shown.
    uint32_t state = 0;
    const uint32_t first = set & (0u - set);
    if (adapter->cbiosExtension) CBiosGetDisplayDevicePowerState(adapter->cbiosExtension, first, &state);
    if (state == 0 || (state == 4 && visible)) ZtgmSetDevicePowerState(adapter, visible ? 1 : 0, iga, set, 0);
  }
  if (adapter->cbiosExtension) CBiosSetIgaScreenOnOffState(adapter->cbiosExtension, visible ? 1 : 0, iga);
  if (polling) KeReleaseMutex(adapter->outputSwitchMutex, FALSE);
  return 1;
}

ULONG ZtgmBiosSetDevicePower(AdapterContext* adapter, ULONG state, ULONG device, ULONG) {
  ULONG bh = state == 2 ? 1 : state == 3 ? 2 : (state == 4 || state == 5) ? 4 : 0;
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F92, bh << 8 | 1);
  regs.Ecx = device;
  const ULONG status = Call(adapter, &regs);
  // A channel switched on tells its HD-audio codec the sink is there.
  if (state == 1) ZtgmSetCodecPinSenseForChannel(adapter, device, 1, 1);
  return status;
}

ULONG ZtgmBiosQueryDeviceInfo(AdapterContext* adapter, ULONG biosDevice, PULONG record7) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F98, 0);
  regs.Ecx = biosDevice;
  ULONG status = Call(adapter, &regs);
  if (status != 0 || !record7) return status;
  ZtgmCopyMemory(record7, &regs, sizeof(regs));
  if (adapter->genericChipId == 14 && (adapter->featureFlags & kFeatureFlagDevicePolling) &&
      (biosDevice == 0 || biosDevice == 3))
    record7[6] = 0xFFFFFFFFu;
  return 0;
}

// ------------------------------------------------------------------ refresh and clocks

ULONG ZtgmBiosSetFlatPanelRefreshRate(AdapterContext* adapter, ULONG refresh) {
  ZTGM_PRINT_BOTH(1, "Zt: In ZtgmBiosSetFlatPanelRefreshRate. Requesting: %d\n", static_cast<int>(refresh));
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 0x506);
  regs.Ecx = refresh & 0xFF;
  ULONG status = Call(adapter, &regs);
  if (status == 0) {
    adapter->lcdRefresh = refresh * 100;
  } else {
    ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosSetFlatPanelRefreshRate BIOS call FAILED\n");
  }
  return status;
}

ULONG ZtgmBiosGetFlatPanelRefreshRateSupport(AdapterContext* adapter, PULONG bxLow, PULONG cxLow) {
  ZTGM_PRINT_BOTH(1, "Zt: In ZtgmBiosGetFlatPanelRefreshRateSupport.\n");
  if (bxLow) *bxLow = 0;
  if (cxLow) *cxLow = 0;
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 0x706);
  ULONG status = Call(adapter, &regs);
  if (status != 0) {
    ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosGetFlatPanelRefreshRateSupport BIOS call FAILED\n");
    return status;
  }
  if (bxLow) *bxLow = regs.Ebx & 0xFF;
  if (cxLow) *cxLow = regs.Ecx & 0xFF;
  return 0;
}

ULONG ZtgmBiosGetClock(AdapterContext* adapter, ULONG kind, PULONG hertz) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 0x105);
  regs.Ecx = kind;
  ULONG status = Call(adapter, &regs);
  if (status != 0) {
    ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosGetClock: FAILED\n");
    return status;
  }
  ULONG value = static_cast<ULONG>((static_cast<uint64_t>(regs.Edi) + 5000) / 10000);
  if (hertz) *hertz = value;
  ZTGM_PRINT_BOTH(2, "Zt, GetClock 0x%x: %u Hz\n", kind, value);
  return 0;
}

ULONG ZtgmGetClock(AdapterContext* adapter, ULONG kind, PULONG hertz) { return ZtgmBiosGetClock(adapter, kind, hertz); }

ULONG ZtgmBiosSetClock(AdapterContext* adapter, ULONG kind, ULONG value) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 5);
  regs.Ecx = kind;
  regs.Edx = value;
  ULONG status = Call(adapter, &regs);
  if (status != 0) {
    ZTGM_PRINT_BOTH(0, "Zt: ZtgmBiosSetClock: FAILED\n");
    return status;
  }
  if (kind == 0) adapter->currentClocks[0] = value;
  if (kind == 4) adapter->currentClocks[1] = value;
  return 0;
}

ULONG ZtgmSetClock(AdapterContext* adapter, ULONG kind, ULONG value) { return ZtgmBiosSetClock(adapter, kind, value); }

// The clock helper's own form of the set-clock call: the clock (in units of
// 100 Hz) goes in DI, and the recorded clocks stay as they are.
ULONG ZtgmBiosInt10SetClock(AdapterContext* adapter, ULONG clockId, ULONG clock) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F14, 5);
  regs.Ecx = clockId;
  regs.Edi = clock;
  return Call(adapter, &regs);
}

ULONG ZtgmBiosGetRefreshRates(AdapterContext* adapter, PULONG words4) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4F82, 0);
  ULONG status = Call(adapter, &regs);
  if (status != 0) return status;
  adapter->refreshWords[0] = regs.Ecx;
  adapter->refreshWords[1] = regs.Edx;
  adapter->refreshWords[2] = regs.Edi;
  adapter->refreshWords[3] = regs.Esi;
  if (words4) ZtgmCopyMemory(words4, adapter->refreshWords, sizeof(adapter->refreshWords));
  return 0;
}

ULONG ZtgmSaveRefreshRate(AdapterContext* adapter) {
  ZTGM_PRINT_BOTH(1, "Zt: In ZtgmSaveRefreshRate.\n");
  ULONG words[4];
  ULONG status = ZtgmBiosGetRefreshRates(adapter, words);
  if (status != 0) return status;
  static const struct {
    uint32_t device;
    const char16_t* name;
  } kNames[] = {{CBIOS_DEVICE_CRT, u"CrtRefresh"},   {CBIOS_DEVICE_CRT2, u"Crt2Refresh"},
                {CBIOS_DEVICE_DVI, u"DVIRefresh"},   {CBIOS_DEVICE_DVI2, u"DVI2Refresh"},
                {CBIOS_DEVICE_DVI3, u"DVI3Refresh"}, {CBIOS_DEVICE_DVI4, u"DVI4Refresh"},
                {CBIOS_DEVICE_DP5, u"DP5Refresh"},   {CBIOS_DEVICE_DP6, u"DP6Refresh"}};
  for (int iga = 0; iga < 2; ++iga) {
    ULONG refresh = (iga == 0 ? words[1] : words[3]) & 0xFFFF;
    for (const auto& entry : kNames)
      if (adapter->igaOsDevices[iga] & entry.device) ZtgmRegSetValue(adapter, W(entry.name), &refresh, sizeof(refresh));
  }
  return 0;
}

// ------------------------------------------------------------------ HDMI

ULONG ZtgmGetHdmiSignalBits(ULONG capabilityWord) {
  ULONG bits = capabilityWord & 0xE;
  return bits ? bits : kBiosStatusInvalidParameter;
}

ULONG ZtgmGetHdmiSignalCount(ULONG capabilityWord) {
  ULONG count = ((capabilityWord >> 1) & 1) + ((capabilityWord >> 2) & 1) + ((capabilityWord >> 3) & 1);
  return count ? count : kBiosStatusInvalidParameter;
}

ULONG ZtgmBiosGetHdmiSignal(AdapterContext* adapter, ULONG device, PULONG signal) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4FA2, 1);
  regs.Ecx = device;
  ULONG status = Call(adapter, &regs);
  if (status == 0 && signal) *signal = regs.Ecx;
  return status;
}

ULONG ZtgmBiosSetHdmiSignal(AdapterContext* adapter, ULONG device, ULONG signal) {
  CBiosInt10Regs regs;
  ClearRegs(&regs, 0x4FA2, 0);
  regs.Ecx = signal;
  regs.Esi = device;
  return Call(adapter, &regs);
}

ULONG ZtgmGetCurrentFormatAttrib(AdapterContext* adapter, ULONG device, ULONG colourFlag,
                                 CBiosCurrentFormatAttrib* attrib) {
  if (!attrib || !adapter->cbiosExtension) return kBiosStatusInvalidParameter;
  RtlZeroMemory(attrib, sizeof(*attrib));
  attrib->Size = sizeof(*attrib);
  ULONG status = CBiosGetCurrentFormatAttrib(adapter->cbiosExtension, device, attrib);
  if (status == 0) attrib->ColorFlag = colourFlag;
  return status;
}

// ------------------------------------------------------------------ functions fetched by name

BOOLEAN ZtgmResetHwBlock(AdapterContext* adapter) {
  auto reset = reinterpret_cast<PFN_CBiosResetHWBlock>(Fetch("CBiosResetHWBlock"));
  adapter->resetHwBlockFunction = reinterpret_cast<void*>(reset);
  if (!reset || !adapter->cbiosExtension) return FALSE;
  CBiosSimpleRequest8 request = {8, 0};
  return reset(adapter->cbiosExtension, &request) == 0;
}

NTSTATUS ZtgmBiosGetDetectResultPerPort(AdapterContext* adapter, ULONG port, PULONG result) {
  auto detect = reinterpret_cast<PFN_CBiosGetDetectResultPerPort>(Fetch("CBiosGetDetectResultPerPort"));
  if (!detect || !adapter->cbiosExtension || !result) return STATUS_UNSUCCESSFUL;
  CBiosDetectPerPort request = {12, port, 0};
  if (detect(adapter->cbiosExtension, &request) != 0) return STATUS_UNSUCCESSFUL;
  *result = request.Result;
  return STATUS_SUCCESS;
}

void ZtgmTimingFromBios(const CBiosTiming* b, ZtgmTiming* t) {
  t->pixelClock = b->PixelClock;
  t->hActive = b->HDisplay;
  t->hBlank = static_cast<uint32_t>(b->HBlankEnd - b->HBlankStart);
  t->hBorder = static_cast<uint32_t>(b->HBlankStart - b->HDisplay);
  t->hFrontPorch = static_cast<uint32_t>(b->HSyncStart - b->HBlankStart);
  t->hSyncWidth = static_cast<uint32_t>(b->HSyncEnd - b->HSyncStart);
  t->hSyncPositive = (b->Flags & 0x40) ? 0 : 1;
  t->vActive = b->VDisplay;
  t->vBlank = static_cast<uint32_t>(b->VBlankEnd - b->VBlankStart);
  t->vBorder = static_cast<uint32_t>(b->VBlankStart - b->VDisplay);
  t->vFrontPorch = static_cast<uint32_t>(b->VSyncStart - b->VBlankStart);
  t->vSyncWidth = static_cast<uint32_t>(b->VSyncEnd - b->VSyncStart);
  t->vSyncPositive = (b->Flags & 0x80) ? 0 : 1;
  t->reserved = 0;
}

void ZtgmTimingToBios(const ZtgmTiming* t, CBiosTiming* b) {
  RtlZeroMemory(b, sizeof(*b));
  b->Size = sizeof(*b);
  b->HActive = static_cast<uint16_t>(t->hActive);
  b->VActive = static_cast<uint16_t>(t->vActive);
  const uint64_t area = static_cast<uint64_t>(t->hActive) * t->vActive;
  b->Refresh = area ? static_cast<uint32_t>(t->pixelClock / area) : 6000;
  b->PixelClock = t->pixelClock;
  b->Flags = static_cast<uint16_t>((t->hSyncPositive ? 0 : 0x40) | (t->vSyncPositive ? 0 : 0x80));
  b->HDisplay = static_cast<uint16_t>(t->hActive);
  b->HBlankStart = static_cast<uint16_t>(t->hActive + t->hBorder);
  b->HBlankEnd = static_cast<uint16_t>(b->HBlankStart + t->hBlank);
  b->HSyncStart = static_cast<uint16_t>(t->hActive + t->hBorder + t->hFrontPorch);
  b->HSyncEnd = static_cast<uint16_t>(b->HSyncStart + t->hSyncWidth);
  b->HTotal = static_cast<uint16_t>(t->hActive + t->hBlank + 2 * t->hBorder);
  b->VDisplay = static_cast<uint16_t>(t->vActive);
  b->VBlankStart = static_cast<uint16_t>(t->vActive + t->vBorder);
  b->VBlankEnd = static_cast<uint16_t>(b->VBlankStart + t->vBlank);
  b->VSyncStart = static_cast<uint16_t>(t->vActive + t->vBorder + t->vFrontPorch);
  b->VSyncEnd = static_cast<uint16_t>(b->VSyncStart + t->vSyncWidth);
  b->VTotal = static_cast<uint16_t>(t->vActive + t->vBlank + 2 * t->vBorder);
}

NTSTATUS ZtgmBiosGetOutputTiming(AdapterContext* adapter, ULONG device, ZtgmTiming* timing, PULONG finalValue) {
  auto get = reinterpret_cast<PFN_CBiosGetOutputTiming>(Fetch("CBiosGetOutputTiming"));
  if (!get || !adapter->cbiosExtension || !timing) return STATUS_UNSUCCESSFUL;
  CBiosOutputTimingRequest request;
  RtlZeroMemory(&request, sizeof(request));
  request.Size = sizeof(request);
  request.Device = device;
  request.Timing.Size = sizeof(request.Timing);
  if (get(adapter->cbiosExtension, &request) != 0) return STATUS_UNSUCCESSFUL;
  ZtgmTimingFromBios(&request.Timing, timing);
  if (finalValue) *finalValue = request.Final;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmBiosSetOutputTiming(AdapterContext* adapter, ULONG device, const ZtgmTiming* timing, ULONG flags) {
  auto set = reinterpret_cast<PFN_CBiosSetOutputTiming>(Fetch("CBiosSetOutputTiming"));
  if (!set || !adapter->cbiosExtension || !timing) return STATUS_UNSUCCESSFUL;
  CBiosOutputTimingRequest request;
  RtlZeroMemory(&request, sizeof(request));
  request.Size = sizeof(request);
  request.Device = device;
  ZtgmTimingToBios(timing, &request.Timing);
  request.Final = flags;
  return set(adapter->cbiosExtension, &request) == 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// ------------------------------------------------------------------ mode lists

ULONG ZtgmBiosGetDeviceModeList(AdapterContext* adapter, ULONG device, ULONG width, ULONG height) {
  if (!adapter->cbiosExtension) return 0;
  uint32_t size = 0;
  if (CBiosGetDeviceModeListBufferSize(adapter->cbiosExtension, device, &size) != 0 || size == 0) return 0;
  uint32_t bytes = size + 1024;
  CBiosModeEntry* list = static_cast<CBiosModeEntry*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, bytes, ZTGM_POOL_TAG));
  if (!list) return 0;
  list[0].Size = sizeof(CBiosModeEntry);
  uint32_t got = bytes;
  ULONG found = 0;
  if (CBiosGetDeviceModeList(adapter->cbiosExtension, device, list, &got) == 0) {
    uint32_t count = (got < bytes ? got : bytes) / sizeof(CBiosModeEntry);
    for (uint32_t i = 0; i < count && !found; ++i)
      if (list[i].Width == width && list[i].Height == height) found = 1;
  }
  ZtgmFreePoolBlock(list);
  return found;
}

// ------------------------------------------------------------------ platform firmware (CMOS through ACPI)

ULONG ZtgmTvStandardToCode(ULONG standard) {
  switch (standard) {
    case 0: return 7;
    case 8: return 1;
    case 9: return 2;
    case 10: return 4;
    case 11: return 3;
    case 12: return 5;
    case 13: return 6;
    default: return 0;
  }
}

ULONG ZtgmTvCodeToStandard(ULONG code) {
  static const ULONG kStandards[8] = {4, 8, 9, 11, 10, 12, 13, 0};
  return kStandards[code & 7];
}

ULONG ZtgmDevicesToFirmware(ULONG devices) {
  ULONG word = devices & (0x3F | 0x100 | 0x8000 | 0x10000);
  if (devices & 0x40) word |= 0x80;
  if (devices & 0x1000) word |= 0x200;
  return word;
}

ULONG ZtgmDevicesFromFirmware(ULONG word) {
  ULONG devices = word & (0x3F | 0x100 | 0x8000 | 0x10000);
  if (word & 0x80) devices |= 0x40;
  if (word & 0x200) devices |= 0x1000;
  return devices;
}

NTSTATUS ZtgmSetTvInfoToCmos(AdapterContext* adapter) {
  if (!EmbeddedBoard(adapter)) return STATUS_SUCCESS;
  ULONG hdtvCode = adapter->hdtvTechnology == 0 ? 6 : adapter->hdtvTechnology == 16 ? 5 : 4;
  ULONG word = (ZtgmTvStandardToCode(adapter->tvStandard) & 7) << 2 | (adapter->tvSignal & 0x7F) << 8 |
               (hdtvCode & 7) << 16 | ((adapter->tvOptionWord >> 10) & 3) << 26;
  ULONG answer = 0;
  if (!ZtgmQueryACPIMethodStatus(adapter, MethodName("SETV"), &answer, 1, &word)) {
    ZTGM_PRINT_BOTH(0, "Zt:Set TV/HDTV INFO To CMOS fail\n");
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmGetTvInfoFromCmos(AdapterContext* adapter, PULONG standard, PULONG signal, PULONG hdtvTechnology,
                               PULONG optionBits) {
  if (!EmbeddedBoard(adapter)) return STATUS_SUCCESS;
  ULONG word = 0;
  if (!ZtgmQueryACPIMethodStatus(adapter, MethodName("GETV"), &word, 0, nullptr)) {
    ZTGM_PRINT_BOTH(0, "Zt:Query TV/HDTV INFO From CMOS fail\n");
    return STATUS_UNSUCCESSFUL;
  }
  ULONG hdtvCode = (word >> 16) & 0xF;
  if (standard) *standard = ZtgmTvCodeToStandard((word >> 2) & 7);
  if (signal) *signal = (word >> 8) & 0x7F;
  if (hdtvTechnology) *hdtvTechnology = hdtvCode == 5 ? 16 : hdtvCode == 6 ? 0 : 32;
  if (optionBits) *optionBits = (word >> 26) & 3;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmSetDeviceCombinationToCmos(AdapterContext* adapter) {
  if (!EmbeddedBoard(adapter)) return STATUS_SUCCESS;
  ULONG devices = adapter->igaOsDevices[0] | adapter->igaOsDevices[1] | adapter->igaSimulDevices[0] |
                  adapter->igaSimulDevices[1];
  ULONG word = ZtgmDevicesToFirmware(devices);
  ULONG answer = 0;
  if (!ZtgmQueryACPIMethodStatus(adapter, MethodName("SDEV"), &answer, 1, &word)) {
    ZTGM_PRINT_BOTH(0, "Zt:Set Device Combination To CMOS fail\n");
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmGetDeviceCombinationFromCmos(AdapterContext* adapter, PULONG devices) {
  if (!EmbeddedBoard(adapter)) return STATUS_SUCCESS;
  ULONG word = 0;
  if (!ZtgmQueryACPIMethodStatus(adapter, MethodName("GDEV"), &word, 0, nullptr)) {
    ZTGM_PRINT_BOTH(0, "Zt:Query Device Combination From CMOS fail\n");
    return STATUS_UNSUCCESSFUL;
  }
  if (devices) *devices = ZtgmDevicesFromFirmware(word);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmReadEmbeddedTvSettings(AdapterContext* adapter) {
  if (!EmbeddedBoard(adapter)) return STATUS_SUCCESS;
  ULONG standard = 0, signal = 0, hdtv = 0, options = 0;
  if (NT_SUCCESS(ZtgmGetTvInfoFromCmos(adapter, &standard, &signal, &hdtv, &options))) {
    ZtgmRegSetValue(adapter, W(u"TvTechnology"), &standard, sizeof(standard));
    ZtgmRegSetValue(adapter, W(u"HDTVTechnology"), &hdtv, sizeof(hdtv));
    ZtgmRegSetValue(adapter, W(u"TvSignal"), &signal, sizeof(signal));
    ZtgmRegSetValue(adapter, W(u"HDTVSignal"), &signal, sizeof(signal));
  }
  ULONG devices = 0;
  ZtgmGetDeviceCombinationFromCmos(adapter, &devices);
  if (devices == 0) return STATUS_UNSUCCESSFUL;
  ZtgmRegSetValue(adapter, W(u"DisplaysActivePreference"), &devices, sizeof(devices));
  adapter->displaysActivePreference = devices;
  return STATUS_SUCCESS;
}

ULONG ZtgmQueryMemoryModule(AdapterContext* adapter) {
  ULONG word = 0;
  if (!ZtgmQueryACPIMethodStatus(adapter, MethodName("GMMS"), &word, 0, nullptr)) {
    ZTGM_PRINT_BOTH(0, "Zt:Query Memory Module Setting fail\n");
    return 0;
  }
  adapter->memoryChannels = (word & 1) ? 2 : 1;
  adapter->memoryModuleFlags[0] = (word >> 1) & 1;
  adapter->memoryModuleFlags[1] = (word >> 2) & 1;
  return 1;
}

// Boot display devices and the activated capability word.
#include "boot_devices.h"

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"

namespace {

// Chooses which outputs are lit when the adapter starts, and later recomputes the adapter's
// activated capability word from one source's record. The boot path depends on its order:
// supported-device information comes first, detection within the supported mask gives the
// connected set, and the lit set follows from that, the default primary and what the BIOS already
// drives. Registry values and two sequencer registers then fill further adapter fields. The
// capability path starts from supportedCaps, to which the boot path may add the HDMI bit, so it
// relies on boot having run.
constexpr uint32_t kValueNameChars = 64;

// Turns the query status into a bool, true only for status 0. Callers preset the output and use it
// only on true, which lets each one pick its own default for a missing value.
bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) {
  return ZtgmRegQueryDword(adapter, name, value) == 0;
}

// Reads a switch into a field; an absent value leaves the field unchanged.
void readSwitch(AdapterContext* adapter, PCWSTR name, uint32_t* field) {
  ULONG value = 0;
  if (readDword(adapter, name, &value)) *field = value;
}

// Sequencer register through the VGA register window: index at +4, data
// at +5.
uint8_t readSequencer(AdapterContext* adapter, uint8_t index) {
  volatile UCHAR* window = adapter->vgaRegWindow;
  if (!window) return 0;
  // The index goes out before the data is read, because the second access returns whichever
  // register the first one selected.
  WRITE_REGISTER_UCHAR(window + 4, index);
  return READ_REGISTER_UCHAR(window + 5);
}

// The HDMI type word the library reports through CBiosGetHDMIType; 0 when
// it cannot tell.
uint32_t queryHdmiType(AdapterContext* adapter) {
  if (!adapter->cbiosExtension) return 0;
  uint32_t buffer[128] = {};
  // The size is passed in bytes, 512 for the 128 words. Only the first word is kept.
  if (CBiosGetHDMIType(adapter->cbiosExtension, buffer, sizeof(buffer)) != CBIOS_STATUS_SUCCESS) return 0;
  return buffer[0];
}

bool simultaneousMode3(const AdapterContext* adapter) {
  return (adapter->featureFlags & kFeatureSimultaneousDevices) && (adapter->featureFlags & kFeatureSimultaneousMode3);
}

}  // namespace

ULONG ZtgmBootDisplayDevices(AdapterContext* adapter) {
  ZTG_PRINT(1, "Zt: ZtgmBootDisplayDevices\n");
  if (adapter->primaryAdapter && adapter->cbiosExtension) {
    const CBiosSyncData sync = {sizeof(CBiosSyncData), 0};
    CBiosSyncDataWithVbios(adapter->cbiosExtension, &sync);
  }
  ZtgmBiosQueryVBEInfo(adapter);

  // The primary-devices value, under its docking name while docked.
  WCHAR name[kValueNameChars];
  // The copy is given the buffer size in bytes and the docking prefix call the size in characters,
  // so the two arguments differ for the same array.
  ZtgmStringCopyW(name, sizeof(name), ZT_WSTR("ZTGDW_PrimaryDevices"));
  ZtgmApplyDockingPrefix(adapter, name, kValueNameChars);
  ULONG primary = 0;
  adapter->primaryDevicesValue = readDword(adapter, name, &primary) ? primary : 0;

  ZtgmGetSupportedDevicesInfo(adapter);
  if (adapter->featureFlags & kFeatureFlagCustomModes) ZtgmInitCustomModeTable(adapter);

  ZtgmReadCrtRefreshRates(adapter, ZtgmGetDeviceContextFromDeviceType(adapter, CBIOS_DEVICE_CRT), CBIOS_DEVICE_CRT);
  if (adapter->supportedDeviceMask & CBIOS_DEVICE_CRT2) {
    ZtgmReadCrtRefreshRates(adapter, ZtgmGetDeviceContextFromDeviceType(adapter, CBIOS_DEVICE_CRT2),
                            CBIOS_DEVICE_CRT2);
  }

  ULONG connected = 0;
  // A failed detection counts as nothing connected, which steers the later choices to the default
  // primary.
  if (ZtgmBiosGetDevicesStatusDefault(adapter, adapter->supportedDeviceMask, &connected, 0) != 0) connected = 0;
  if (connected) ZtgmInitDeviceMonitorInfo(adapter, connected);
  adapter->defaultPrimaryDevice = ZtgmGetDefaultPrimaryDevice(adapter, connected);

  if (adapter->featureByte & kFeaturePackedPixel) {
    for (uint32_t slot = 0; slot < 3; ++slot) {
      DeviceHistoryRecord record = {};
      if (ZtgmReadDeviceHistory(adapter, slot, &record) != 0) {
        // The history is loaded for all three slots or for none: one failed read clears both
        // arrays, including slots already copied, and ends the loop.
        RtlZeroMemory(adapter->deviceHistory, sizeof(adapter->deviceHistory));
        RtlZeroMemory(adapter->deviceHistoryCopy, sizeof(adapter->deviceHistoryCopy));
        break;
      }
      adapter->deviceHistory[slot] = record;
      adapter->deviceHistoryCopy[slot] = record;
    }
  }

  const uint32_t defaultPrimary = adapter->defaultPrimaryDevice;
  // Monitor information was not initialised above when nothing is connected, so a panel that is
  // the default primary gets its context set up here, before it can be lit.
  if (!connected && (defaultPrimary == CBIOS_DEVICE_LCD || defaultPrimary == CBIOS_DEVICE_LCD2)) {
    ZtgmInitDeviceContext(adapter, ZtgmGetDeviceContextFromDeviceType(adapter, defaultPrimary), defaultPrimary);
  }

  if (ZtgmBiosCheckUsableStatus(adapter, connected) != 0) ZTG_PRINT(0, "Zt: ZtgmBiosCheckUsableStatus FAILED\n");
  ULONG iga1 = 0, iga2 = 0;
  // On failure igaOsDevices keeps its earlier values, and the primary adapter's lit set is built
  // from those.
  if (ZtgmBiosGetActiveDevices(adapter, &iga1, &iga2) == 0) {
    adapter->igaOsDevices[0] = iga1;
    adapter->igaOsDevices[1] = iga2;
  }

  uint32_t light;
  if (adapter->primaryAdapter) {
    light = adapter->igaOsDevices[0] | adapter->igaOsDevices[1];
    // With nothing connected the default primary replaces a lit set without
    // an analog output, and always in the third simultaneous mode.
    if (!connected && (!(light & kBootAnalogDevices) || simultaneousMode3(adapter))) light = defaultPrimary;
  } else {
    // A secondary adapter ignores igaOsDevices and lights the first connected device by priority,
    // with nothing excluded from the pick.
    light = connected ? ZtgmPickDeviceByPriority(adapter, connected, 0) : defaultPrimary;
  }
  adapter->litDevices = light;
  ZtgmInitDisplayDevices(adapter, light);

  adapter->displayWord1 = 0x20000;
  ZtgmReadBootPreference(adapter);
  // Only outputs that are both connected and lit are offered as primary; the helper receives 0
  // when the two sets do not meet.
  ZtgmSetPrimaryDevices(adapter, ZtgmGetDefaultDeviceIfNone(adapter, connected & light));
  adapter->tvLit = (light & CBIOS_DEVICE_TV) ? 1 : 0;
  adapter->hdtvLit = (light & CBIOS_DEVICE_HDTV) ? 1 : 0;
  ZtgmInitDeviceInterfaceGuid(adapter);

  if (adapter->featureByte & kFeaturePackedPixel) {
    adapter->sequencer97 = readSequencer(adapter, 0x97);
    adapter->sequencer98 = readSequencer(adapter, 0x98);
  }

  if (adapter->supportedDeviceMask & CBIOS_DEVICE_HDMI3) {
    adapter->hdmiType = queryHdmiType(adapter);
    if (adapter->hdmiType == 1) adapter->supportedCaps |= kCapsHdmi;
  }
  if (adapter->supportedDeviceMask & kCapsHdmiDevices) adapter->supportedCaps |= kCapsHdmi;

  adapter->displayWord2 = 0xA0000;
  readSwitch(adapter, ZT_WSTR("ZTGDW_PANELOverDrive"), &adapter->panelOverDrive);
  readSwitch(adapter, ZT_WSTR("ZTGDW_LCD_AlphaValue"), &adapter->lcdAlpha);
  readSwitch(adapter, ZT_WSTR("ZTGDW_LCD2_AlphaValue"), &adapter->lcd2Alpha);
  readSwitch(adapter, ZT_WSTR("ZTGDW_DVI_AlphaValue"), &adapter->dviAlpha);
  readSwitch(adapter, ZT_WSTR("ZTGDW_DVI2_AlphaValue"), &adapter->dvi2Alpha);
  readSwitch(adapter, ZT_WSTR("ZTGDW_ForceSnoopOn"), &adapter->forceSnoopOn);
  ULONG value = 0;
  // An absent value is stored as 0xFFFFFFFF, which keeps it distinct from a stored 0.
  adapter->tvHdtvAlwaysOn = readDword(adapter, ZT_WSTR("TV_HDTVAlwaysOn"), &value) ? value : 0xFFFFFFFFu;
  value = 0;
  adapter->edidPreferred = readDword(adapter, ZT_WSTR("ZTGDW_EDID_Preferred"), &value) ? value : 1;
  readSwitch(adapter, ZT_WSTR("ZTGDW_CRT_LCD_MonitorEnable"), &adapter->crtLcdMonitorEnable);
  if (adapter->panelOverDrive) ZTG_PRINT(0, "Zt: Panel OverDrive is supported !\n");
  return 1;
}

void ZtgmUpdateActivatedCaps(AdapterContext* adapter, ULONG source) {
  ZTG_PRINT(1, "Zt: >> ZtgmUpdateActivatedCaps\n");
  if (source >= sizeof(adapter->sources) / sizeof(adapter->sources[0])) {
    ZTG_PRINT(0, "ZtgmUpdateActivatedCaps: source %lu out of range\n", static_cast<unsigned long>(source));
    return;
  }
  const AdapterSourceRecord& record = adapter->sources[source];
  const uint32_t supported = adapter->supportedCaps;
  // Works on a copy, and bits not decided below carry over from the last call. The word belongs to
  // the whole adapter, so the source updated last determines it.
  uint32_t activated = adapter->activatedCaps;

  if (supported & 0x40000) {
    if (record.rotation & 0x2) {
      activated &= ~0x40000u;
    } else {
      activated |= 0x40000u;
    }
  }
  if (supported & 0x10000) {
    activated |= 0x10000u;
    ULONG softwareCursor = 0;
    // Only a registry value of exactly 1 drops the bit, and a width of 400 still counts as narrow
    // while 401 does not.
    if ((readDword(adapter, ZT_WSTR("UseSoftwareCursor"), &softwareCursor) && softwareCursor == 1) ||
        record.width <= 400) {
      activated &= ~0x10000u;
    }
  } else {
    activated &= ~0x10000u;
  }
  const uint32_t bytesPerPixel = record.colourDepth / 8;
  // The second test asks whether the byte product is a multiple of 128. At 32 bits per pixel a
  // word of 1920 gives 7680, remainder 0, and 1366 gives 5464, remainder 88, which sets the bit.
  if ((adapter->displayOptionByte & 0xF) || ((adapter->displayOptionWord * bytesPerPixel) & 0x7F)) {
    activated |= 0x1u;
  } else {
    activated &= ~0x1u;
  }
  // These bits are only added here, never cleared.
  activated |= supported & (0x8u | 0x4u | 0x800000u | 0x1000000u);
  adapter->activatedCaps = activated;

  uint32_t* share = adapter->shareInfo;
  if ((adapter->featureFlags & kFeatureCloneViewRotation) && share) {
    ULONG degree = 0;
    if (!record.cloneTarget) {
      share[19] = 0;
      // With a clone target but no registry value, the share words and cloneRotationDegree keep
      // their contents. Otherwise the raw value goes to cloneRotationDegree and its mapped form to
      // share[20], for example 19 becomes 2.
      share[20] = 1;
    } else if (readDword(adapter, ZT_WSTR("ZTGDW_CLONEVIEW_ROTATION_DEGREE"), &degree)) {
      adapter->cloneRotationDegree = degree;
      share[19] = 1;
      share[20] = degree == 3 ? 3 : degree == 16 ? 4 : degree == 19 ? 2 : 1;
      const DeviceContext* target = ZtgmGetDeviceContextFromDeviceType(adapter, record.cloneTarget);
      share[21] = target->width;
      share[22] = target->height;
    }
  }
  ZTG_PRINT(2, "Zt: << ZtgmUpdateActivatedCaps\n");
}

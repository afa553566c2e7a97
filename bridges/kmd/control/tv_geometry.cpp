// TV contraction and position: the encoder's contraction levels and its
// ratio lock, and the position inside the encoder's range, kept per
// output, standard and mode height in the registry and applied again after
// each mode set; the TV requests on them; the scale factors of a device's
// shrink steps; and the re-application of the TV and HDTV settings after a
// mode set. Outputs here are contracted and
// moved by the TV encoder; none is shrunk by the display controller's
// scaler (no device record marks an output shrink-capable).
#include <cstring>
#include <initializer_list>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/hdmi_module.h"
#include "adapter/stub_modes.h"
#include "adapter/vidpn_commit.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"
#include "control/tv_settings.h"

namespace {

constexpr uint32_t kNameChars = 50;
constexpr uint32_t kFeatureShrinkSupport = 0x400;  // fast switch and shrink
constexpr SIZE_T kNameBytes = kNameChars * sizeof(WCHAR);

PCWSTR wide(const char16_t* text) { return reinterpret_cast<PCWSTR>(text); }
bool isTv(const DeviceContext* c) { return c->deviceType == kDevTv; }
uint32_t positionIndex(const DeviceContext* c) { return c->deviceType == kDevHdtv ? 1 : 0; }
bool displaysSettled(const AdapterContext* a) { return a->firstModeSetDone || a->modeSetInProgress; }

// "<prefix><view value name>" in a zero-filled buffer of 50 characters.
void geometryName(AdapterContext* a, DeviceContext* c, const char16_t* prefix, WCHAR* name, bool view) {
  std::memset(name, 0, kNameBytes);
  ZtgmStringCatW(name, kNameBytes, wide(prefix));
  if (view)
    ZtgmBuildTvViewValueName(a, c, name);
  else
    ZtgmBuildTvSettingValueName(a, c, name);
}

uint32_t readDword(AdapterContext* a, const WCHAR* name, uint32_t* value) {
  ULONG v = 0;
  const ULONG st = ZtgmRegQueryDword(a, name, &v);
  if (st == 0) *value = v;
  return st;
}
uint32_t writeDword(AdapterContext* a, const WCHAR* name, uint32_t value) {
  ULONG v = value;
  return static_cast<uint32_t>(ZtgmRegSetValue(a, name, &v, sizeof(v)));
}

TvContraction& recordOf(AdapterContext* a, DeviceContext* c) { return ZtgmTvSettingsOf(a, c)->contraction; }
TvPositionRange& positionOf(AdapterContext* a, DeviceContext* c) { return ZtgmTvSettingsOf(a, c)->position; }

}  // namespace

// ---------------------------------------------------------------- contraction status

uint32_t ZtGetTvContractionStatus(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtGetTvContractionStatus.\n");
  WCHAR name[kNameChars];
  geometryName(a, c, u"ContractionStatus", name, false);
  uint32_t status = 0;
  const uint32_t st = readDword(a, name, &status);
  if (st == 0)
    recordOf(a, c).status = status;
  else if (isTv(c))
    ZtgmBIOSGetOrDefaultTvContractionStatus_OLM(a, kTvOpGet);
  return st;
}

uint32_t ZtgmSetContractionStatus(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmSetContractionStatus.\n");
  TvContraction& k = recordOf(a, c);
  WCHAR name[kNameChars];
  geometryName(a, c, u"ContractionStatus", name, false);
  const uint32_t st = writeDword(a, name, k.status);
  // With the ratio locked the vertical level follows the horizontal one.
  if (!a->modeSetInProgress && k.status) k.currentX = k.currentY;
  ZTG_PRINT(1, "Zt: Exiting Set Tv Contraction.\n");
  return st;
}

uint32_t ZtgmDefaultContractionStatus(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtGetTvContractionStatus.\n");
  if (isTv(c)) {
    if (ZtgmBIOSGetOrDefaultTvContractionStatus_OLM(a, kTvOpDefault) != 0) recordOf(a, c).status = 0;
  } else {
    recordOf(a, c).status = 0;
  }
  ZtgmSetContractionStatus(a, c);
  return 0;
}

uint32_t ZtgmRestoreContractionStatus(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: Entering ZtgmRestoreContractionStatus.\n");
  if (ZtGetTvContractionStatus(a, c) != 0) return ZtgmDefaultContractionStatus(a, c);
  return 0;
}

// ---------------------------------------------------------------- positions

uint32_t ZtgmGetPosition(AdapterContext* a, DeviceContext* c) {
  WCHAR name[kNameChars];
  geometryName(a, c, u"Position", name, true);
  uint32_t packed = 0;
  const uint32_t st = readDword(a, name, &packed);
  if (st != 0) {
    if (positionIndex(c) == 0)
      ZtgmGetTvPositionCurrent(a);
    else
      ZtgmGetHdtvPositionCurrent(a);
    return st;
  }
  ZtgmUpdateTvPositionRange(a, positionIndex(c));
  TvPositionRange& p = positionOf(a, c);
  p.currentX = packed >> 16;
  p.currentY = packed & 0xFFFF;
  if (p.currentX < p.xMinimum || p.currentX > p.xMaximum || p.currentY < p.yMinimum || p.currentY > p.yMaximum) {
    p.currentX = p.xDefault;
    p.currentY = p.yDefault;
    return 1;
  }
  return 0;
}

uint32_t ZtgmSetPosition(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmSetPosition.\n");
  if (positionIndex(c) == 0)
    ZtgmSetTvPosition(a);
  else
    ZtgmSetHDTVPosition(a);
  const TvPositionRange& p = positionOf(a, c);
  WCHAR name[kNameChars];
  geometryName(a, c, u"Position", name, true);
  return writeDword(a, name, (p.currentX & 0xFFFF) << 16 | (p.currentY & 0xFFFF));
}

uint32_t ZtgmDefaultPosition(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmDefaultPosition.\n");
  ZtgmUpdateTvPositionRange(a, positionIndex(c));
  TvPositionRange& p = positionOf(a, c);
  p.currentX = p.xDefault;
  p.currentY = p.yDefault;
  if (displaysSettled(a)) ZtgmSetPosition(a, c);
  return 0;
}

uint32_t ZtgmRestorePosition(AdapterContext* a, DeviceContext* c) {
  if (ZtgmGetPosition(a, c) != 0) return ZtgmDefaultPosition(a, c);
  if (positionIndex(c) == 0)
    ZtgmSetTvPosition(a);
  else
    ZtgmSetHDTVPosition(a);
  return 0;
}

// ---------------------------------------------------------------- contraction factors

uint32_t ZtgmGetContraction(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmGetContraction.\n");
  TvContraction& k = recordOf(a, c);
  // The stored levels are checked against the encoder's maxima; before the
  // utility has asked for them (after a start) they are read here.
  if (isTv(c) && k.maximumX == 0 && k.maximumY == 0) ZtgmBiosGetTvContractionMaxRange(a, c, &k.maximumX, &k.maximumY);
  WCHAR name[kNameChars];
  geometryName(a, c, u"ContractionFactor", name, true);
  uint32_t packed = 0;
  const uint32_t st = readDword(a, name, &packed);
  if (st == 0) {
    k.currentY = packed >> 16;
    k.currentX = packed & 0xFFFF;
    if (k.currentX > k.maximumX || k.currentY > k.maximumY) {
      k.currentX = k.defaultX;
      k.currentY = k.defaultY;
    }
    return 0;
  }
  if (isTv(c) && ZtgmBIOSGetOrDefaultTvContraction_OLM(a, kTvOpGet, 0) == 0) {
    k.defaultX = k.currentX;
    k.defaultY = k.currentY;
    return 0;
  }
  return st;
}

uint32_t ZtgmSetContraction(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmSetContraction.\n");
  uint32_t st = 0;
  if (isTv(c)) {
    st = ZtgmBIOSSetTvContraction_OLM(a);
    // A new contraction moves the picture: it goes back to the default position.
    if (st == 0) ZtgmDefaultPosition(a, c);
  }
  if (st == 0) {
    const TvContraction& k = recordOf(a, c);
    WCHAR name[kNameChars];
    geometryName(a, c, u"ContractionFactor", name, true);
    st = writeDword(a, name, (k.currentY & 0xFFFF) << 16 | (k.currentX & 0xFFFF));
  }
  ZTG_PRINT(1, "Zt: Exiting Set Tv Contraction.\n");
  return st;
}

uint32_t ZtgmDefaultContraction(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmDefaultContraction.\n");
  if (isTv(c)) {
    const uint32_t st = ZtgmBIOSGetOrDefaultTvContraction_OLM(a, kTvOpDefault, 0);
    if (st) return st;
  }
  return ZtgmSetContraction(a, c);
}

uint32_t ZtgmRestoreContraction(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: Entering ZtgmRestoreContraction.\n");
  if (ZtgmGetContraction(a, c) != 0) return ZtgmDefaultContraction(a, c);
  if (isTv(c)) ZtgmBIOSSetTvContraction_OLM(a);
  return 0;
}

// The utility's offsets (request words 1 and 3) inside the position range;
// 0 when they lie outside it, else 1 with the position sent and stored.
uint32_t ZtgmSetPositionFromRequest(AdapterContext* a, const uint32_t* request, DeviceContext* c) {
  TvPositionRange& p = positionOf(a, c);
  const uint32_t x = request[1], y = request[3];
  ZTG_PRINT(1, "pPosition->TvPositionY:%d\n", y);
  ZTG_PRINT(1, "pPosition->TvPositionX:%d\n", x);
  ZTG_PRINT(1, "pHwCalib->YPosition0:%d\n", p.currentY);
  ZTG_PRINT(1, "pHwCalib->XPosition0:%d\n", p.currentX);
  const uint32_t cx = p.xMaximum - p.xMinimum, cy = p.yMaximum - p.yMinimum;
  if (x > cx || y > cy) return 0;
  p.currentX = p.xReversed ? p.xMaximum - x : p.xMinimum + x;
  p.currentY = p.yDirection ? p.yMinimum + y : p.yMaximum - y;
  ZTG_PRINT(1, "pHwCalib->YPosition1:%d\n", p.currentY);
  ZTG_PRINT(1, "pHwCalib->XPosition1:%d\n", p.currentX);
  ZtgmSetPosition(a, c);
  return 1;
}

// ---------------------------------------------------------------- re-application

void ZtgmRestoreTvSettings(AdapterContext* a, DeviceContext* c) {
  if (c->deviceType == kDevTv || c->deviceType == kDevHdtv) {
    if (ZtgmRestoreContraction(a, c) != 0) return;
    if (ZtgmRestorePosition(a, c) != 0) return;
  }
  for (uint32_t code : {kTvContrast, kTvSaturation, kTvHue, kTvBrightness})
    if (ZtgmRestoreTvControlValue(a, c, code) != 0) return;
}

uint32_t ZtgmRestoreTvGeometry(AdapterContext* a) {
  DeviceContext* tv = ZtgmGetDeviceContextFromDeviceType(a, kDevTv);
  if (ZtgmRestoreContraction(a, tv) == 0) ZtgmRestorePosition(a, tv);
  return 1;
}

// The scale factors (x 1000) the utility shows for a device's format: 8
// steps over the device's horizontal step, and vertically the view's
// height over width in eighths over the vertical step while the contraction ratio is
// locked (1 otherwise). Without the adapter's shrink support the factors
// are multiplied by the steps. False for a device whose mode set left no
// steps or whose view has no size.
BOOLEAN ZtgmGetShrinkScaleFactors(AdapterContext* a, uint32_t device, uint32_t, uint32_t factors[2]) {
  if (!a || ZtgmCountDeviceBits(device) != 1) return FALSE;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, device);
  if (!c) return FALSE;
  const ShrinkState& s = c->scaling.shrink;
  const uint32_t view = c->viewIndex < kViewCount ? c->viewIndex : 0;
  const uint32_t width = a->views[view].lastRequest[kRequestWidth];
  const uint32_t height = a->views[view].lastRequest[kRequestHeight];
  if (!(s.hStep > 0.0f) || !(s.vStep > 0.0f) || !width) return FALSE;
  const bool locked = ZtgmTvSettingsOf(a, c)->contraction.status != 0;
  KFLOATING_SAVE save{};
  PVOID area = &save;
  const bool saved = ZtgmSaveFloatingPointState(&area) == STATUS_SUCCESS;
  const float x = 8.0f / s.hStep;
  const float y = locked ? static_cast<float>(8 * height / width) / s.vStep : 1.0f;
  if (a->featureFlags & kFeatureShrinkSupport) {
    factors[0] = static_cast<uint32_t>(x * 1000.0f);
    factors[1] = static_cast<uint32_t>(y * 1000.0f);
  } else {
    factors[0] = static_cast<uint32_t>(s.hStep * x * 1000.0f);
    factors[1] = static_cast<uint32_t>(s.vStep * y * 1000.0f);
  }
  if (saved) ZtgmRestoreFloatingPointState(area);
  return TRUE;
}

// After a device's mode is set: the TV encoder's settings of a TV or HDTV
// output are applied again from the registry; a digital output carrying an
// HDMI sink gets its picture settings again and its HDMI port enabled
// (audio, InfoFrames); an HDMI or DisplayPort monitor that is no HDMI sink
// gets its port enabled with the audio off, or on for DisplayPort when the
// module forces audio on DisplayPort.
void ZtSetConfiguration(AdapterContext* a, uint32_t device) {
  if (!a || ZtgmCountDeviceBits(device) != 1) return;
  ZTG_PRINT(1, "Zt: Entering ZtSetConfiguration.\n");
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, device);
  ZtgmCrtCalAfterModeSet(a, device);
  if (ZtgmTvDeviceResolution(a, c) >> 16) {
    const bool digital = (c->monitorType & (kMonitorDvi | kMonitorHdmi | kMonitorDp)) != 0;
    if (device == kDevHdtv) {
      ZtgmRestoreTvSettings(a, c);
    } else if (!digital) {
      if (device == kDevTv) ZtgmRestoreTvGeometry(a);
    } else if (c->monitorAttributes & 0x1) {
      ZtgmRestoreTvSettings(a, c);
      ZtgmHdmiEnableOutput(a, device);
    } else if (c->monitorType & (kMonitorHdmi | kMonitorDp)) {
      const HdmiModule* m = a->hdmiModule;
      ZtgmHdmiEnableOutput(a, device);
      ZtgmHdmiSetOutputPower(a, device, (c->monitorType & kMonitorDp) && m ? m->forceAudioOnDp : 0);
    }
  }
  ZTG_PRINT(1, "Zt: Normal exit ZtSetConfiguration.\n");
}

void ZtgmInitTvTechnology(AdapterContext* a, uint32_t device) {
  if (!a || ZtgmCountDeviceBits(device) != 1) return;
  ZtgmInitTvTechnology(a, ZtgmGetDeviceContextFromDeviceType(a, device));
}

void ZtgmRestoreContractionStatus(AdapterContext* a, uint32_t device) {
  if (!a || device != kDevTv) return;
  ZtgmRestoreContractionStatus(a, ZtgmGetDeviceContextFromDeviceType(a, device));
}

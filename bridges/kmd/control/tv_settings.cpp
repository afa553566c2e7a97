// TV picture settings and their registry values (per output and per
// standard), the utility's standard and HDTV-format codes, the HDTV
// formats' sizes and rates, and the configuration sent to the encoder and
// kept in the registry.
#include "control/tv_settings.h"

#include <initializer_list>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/hdmi_settings.h"
#include "adapter/vidpn_commit.h"
#include "control/control_state.h"

namespace {

constexpr uint32_t kNameChars = 50;
constexpr SIZE_T kNameBytes = kNameChars * sizeof(WCHAR);
constexpr uint32_t kScalingCapsHdmiSink = 0x200;
constexpr uint32_t kMonitorSignalKinds = 0xE;  // monitor attribute bits 1-3

PCWSTR wide(const char16_t* text) { return reinterpret_cast<PCWSTR>(text); }

DeviceContext* tvContext(AdapterContext* a) { return ZtgmGetDeviceContextFromDeviceType(a, kDevTv); }
DeviceContext* hdtvContext(AdapterContext* a) { return ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv); }
TvDeviceSettings& tvOf(AdapterContext* a) { return *ZtgmTvSettingsOf(a, tvContext(a)); }

// Values fetched from the encoder go back to the registry only once the
// adapter has set its displays or while a mode set runs.
bool displaysSettled(const AdapterContext* a) { return a->firstModeSetDone || a->modeSetInProgress; }

uint32_t readDword(AdapterContext* a, PCWSTR name, uint32_t* value) {
  ULONG v = 0;
  const ULONG st = ZtgmRegQueryDword(a, name, &v);
  if (st == 0) *value = v;
  return st;
}
uint32_t writeDword(AdapterContext* a, PCWSTR name, uint32_t value) {
  ULONG v = value;
  return static_cast<uint32_t>(ZtgmRegSetValue(a, name, &v, sizeof(v)));
}

struct ControlRow {
  uint32_t code;
  const char16_t* word;
  uint32_t TvDeviceSettings::*field;
};
constexpr ControlRow kControls[] = {
    {kTvContrast, u"Contrast", &TvDeviceSettings::contrast},
    {kTvSaturation, u"Saturation", &TvDeviceSettings::saturation},
    {kTvHue, u"Hue", &TvDeviceSettings::hue},
    {kTvBrightness, u"Brightness", &TvDeviceSettings::brightness},
};
const ControlRow* controlRow(uint32_t code) {
  for (const ControlRow& row : kControls)
    if (row.code == code) return &row;
  return nullptr;
}
void controlName(AdapterContext* a, const DeviceContext* c, const ControlRow& row, WCHAR* name) {
  name[0] = 0;
  ZtgmBuildDeviceValueName(a, c, name, kNameChars);
  ZtgmStringCatW(name, kNameBytes, wide(row.word));
}

// "FlickerFilter" followed by the TV device's setting name.
bool flickerName(AdapterContext* a, WCHAR* name) {
  name[0] = 0;
  ZtgmStringCatW(name, kNameBytes, wide(u"FlickerFilter"));
  return ZtgmBuildTvSettingValueName(a, tvContext(a), name) != FALSE;
}

}  // namespace

// ---------------------------------------------------------------- value names

BOOLEAN ZtgmBuildTvSettingValueName(AdapterContext* a, DeviceContext* c, PWSTR name) {
  BOOLEAN result = TRUE;
  ZtgmBuildDeviceValueName(a, c, name, kNameChars);
  if (c->deviceType == kDevTv) {
    const uint32_t t = c->tvFormat;
    if (t == 0 || t == 4)
      ZtgmStringCatW(name, kNameBytes, wide(u"NTSC"));
    else if (t >= 8 && t <= 13)
      ZtgmStringCatW(name, kNameBytes, wide(u"PAL"));
    else if (t == 15)
      ZtgmStringCatW(name, kNameBytes, wide(u"SECAM"));
    else
      result = FALSE;
  }
  ZtgmStringCatPrintfW(name, kNameBytes, wide(u".%d"), static_cast<int>(ZtgmTvDeviceResolution(a, c) & 0xFFFF));
  return result;
}

// Outputs the display controller shrinks would add their view's size; the
// encoder's outputs use the setting name.
BOOLEAN ZtgmBuildTvViewValueName(AdapterContext* a, DeviceContext* c, PWSTR name) {
  return ZtgmBuildTvSettingValueName(a, c, name);
}

// ---------------------------------------------------------------- picture controls

uint32_t ZtgmGetOrDefaultTvControlValue(AdapterContext* a, DeviceContext* c, uint32_t code, uint32_t op,
                                        uint32_t* value) {
  ZTG_PRINT(1, "Zt: In ZtgmGetOrDefaultTvControlValue.\n");
  const ControlRow* row = controlRow(code);
  if (!row || !value) return kIoInvalidParameter;
  uint32_t& field = ZtgmTvSettingsOf(a, c)->*(row->field);
  WCHAR name[kNameChars];
  controlName(a, c, *row, name);
  uint32_t v = 0;
  if (op == kTvOpGet) {
    const uint32_t readStatus = readDword(a, name, &v);
    if (readStatus == 0) {
      field = *value = v;
      return 0;
    }
    if (ZtgmBiosGetOrDefaultTvControlValue(a, code, kTvOpGet, &v) != 0) return readStatus;
    field = *value = v;
    return displaysSettled(a) ? writeDword(a, name, v) : readStatus;
  }
  if (op == kTvOpMaximum) return ZtgmBiosGetOrDefaultTvControlValue(a, code, kTvOpMaximum, value);
  if (op != kTvOpDefault) return kIoInvalidParameter;
  const uint32_t st = ZtgmBiosGetOrDefaultTvControlValue(a, code, kTvOpDefault, &v);
  if (st) return st;
  *value = v;
  if (!displaysSettled(a)) return st;
  field = v;
  return writeDword(a, name, v);
}

uint32_t ZtgmSetTvControlValue(AdapterContext* a, DeviceContext* c, uint32_t code, uint32_t value) {
  ZTG_PRINT(1, "Zt: In ZtgmGetOrDefaultTvControlValue.\n");
  const ControlRow* row = controlRow(code);
  if (!row) return kIoInvalidParameter;
  ZtgmTvSettingsOf(a, c)->*(row->field) = value;
  const uint32_t st = ZtgmBiosSetTvControlValue(a, code, value);
  if (st) return st;
  WCHAR name[kNameChars];
  controlName(a, c, *row, name);
  return writeDword(a, name, value);
}

uint32_t ZtgmRestoreTvControlValue(AdapterContext* a, DeviceContext* c, uint32_t code) {
  ZTG_PRINT(1, "Zt: Entering ZtgmRestoreTvControlValue.\n");
  uint32_t v = 0;
  if (ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpGet, &v) == 0) return ZtgmBiosSetTvControlValue(a, code, v);
  return ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpDefault, &v);
}

// ---------------------------------------------------------------- sharpness, flicker filter, aperture

uint32_t ZtgmSetTvSharpness(AdapterContext* a) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosSetTvSharpness.\n");
  const uint32_t st = ZtgmBiosSetTvSharpness(a);
  if (st) return st;
  const TvDeviceSettings& tv = tvOf(a);
  const uint32_t w = writeDword(a, wide(u"TvSharpness"), tv.sharpnessLevel);
  if (w) return w;
  return writeDword(a, wide(u"TvSharpnessStatus"), tv.sharpnessOn);
}

uint32_t ZtgmGetOrDefaultTvSharpness(AdapterContext* a, uint32_t op) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosGetOrDefaultTvSharpness.\n");
  TvDeviceSettings& tv = tvOf(a);
  uint32_t st = 0;
  if (op == kTvOpGet) {
    uint32_t level = 0, on = 0;
    const uint32_t r1 = readDword(a, wide(u"TvSharpness"), &level);
    const uint32_t r2 = readDword(a, wide(u"TvSharpnessStatus"), &on);
    if (r1 == 0 && r2 == 0) {
      tv.sharpnessLevel = level, tv.sharpnessOn = on;
      return 0;
    }
    st = r1 ? r1 : r2;
    if (ZtgmBiosGetOrDefaultTvSharpness(a, kTvOpGet) != 0) return st;
  } else if (op == kTvOpMaximum) {
    return ZtgmBiosGetOrDefaultTvSharpness(a, kTvOpMaximum);
  } else if (op == kTvOpDefault) {
    st = ZtgmBiosGetOrDefaultTvSharpness(a, kTvOpDefault);
    if (st) return st;
  } else {
    return kIoInvalidParameter;
  }
  return displaysSettled(a) ? ZtgmSetTvSharpness(a) : st;
}

uint32_t ZtgmSetTvFFilter(AdapterContext* a) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosSetTvFFilter.\n");
  uint32_t st = ZtgmBiosSetTvFFilter(a);
  if (st == 0) {
    const TvDeviceSettings& tv = tvOf(a);
    WCHAR name[kNameChars];
    flickerName(a, name);
    st = writeDword(a, name, tv.flickerLevel);
    if (st == 0) st = writeDword(a, wide(u"FlickerFilterStatus"), tv.flickerOn);
  }
  ZTG_PRINT(2, "Zt: Exiting Set Tv Ffilter.\n");
  return st;
}

uint32_t ZtgmGetOrDefaultTvFFilter(AdapterContext* a, uint32_t op) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosGetOrDefaultTvFFilter.\n");
  TvDeviceSettings& tv = tvOf(a);
  uint32_t st = 0;
  if (op == kTvOpGet) {
    WCHAR name[kNameChars];
    flickerName(a, name);
    uint32_t level = 0, on = 0;
    if (readDword(a, name, &level) == 0 && readDword(a, wide(u"FlickerFilterStatus"), &on) == 0) {
      tv.flickerLevel = level, tv.flickerOn = on;
      ZTG_PRINT(1, "Zt: Exiting BIOS GetOrSetDefault Tv FFilter.\n");
      return 0;
    }
    op = kTvOpDefault;
  }
  st = ZtgmBiosGetOrDefaultTvFFilter(a, op);
  if (st == 0 && op == kTvOpDefault && displaysSettled(a)) st = ZtgmSetTvFFilter(a);
  ZTG_PRINT(1, "Zt: Exiting BIOS GetOrSetDefault Tv FFilter.\n");
  return st;
}

namespace {
// The aperture has no function of its own: the flicker-filter settings are
// sent again and the aperture words stored.
uint32_t sendAperture(AdapterContext* a) {
  uint32_t st = ZtgmBiosSetTvFFilter(a);
  if (st) return st;
  const TvDeviceSettings& tv = tvOf(a);
  st = writeDword(a, wide(u"TvAperture"), tv.apertureWord);
  if (st) return st;
  return writeDword(a, wide(u"TvApertureType"), tv.apertureType);
}
}  // namespace

uint32_t ZtgmSetTvAperture(AdapterContext* a) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosSetTvAperture.\n");
  const uint32_t st = sendAperture(a);
  ZTG_PRINT(2, "Zt: Exiting Set Tv Aperture.\n");
  return st;
}

uint32_t ZtgmGetOrDefaultTvAperture(AdapterContext* a) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosGetOrDefaultTvAperture.\n");
  const uint32_t st = sendAperture(a);
  ZTG_PRINT(1, "Zt: Exiting BIOS GetOrSetDefault Tv Aperture.\n");
  return st;
}

uint32_t ZtgmGetTvContractionMaxRange(AdapterContext* a, uint32_t* x, uint32_t* y, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosGetTvContractionMaxRange.\n");
  const uint32_t st = ZtgmBiosGetTvContractionMaxRange(a, c, x, y);
  ZTG_PRINT(1, "Zt: Exit Get Bios Tv ContractionMaxRange.\n");
  ZTG_PRINT(1, " Max Horizontal Contraction: 0x%08lx.\n", static_cast<unsigned long>(*x));
  ZTG_PRINT(1, "   Max Vertical Contraction: 0x%08lx.\n", static_cast<unsigned long>(*y));
  return st;
}

uint32_t ZtgmGetOrDefaultTvAFFilter(AdapterContext*, uint32_t* out) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosGetOrDefaultTvAFFilter.\n");
  *out = 256;
  ZTG_PRINT(1, "Zt: Exiting BIOS GetOrSetDefault Tv AFFilter.\n");
  return 0;
}

// ---------------------------------------------------------------- standards and formats

namespace {

struct StandardRow {
  uint32_t utility, technology;
};
constexpr StandardRow kStandards[] = {{3, 0}, {1, 4}, {2, 8}, {4, 9}, {13, 10}, {15, 15}};
// HDTV formats by the utility's code 1-10.
constexpr uint32_t kHdtvFormats[] = {0, 16, 32, 48, 64, 128, 144, 160, 176, 192};

struct FormatRow {
  uint32_t format, resolution, interlaced, refresh;
};
constexpr FormatRow kFormatRows[] = {
    {0, 0x7800438, 0, 60},    {16, 0x7800438, 1, 60},  {128, 0x7800438, 0, 50}, {144, 0x7800438, 1, 50},
    {32, 0x50002D0, 0, 60},   {160, 0x50002D0, 0, 50}, {48, 0x2D001E0, 0, 60},  {64, 0x2D001E0, 1, 60},
    {176, 0x2D00240, 0, 50},  {192, 0x2D00240, 1, 50},
};
const FormatRow* formatRow(uint32_t format) {
  for (const FormatRow& row : kFormatRows)
    if (row.format == format) return &row;
  return nullptr;
}

}  // namespace

uint32_t ZtgmSetTvStandardCode(AdapterContext* a, uint32_t word) {
  const uint32_t low = word & 0xFF;
  if (low == 0) {
    const uint32_t code = (word >> 8) & 0xFF;
    if (code < 1 || code > 10) return kIoInvalidParameter;
    hdtvContext(a)->tvFormat = kHdtvFormats[code - 1];
    return 0;
  }
  for (const StandardRow& row : kStandards) {
    if (row.utility != low) continue;
    tvContext(a)->tvFormat = row.technology;
    return 0;
  }
  return kIoInvalidParameter;
}

uint32_t ZtgmGetTvStandardCode(AdapterContext* a) {
  uint32_t word = 0;
  const uint32_t technology = tvContext(a)->tvFormat;
  for (const StandardRow& row : kStandards)
    if (row.technology == technology) word = row.utility;
  const uint32_t format = hdtvContext(a)->tvFormat;
  for (uint32_t i = 0; i < 10; ++i)
    if (kHdtvFormats[i] == format) word += (i + 1) << 8;
  return word;
}

uint32_t ZtgmHdtvFormatsToUtilityBits(AdapterContext*, uint32_t bits) {
  static constexpr uint32_t kMoves[][2] = {{0x40, 0x800000},  {0x80, 0x80000},  {0x100, 0x100000}, {0x200, 0x200000},
                                           {0x400, 0x400000}, {0x800, 0x40000}, {0x1000, 0x4000},  {0x2000, 0x8000},
                                           {0x4000, 0x10000}, {0x8000, 0x20000}};
  uint32_t out = 0;
  for (const auto& m : kMoves)
    if (bits & m[0]) out |= m[1];
  return out;
}

uint32_t ZtgmGetTvOutputResolution(AdapterContext*, uint32_t deviceBit, uint32_t width, uint32_t height) {
  if (deviceBit == kDevHdtv) {
    if (width > 720 || height > 576) return (width > 1280 || height > 720) ? 0x7800438 : 0x50002D0;
    return height <= 480 ? 0x2D001E0 : 0x2D00240;
  }
  if (deviceBit != kDevTv) return 0;
  const uint32_t p = (width << 16) + height;
  if (p > 0x40002FF) return 0x4000300;
  if (p > 0x3200257) return 0x3200258;
  if (p > 0x28001DF) return 0x28001E0;
  return p;
}

uint32_t ZtgmGetHdtvResolution(AdapterContext*, uint32_t format) {
  const FormatRow* row = formatRow(format);
  if (row) return row->resolution;
  ZTG_PRINT(1, "Zt: Wrong HDTV Technology.\n");
  return 0x2D001E0;
}

BOOLEAN ZtgmIsHdtvInterlaced(AdapterContext*, uint32_t format) {
  const FormatRow* row = formatRow(format);
  return row && row->interlaced ? TRUE : FALSE;
}

uint32_t ZtgmGetHdtvRefreshRate(AdapterContext*, uint32_t format) {
  const FormatRow* row = formatRow(format);
  return row ? row->refresh : 60;
}

// ---------------------------------------------------------------- configuration

uint32_t ZtgmSetTechnologyToRegistry(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: Entering ZtgmSetTechnologyToRegistry.\n");
  uint32_t st = 0;
  const TvDeviceSettings& s = *ZtgmTvSettingsOf(a, c);
  if (c->deviceType == kDevTv) {
    st = writeDword(a, wide(u"TvTechnology"), c->tvFormat);
    if (st == 0) writeDword(a, wide(u"TvSignal"), s.signal);
  } else if (c->deviceType == kDevHdtv) {
    st = writeDword(a, wide(u"HDTVTechnology"), c->tvFormat);
    if (st == 0) writeDword(a, wide(u"HDTVSignal"), s.signal);
  }
  ZTG_PRINT(1, "Zt: Normal exit ZtgmSetTechnologyToRegistry.\n");
  return st;
}

uint32_t ZtgmSetConfiguration(AdapterContext* a, DeviceContext* c) {
  ZTG_PRINT(1, "Zt: Entering ZtgmSetConfiguration.\n");
  const uint32_t st = ZtgmBIOSSetTvConfiguration_OLM(a, c);
  ZtgmSetTechnologyToRegistry(a, c);
  ZTG_PRINT(1, "Zt: Normal exit ZtgmSetConfiguration.\n");
  return st;
}

uint32_t ZtgmInitTvTechnology(AdapterContext* a, DeviceContext* c) {
  if (!c || !c->deviceType) return 0;
  if ((ZtgmTvDeviceResolution(a, c) >> 16) == 0) return 1;
  // An HDMI sink: its auto mode and format, and whether it runs interlaced:
  // the view's scan flags say so, unless the format follows the monitor
  // (no fixed native timing), where the format's scan byte (2) decides.
  if (c->scalingCaps & kScalingCapsHdmiSink) {
    ZtgmReadHdmiAutoMode(a, c);
    ZtgmReadHdmiFormat(a, c);
    const uint32_t* record = ZtgmFindViewDeviceRecord(a, c->deviceType);
    c->tvInterlaced = record && (record[kPathScan] & 0x2) ? 1 : 0;
    if (!c->fixedNativeTiming) c->tvInterlaced = ((c->tvFormat >> 8) & 0xFF) == 2 ? 1 : 0;
  }
  // The signal is read again only from a monitor that names its kinds.
  c->tail.hdmiSignal = 0;
  if (c->monitorAttributes & kMonitorSignalKinds) ZtgmReadHdmiSignal(a, c);
  TvDeviceSettings& s = *ZtgmTvSettingsOf(a, c);
  uint32_t technology = 0, signal = 0;
  if (c->deviceType == kDevHdtv) {
    if (readDword(a, wide(u"HDTVTechnology"), &technology) == 0)
      c->tvFormat = technology;
    else
      ZtgmBIOSGetTvConfiguration_OLM(a);
    if (readDword(a, wide(u"HDTVSignal"), &signal) == 0) s.signal = signal;
  } else if (c->deviceType == kDevTv) {
    const uint32_t r1 = readDword(a, wide(u"TvTechnology"), &technology);
    const uint32_t r2 = readDword(a, wide(u"TvSignal"), &signal);
    if (r1 == 0 && r2 == 0) {
      c->tvFormat = technology;
      s.signal = signal;
    } else {
      ZtgmBIOSGetTvConfiguration_OLM(a);
    }
  } else if ((c->monitorType & (kMonitorDvi | kMonitorHdmi | kMonitorDp)) && (c->monitorAttributes & 0x1)) {
    // A digital monitor that is an HDMI sink gets its HDMI settings.
    ZtgmInitHdmiDeviceSettings(a, c);
  }
  return 1;
}

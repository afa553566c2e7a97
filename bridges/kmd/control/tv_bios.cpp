// The TV encoder's video-BIOS calls: one routine per function (AX 0x4F14,
// BX 0xNN07), each filling the register block, checking the answer and
// copying what it returns into the TV or HDTV settings; and the position
// block of the library's TV and HDTV position calls.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/device_context.h"
#include "adapter/mode_set.h"
#include "control/control_state.h"
#include "control/tv_settings.h"

namespace {

// Turns stored TV and HDTV settings into video-BIOS register blocks, and BIOS answers back into
// settings. Each BIOS routine packs or unpacks registers around call, which makes the BIOS call
// and checks the answer. The settings are kept per device in adapter->control.tv and reached
// through ZtgmTvSettingsOf, so a routine that sends a stored level needs it to be there first.
// Positions go through the CBios library calls instead, and ZtgmUpdateTvPositionRange stores the
// range that writePosition counts its offsets from. Several routines skip the BIOS at width 720
// and still return 0.
constexpr uint32_t kFailedDefault = 87;
// 720 is 0x2D0, placed here in the upper half as in a packed resolution.
constexpr uint32_t kWidth720 = 0x2D00000;

DeviceContext* tvContext(AdapterContext* a) { return ZtgmGetDeviceContextFromDeviceType(a, kDevTv); }
DeviceContext* hdtvContext(AdapterContext* a) { return ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv); }
TvDeviceSettings& tvOf(AdapterContext* a) { return *ZtgmTvSettingsOf(a, tvContext(a)); }
// Compares the width and ignores the height, so 720x480 and 720x576 both match.
bool tvAt720(AdapterContext* a) { return (ZtgmTvDeviceResolution(a, tvContext(a)) & 0xFFFF0000u) == kWidth720; }

// Runs one TV function with a zeroed block; 0, the call's own status, or 87.
uint32_t call(AdapterContext* a, uint32_t function, CBiosInt10Regs* r, const char* failed) {
  // The caller fills the other input registers beforehand; EAX and EBX are set here.
  r->Eax = 0x4F14;
  r->Ebx = function;
  const ULONG status = ZtgmCBiosInt10(a, r);
  // Success needs both a zero status and 0x004F in AX. A zero status with any other AX value
  // returns 87, so the failure does not look like a 0 to the caller.
  if (status == 0 && (r->Eax & 0xFFFF) == 0x004F) return 0;
  ZTG_PRINT(0, "%s", failed);
  return status ? status : kFailedDefault;
}

// A value that is missing or cannot be read counts as off.
bool filterStored(AdapterContext* a, const char16_t* name) {
  ULONG value = 0;
  return ZtgmRegQueryDword(a, reinterpret_cast<PCWSTR>(name), &value) == 0 && value != 0;
}

bool tvOrHdtvActive(AdapterContext* a) { return (a->currentDevices & (kDevTv | kDevHdtv)) != 0; }

}  // namespace

// The mode last set on the output: the current target of the view slot
// that shows it; 0 when no view shows it.
uint32_t ZtgmTvDeviceResolution(AdapterContext* a, const DeviceContext* c) {
  for (uint32_t v = 0; v < kViewCount; ++v)
    for (uint32_t slot = 0; slot < 2; ++slot) {
      if (a->views[v].litDevices[slot] != c->deviceType) continue;
      const ZtMode& m = a->modeSet.currentTargets[v][slot];
      // The first matching slot wins. Width goes in the upper half and height in the lower:
      // 1024x768 gives 0x04000300.
      return (m.width & 0xFFFF) << 16 | (m.height & 0xFFFF);
    }
  return 0;
}

// A null context or an index outside the array falls back to entry 0, so the result always points
// at an entry.
TvDeviceSettings* ZtgmTvSettingsOf(AdapterContext* adapter, const DeviceContext* context) {
  const uint32_t i = context && context->deviceIndex < kTvStateDevices ? context->deviceIndex : 0;
  return &adapter->control.tv.devices[i];
}

ULONG ZtgmBIOSSetTvConfiguration_OLM(AdapterContext* a, DeviceContext* c) {
  CBiosInt10Regs r{};
  // For TV, ECX holds the signal above the format: signal 2 with format 1 gives 0x201. For HDTV it
  // holds the upper four bits of the format's low byte plus 0x400. ESI carries the packed
  // resolution, 0 when no view shows the output.
  const TvDeviceSettings& s = *ZtgmTvSettingsOf(a, c);
  if (c->deviceType == kDevTv)
    r.Ecx = (s.signal << 8) | c->tvFormat;
  else if (c->deviceType == kDevHdtv)
    r.Ecx = (c->tvFormat & 0xF0) | 0x400;
  r.Edx = 15;
  r.Esi = ZtgmTvDeviceResolution(a, c);
  return call(a, 0x0007, &r, "Zt: ZtgmBIOSSetTvConfiguration_OLM: BIOS call FAILED\n");
}

uint32_t ZtgmBIOSGetTvConfiguration_OLM(AdapterContext* a) {
  CBiosInt10Regs r{};
  const uint32_t st = call(a, 0x0107, &r, "Zt: ZtgmBIOSGetTvConfiguration_OLM: BIOS call FAILED\n");
  if (st) return st;
  ZTG_PRINT(1, "Zt: ZtgmBIOSGetTvConfiguration_OLM. ECX = 0x%08lx.\n", static_cast<unsigned long>(r.Ecx));
  DeviceContext* tv = tvContext(a);
  DeviceContext* hdtv = hdtvContext(a);
  // One answer fills both outputs: ECX 0x0241 gives signal 2, TV format 1 and HDTV format 0x40.
  // With bits 4 to 6 all clear, the HDTV format becomes 32.
  ZtgmTvSettingsOf(a, tv)->signal = (r.Ecx >> 8) & 0x3;
  tv->tvFormat = r.Ecx & 0xF;
  hdtv->tvFormat = (r.Ecx & 0x70) ? (r.Ecx & 0x70) : 32;
  return 0;
}

ULONG ZtgmBiosQueryTvStandardSupport(AdapterContext* a, uint32_t deviceBit) {
  ZTG_PRINT(1, "Zt: In ZtgmBiosQueryTvStandardSupported");
  CBiosInt10Regs r{};
  const uint32_t st = call(a, 0x0207, &r, "Zt: ZtgmBiosQueryTvStandardSupport: FAILED\n");
  if (st) return st;
  // The same answer covers both outputs: the low six bits belong to TV, bits 6 to 15 to HDTV, and
  // they are stored unshifted. Another device bit stores nothing and still returns 0.
  if (deviceBit == kDevTv) ZtgmTvSettingsOf(a, tvContext(a))->supportedStandards = r.Ecx & 0x3F;
  if (deviceBit == kDevHdtv) ZtgmTvSettingsOf(a, hdtvContext(a))->supportedStandards = r.Ecx & 0xFFC0;
  return 0;
}

// The caller names the BIOS function in code and what to read in op. The value is the low byte of
// ECX; out may be null and is left untouched on failure.
uint32_t ZtgmBiosGetOrDefaultTvControlValue(AdapterContext* a, uint32_t code, uint32_t op, uint32_t* out) {
  CBiosInt10Regs r{};
  r.Edx = op;
  const uint32_t st = call(a, code, &r, "Zt: ZtgmBiosGetOrDefaultTvControlValue: FAILED\n");
  if (st == 0 && out) *out = r.Ecx & 0xFF;
  return st;
}

uint32_t ZtgmBiosSetTvControlValue(AdapterContext* a, uint32_t code, uint32_t value) {
  ZTG_PRINT(1, "Zt: Setting Tv Control 0x%08lx to: %u.\n", static_cast<unsigned long>(code), value);
  CBiosInt10Regs r{};
  r.Ecx = value;
  r.Edx = 0;
  return call(a, code, &r, "Zt: ZtgmBiosSetTvControlValue: FAILED\n");
}

// A read for the maximum changes flickerMaximum alone. Any other op overwrites the stored switch
// and level, which ZtgmBiosSetTvFFilter sends later.
uint32_t ZtgmBiosGetOrDefaultTvFFilter(AdapterContext* a, uint32_t op) {
  CBiosInt10Regs r{};
  r.Edx = op;
  const uint32_t st = call(a, 0x0707, &r, "Zt: ZtgmBiosGetOrDefaultTvFFilter: FAILED\n");
  if (st) return st;
  TvDeviceSettings& tv = tvOf(a);
  if (op == kTvOpMaximum) {
    tv.flickerMaximum = r.Ecx & 0xFF;
  } else {
    tv.flickerOn = (r.Edx >> 8) & 0xFF;
    tv.flickerLevel = r.Ecx & 0xFF;
  }
  return 0;
}

uint32_t ZtgmBiosSetTvFFilter(AdapterContext* a) {
  if (tvAt720(a)) {
    ZTG_PRINT(1, "Zt: 720 modes. No Changes to TV Flicker Fliter!!\n");
    return 0;
  }
  TvDeviceSettings& tv = tvOf(a);
  CBiosInt10Regs r{};
  // The read uses the same function 0x0707 with op in EDX; here the low byte of EDX stays 0 and
  // the switch sits from bit 8 up.
  r.Ecx = tv.flickerLevel;
  r.Edx = tv.flickerOn << 8;
  const uint32_t st = call(a, 0x0707, &r, "Zt: ZtgmBiosSetTvFFilter: FAILED\n");
  // The flicker filter changes the lines the encoder shows at the deepest
  // vertical contraction, so the position range is read again.
  if (tv.contraction.currentY == 5) ZtgmUpdateTvPositionRange(a, 0);
  return st;
}

uint32_t ZtgmBiosGetOrDefaultTvSharpness(AdapterContext* a, uint32_t op) {
  CBiosInt10Regs r{};
  r.Edx = op;
  const uint32_t st = call(a, 0x0807, &r, "Zt: ZtgmBiosGetOrDefaultTvSharpness: FAILED\n");
  if (st) return st;
  TvDeviceSettings& tv = tvOf(a);
  // The switch is taken from bit 8 of the EDX that the BIOS hands back, whichever op was asked,
  // while op decides which level field receives ECX.
  tv.sharpnessOn = (r.Edx >> 8) & 1;
  if (op == kTvOpMaximum)
    tv.sharpnessMaximum = r.Ecx & 0xFF;
  else
    tv.sharpnessLevel = r.Ecx & 0xFF;
  ZTG_PRINT(1, "Zt: Exiting Get Bios Tv Sharpness. ECX: 0x%08lx.\n", static_cast<unsigned long>(r.Ecx));
  return 0;
}

uint32_t ZtgmBiosSetTvSharpness(AdapterContext* a) {
  TvDeviceSettings& tv = tvOf(a);
  CBiosInt10Regs r{};
  // Sends what is stored, so a new level or switch has to be in the settings before this call.
  r.Ecx = tv.sharpnessLevel;
  r.Edx = tv.sharpnessOn << 8;
  const uint32_t st = call(a, 0x0807, &r, "Zt: ZtgmBiosSetTvSharpness: FAILED\n");
  if (st == 0) ZTG_PRINT(1, "Zt: Exiting Set Tv Sharpness. ECX: 0x%08lx.\n", static_cast<unsigned long>(r.Ecx));
  return st;
}

// Returns 0 without reading anything for a device other than 0 and at width 720, so a 0 result
// does not prove that the stored contraction was refreshed.
uint32_t ZtgmBIOSGetOrDefaultTvContraction_OLM(AdapterContext* a, uint32_t op, uint32_t deviceIndex) {
  if (deviceIndex == 1) {
    ZTG_PRINT(1, "Zt: HDTV HW don't do any contraction!!\n");
    return 0;
  }
  if (deviceIndex != 0) return 0;
  if (tvAt720(a)) {
    ZTG_PRINT(1, "Zt: 720 modes. Don't do any contraction!!\n");
    return 0;
  }
  CBiosInt10Regs r{};
  r.Edx = op | 0x100;
  const uint32_t st = call(a, 0x0A07, &r, "Zt: ZtgmBIOSGetOrDefaultTvContraction_OLM: FAILED\n");
  if (st) return st;
  TvContraction& k = tvOf(a).contraction;
  // X is the low byte and Y the next one: 0x0503 gives X 3 and Y 5, the Y value that
  // ZtgmBiosSetTvFFilter tests for.
  k.currentX = r.Ecx & 0xFF;
  k.currentY = (r.Ecx >> 8) & 0xFF;
  return 0;
}

// Makes the same request as the contraction read but takes the switch from bit 8 of EDX and leaves
// the stored X and Y alone.
uint32_t ZtgmBIOSGetOrDefaultTvContractionStatus_OLM(AdapterContext* a, uint32_t op) {
  CBiosInt10Regs r{};
  r.Edx = op | 0x100;
  const uint32_t st = call(a, 0x0A07, &r, "Zt: ZtgmBIOSGetOrDefaultTvContractionStatus_OLM: FAILED\n");
  if (st == 0) tvOf(a).contraction.status = (r.Edx >> 8) & 1;
  return st;
}

uint32_t ZtgmBiosGetTvContractionMaxRange(AdapterContext* a, DeviceContext* c, uint32_t* x, uint32_t* y) {
  *x = 1;
  *y = 1;
  // Outputs the display controller shrinks report the scaler's range; the
  // TV encoder's outputs ask the BIOS, except at 8 bpp and at width 720.
  const uint32_t view = c->viewIndex < kViewCount ? c->viewIndex : 0;
  // The early returns, and a failed BIOS call too, leave the range of 1 by 1 set above, so the
  // caller has usable values on each path. One byte per pixel is the 8 bpp case.
  if (a->views[view].committedModes[0].bytesPerPixel == 1) return 0;
  if (tvAt720(a)) {
    ZTG_PRINT(1, "Zt: 720 modes. Report single range!!\n");
    return 0;
  }
  CBiosInt10Regs r{};
  r.Edx = kTvOpMaximum;
  const uint32_t st = call(a, 0x0A07, &r, "Zt: ZtgmBiosGetTvContractionMaxRange: FAILED\n");
  if (st) return st;
  *x = r.Ecx & 0xFF;
  *y = (r.Ecx >> 8) & 0xFF;
  return 0;
}

uint32_t ZtgmBIOSSetTvContraction_OLM(AdapterContext* a) {
  if (tvAt720(a)) {
    ZTG_PRINT(1, "Zt ZtgmBIOSSetTvContraction_OLM: 720 modes. No Changes to TV Contraction!!\n");
    return 0;
  }
  const TvContraction& k = tvOf(a).contraction;
  CBiosInt10Regs r{};
  // Packs in the order the read unpacks: X 3 and Y 5 give 0x0503, and a status of 1 gives 0x100 in
  // EDX.
  r.Ecx = (k.currentY << 8) | k.currentX;
  r.Edx = k.status << 8;
  ZTG_PRINT(1, "Zt: Setting Tv Contraction Control.\n");
  ZTG_PRINT(1, "    ECX: 0x%08lx.  EDX: 0x%08lx.\n", static_cast<unsigned long>(r.Ecx),
            static_cast<unsigned long>(r.Edx));
  return call(a, 0x0A07, &r, "Zt: ZtgmBIOSSetTvContraction_OLM: FAILED\n");
}

// Both filters share one word: bit 0 luma, bit 1 chroma. Each setter takes
// the other filter from its stored value so that it never changes it.
uint32_t ZtgmBiosSetTvChroma(AdapterContext* a, uint32_t chromaOn) {
  CBiosInt10Regs r{};
  // With luma stored as on, turning chroma on sends 3 and turning it off sends 1. The new chroma
  // state is not stored here; ZtgmBiosSetTvLuma sees it only once the registry holds it.
  r.Ecx = (filterStored(a, u"TVLumaFilterStatus") ? 1u : 0u) | (chromaOn ? 2u : 0u);
  ZTG_PRINT(1, "Zt: ZtgmBiosSetTvChroma.\n");
  ZTG_PRINT(1, "    ECX: 0x%08lx.\n", static_cast<unsigned long>(r.Ecx));
  return call(a, 0x0C07, &r, "Zt: ZtgmBiosSetTvChroma: FAILED\n");
}

uint32_t ZtgmBiosSetTvLuma(AdapterContext* a, uint32_t lumaOn) {
  CBiosInt10Regs r{};
  // The mirror case: with chroma stored as on, luma off sends 2, so chroma stays on.
  r.Ecx = (lumaOn ? 1u : 0u) | (filterStored(a, u"TVChromaFilterStatus") ? 2u : 0u);
  ZTG_PRINT(1, "Zt: ZtgmBiosSetTvLuma.\n");
  ZTG_PRINT(1, "    ECX: 0x%08lx.\n", static_cast<unsigned long>(r.Ecx));
  return call(a, 0x0C07, &r, "Zt: ZtgmBiosSetTvLuma: FAILED\n");
}

// ---------------------------------------------------------------- positions

namespace {

uint32_t readPosition(AdapterContext* a, DeviceContext* c, bool hdtv) {
  CBiosTvPosition block{};
  block.Size = sizeof(block);
  if (hdtv)
    CBiosGetHDTVPosition(a->cbiosExtension, &block);
  else
    CBiosGetTVPosition(a->cbiosExtension, &block);
  TvPositionRange& p = ZtgmTvSettingsOf(a, c)->position;
  // The library reports the position as an offset from the minimum: XMin 10 with XOffset 5 is
  // stored as 15. The result packs X above Y, so X 15 and Y 20 return 0x0F14.
  p.currentX = block.XMin + block.XOffset;
  p.currentY = block.YMin + block.YOffset;
  return (p.currentX << 8) | p.currentY;
}

void writePosition(AdapterContext* a, DeviceContext* c, bool hdtv) {
  const TvPositionRange& p = ZtgmTvSettingsOf(a, c)->position;
  // The initialiser is positional and must follow the field order of CBiosTvPosition. The offsets
  // are unsigned, so the current position must not lie below the minimum; the range update ensures
  // this by moving an outside position to the default.
  CBiosTvPosition block{sizeof(CBiosTvPosition), p.xMinimum, p.xDefault, p.xMaximum, p.yMinimum,
                        p.yDefault,              p.yMaximum, p.currentX - p.xMinimum, p.currentY - p.yMinimum};
  if (hdtv)
    CBiosSetHDTVPosition(a->cbiosExtension, &block);
  else
    CBiosSetTVPosition(a->cbiosExtension, &block);
}

}  // namespace

// Asks the library and refreshes the stored current position on the way, but leaves the stored
// range as it was.
uint32_t ZtgmGetTvPositionCurrent(AdapterContext* a) { return readPosition(a, tvContext(a), false); }

// The HDTV output takes positions from the library only with a format
// list; without one it answers the stored position.
uint32_t ZtgmGetHdtvPositionCurrent(AdapterContext* a) {
  const TvPositionRange& p = ZtgmTvSettingsOf(a, hdtvContext(a))->position;
  return (p.currentX << 8) | p.currentY;
}

void ZtgmSetTvPosition(AdapterContext* a) { writePosition(a, tvContext(a), false); }

void ZtgmSetHDTVPosition(AdapterContext*) { ZTG_PRINT(1, "Zt: In ZtgmSetHDTVPosition.\n"); }

uint32_t ZtgmUpdateTvPositionRange(AdapterContext* a, uint32_t deviceIndex) {
  ZTG_PRINT(1, "Zt: In ZtgmUpdateTvPositionRange.\n");
  // Either output being active is enough, whichever index is asked for. The result is 0 on every
  // path, so it does not tell whether the range was read.
  if (!tvOrHdtvActive(a) || deviceIndex > 1) return 0;
  DeviceContext* c = deviceIndex == 0 ? tvContext(a) : hdtvContext(a);
  CBiosTvPosition block{};
  block.Size = sizeof(block);
  if (deviceIndex == 0)
    CBiosGetTVPosition(a->cbiosExtension, &block);
  else
    CBiosGetHDTVPosition(a->cbiosExtension, &block);
  TvPositionRange& p = ZtgmTvSettingsOf(a, c)->position;
  p.xMinimum = block.XMin, p.xDefault = block.XDefault, p.xMaximum = block.XMax;
  p.yMinimum = block.YMin, p.yDefault = block.YDefault, p.yMaximum = block.YMax;
  p.currentX = block.XMin + block.XOffset;
  p.currentY = block.YMin + block.YOffset;
  // Each range is made symmetric around its default.
  auto symmetric = [](uint32_t& minimum, uint32_t def, uint32_t& maximum, uint32_t& current) {
    const uint32_t up = maximum > def ? maximum - def : 0;
    const uint32_t down = def > minimum ? def - minimum : 0;
    // The smaller distance is used on both sides: range 0 to 50 with default 30 has 20 above and
    // 30 below, so it becomes 10 to 50. As d exceeds neither distance, the sums cannot wrap. A
    // default outside the range gives 0 for one side, and the range shrinks to the default itself.
    const uint32_t d = up < down ? up : down;
    maximum = def + d;
    minimum = def - d;
    // Narrowing can leave the current position outside: in a range cut to 10 to 50, a position of
    // 5 moves to the default 30.
    if (current < minimum || current > maximum) current = def;
  };
  symmetric(p.xMinimum, p.xDefault, p.xMaximum, p.currentX);
  symmetric(p.yMinimum, p.yDefault, p.yMaximum, p.currentY);
  return 0;
}

// The operating system's VIDEOPARAMETERS request on TV and HDTV outputs:
// the get fills the structure from the TV settings, the set applies the
// flagged fields through the same settings routines as the TV requests.
#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"
#include "control/tv_settings.h"

namespace {

// Word indexes of the structure (32-bit words after the 16-byte GUID).
enum : uint32_t {
  // Indexes count from the start of the buffer, whose words 0 to 3 hold the GUID, so kFlags at
  // index 6 is byte 24.
  kFlags = 6,
  kMode = 7,
  kTvStandard = 8,
  kAvailableModes = 9,
  kAvailableStandards = 10,
  kFlickerFilter = 11,
  kOverScanX = 12,
  kOverScanY = 13,
  kMaxUnscaledX = 14,
  kMaxUnscaledY = 15,
  kPositionX = 16,
  kPositionY = 17,
  kBrightness = 18,
  kContrast = 19,
};
// One bit per group of fields. The get sets a bit for each group it has filled in, and the set
// touches only the groups whose bit the caller has set.
constexpr uint32_t kFlagMode = 0x1, kFlagStandard = 0x2, kFlagFlicker = 0x4, kFlagOverScan = 0x8,
                   kFlagMaxUnscaled = 0x10, kFlagPosition = 0x20, kFlagBrightness = 0x40, kFlagContrast = 0x80;
constexpr uint32_t kVgaOnly = 0x8000;
// The standards the structure's codes name and the driver maps: NTSC-M,
// NTSC-M Japan, PAL-B and SECAM-B.
constexpr uint32_t kAvailableTvStandards = 0x1 | 0x2 | 0x4 | 0x100;

// Any technology without a case of its own is reported as 0x1. The mapping is therefore not one to
// one: writing a reported 0x1 back through technologyOf selects technology 4.
uint32_t standardOf(uint32_t technology) {
  switch (technology) {
    case 0: return 0x2;
    case 8: return 0x4;
    case 15: return 0x100;
    default: return 0x1;
  }
}
// Expects exactly one standard bit. Zero, an unlisted bit or a combination such as 0x6 falls to
// technology 4.
uint32_t technologyOf(uint32_t standard) {
  switch (standard) {
    case 0x2: return 0;
    case 0x4: return 8;
    case 0x100: return 15;
    default: return 4;
  }
}
// Contraction level <-> overscan in per mille.
constexpr uint32_t kOverScans[] = {800, 833, 875, 900, 916};
// Levels 0 to 4 index the table; level 5 and above read as 1000.
uint32_t overScanOf(uint32_t level) { return level < 5 ? kOverScans[level] : 1000; }
// Rounds up to the first table entry that is not below the request, which relies on the table
// being in ascending order. 850 passes 800 and 833 and stops at 875, level 2; anything above 916
// becomes level 5, which overScanOf reports as 1000.
uint32_t levelOf(uint32_t overScan) {
  for (uint32_t level = 0; level < 5; ++level)
    if (overScan <= kOverScans[level]) return level;
  return 5;
}

// Scales the encoder's current value by its maximum, rounding down: 64 of 255 gives 25. A maximum
// of zero yields 0 instead of a division by zero. When either query fails, the status is returned
// and *out is left as it was.
uint32_t percentOf(AdapterContext* a, DeviceContext* c, uint32_t code, uint32_t* out) {
  uint32_t value = 0, maximum = 0;
  uint32_t st = ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpGet, &value);
  if (st) return st;
  st = ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpMaximum, &maximum);
  if (st) return st;
  *out = maximum ? value * 100 / maximum : 0;
  return 0;
}

uint32_t setPercent(AdapterContext* a, DeviceContext* c, uint32_t code, uint32_t percent) {
  uint32_t maximum = 0;
  uint32_t st = ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpMaximum, &maximum);
  if (st) return st;
  // The product is formed in 64 bits before the division; 50 per cent of 255 gives 127.
  uint32_t value = static_cast<uint32_t>(uint64_t{percent} * maximum / 100);
  // The highest value written is one below the maximum, so 100 per cent of 255 is sent as 254.
  // With a maximum of zero the subtraction would wrap, hence the first test.
  if (maximum && value > maximum - 1) value = maximum - 1;
  return ZtgmSetTvControlValue(a, c, code, value);
}

// The display-control request that turns the TV or HDTV on or off: the lit
// set in the utility's bits with the output's bit added or removed.
uint32_t switchOutput(AdapterContext* a, uint32_t view, uint32_t utilityBit, bool on) {
  // The request carries the complete set of lit outputs, not a change to it, so it starts from the
  // current set to keep the other outputs lit.
  uint32_t set = ZtgmToUtilityDeviceBits(a->currentDevices);
  set = on ? (set | utilityBit) : (set & ~utilityBit);
  uint32_t in = set, out = 0;
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = 0x232404;
  // The packet points at locals of this function, so nothing may keep it after ZtgmIoMulti
  // returns.
  packet.StatusBlock = &status;
  packet.InputBuffer = &in;
  packet.InputBufferLength = sizeof(in);
  packet.OutputBuffer = &out;
  packet.OutputBufferLength = sizeof(out);
  ULONG_PTR information = 0;
  return ZtgmIoMulti(a, &packet, view, &information);
}

}  // namespace

// Builds the answer group by group and returns early once the remaining groups do not apply. An
// error from the encoder also returns at once, leaving the words written so far in the buffer.
uint32_t ZtgmTvGetVideoParameters(AdapterContext* a, uint32_t, void*, void* output) {
  uint32_t* w = static_cast<uint32_t*>(output);
  DeviceContext* tvc = ZtgmGetDeviceContextFromDeviceType(a, kDevTv);
  DeviceContext* hdc = ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv);
  TvDeviceSettings& tv = *ZtgmTvSettingsOf(a, tvc);
  w[kFlags] = 0;
  // With neither output supported, the flags stay 0 and both standard words say VGA only.
  if (!(a->supportedDeviceMask & (kDevTv | kDevHdtv))) {
    w[kTvStandard] = w[kAvailableStandards] = kVgaOnly;
    return 0;
  }
  const bool tvActive = (a->currentDevices & kDevTv) != 0;
  const bool hdtvActive = (a->currentDevices & kDevHdtv) != 0;
  // Supported but unlit outputs still report the mode (0, off) and the TV's standard, so a caller
  // can see what it could switch on. Picture, size and position words are not filled in.
  if (!tvActive && !hdtvActive) {
    w[kFlags] = kFlagMode | kFlagStandard;
    w[kMode] = 0;
    w[kAvailableModes] = 3;
    w[kAvailableStandards] = kAvailableTvStandards;
    w[kTvStandard] = standardOf(tvc->tvFormat);
    return 0;
  }
  // The TV takes precedence when both outputs are lit; the HDTV is described only when it is lit
  // alone.
  DeviceContext* c = tvActive ? tvc : hdc;
  const uint32_t resolution = ZtgmTvDeviceResolution(a, c);
  w[kFlags] |= kFlagMode | kFlagStandard | kFlagMaxUnscaled;
  if (tvActive) {
    w[kAvailableModes] = 3;
    // Mode 1 means the flicker filter is on and 2 that it is off, matching how the set routine
    // turns a mode into filter settings.
    w[kMode] = tv.flickerOn ? 1 : 2;
    w[kAvailableStandards] = kAvailableTvStandards;
    w[kTvStandard] = standardOf(tvc->tvFormat);
    // Sizes are packed as width in the high half and height in the low half: 0x28001E0 is 640x480,
    // 0x3200258 is 800x600 and 0x4000300 is 1024x768. The largest is reported only while it is the
    // current resolution.
    uint32_t maxSize = 0x28001E0;
    if (resolution == 0x4000300)
      maxSize = 0x4000300;
    else if (tvc->tvFormat == 8 || tvc->tvFormat == 15)
      maxSize = 0x3200258;
    w[kMaxUnscaledX] = maxSize >> 16;
    w[kMaxUnscaledY] = maxSize & 0xFFFF;
  } else {
    w[kAvailableModes] = 1;
    w[kMode] = 1;
    w[kTvStandard] = w[kAvailableStandards] = 1;
    w[kMaxUnscaledX] = resolution >> 16;
    w[kMaxUnscaledY] = resolution & 0xFFFF;
  }
  w[kFlags] |= kFlagBrightness | kFlagContrast;
  // These two device ids get fixed figures, and the encoder is not queried.
  if (a->familyDeviceId == 0x900F || a->familyDeviceId == 0x6122) {
    w[kBrightness] = 0;
    w[kContrast] = 28;
  } else {
    uint32_t st = percentOf(a, c, kTvBrightness, &w[kBrightness]);
    if (st) return st;
    st = percentOf(a, c, kTvContrast, &w[kContrast]);
    if (st) return st;
  }
  if (!tvActive) {
    w[kFlags] &= ~(kFlagFlicker | kFlagOverScan | kFlagPosition);
    w[kOverScanX] = w[kOverScanY] = 0;
    return 0;
  }
  w[kFlags] |= kFlagFlicker;
  // Levels run from 0 to flickerMaximum - 1 and are scaled to 0..1000: level 3 with a maximum of 8
  // gives 428. A maximum below 2 would make the divisor unusable, so it reports a plain 1000.
  if (!tv.flickerOn)
    w[kFlickerFilter] = 0;
  else
    w[kFlickerFilter] = tv.flickerMaximum >= 2 ? tv.flickerLevel * 1000 / (tv.flickerMaximum - 1) : 1000;
  // At 1024x768 and 800x600 overscan is reported as not available, and the contraction is not
  // queried.
  if (resolution == 0x4000300 || resolution == 0x3200258) {
    w[kFlags] &= ~kFlagOverScan;
    w[kOverScanX] = w[kOverScanY] = 0;
  } else {
    const uint32_t st = ZtgmGetContraction(a, tvc);
    if (st) return st;
    w[kFlags] |= kFlagOverScan;
    w[kOverScanX] = overScanOf(tv.contraction.currentX);
    w[kOverScanY] = overScanOf(tv.contraction.currentY);
  }
  w[kFlags] |= kFlagPosition;
  w[kPositionX] = tv.position.currentX;
  w[kPositionY] = tv.position.currentY;
  return 0;
}

// Applies the flagged groups in a fixed order. Mode comes first because it loads presets for
// flicker and contraction, which explicit flicker or overscan fields in the same request then
// replace.
uint32_t ZtgmTV_SetVideoParameters_OLM(AdapterContext* a, uint32_t view, void* input, void*) {
  const uint32_t* w = static_cast<const uint32_t*>(input);
  const uint32_t flags = w[kFlags];
  const bool tvActive = (a->currentDevices & kDevTv) != 0;
  const bool hdtvActive = (a->currentDevices & kDevHdtv) != 0;
  if (!tvActive && !hdtvActive) ZTG_PRINT(1, "Zt: ZtgmTV_SetVideoParameters_OLM: NO HTDV/TV\n");
  DeviceContext* tvc = ZtgmGetDeviceContextFromDeviceType(a, kDevTv);
  DeviceContext* c = !tvActive && hdtvActive ? ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv) : tvc;
  TvDeviceSettings& tv = *ZtgmTvSettingsOf(a, tvc);
  uint32_t st = 0;
  if (flags & kFlagMode) {
    const uint32_t mode = w[kMode];
    // Mode 0 turns the lit output off and ends the request, whatever other flags it carries. 0x4
    // is the TV's bit in the utility's numbering and 0x40 the HDTV's.
    if (tvActive && mode == 0) return switchOutput(a, view, 0x4, false);
    if (!tvActive && hdtvActive && mode == 0) return switchOutput(a, view, 0x40, false);
    // A non-zero mode with nothing lit switches on a connected output, the TV first. tvActive and
    // hdtvActive keep the state from before the switch, and the later steps go by them.
    if (!tvActive && !hdtvActive && mode != 0) {
      if (a->connectedDevices & kDevTv)
        st = switchOutput(a, view, 0x4, true);
      else if (a->connectedDevices & kDevHdtv)
        st = switchOutput(a, view, 0x40, true);
      if (st) return st;
    }
    if (c == tvc && (mode & 0x3)) {
      // Bit 0x2 decides, so mode 3 is treated like mode 2: filter off and contraction level 0.
      // Mode 1 alone gives filter level 7 and contraction level 5.
      const bool playback = (mode & 0x2) != 0;
      tv.flickerOn = playback ? 0 : 1;
      tv.flickerLevel = playback ? 0 : 7;
      st = ZtgmSetTvFFilter(a);
      if (st) return st;
      tv.contraction.currentX = tv.contraction.currentY = playback ? 0 : 5;
      tv.contraction.status = 1;
      st = ZtgmSetContraction(a, tvc);
      if (st) return st;
    }
  }
  if (flags & kFlagStandard) {
    if (tvActive) {
      tvc->tvFormat = technologyOf(w[kTvStandard]);
      st = ZtgmSetConfiguration(a, tvc);
      if (st) return st;
    } else if (hdtvActive) {
      return st;
    }
  }
  if (flags & kFlagBrightness) {
    st = setPercent(a, c, kTvBrightness, w[kBrightness]);
    if (st) return st;
  }
  if (flags & kFlagContrast) {
    st = setPercent(a, c, kTvContrast, w[kContrast]);
    if (st) return st;
  }
  if ((flags & kFlagFlicker) && tvActive) {
    // Maps 0..1000 to levels 0..7, rounding down: 500 gives 3, and anything below 143 gives 0,
    // which turns the filter off.
    const uint32_t level = static_cast<uint32_t>(uint64_t{w[kFlickerFilter]} * 7 / 1000);
    // Without adjustable levels only on and off remain, split at the middle of the range.
    if (tv.flickerMaximum == 0) {
      tv.flickerLevel = 0;
      tv.flickerOn = w[kFlickerFilter] >= 500 ? 1 : 0;
    } else {
      tv.flickerLevel = level;
      tv.flickerOn = level ? 1 : 0;
    }
    st = ZtgmSetTvFFilter(a);
  }
  if ((flags & kFlagOverScan) && tvActive) {
    tv.contraction.currentX = levelOf(w[kOverScanX]);
    tv.contraction.currentY = levelOf(w[kOverScanY]);
    // Status 0 releases the ratio lock that the mode step sets, so X and Y can take different
    // levels.
    tv.contraction.status = 0;
    st = ZtgmSetContraction(a, tvc);
  }
  if (flags & kFlagPosition) {
    TvPositionRange& p = ZtgmTvSettingsOf(a, c)->position;
    const uint32_t x = w[kPositionX], y = w[kPositionY];
    // Both coordinates must lie within the inclusive range. Otherwise the pair is dropped whole,
    // with no error, and the stored position stays.
    if (x >= p.xMinimum && x <= p.xMaximum && y >= p.yMinimum && y <= p.yMaximum) {
      p.currentX = x;
      p.currentY = y;
      st = ZtgmSetPosition(a, c);
    }
  }
  return st;
}

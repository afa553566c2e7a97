// Gamma ramps at two levels: the ramp each display controller's look-up
// table is loaded with, and each display device's own correction per colour
// depth, folded into its controller's ramp when the table is programmed.
// Ramps are 256 words in the 8-bit form 0x00RRGGBB or, in LUT modes 2 and
// 3, the 10-bit form (red bits 29-20, green 19-10, blue 9-0); the registry
// keeps them as 1,024-byte binary values under the adapter's key.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"

namespace {

// Keeps the gamma ramps in memory and in the registry and works out what a controller's table will
// receive. Loading fills each ramp from its registry value, or with an identity ramp when there is
// no usable one. Before a table is programmed, ZtgmApplyDeviceGammaRamp looks the input ramp up in
// the device's correction and puts the result in the controller's ramp; in the split modes
// ZtgmBuildSplitLut then merges two ramps into one table. The layout of an entry follows the
// adapter's gammaLutMode and is not stored with the ramp, so ramps and mode have to change
// together.
constexpr uint32_t kEntries = kGammaRampEntries;
constexpr uint32_t kRampBytes = kEntries * 4;
// Counts the terminator. The 18-character prefix leaves 13 characters for the device's part of the
// name.
constexpr uint32_t kDeviceNameChars = 32;

// The default curve: 255 * (i / 255) ^ (1 / 2.2), truncated, 8-bit values.
constexpr uint8_t kDefaultCurve[kEntries] = {
    0, 20, 28, 33, 38, 42, 46, 49, 52, 55, 58, 61, 63, 65, 68, 70,
    72, 74, 76, 78, 80, 81, 83, 85, 87, 88, 90, 91, 93, 94, 96, 97,
    99, 100, 102, 103, 104, 106, 107, 108, 109, 111, 112, 113, 114, 115, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 128, 129, 130, 131, 132, 133, 134, 135,
    136, 137, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 147, 148, 149,
    150, 151, 152, 153, 153, 154, 155, 156, 157, 158, 158, 159, 160, 161, 162, 162,
    163, 164, 165, 165, 166, 167, 168, 168, 169, 170, 171, 171, 172, 173, 174, 174,
    175, 176, 176, 177, 178, 178, 179, 180, 181, 181, 182, 183, 183, 184, 185, 185,
    186, 187, 187, 188, 189, 189, 190, 190, 191, 192, 192, 193, 194, 194, 195, 196,
    196, 197, 197, 198, 199, 199, 200, 200, 201, 202, 202, 203, 203, 204, 205, 205,
    206, 206, 207, 208, 208, 209, 209, 210, 210, 211, 212, 212, 213, 213, 214, 214,
    215, 216, 216, 217, 217, 218, 218, 219, 219, 220, 220, 221, 222, 222, 223, 223,
    224, 224, 225, 225, 226, 226, 227, 227, 228, 228, 229, 229, 230, 230, 231, 231,
    232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239,
    240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247, 247,
    248, 248, 249, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255,
};

bool tenBit(uint32_t mode) { return mode == 2 || mode == 3; }

// Each multiplier puts the same step in all three colour fields. Entry 255 is 0x00FFFFFF in the
// 8-bit form; in the wide form each field is 4 * 255 = 1020, which fits ten bits and so never
// carries into its neighbour.
void fillIdentity(uint32_t* ramp, bool wide) {
  for (uint32_t i = 0; i < kEntries; ++i) ramp[i] = i * (wide ? 0x401004u : 0x010101u);
}

// A 1,024-byte ramp value; false (and the ramp untouched) when it is absent
// or of another size.
bool readRamp(AdapterContext* adapter, PCWSTR name, uint32_t* ramp) {
  // Reading into a local buffer first keeps a value of the wrong size from leaving the caller's
  // ramp half overwritten.
  uint32_t buffer[kEntries];
  ULONG length = 0;
  if (ZtgmRegQueryBuffer(adapter, name, REG_BINARY, buffer, kRampBytes, &length) != 0 || length != kRampBytes) {
    return false;
  }
  std::memcpy(ramp, buffer, kRampBytes);
  return true;
}

void writeRamp(AdapterContext* adapter, PCWSTR name, const uint32_t* ramp) {
  uint32_t buffer[kEntries];
  std::memcpy(buffer, ramp, kRampBytes);
  ZtgmRegSetValue(adapter, name, buffer, kRampBytes);
}

// "GammaFor16BppModes" or "GammaFor32BppModes" followed by the device's name.
void deviceValueName(AdapterContext* adapter, const DeviceContext* context, bool is16Bpp, WCHAR* name) {
  std::memset(name, 0, kDeviceNameChars * sizeof(WCHAR));
  ZtgmStringCopyW(name, kDeviceNameChars * sizeof(WCHAR), is16Bpp ? ZT_WSTR("GammaFor16BppModes") : ZT_WSTR("GammaFor32BppModes"));
  ZtgmBuildDeviceValueName(adapter, context, name, kDeviceNameChars);
}

// `iga` has to be 0 or 1, which both callers ensure. Any depth other than 32 selects the 16 bpp
// names. Controller 1 at depth 32 with `split` gives "GammaIGA2For32BppSSModes".
PCWSTR igaValueName(uint32_t iga, uint32_t depth, bool split) {
  static const PCWSTR kNames[2][2][2] = {
      {{ZT_WSTR("GammaIGA1For16BppModes"), ZT_WSTR("GammaIGA1For16BppSSModes")},
       {ZT_WSTR("GammaIGA1For32BppModes"), ZT_WSTR("GammaIGA1For32BppSSModes")}},
      {{ZT_WSTR("GammaIGA2For16BppModes"), ZT_WSTR("GammaIGA2For16BppSSModes")},
       {ZT_WSTR("GammaIGA2For32BppModes"), ZT_WSTR("GammaIGA2For32BppSSModes")}},
  };
  return kNames[iga][depth == 32 ? 1 : 0][split ? 1 : 0];
}

uint32_t field10(uint32_t entry, uint32_t shift) { return (entry >> shift) & 0x3FF; }

}  // namespace

// Accepts exactly one known device bit and ignores an empty set, several bits or an unknown one.
// The identity fallback takes its layout from the LUT mode at the time of the call.
void ZtgmInitDeviceGammaNames(AdapterContext* adapter, uint32_t deviceBit) {
  if (!adapter || ZtgmCountDeviceBits(deviceBit) != 1 || (deviceBit & ~kDeviceBitsAll)) return;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  const bool wide = tenBit(adapter->gammaLutMode);
  WCHAR name[kDeviceNameChars];
  deviceValueName(adapter, context, true, name);
  if (!readRamp(adapter, name, context->gammaRamp16)) fillIdentity(context->gammaRamp16, wide);
  deviceValueName(adapter, context, false, name);
  if (!readRamp(adapter, name, context->gammaRamp32)) fillIdentity(context->gammaRamp32, wide);
  // These are the ramps ZtgmApplyDeviceGammaRamp uses as its input, so they need contents before
  // the first load; a preview can replace them later.
  ZtgmFillIdentityGammaRamps(adapter, context->identityRamps[0], context->identityRamps[1]);
}

uint32_t ZtgmLoadGammaFromRegistry(AdapterContext* adapter, uint32_t view) {
  GammaState& g = adapter->control.gamma;
  const uint32_t depth = view < 3 ? adapter->sources[view].colourDepth : 0;
  // Other depths have no registry values, so the ramps in memory stay as they are and the call
  // still reports 1.
  if (depth != 16 && depth != 32) return 1;
  const uint32_t family = adapter->familyDeviceId;
  // The families not listed get no split ramps, and their identity fallback is in the 8-bit form
  // whatever the LUT mode.
  const bool splitChip = family == 0x110F || family == 0x6122 || family == 0x900F;
  const bool wide = splitChip && tenBit(adapter->gammaLutMode);
  for (uint32_t iga = 0; iga < 2; ++iga) {
    if (!readRamp(adapter, igaValueName(iga, depth, false), g.igaRamps[iga])) fillIdentity(g.igaRamps[iga], wide);
    if (splitChip && !readRamp(adapter, igaValueName(iga, depth, true), g.igaSplitRamps[iga])) {
      fillIdentity(g.igaSplitRamps[iga], wide);
    }
  }
  return 1;
}

// Changes memory and, on request, the registry, but not the hardware; a new ramp shows once the
// controller's table is programmed again.
void ZtgmStoreDeviceGammaRamp(AdapterContext* adapter, DeviceContext* context, const uint32_t* source, bool is16Bpp,
                              bool save, bool preview) {
  // A preview takes the place of the input ramp for that depth and ignores `save`, so the device's
  // own correction and its registry value survive it.
  if (preview) {
    std::memcpy(context->identityRamps[is16Bpp ? 0 : 1], source, kRampBytes);
    return;
  }
  uint32_t* ramp = is16Bpp ? context->gammaRamp16 : context->gammaRamp32;
  std::memcpy(ramp, source, kRampBytes);
  if (!save) return;
  WCHAR name[kDeviceNameChars];
  deviceValueName(adapter, context, is16Bpp, name);
  writeRamp(adapter, name, ramp);
}

// The request carries the ramp in entries 0-255 and the split ramp in
// entries 256-511.
void ZtgmSaveIgaGammaRamps(AdapterContext* adapter, uint32_t iga, uint32_t depth, const uint32_t* request) {
  if (depth != 16 && depth != 32) {
    ZTG_PRINT(0, "Zt: Process Gamma IOCTL - Called in unsupported bpp\n");
    return;
  }
  if (iga > 1) {
    ZTG_PRINT(0, "Zt: Process Gamma IOCTL - Called in unsupported IGA\n");
    return;
  }
  // Only the registry changes here; the controller's ramp in memory picks the values up at the
  // next ZtgmLoadGammaFromRegistry.
  writeRamp(adapter, igaValueName(iga, depth, false), request);
  // With this capability bit set the request has to hold 512 words; without it 256 are enough.
  if (adapter->supportedCaps & 0x800) writeRamp(adapter, igaValueName(iga, depth, true), request + kEntries);
  // Stored beside the ramps because their words cannot be interpreted without knowing the mode.
  ULONG mode = adapter->gammaLutMode;
  ZtgmRegSetValue(adapter, ZT_WSTR("GammaLUTMode"), &mode, sizeof(mode));
}

// Each colour of the input entry is an index into the device's ramp `d`, and the matching field of
// the entry found there becomes the output. Input 0x00102030 takes red from d[0x10], green from
// d[0x20] and blue from d[0x30]. A mode above 3 leaves the controller's ramp unchanged.
uint32_t ZtgmApplyDeviceGammaRamp(AdapterContext* adapter, DeviceContext* context, bool is16Bpp) {
  GammaState& g = adapter->control.gamma;
  uint32_t* target = adapter->igaCurrentDevices[0] == context->deviceType ? g.igaRamps[0] : g.igaRamps[1];
  const uint32_t* d = is16Bpp ? context->gammaRamp16 : context->gammaRamp32;
  const uint32_t* s = context->identityRamps[is16Bpp ? 0 : 1];
  const uint32_t mode = adapter->gammaLutMode;
  // A view index out of range falls back to view 0, so the depth lookup below stays within the
  // three sources.
  const uint32_t view = context->viewIndex < 3 ? context->viewIndex : 0;
  if (mode == 0 || mode == 1) {
    for (uint32_t i = 0; i < kEntries; ++i) {
      const uint32_t r = (s[i] >> 16) & 0xFF, gr = (s[i] >> 8) & 0xFF, b = s[i] & 0xFF;
      // The top byte of the controller's entry is carried over; the colour bytes are replaced.
      target[i] = (target[i] & 0xFF000000u) | (d[r] & 0xFF0000u) | (d[gr] & 0xFF00u) | (d[b] & 0xFFu);
    }
  } else if (tenBit(mode) && adapter->sources[view].colourDepth == 64) {
    // Ten-bit fields index the ramp at 8-bit resolution.
    for (uint32_t i = 0; i < kEntries; ++i) {
      // Here the controller's own ramp is the input as well as the output, so a second run without
      // reloading would correct values that are already corrected. A field of 1020 becomes index
      // 1020 >> 2 = 255, the last entry of `d`.
      const uint32_t e = target[i];
      const uint32_t r = field10(e, 20) >> 2, gr = field10(e, 10) >> 2, b = field10(e, 0) >> 2;
      target[i] = (d[r] & 0x3FF00000u) | (d[gr] & 0x000FFC00u) | (d[b] & 0x000003FFu);
    }
  } else if (tenBit(mode)) {
    // At the other depths the indices come from the bytes of `s` while the output is in the
    // ten-bit layout, and nothing of the controller's earlier entry is kept.
    for (uint32_t i = 0; i < kEntries; ++i) {
      const uint32_t r = (s[i] >> 16) & 0xFF, gr = (s[i] >> 8) & 0xFF, b = s[i] & 0xFF;
      target[i] = (d[r] & 0x3FF00000u) | (d[gr] & 0x000FFC00u) | (d[b] & 0x000003FFu);
    }
  }
  return 1;
}

// Takes the even entries of both ramps, each at half resolution: out[0] is ramp[0], out[127] is
// ramp[254], out[128] is split[0] and out[255] is split[254]. `out` needs room for 256 words. The
// result points just past the split ramp.
const uint32_t* ZtgmBuildSplitLut(AdapterContext*, const uint32_t* ramp, const uint32_t* split, uint32_t* out) {
  for (uint32_t i = 0; i < kEntries; i += 2) {
    out[i / 2] = ramp[i];
    out[128 + i / 2] = split[i];
  }
  return split + kEntries;
}

// Writes the ten-bit layout, so the ramp suits LUT modes 2 and 3. The curve value goes into all
// three fields unscaled: entry 1 is 20, giving 0x01405014.
void ZtgmDefaultGammaCurve(uint32_t* ramp) {
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t v = kDefaultCurve[i];
    ramp[i] = (v << 20) | (v << 10) | v;
  }
}

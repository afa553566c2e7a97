// The small VidPN DDIs: the update of an active path (its gamma ramp) and
// the report of the VidPN hardware capabilities, with the half-float and
// unit-float conversions the DXGI gamma ramp needs.
#include "vidpn_small_ddis.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "control/control_state.h"
#include "device_context.h"
#include "power_management.h"
#include "trace_log.h"
#include "ztgm_os.h"

namespace {

// Applies the gamma ramp of an active path and reports the VidPN hardware capabilities. A default
// ramp is reloaded from the registry; a supplied ramp is checked, reduced to 8-bit entries in a
// temporary request block and handed to ZtgmProcessGammaIoctl. For a DXGI ramp, scale and offset
// go straight to controller registers as half floats, and the curve is converted between saving
// and restoring the floating-point state.
constexpr uint32_t kCapsGamma = 0x100000;
constexpr UINT kGammaDefault = 1, kGammaRgb256x3x16 = 2, kGammaDxgi = 3;
// Both start with 5 words and 256 four-byte entries: 20 + 1024 = 1044. The long form adds 1024
// bytes and two words, 2076 in all.
constexpr uint32_t kShortRequestBytes = 1044, kLongRequestBytes = 2076;
// Indexed by controller, then by red, green and blue.
constexpr uint32_t kDxgiRegisters[2][3] = {{0x8180, 0x81B4, 0x81C4}, {0x81A0, 0x81A4, 0x81E8}};

uint8_t high(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

}  // namespace

// Rounds toward zero and never turns a finite value into infinity. 1.0f has exponent 127, giving
// (127 - 112) << 10 = 0x3C00.
uint32_t ZtgmFloatToHalf(const float* value) {
  uint32_t f = 0;
  std::memcpy(&f, value, sizeof(f));
  const uint32_t sign = (f >> 16) & 0x8000;
  const uint32_t exponent = (f >> 23) & 0xFF;
  const uint32_t mantissa = f & 0x7FFFFF;
  uint32_t h = 0;
  if (exponent == 0xFF) {
    // Infinity keeps a zero mantissa; a NaN keeps a non-zero one.
    h = 0x7C00 | (mantissa ? ((mantissa >> 13) | ((mantissa & 0x1FFF) ? 1u : 0u)) : 0);
  } else if ((f & 0x7FFFFFFF) > 0x477FE000) {
    h = 0x7BFF;  // the largest finite half
  } else if (exponent < 90) {
    h = 0;
  } else if (exponent < 113) {
    // A subnormal half (nothing is left of a shift past the word).
    const uint32_t shift = 126 - exponent;
    // Restores the implicit leading one before shifting. 2^-15 has exponent 112 and shift 14,
    // giving 0x200. Exponents 90 to 94 would shift by 32 or more, which C++ leaves undefined,
    // hence the test.
    h = shift < 32 ? (mantissa | 0x800000) >> shift : 0;
  } else {
    // 112 is the difference of the two exponent biases, 127 and 15; the checks above keep the
    // result within five bits.
    h = ((exponent - 112) << 10) | (mantissa >> 13);
  }
  return (sign | h) & 0xFFFF;
}

uint8_t ZtgmUnitFloatToByte(float value) {
  if (value <= 0.0f) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<uint8_t>(value * 255.0f);
}

NTSTATUS ZtgQueryVidPnHWCapability(const HANDLE, DXGKARG_QUERYVIDPNHWCAPABILITY* args) {
  // Clears the low six capability bits and leaves the others as the caller passed them.
  if (args) args->VidPnHWCaps.Bits &= ~0x3Fu;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgUpdateActiveVidPnPresentPath(const HANDLE hAdapter, const DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH* args) {
  ZTG_PRINT(2, "ZtgUpdateActiveVidPnPresentPath() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  // Code 49 follows on success alone, so an early return leaves 48 as the last code written.
  ZtgmWritePort80Code(adapter, 48);
  const D3DKMDT_VIDPN_PRESENT_PATH& path = args->VidPnPresentPathInfo;
  const uint32_t source = path.VidPnSourceId < kViewCount ? path.VidPnSourceId : 0;
  const uint32_t target = ZtgmTranslateDviDeviceBit(adapter, path.VidPnTargetId);
  const uint32_t* request = adapter->views[source].lastRequest;
  if (!(adapter->supportedCaps & kCapsGamma) || request[0] == 8 || request[1] == 0x40)
    return STATUS_GRAPHICS_GAMMA_RAMP_NOT_SUPPORTED;
  const D3DKMDT_GAMMA_RAMP& ramp = path.GammaRamp;
  if (ramp.Type == kGammaDefault) {
    adapter->activatedCaps |= kCapsGamma;
    ZtgmLoadGammaFromRegistry(adapter, source);
    ZtgmbEnableGamma(adapter, source);
  } else if (ramp.Type == kGammaRgb256x3x16 || ramp.Type == kGammaDxgi) {
    // A supplied ramp needs a lit target; the default ramp above is handled without this check.
    if (!(target & adapter->activeDevices)) return STATUS_GRAPHICS_GAMMA_RAMP_NOT_SUPPORTED;
    const size_t needed = ramp.Type == kGammaRgb256x3x16 ? 256 * 3 * sizeof(uint16_t) : sizeof(DXGI_GAMMA_CONTROL);
    // Checked before anything is enabled or allocated, so a short ramp changes nothing.
    if (!ramp.pRaw || ramp.DataSize < needed) return STATUS_INVALID_PARAMETER;
    const uint32_t iga = ZtgmGetIgaOfDevices(adapter, target) == 1 ? 1 : 0;
    // Gamma is switched on with the first ramp; later ramps skip this while the bit stays set.
    if (!(adapter->activatedCaps & kCapsGamma)) {
      adapter->activatedCaps |= kCapsGamma;
      ZtgmbEnableGamma(adapter, source);
    }
    uint32_t caps[4] = {};
    ZtgmGetGammaCaps(adapter, caps);
    const bool shortForm = (caps[0] & 0x21) != 0;
    const uint32_t bytes = shortForm ? kShortRequestBytes : kLongRequestBytes;
    auto* block = static_cast<uint32_t*>(ZtgmAllocPool(PagedPool, bytes, ZTGM_POOL_TAG));
    if (!block) return STATUS_NO_MEMORY;
    std::memset(block, 0, bytes);
    block[0] = shortForm ? 100 : 4;
    block[2] = 0xFFFFFFFFu;
    // The short form names the target devices, the long form the controller as 1 or 2.
    block[4] = shortForm ? target : ((target & adapter->igaCurrentDevices[0]) ? 1 : 2);
    auto* entries = reinterpret_cast<uint8_t*>(block + 5);
    if (ramp.Type == kGammaRgb256x3x16) {
      const auto* words = static_cast<const uint16_t*>(ramp.pRaw);
      for (uint32_t i = 0; i < 256; ++i) {
        // The source holds three planes of 256 words, red first, while an entry is blue, green,
        // red and a byte left at zero.
        entries[4 * i] = high(words[512 + i]);
        entries[4 * i + 1] = high(words[256 + i]);
        entries[4 * i + 2] = high(words[i]);
      }
    } else {
      const auto* dxgi = static_cast<const DXGI_GAMMA_CONTROL*>(ramp.pRaw);
      // Kernel code must save this state before using floating point, so no return may be added
      // before the restore below.
      KFLOATING_SAVE save{};
      PVOID area = &save;
      const bool saved = ZtgmSaveFloatingPointState(&area) == STATUS_SUCCESS;
      const float scale[3] = {dxgi->Scale.Red, dxgi->Scale.Green, dxgi->Scale.Blue};
      const float offset[3] = {dxgi->Offset.Red, dxgi->Offset.Green, dxgi->Offset.Blue};
      // Scale fills the upper half of the register and offset the lower: scale 1.0 with offset 0.0
      // writes 0x3C000000.
      for (uint32_t c = 0; c < 3; ++c)
        if (adapter->regAccess.write32)
          adapter->regAccess.write32(adapter, kDxgiRegisters[iga][c],
                                     ZtgmFloatToHalf(&scale[c]) * 65536 + ZtgmFloatToHalf(&offset[c]));
      for (uint32_t i = 0; i < 256; ++i) {
        entries[4 * i] = ZtgmUnitFloatToByte(dxgi->GammaCurve[i].Blue);
        entries[4 * i + 1] = ZtgmUnitFloatToByte(dxgi->GammaCurve[i].Green);
        entries[4 * i + 2] = ZtgmUnitFloatToByte(dxgi->GammaCurve[i].Red);
      }
      if (saved) ZtgmRestoreFloatingPointState(area);
    }
    // Index 518 is the last word of the long block.
    if (!shortForm) block[5 + 256 + 256 + 1] = 2;  // after the entries, 1,024 zero bytes, a float 0.0 and 2
    ZtgmProcessGammaIoctl(adapter, source, block, bytes, nullptr, 0);
    ZtgmFreePool(block);
  }
  ZtgmWritePort80Code(adapter, 49);
  return STATUS_SUCCESS;
}

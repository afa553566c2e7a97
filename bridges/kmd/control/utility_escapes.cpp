// The control utility's smaller escapes: which escape codes this adapter
// answers, the utility's version handshake, the overlay colour settings,
// the performance stamp, and the three escapes that become private IOCTLs
// for the gamma, gray-scale and CRT calibration code. The escape DDI has
// checked the header's buffers for the calling process before any of these
// runs; each handler checks the lengths it needs before it reads or writes.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"

namespace {

constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
constexpr NTSTATUS kStatus80000000 = static_cast<NTSTATUS>(0x80000000u);
constexpr NTSTATUS kStatusMinusOne = static_cast<NTSTATUS>(0xFFFFFFFFu);
constexpr NTSTATUS kStatus122 = static_cast<NTSTATUS>(122);
// Set in activatedCaps once the gamma code has been initialised.
constexpr uint32_t kActivatedGamma = 0x100000;
constexpr ULONG kIoctlInitGamma = 0x232024;
constexpr ULONG kIoctlGamma = 0x232060;
constexpr ULONG kIoctlGrayScale = 0x232140;
constexpr ULONG kIoctlCrtCalibration = 0x232C08;
constexpr uint32_t kGammaDeviceRecordBytes = 1044;

// The escape header carries 32-bit addresses, which are zero-extended here. A zero address becomes
// a null pointer, so handlers test inLength or outLength before they dereference one.
void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }
uint32_t* inWords(const UtilEscape* h) { return static_cast<uint32_t*>(userAddress(h->input)); }
uint32_t* outWords(const UtilEscape* h) { return static_cast<uint32_t*>(userAddress(h->output)); }
// Lengths that count only with an address behind them.
uint32_t inLength(const UtilEscape* h) { return h->input ? h->inputLength : 0; }
uint32_t outLength(const UtilEscape* h) { return h->output ? h->outputLength : 0; }

// True only when the query succeeds, which lets callers tell a missing value from a stored 0.
bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) {
  return ZtgmRegQueryDword(adapter, name, value) == 0;
}
void writeDword(AdapterContext* adapter, PCWSTR name, ULONG value) {
  ZtgmRegSetValue(adapter, name, &value, sizeof(value));
}

// Sends one request packet through the private IOCTL dispatcher and returns
// the status it left.
uint32_t sendIoctl(AdapterContext* adapter, ULONG code, void* input, uint32_t inputLength, void* output,
                   uint32_t outputLength, uint32_t view, STATUS_BLOCK* status) {
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = code;
  packet.StatusBlock = status;
  packet.InputBuffer = input;
  packet.InputBufferLength = inputLength;
  packet.OutputBuffer = output;
  packet.OutputBufferLength = outputLength;
  ZtgmStartIO(adapter, &packet, view);
  // The result is read from the block the packet points to. Callers pass a zeroed block, so a
  // request that leaves it untouched counts as status 0.
  return static_cast<uint32_t>(status->Status);
}

// Answers from live state: the version the utility announced, registry values, feature bits and,
// for 0x3002, an initialisation attempt. A query can therefore have side effects, and the same
// code can get a different answer later. Unlisted codes are unsupported.
bool queriedCodeSupported(AdapterContext* adapter, uint32_t code, uint32_t view) {
  ControlAdapterState& control = adapter->control;
  ULONG value = 0;
  switch (code) {
    // Refused only when the system is at 0x601 or later and the utility has announced less.
    // ZtgEscSupportFunction stores that announcement, so the handshake has to come before this
    // query to count.
    case 0x3000: return !(adapter->osVersion >= 0x601 && control.utilityOsVersion < 0x601);
    // The registry must hold exactly 1; a missing value means unsupported, unlike 0x304D below.
    case 0x300C: return readDword(adapter, ZT_WSTR("bSupportCRTCalibration"), &value) && value == 1;
    case 0x3002: {
      // The first successful query initialises gamma and sets the bit, so later ones skip the
      // IOCTL. After a failure the bit stays clear and the next query tries again.
      if (adapter->activatedCaps & kActivatedGamma) return true;
      STATUS_BLOCK status{};
      uint32_t spare = 0;
      if (sendIoctl(adapter, kIoctlInitGamma, nullptr, 0, &spare, sizeof(spare), view, &status) != 0) return false;
      adapter->activatedCaps |= kActivatedGamma;
      return true;
    }
    case 0x5000: return (adapter->featureByte & kFeaturePackedPixel) != 0;
    case 0x303D: return true;
    case 0x304D:
      if (adapter->osVersion >= 0x601) return false;
      // Support is the default here: a missing value counts as yes, and only a stored value other
      // than 1 refuses.
      return !readDword(adapter, ZT_WSTR("ZTGDW_StereoSupport"), &value) || value == 1;
    case 0x2884:
    case 0x3200: return control.tintra.disable == 0;
    case 0x3100:
    case 0x3110:
    case 0x3003: return true;
    default: return false;
  }
}

// The overlay display device crosses the utility boundary with two bits
// exchanged: 0x20 (DeviceType) is utility 0x10, and 0x08 is utility 0x40.
uint32_t overlayDeviceToUtility(uint32_t device) {
  // Both driver bits are removed before their utility counterparts are added; other bits pass
  // through. 0x28 becomes 0x50.
  uint32_t bits = device & ~(0x20u | 0x08u);
  if (device & 0x20) bits |= 0x10;
  if (device & 0x08) bits |= 0x40;
  return bits;
}
// The reverse exchange: 0x50 becomes 0x28 again.
uint32_t overlayDeviceFromUtility(uint32_t bits) {
  uint32_t device = bits & ~(0x10u | 0x40u);
  if (bits & 0x10) device |= 0x20;
  if (bits & 0x40) device |= 0x08;
  return device;
}

bool overlayKindActive(uint32_t kind) { return kind == 0x80A || kind == 0x80B || kind == 0x1027 || kind == 0x102A; }

// One overlay colour sub-function; false refuses it with nothing written.
bool overlayColour(AdapterContext* adapter, UtilEscape* h) {
  OverlayColourState& o = adapter->control.overlay;
  const uint32_t in = inLength(h);
  const uint32_t out = outLength(h);
  const uint32_t* input = inWords(h);
  uint32_t* output = outWords(h);
  // ZtgEscOverlayColor has already required four input bytes, so word 0 can be read. Each case
  // below tests the lengths it needs before touching further words, and a case that replies sets
  // outputLength to the bytes it wrote. An input too short to hold the overlay index skips the
  // index test and is refused by the length test of its case.
  const uint32_t sub = input[0];
  // Sub-functions whose input carries an overlay index in word 1.
  if ((sub == 4 || sub == 13) && in >= 8 && input[1] > 1) return false;
  switch (sub) {
    case 0:
    case 1:
      if (out < 4) return false;
      output[0] = sub == 0 ? 1 : 2;
      h->outputLength = 4;
      return true;
    case 2: {
      if (out < 4) return false;
      uint32_t mask = 0;
      // Bit i stands for overlay i, so a mask of 2 means that only the second one is active.
      for (uint32_t i = 0; i < 2; ++i)
        if (overlayKindActive(adapter->control.overlayVideoKinds[i])) mask |= 1u << i;
      output[0] = mask;
      h->outputLength = 4;
      return true;
    }
    case 3:
      if (out < 16) return false;
      output[0] = o.brightness;
      output[1] = o.contrast;
      output[2] = o.hue;
      output[3] = o.saturation;
      h->outputLength = 16;
      return true;
    case 4:
      // Needs six words: sub-function, index, then the four settings. Both index values write the
      // same single set of settings, in memory and in the registry.
      if (in < 24) return false;
      o.brightness = input[2];
      o.contrast = input[3];
      o.hue = input[4];
      o.saturation = input[5];
      writeDword(adapter, ZT_WSTR("ZTGDW_OverlayBrightness"), o.brightness);
      writeDword(adapter, ZT_WSTR("ZTGDW_OverlayContrast"), o.contrast);
      writeDword(adapter, ZT_WSTR("ZTGDW_OverlayHue"), o.hue);
      writeDword(adapter, ZT_WSTR("ZTGDW_OverlaySaturation"), o.saturation);
      return true;
    case 6:
    case 7:
      if (in < 4 || out < 4) return false;
      // Sub-function 6 answers a constant 0; 7 answers the stored device in the utility's bits.
      output[0] = sub == 6 ? 0 : overlayDeviceToUtility(o.displayDevice);
      h->outputLength = 4;
      return true;
    case 8:
      if (in < 8) return false;
      // Converted before it is stored, so memory and registry both hold the driver's bits and
      // sub-function 7 converts them back.
      o.displayDevice = overlayDeviceFromUtility(input[1]);
      writeDword(adapter, ZT_WSTR("ZTGDW_OverlayDisplayDevice"), o.displayDevice);
      return true;
    case 11: {
      if (out < 24) return false;
      const uint32_t range[6] = {0, 60, 195, 255, 0xFFFFFFFFu, 0xFFFFFFFFu};
      std::memcpy(output, range, sizeof(range));
      h->outputLength = 24;
      return true;
    }
    case 12: {
      if (out < 12) return false;
      ULONG tonal = 0x1EE11E;
      // The default is assigned again on failure so that it holds whatever the failed query left
      // in the variable.
      if (!readDword(adapter, ZT_WSTR("ZTGDW_TonalAdjustment"), &tonal)) tonal = 0x1EE11E;
      o.tonalAdjustment = tonal;
      // The two lowest bytes go out as separate words: the default 0x1EE11E gives 30 and 225. The
      // third byte is not reported; its word is filled with all ones.
      output[0] = tonal & 0xFF;
      output[1] = (tonal >> 8) & 0xFF;
      output[2] = 0xFFFFFFFFu;
      h->outputLength = 12;
      return true;
    }
    case 13:
      if (in < 20) return false;
      // Packs the low byte of each of three words, the first lowest: 0x1E, 0xE1 and 0x1E make
      // 0x1EE11E. Higher bits of the input words are dropped, so the top byte is 0.
      o.tonalAdjustment = (input[2] & 0xFF) + ((input[3] & 0xFF) << 8) + ((input[4] & 0xFF) << 16);
      writeDword(adapter, ZT_WSTR("ZTGDW_TonalAdjustment"), o.tonalAdjustment);
      return true;
    default: return false;
  }
}

}  // namespace

// An input too short to hold a code and an unsupported code give the same status.
NTSTATUS ZtgEscQueryCaps(AdapterContext* adapter, UtilEscape* header) {
  if (inLength(header) < 4) return STATUS_UNSUCCESSFUL;
  return queriedCodeSupported(adapter, inWords(header)[0], header->view) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS ZtgEscSupportFunction(AdapterContext* adapter, UtilEscape* header) {
  if (inLength(header) < 12) return STATUS_INVALID_PARAMETER;
  const uint32_t* in = inWords(header);
  // Only sub-function 1 carries a version. Others are logged and still succeed, leaving the
  // recorded version alone.
  if (in[0] != 1) {
    ZTG_PRINT(0, "ZtgEscSupportFunction, not supported sub ID.\n");
    return STATUS_SUCCESS;
  }
  // A reference into the adapter's control state, so the assignments below are what
  // queriedCodeSupported later compares for code 0x3000.
  uint32_t& version = adapter->control.utilityOsVersion;
  if (in[1] == 0x60000) {
    version = 0x600;
  } else if (in[1] == 0x60001) {
    version = 0x601;
  } else {
    // An unknown version is recorded as the lower one and the call still succeeds, so on a system
    // at 0x601 or later code 0x3000 is then refused.
    version = 0x600;
    ZTG_PRINT(0,
              "ZtgEscSupportFunction, error parameter, set default value to Winlh, ulUtilSupportedOSVer = %x, "
              "ulUtilSupportedWDDMVer = %x.\n",
              in[1], in[2]);
  }
  return STATUS_SUCCESS;
}

NTSTATUS ZtgEscOverlayColor(AdapterContext* adapter, UtilEscape* header) {
  if (inLength(header) < 4) return kStatusNotImplemented;
  // A refused sub-function, a bad index and a buffer that is too short all end in the same status.
  return overlayColour(adapter, header) ? STATUS_SUCCESS : kStatusNotImplemented;
}

NTSTATUS ZtgEscPerfStamp(AdapterContext* adapter, UtilEscape* header) {
  // The input is exactly two words, and the second must equal the length of the reply buffer.
  // Because a missing reply address counts as length 0, size 4 below also proves that there is an
  // address to write to.
  if (inLength(header) != 8) return STATUS_UNSUCCESSFUL;
  const uint32_t size = inWords(header)[1];
  if (size != outLength(header)) return STATUS_UNSUCCESSFUL;
  switch (size) {
    case 4: {
      const uint64_t counter = static_cast<uint64_t>(KeQueryPerformanceCounter(nullptr).QuadPart);
      // The unsigned product wraps and only its low 32 bits are kept: a counter of 100000 gives
      // 1410065408.
      const uint32_t stamp = static_cast<uint32_t>(counter * counter);
      outWords(header)[0] = stamp;
      // The adapter keeps a copy of the stamp just handed out, together with its size.
      std::memcpy(adapter->control.perfStamp, &stamp, sizeof(stamp));
      adapter->control.perfStampSize = 4;
      return STATUS_SUCCESS;
    }
    // These sizes are recognised but get a status of their own, with nothing written and the kept
    // stamp unchanged.
    case 8:
    case 16:
    case 32:
    case 64:
    case 128:
    case 256: return kStatus80000000;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// The gamma request works on one buffer, which is passed as both input and
// output; which one depends on the sub-function. The IOCTL's outcome is in
// the reply, so the escape itself succeeds.
NTSTATUS ZtgEscGammaDispatch(AdapterContext* adapter, UtilEscape* header) {
  const uint32_t in = inLength(header);
  const uint32_t out = outLength(header);
  if (in < 4) return STATUS_UNSUCCESSFUL;
  uint8_t* input = static_cast<uint8_t*>(userAddress(header->input));
  uint8_t* output = static_cast<uint8_t*>(userAddress(header->output));
  uint8_t* buffer = nullptr;
  switch (inWords(header)[0]) {
    case 0:
    case 2:
    case 3:
    case 8:
    case 9:
      // The whole input is copied into the reply buffer, so that must be at least as long. memmove
      // is used because the caller's two buffers may overlap.
      if (out < in) return STATUS_UNSUCCESSFUL;
      std::memmove(output, input, in);
      buffer = output;
      break;
    // These work directly in the caller's input buffer, with no copy and no reply length required.
    case 1:
    case 4: buffer = input; break;
    case 5:
    case 10: {
      if (out < in) return STATUS_UNSUCCESSFUL;
      std::memmove(output, input, in);
      // The device word at byte 12 exists only in an input of 16 bytes or more.
      if (in >= 16) {
        uint32_t device;
        std::memcpy(&device, output + 12, sizeof(device));
        // The utility numbers its devices differently, so the word is translated in the copy
        // before the gamma code sees it.
        device = ZtgmFromUtilityDeviceBits(device);
        std::memcpy(output + 12, &device, sizeof(device));
      }
      buffer = output;
      break;
    }
    case 6:
    case 11:
    case 100: {
      // The minimum length also covers the device word at bytes 16 to 19. That word is translated
      // in place, so the caller's own record holds the driver's bits afterwards.
      if (in < kGammaDeviceRecordBytes) return kStatus122;
      uint32_t device;
      std::memcpy(&device, input + 16, sizeof(device));
      device = ZtgmFromUtilityDeviceBits(device);
      std::memcpy(input + 16, &device, sizeof(device));
      buffer = input;
      break;
    }
    default: return STATUS_UNSUCCESSFUL;
  }
  STATUS_BLOCK status{};
  sendIoctl(adapter, kIoctlGamma, buffer, header->inputLength, buffer, header->outputLength, header->view, &status);
  return STATUS_SUCCESS;
}

// Passes the request on without looking at the sub-function. A zero address goes through as a null
// pointer with length 0, and the status left in the block does not affect the return value.
NTSTATUS ZtgEscGrayScaleDispatch(AdapterContext* adapter, UtilEscape* header) {
  STATUS_BLOCK status{};
  sendIoctl(adapter, kIoctlGrayScale, userAddress(header->input), inLength(header), userAddress(header->output),
            outLength(header), header->view, &status);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgEscCRTCalDispatch(AdapterContext* adapter, UtilEscape* header) {
  // An input too short for a sub-function gets a value that no case lists, so it is refused like
  // an unknown one.
  const uint32_t sub = inLength(header) >= 4 ? inWords(header)[0] : 0xFFFFFFFFu;
  switch (sub) {
    case 1:
    case 2:
    case 10:
    case 11:
    case 12:
    case 13: break;
    default: ZTG_PRINT(0, "ZtgEscCRTCalDispatch() not supported.\n"); return kStatusMinusOne;
  }
  // The caller's header is rewritten to the private code only after the sub-function has been
  // accepted; a refused request leaves it alone.
  header->code = kIoctlCrtCalibration;
  STATUS_BLOCK status{};
  sendIoctl(adapter, kIoctlCrtCalibration, userAddress(header->input), inLength(header), userAddress(header->output),
            outLength(header), header->view, &status);
  // The DDI's own status block receives the request's outcome.
  adapter->control.utilityStatus.status = static_cast<uint32_t>(status.Status);
  adapter->control.utilityStatus.information = static_cast<uint32_t>(status.Information);
  // Success here means only that the request was sent; whether it worked has to be read from
  // utilityStatus.
  return STATUS_SUCCESS;
}

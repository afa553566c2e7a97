// HDMI output settings, the output-format number and the HDMI format list.
#include "hdmi_settings.h"

#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "mode_records.h"

namespace {

// Keeps the settings of an HDMI output in its device context, with the registry as their store: a
// value that is absent gets a default, which is written back. ZtgmInitHdmiDeviceSettings builds on
// the format word and the auto-mode word, so ZtgmReadHdmiFormat and ZtgmReadHdmiAutoMode have to
// run before it. The format list takes two steps: ZtgmCountHdmiFormatListModes gives the room
// needed, then ZtgmAddModesToHDMIFormatList fills it. Both walk the output's library mode list,
// and a record's index there is the low byte of its format number.
constexpr uint32_t kNameChars = 50;
constexpr uint32_t kHdmiDevices = kDevHdmi3 | kDevHdmi1 | kDevHdmi2 | kDevHdmi4;

// WCHAR is 16 bits wide on Windows, so a u"" literal has the same layout and the cast is enough.
PCWSTR wide(const char16_t* text) { return reinterpret_cast<PCWSTR>(text); }

// "<device name><suffix>" in a buffer of kNameChars wide characters.
void valueName(AdapterContext* adapter, const DeviceContext* context, const char16_t* suffix, WCHAR* name) {
  name[0] = 0;
  ZtgmBuildDeviceValueName(adapter, context, name, kNameChars);
  // The append takes the buffer's size in bytes (100), whereas the name builder above takes it in
  // characters (50).
  ZtgmStringCatW(name, kNameChars * sizeof(WCHAR), wide(suffix));
}

// On failure the caller's value stays untouched; ZtgmReadHdmiFormat relies on that when it passes
// the live format word.
bool readSetting(AdapterContext* adapter, const DeviceContext* context, const char16_t* suffix, uint32_t* value) {
  WCHAR name[kNameChars];
  valueName(adapter, context, suffix, name);
  ULONG read = 0;
  if (ZtgmRegQueryDword(adapter, name, &read) != 0) return false;
  *value = read;
  return true;
}

void writeSetting(AdapterContext* adapter, const DeviceContext* context, const char16_t* suffix, uint32_t value) {
  WCHAR name[kNameChars];
  valueName(adapter, context, suffix, name);
  ULONG data = value;
  ZtgmRegSetValue(adapter, name, &data, sizeof(data));
}

uint32_t bitCount(uint32_t value) { return static_cast<uint32_t>(__builtin_popcount(value)); }

// Makes one list entry for a single scan bit and a single aspect bit; a mode that has several of
// them is passed in once per combination. The refresh rate fits 16 bits up to 655.35 Hz, 59.94 Hz
// being 5994.
void fill(HdmiFormatRecord* r, const ZtMode& mode, uint32_t number, uint32_t scan, uint32_t aspect, uint32_t pc) {
  r->number = number;
  r->width = static_cast<uint16_t>(mode.width);
  r->height = static_cast<uint16_t>(mode.height);
  r->interlaced = scan == kScanInterlaced ? 1 : 0;
  r->refresh = static_cast<uint16_t>(mode.refresh);
  r->reserved = 0;
  r->wide = aspect == 0x2 ? 1 : 0;
  r->pcMode = pc;
  ZTG_PRINT(1, "Number = 0x%08x,X = %d, Y = %d, RefreshRate = %d\n", number, mode.width, mode.height, mode.refresh);
}

}  // namespace

void ZtgmReadHdmiSignal(AdapterContext* adapter, DeviceContext* context) {
  if (!adapter || !context) return;
  uint32_t& signal = context->tail.hdmiSignal;
  if (!readSetting(adapter, context, u"Signal", &signal)) {
    signal = kHdmiSignalRgb;
    writeSetting(adapter, context, u"Signal", signal);
  }
  // Bits 1-3 of the monitor attributes line up with the signal bits after the shift. Attributes
  // 0x6 give 0x3, RGB and YCbCr 4:2:2, so a stored 0x4 is refused below and becomes RGB.
  const uint32_t supported = (context->monitorAttributes >> 1) & 0x7;
  if (signal == 0 || (signal & ~supported) != 0) {
    signal = kHdmiSignalRgb;
    writeSetting(adapter, context, u"Signal", signal);
  }
}

void ZtgmReadHdmiAutoMode(AdapterContext* adapter, DeviceContext* context) {
  if (!adapter || !context) return;
  uint32_t stored = 0;
  if (!readSetting(adapter, context, u"AutoMode", &stored)) writeSetting(adapter, context, u"AutoMode", 1);
  context->tail.hdmiAutoMode = 1;
}

void ZtgmReadHdmiFormat(AdapterContext* adapter, DeviceContext* context) {
  if (!adapter || !context) return;
  // A stored number is taken unchecked; ZtgmGetFormatDefaultSize copes with an index beyond the
  // list.
  if (readSetting(adapter, context, u"Format", &context->tvFormat)) return;
  for (uint32_t k = 0; context->biosModes && k < context->biosModeCount; ++k) {
    const ZtMode& mode = context->biosModes[k];
    if (!(mode.modeFlags & kModeFlagCea)) continue;
    // A mode with both scans counts as progressive here and one with both aspects as 4:3. Record
    // 4, progressive and 16:9 only, gives 0x20104.
    context->tvFormat = (k & 0xFF) | ((mode.scan & kScanProgressive) ? kHdmiFormatProgressive : kHdmiFormatInterlaced) |
                        ((mode.aspect & 0x1) ? kHdmiFormat4x3 : kHdmiFormat16x9);
    break;
  }
  writeSetting(adapter, context, u"Format", context->tvFormat);
}

void ZtgmInitHdmiDeviceSettings(AdapterContext* adapter, DeviceContext* context) {
  if (!adapter || !context) return;
  const ZtMode& native = context->preferredMode;
  // Width in the high half, height in the low half: 1920x1080 is 0x07800438.
  context->nativeSize = native.width << 16 | (native.height & 0xFFFF);
  // Only the bits from 16 up survive; the scan bit is set anew from tvInterlaced.
  uint32_t format = context->tvFormat & ~0xFFFFu;
  format |= context->tvInterlaced ? kHdmiFormatInterlaced : kHdmiFormatProgressive;
  const uint32_t aspect = native.aspect << 16;
  // The aspect stays if the native mode shares it. Format aspect 0x10000 with native aspect 0x2
  // becomes 0x20000, while a native aspect of 0x3 would leave it alone.
  if (!(format & aspect)) format = (format & ~0xFF0000u) | aspect;
  context->tvFormat = format;
  if (context->tail.hdmiAutoMode) writeSetting(adapter, context, u"Format", format);
  ZtgmReadHdmiSignal(adapter, context);
  if (!readSetting(adapter, context, u"AudioEnabled", &context->tail.hdmiAudioEnabled)) {
    context->tail.hdmiAudioEnabled = 1;
    writeSetting(adapter, context, u"AudioEnabled", 1);
  }
}

uint32_t ZtgmAddModesToHDMIFormatList(AdapterContext* adapter, DeviceContext* context, HdmiFormatRecord* out) {
  if (!adapter || !context || !out) return 1;
  ZTG_PRINT(1, "ZtgmAddModesToHDMIFormatList: Add CEA861 mode first.\n");
  const ZtMode* modes = context->biosModes;
  const uint32_t count = modes ? context->biosModeCount : 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ZtMode& mode = modes[k];
    // Hidden CEA modes get no entry, and the PC pass below passes over them too because their CEA
    // bit is set. The counting function does include them, so its sum is an upper bound for this
    // list.
    if ((mode.modeFlags & (kModeFlagCea | kModeFlagCeaHidden)) != kModeFlagCea) continue;
    for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
      if (!(mode.scan & scan)) continue;
      for (uint32_t aspect : {0x1u, 0x2u}) {
        if (!(mode.aspect & aspect)) continue;
        // Index 16, progressive, 16:9 gives 0x20110. A mode with both scans and both aspects takes
        // four entries, the progressive pair first.
        fill(out++, mode, (k & 0xFF) | scan << 8 | aspect << 16, scan, aspect, 0);
      }
    }
  }
  ZTG_PRINT(1, "ZtgmAddModesToHDMIFormatList: Add PC mode then.\n");
  for (uint32_t k = 0; k < count; ++k) {
    const ZtMode& mode = modes[k];
    if (mode.modeFlags & kModeFlagCea) continue;
    for (uint32_t scan : {kScanProgressive, kScanInterlaced})
      if (mode.scan & scan) fill(out++, mode, (k & 0xFF) | scan << 8, scan, 0, 1);
  }
  return 1;
}

uint32_t ZtgmCountHdmiFormatListModes(AdapterContext* adapter, DeviceContext* context) {
  if (!adapter || !context) return 0;
  uint32_t cea = 0, pc = 0;
  for (uint32_t k = 0; context->biosModes && k < context->biosModeCount; ++k) {
    const ZtMode& mode = context->biosModes[k];
    // Same bits as the fill loops test: two scans and two aspects count 4 for a CEA mode and 2 for
    // a PC mode, and a CEA mode without an aspect bit counts 0.
    const uint32_t scans = bitCount(mode.scan & (kScanProgressive | kScanInterlaced));
    if (mode.modeFlags & kModeFlagCea)
      cea += bitCount(mode.aspect & 0x3) * scans;
    else
      pc += scans;
  }
  context->tail.hdmiCeaFormatCount = cea;
  context->tail.hdmiPcFormatCount = pc;
  return cea + pc;
}

uint32_t ZtgmGetFormatDefaultSize(AdapterContext* adapter, DeviceContext* context, uint32_t format) {
  if (!adapter || !context) return 0;
  // For an HDTV output the format argument plays no part; the size comes from the HDTV context's
  // own format word.
  if (context->deviceType & kDevHdtv) {
    return ZtgmHdtvFormatSize(ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdtv)->tvFormat);
  }
  if (context->deviceType & kHdmiDevices) {
    // A format number from the registry may name a record the list does
    // not have; the output's native size stands for it then.
    const uint32_t k = format & 0xFF;
    if (context->biosModes && k < context->biosModeCount)
      return context->biosModes[k].width << 16 | (context->biosModes[k].height & 0xFFFF);
  }
  return context->nativeSize;
}

uint32_t ZtgmIsSizeNotWithin(uint32_t a, uint32_t b) {
  // The halves are compared separately because the packed numbers do not order by fit: 1280x1024
  // (0x05000400) is the smaller number than 1440x900 (0x05A00384), yet it is too tall, so the
  // result is 1. Equal sizes give 0.
  return ((a >> 16) > (b >> 16) || (a & 0xFFFF) > (b & 0xFFFF)) ? 1 : 0;
}

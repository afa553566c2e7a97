// HDMI output settings ("AudioEnabled", "AutoMode", "Format", "Signal"), the
// output-format number, and the format list the control utility offers for
// an HDMI output: the CEA-861 formats of its mode list first, then its PC
// modes.
#pragma once

#include <cstdint>

struct AdapterContext;
struct DeviceContext;

// Output-format number: bits 0-7 the record's index in the output's library
// mode list, bits 8-15 the scan bit, bits 16-23 the aspect bit.
constexpr uint32_t kHdmiFormatProgressive = 0x100, kHdmiFormatInterlaced = 0x200, kHdmiFormat4x3 = 0x10000,
                   kHdmiFormat16x9 = 0x20000;
// The signals an HDMI output sends.
constexpr uint32_t kHdmiSignalRgb = 0x1, kHdmiSignalYCbCr422 = 0x2, kHdmiSignalYCbCr444 = 0x4;

// One entry of the format list handed to the control utility.
struct HdmiFormatRecord {
  uint32_t number;     // format number; bits 16-31 are 0 for PC modes
  uint16_t width;
  uint16_t height;
  uint16_t interlaced; // 1 for the interlaced scan bit
  uint16_t refresh;    // hundredths of a hertz, low 16 bits
  uint16_t reserved;   // 0
  uint16_t wide;       // 1 for 16:9; 0 for PC modes
  uint32_t pcMode;     // 0 CEA-861, 1 PC mode
};
static_assert(sizeof(HdmiFormatRecord) == 20, "an HDMI format record is 20 bytes");

// Native size and format word of the output, then its signal and audio
// settings.
void ZtgmInitHdmiDeviceSettings(AdapterContext* adapter, DeviceContext* context);
// "Format" into the format word; when absent, the first CEA-861 record of the
// library list gives it and it is written back.
void ZtgmReadHdmiFormat(AdapterContext* adapter, DeviceContext* context);
// "AutoMode": created as 1 when absent; the output follows its monitor
// (auto-mode word 1) whatever the registry holds.
void ZtgmReadHdmiAutoMode(AdapterContext* adapter, DeviceContext* context);
// "Signal": absent, 0, or a signal the monitor cannot take becomes RGB and is
// written back.
void ZtgmReadHdmiSignal(AdapterContext* adapter, DeviceContext* context);
// Fills the format list; the caller provides room for the counted records.
// Returns 1.
uint32_t ZtgmAddModesToHDMIFormatList(AdapterContext* adapter, DeviceContext* context, HdmiFormatRecord* out);
// Counts the format list's CEA-861 and PC records, keeps both counts in the
// context and returns their sum.
uint32_t ZtgmCountHdmiFormatListModes(AdapterContext* adapter, DeviceContext* context);
// Packed size (width << 16 | height) an output format stands for.
uint32_t ZtgmGetFormatDefaultSize(AdapterContext* adapter, DeviceContext* context, uint32_t format);
// 1 when packed size a is wider or taller than b.
uint32_t ZtgmIsSizeNotWithin(uint32_t a, uint32_t b);

// The packed-pixel monitor query: how the monitor on a source's output
// channel wants its pixels at one resolution. With the packed-pixel monitor
// file the answer is the monitor configuration's mode of that resolution
// (the mode chosen for the channel by name, else the first of that size in
// the channel's orientations, preferring its input signal); the mode found
// becomes the channel's current mode and is kept in the selection history.
// With the EDID file the monitor's name says its grey-scale format.
#include "control/packed_pixel_monitor_query.h"

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_history.h"
#include "control/control_state.h"

namespace {

constexpr uint32_t kFileKindPackedPixel = 1, kFileKindEdid = 2;
constexpr uint32_t kEdidBlock = 128;
constexpr uint32_t kEdidGreyBits = 37;  // bit 6 a 12-bit panel, bit 5 a 10-bit one
constexpr uint32_t kSignalSubPixelGrey = 25;

// The monitor file's mode of the channel at `resolution`.
bool findMode(AdapterContext* a, DeviceContext* dc, uint32_t z, uint32_t resolution, MonitorConfigMode* mode) {
  MonitorConfigEntry entry{};
  if (!ZtgmFindMonitorConfigByName(a, dc->monitorConfigName, &entry)) return false;
  char name[kMonitorConfigTextBytes] = {};
  std::memcpy(name, dc->channelMode[z], sizeof(name) - 1);
  uint32_t index = 0;
  if (name[0] && ZtgmFindMonitorModeByName(&entry, name, mode, &index) && mode->dispAreaSize == resolution)
    return true;
  return ZtgmFindMonitorModeBySize(a, &entry, resolution, static_cast<int32_t>(dc->orientation[2 * z]),
                                   static_cast<int32_t>(dc->orientation[2 * z + 1]), dc->inputSignalType[z], mode,
                                   &index) == 0 &&
         mode->dispAreaSize == resolution;
}

// True when the text stands in the descriptor bytes of an EDID block,
// where the monitor's name is.
bool nameHas(const uint8_t* edid, const char* text) {
  constexpr uint32_t kFirst = 54, kEnd = 126;
  const size_t n = std::strlen(text);
  for (uint32_t at = kFirst; at + n <= kEnd; ++at)
    if (std::memcmp(edid + at, text, n) == 0) return true;
  return false;
}

// The grey-scale format the monitor's name names (0 none), given what the
// panel's EDID says it carries.
uint32_t formatOfName(const uint8_t* name, uint8_t greyBits, uint32_t* signal) {
  if (nameHas(name, "Color24")) {
    ZTG_PRINT(1, "      Set color 24bit mode!!\n");
    return 3;
  }
  if (nameHas(name, "Grayscale 12 bit") && (greyBits & 0x40)) {
    ZTG_PRINT(1, "      Set G12 format mode!!\n");
    return 2;
  }
  if (nameHas(name, "Grayscale 10 bit")) {
    ZTG_PRINT(1, "      Set G10 format mode!!\n");
    return 1;
  }
  if (nameHas(name, "Grayscale  8 bit")) {
    ZTG_PRINT(1, "      Set G8 format mode!!\n");
    *signal = kSignalSubPixelGrey;
    return 4;
  }
  return 0;
}

}  // namespace

uint32_t ZtgmQueryPackedPixelMonitorInfo(AdapterContext* adapter, const uint32_t* input, uint32_t* output) {
  if (!adapter || !input || !output) return kIoInvalidParameter;
  std::memset(output, 0, sizeof(PackedPixelModeAnswer));
  const uint32_t source = input[0];
  if (source >= 3) return kIoNoError;
  const AdapterContext::ChannelRecord& rec = adapter->channelRecords[source];
  DeviceContext* dc = rec.device ? ZtgmGetDeviceContextFromDeviceType(adapter, rec.device) : nullptr;
  if (!dc) return kIoNoError;
  auto* answer = reinterpret_cast<PackedPixelModeAnswer*>(output);
  const uint32_t z = rec.channel == 2 ? 1 : 0;
  const uint32_t resolution = input[1];
  answer->control[1] = rec.device;
  answer->control[2] = rec.channel;
  answer->control[3] = z;

  if (adapter->boardClass == kFileKindEdid) {
    // The monitor's name block (of the EDID copy the request names).
    const uint8_t* edid = dc->edid + (input[3] ? kEdidBlock : 0);
    uint32_t signal = 0;
    uint32_t format = formatOfName(edid, edid[kEdidGreyBits], &signal);
    if (format) {
      answer->found = 1;
    } else if (edid[kEdidGreyBits] & 0x40) {
      ZTG_PRINT(1, "      Set default G12 format mode!!\n");
      format = 2;
    } else if (edid[kEdidGreyBits] & 0x20) {
      ZTG_PRINT(1, "      Set default G10 format mode!!\n");
      format = 1;
    } else {
      ZTG_PRINT(1, "      Set default color 24bit mode!!\n");
      format = 3;
    }
    answer->inputSignalType = format;
    answer->displayPartComposition = signal;
    return kIoNoError;
  }
  if (!(adapter->boardClass & kFileKindPackedPixel)) return kIoNoError;
  MonitorConfigMode mode{};
  if (!findMode(adapter, dc, z, resolution, &mode)) return kIoNoError;
  answer->inputSignalType = mode.inputSignalType;
  answer->scanlineDirection = static_cast<uint32_t>(mode.scanlineDirection);
  answer->displayPartComposition = static_cast<uint32_t>(mode.displayPartComposition);
  ZtgmGetRedChannelFirstInfo(adapter, rec.device, &mode, &answer->redChannelFirstInformation, &answer->layoutCodes);
  const MonitorConfigTiming timing{static_cast<uint32_t>(mode.dispTmgType), mode.deviceTmg[kTmgDotClock],
                                   mode.deviceTmg[kTmgHActive], mode.deviceTmg[kTmgHBlanking],
                                   mode.deviceTmg[kTmgVActive], mode.deviceTmg[kTmgVBlanking]};
  uint32_t hertz = 0;
  if (ZtgmCalRefreshrateFromTmg(adapter, rec.device, &timing, &hertz)) answer->control[0] = hertz * 100;
  answer->found = 1;
  // The mode found is the channel's mode from now on.
  std::memset(dc->channelMode[z], 0, kMonitorConfigTextBytes);
  std::memcpy(dc->channelMode[z], mode.name, kMonitorConfigTextBytes - 1);
  ZtgmWritePackedPixelMonitorSelectHistory(adapter, rec.device, z, nullptr, mode.name, 0, kHistoryWriteMode);
  ZtgmDumpMonitorConfigMode(answer);
  return kIoNoError;
}

// The gray-scale monitor state the control code keeps per adapter: the
// gray-scale mode and LUTs of each packed-pixel output's two channels and
// the per-slot LUT-updated flags the present path polls.
#pragma once

#include <cstdint>

// Gray-scale modes of a channel.
constexpr uint32_t kGrayMode10 = 1, kGrayMode12 = 2, kGrayModeColor24 = 3, kGrayMode8 = 4, kGrayModeColor30 = 5;
// One record per display device (each of the sixteen device bits), so that
// every output an adapter sets up keeps its own tables.
constexpr uint32_t kGrayscaleOutputs = 16;
constexpr uint32_t kGrayscaleSlots = 3;
constexpr uint32_t kGraySlotLutUpdated = 0x8;

// One channel's LUTs as the registry keeps them: the gray tables as words,
// the colour tables as {R, G, B, 0} word records (the deep-colour table has
// room for the registry's full 16,384 bytes; its first 256 records are used).
struct GrayscaleChannel {
  uint32_t mode;
  uint32_t lutChanged;
  uint32_t lut8[256];
  uint32_t lut10[1024];
  uint32_t lut12[4096];
  uint32_t color24[256][4];
  uint32_t color32[1024][4];
};
static_assert(sizeof(GrayscaleChannel) == 8 + 1024 + 4096 + 16384 + 4096 + 16384, "the channel's tables");

struct GrayscaleOutput {
  uint32_t device;  // DeviceType bit; 0 free
  char pendingTypeName[256];  // the last monitor type asked for
  GrayscaleChannel channels[2];
  uint32_t loadedCodes[2];  // per channel: the depth codes whose table was read or set
};

struct GrayscaleState {
  GrayscaleOutput outputs[kGrayscaleOutputs];
  uint32_t slotFlags[kGrayscaleSlots];  // kGraySlotLutUpdated
  uint32_t slotLutDirty[kGrayscaleSlots];
  uint32_t rebootRequired;  // a monitor setting was deleted while forced reboots are on
};

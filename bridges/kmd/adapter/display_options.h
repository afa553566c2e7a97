// Display options read at start, the register steps that route the channels
// of a split packed-pixel monitor to a display controller and switch a
// controller's screen, the two register steps before a mode set, and the TV
// and HDTV format codes of the control utility and the custom-mode texts.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;
struct DeviceContext;

// Adapter option-word bits the display options switch.
constexpr uint32_t kOptionNewBiosInterface = 0x2000;
constexpr uint32_t kOptionDvi3dPanel = 0x20000;
constexpr uint32_t kOptionAtomPlatform = 0x100000;

// Channel codes handed to the device power switch.
constexpr uint32_t kChannelFirst = 1, kChannelSecond = 2, kChannelBoth = 3;

// The request of a split-channel routing: the display controller's device
// set, and the channel code the routing reports.
struct PackedPixelIgaPathRequest {
  uint32_t igaDevices;
  uint32_t channelCode;
};

// A custom-mode text holds at most this many bytes with its terminator.
constexpr uint32_t kHdtvModeTextBytes = 16;

void ZtgmReadDisplayOptions(AdapterContext* adapter);
void ZtgmSetIgaCr67Bit2(AdapterContext* adapter, uint32_t iga, BOOLEAN on);
void ZtgmSetIgaCr67Bit1(AdapterContext* adapter, uint32_t iga, BOOLEAN on);
uint32_t ZtgmSetPackedPixelIgaPath(AdapterContext* adapter, uint32_t slot, PackedPixelIgaPathRequest* request);
void ZtgmSetIgaScreenOnOff(AdapterContext* adapter, uint32_t slot, uint32_t* channelCode, uint32_t igaDevices);
void ZtgmEnsureLinearAddressing(AdapterContext* adapter);
void ZtgmSaveExtendedCrtcRegisters(AdapterContext* adapter);
uint32_t ZtgmMapTvFormatForDevice(const DeviceContext* context, uint32_t utilityCode);
// Text to code and code to text; 1 always. `text` of the second is
// kHdtvModeTextBytes long.
uint32_t ZtgmHdtvModeFromString(AdapterContext* adapter, const char* text, uint32_t unused, uint32_t deviceBit,
                                uint32_t* code);
uint32_t ZtgmHdtvModeToString(AdapterContext* adapter, uint32_t code, uint32_t deviceBit, char* text);

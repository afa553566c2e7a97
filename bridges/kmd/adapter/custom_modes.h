// Custom modes: desktop sizes the user adds for one output and one output
// format, shown inside the timing of an ordinary mode. The tables live in
// the adapter record, one per output, and in the registry as text.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

#include "mode_records.h"

struct AdapterContext;
struct DeviceContext;

constexpr uint32_t kCustomModeCapacity = 200;
constexpr uint32_t kCustomModeTextBytes = 9200;
constexpr uint32_t kOptionCustomModes = 0x10000;

ULONG ZtgmInitCustomModeTable(AdapterContext* adapter);
void ZtgmFreeCustomModeTables(AdapterContext* adapter);
uint32_t ZtgmReadCustomModeDataFromString(AdapterContext* adapter, const char* text, CustomMode* table,
                                          uint32_t expected, uint32_t device);
// The entry as the registry text holds it, with a terminating zero; the
// characters written before the zero, 0 when it does not fit.
uint32_t ZtgmFormatCustomModeText(AdapterContext* adapter, const CustomMode* entry, uint32_t device, char* out,
                                  uint32_t size);
ULONG ZtgmWriteCustomModeToRegistry(AdapterContext* adapter, const CustomModeTable* table, DeviceContext* context,
                                    uint32_t slot);
ULONG ZtgmWriteDeviceCustomModes(AdapterContext* adapter, uint32_t device);
ULONG ZtgmAddOneCustomMode(AdapterContext* adapter, DeviceContext* context, const CustomMode* entry, uint32_t kind);
ULONG ZtgmRemoveOneCustomMode(AdapterContext* adapter, DeviceContext* context, const CustomMode* entry);
ULONG ZtgmAddCustomModeForDevice(AdapterContext* adapter, uint32_t device, uint32_t format, uint32_t size,
                                 uint32_t timingSize);
// Width, height, bits per pixel and refresh (four 16-bit values) of each
// custom entry of the format; how many (out may be null).
uint32_t ZtgmEnumCustomModes(AdapterContext* adapter, uint32_t device, uint32_t format, uint16_t* out);
ULONG ZtgmFindCustomModeForFormat(AdapterContext* adapter, DeviceContext* context, uint32_t format, uint32_t* size);
// 1 when the output's view shows its format's default custom size or the
// format's standard size (always for an HDMI-class sink).
ULONG ZtgmIsCurrentModeDefaultForFormat(AdapterContext* adapter, DeviceContext* context);
// Sets (and applies again) or clears the custom-timing bit of the output's
// display controller while its view shows the output's current size; 0.
constexpr uint32_t kIgaCustomTiming = 0x100;
ULONG ZtgmToggleIgaCustomTiming(AdapterContext* adapter, DeviceContext* context, uint32_t device, uint32_t on);
ULONG ZtgmSetModeCustomFlags(AdapterContext* adapter, DeviceContext* context, uint32_t width, uint32_t height,
                             uint32_t timingWidth, uint32_t timingHeight);
ULONG ZtgmClearModeCustomFlags(AdapterContext* adapter, DeviceContext* context, uint32_t width, uint32_t height,
                               uint32_t timingWidth, uint32_t timingHeight);
ULONG ZtgmIsSurroundingModesEnabled(AdapterContext* adapter);

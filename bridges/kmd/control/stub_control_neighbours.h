// Neighbours the control code calls before they are built: the TV,
// gray-scale, multi-function and device/audio/thermal handlers, and the
// display and mode services the private IOCTLs reach. Each records its call
// and answers a failure; the code that builds a neighbour deletes its entry.
#pragma once

#include <cstdint>

#include <dxgk/dxgkrnl.h>

struct AdapterContext;
struct UtilEscape;

// Mode lists and mode set of a view: the view's variant count, the 80-byte
// records, the list rebuild and the mode set with the refresh override.
uint32_t ZtgmCountViewModeVariants(AdapterContext* adapter, uint32_t view);
uint32_t ZtgmFillVideoModeInformation(AdapterContext* adapter, uint32_t view, void* output, uint32_t outputLength);
void ZtgmRebuildViewModeList(AdapterContext* adapter, uint32_t view);
BOOLEAN ZtgmApplyForcedRefreshRate(AdapterContext* adapter, uint32_t view, const void* modeRequest);
// The three current-timing words of a view's device; false without a device record.
BOOLEAN ZtgmGetViewCurrentTiming(AdapterContext* adapter, uint32_t view, uint32_t words[3]);
// What the device records of the display code do not hold yet: whether an
// output carries HD audio and whether a CRT has a monitor-switch record;
// and the refresh of both audio codecs.
BOOLEAN ZtgmDeviceHasHdAudio(AdapterContext* adapter, uint32_t deviceBit);
BOOLEAN ZtgmDeviceHasMonitorSwitch(AdapterContext* adapter, uint32_t deviceBit);
void ZtgmUpdateHdmiAudioCodecs(AdapterContext* adapter);

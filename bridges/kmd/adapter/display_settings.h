// Display-settings records: the desktop settings of each view that the
// operating system reads at start (resolution, colour depth, refresh,
// attachment and position), written by the driver under the view's key of
// the current hardware profile.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

// Selection bits of word 7: which values a record writes.
constexpr uint32_t kSettingsAll = 0xFFF, kSettingsRefreshAndSize = 0xA80, kSettingsAttachment = 0x4;

struct MonitorSettingsRecord {
  uint32_t view;           // 0, 1 or 2
  WCHAR monitorKey[12];    // "Mon%08x" (OS versions up to 0x501)
  uint32_t selection;      // kSettings*
  uint32_t relativeX;      // Attach.RelativeX
  uint32_t relativeY;      // Attach.RelativeY
  uint32_t toDesktop;      // Attach.ToDesktop
  uint32_t bitsPerPel;     // DefaultSettings.BitsPerPel
  uint32_t fixedOutput;    // DefaultSettings.FixedOutput
  uint32_t flags;          // DefaultSettings.Flags
  uint32_t orientation;    // DefaultSettings.Orientation
  uint32_t refresh;        // DefaultSettings.VRefresh, hertz
  uint32_t reserved16;
  uint32_t xResolution;    // DefaultSettings.XResolution
  uint32_t reserved18;
  uint32_t yResolution;    // DefaultSettings.YResolution
};
static_assert(sizeof(MonitorSettingsRecord) == 80, "a display-settings record is twenty words");

uint32_t ZtgmWriteRegmodeKey(PCWSTR keyPath, const MonitorSettingsRecord* record);
void ZtgmWriteRegmodeKeyTree(AdapterContext* adapter, const MonitorSettingsRecord* record, PCWSTR keyPath);
void ZtgmWriteMonitorRegistryRecord(AdapterContext* adapter, const MonitorSettingsRecord* record);
void ZtgmFormatMonitorKeyName(AdapterContext* adapter, uint32_t deviceBit, WCHAR name[12]);
void ZtgmWriteViewMonitorDefaults(AdapterContext* adapter, uint32_t deviceBit, uint32_t view);
void ZtgmWriteMonitorRegistryDefaults(AdapterContext* adapter, uint32_t deviceBit, uint32_t view, uint32_t x,
                                      uint32_t y);
void ZtgmWriteBootMonitorDefaults(AdapterContext* adapter, uint32_t devices);
// The settings a commit leaves for the next start: view 0's attachment,
// colour depth, refresh and size from a 24-word mode request, written under
// view 0's key and under one "Mon%08x" subkey per active device bit.
void ZtgmFillRegmodeRecord(const uint32_t* request, MonitorSettingsRecord* record);
void ZtgmWriteRegmodeValues(AdapterContext* adapter, const MonitorSettingsRecord* record, uint32_t activeDevices);

// The monitor configuration table: the monitors a packed-pixel adapter may
// meet and the modes of each, read once at start from the packed-pixel
// monitor file or the EDID-list file, and the lookups on it.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

constexpr uint32_t kMonitorConfigTextBytes = 256;
constexpr uint32_t kMonitorIdBytes = 8;
constexpr uint32_t kMonitorTimingWords = 14;

// Stored input signal types.
constexpr uint32_t kSignalGray10 = 1;
constexpr uint32_t kSignalGray12 = 2;
constexpr uint32_t kSignalColor24 = 3;
constexpr uint32_t kSignalGray8 = 4;
constexpr uint32_t kSignalColor30 = 5;

struct MonitorConfigMode {
  char name[kMonitorConfigTextBytes];
  uint32_t dispAreaSize;  // width << 16 | height
  uint32_t inputSignalType;
  int32_t displayPartComposition;  // 1..8, -1 unknown
  int32_t scanlineDirection;       // 0..3, -1 unknown
  uint32_t inputChPartPos[4];      // x << 16 | y per input channel
  int32_t dispTmgType;             // 1 CUSTOM, 2 STANDARD, -1 unknown
  // DotClock (kHz), HActive, HBlanking, HBorder, HSyncOffset, HSyncPulseWidth,
  // HSyncPolarity, VActive, VBlanking, VBorder, VSyncOffset, VSyncPulseWidth,
  // VSyncPolarity, DEPolarity.
  uint32_t deviceTmg[kMonitorTimingWords];
};
static_assert(sizeof(MonitorConfigMode) == 256 + 4 * 23, "mode record");

// Indices into MonitorConfigMode::deviceTmg.
enum : uint32_t {
  kTmgDotClock = 0, kTmgHActive = 1, kTmgHBlanking = 2, kTmgVActive = 7, kTmgVBlanking = 8,
};

struct MonitorConfigEntry {
  char name[kMonitorConfigTextBytes];
  uint32_t monitorIdCount;
  char (*monitorIds)[kMonitorIdBytes];  // 7 characters and a NUL each
  uint32_t modeCount;
  MonitorConfigMode* modes;
  uint8_t* edid;  // 128 bytes, entries of the EDID-list file only
};

// ---------------------------------------------------------------- the packed-pixel file
NTSTATUS ZtgmParsePackedPixelMonitorConfigurationFile(AdapterContext* adapter, const char* text, ULONG length);
NTSTATUS ZtgmParseMonitorConfigEntry(AdapterContext* adapter, const char* text, ULONG length, const char* sectionName,
                                     ULONG nameLength, MonitorConfigEntry* entry);
NTSTATUS ZtgmParseMonitorConfigMode(AdapterContext* adapter, const char* text, ULONG length, const char* sectionName,
                                    ULONG nameLength, MonitorConfigMode* mode, uint32_t modeNumber);

// ---------------------------------------------------------------- lookups
// 1 when an entry's whole 256-byte name equals the key's; copies it to `out`.
ULONG ZtgmFindMonitorConfigByName(AdapterContext* adapter, const char* key256, MonitorConfigEntry* out = nullptr);
ULONG ZtgmFindMonitorConfigByMonitorId(AdapterContext* adapter, const char* id, MonitorConfigEntry* out);
ULONG ZtgmFindMonitorConfigByEdidId(AdapterContext* adapter, const char* id, uint32_t* composition);
ULONG ZtgmFindMonitorModeByName(const MonitorConfigEntry* entry, const char* name, MonitorConfigMode* out,
                                uint32_t* index);
NTSTATUS ZtgmFindMonitorModeBySize(AdapterContext* adapter, const MonitorConfigEntry* entry, uint32_t areaSize,
                                   int32_t directionA, int32_t directionB, uint32_t signalType,
                                   MonitorConfigMode* out, uint32_t* index);
// Empties the table, freeing what it holds (adapter removal).
void ZtgmFreeMonitorConfigTable(AdapterContext* adapter);

// ---------------------------------------------------------------- the EDID-list file
NTSTATUS ZtgmParseMonitorConfigurationFile(AdapterContext* adapter, const char* text, ULONG length);
void ZtgmBuildMonitorConfigFromEdid(AdapterContext* adapter, const uint8_t* edid, ULONG length,
                                    MonitorConfigEntry* entry);
void ZtgmGetEdidMonitorName(const uint8_t* edid, ULONG length, char* name256);
ULONG ZtgmEdidToMonitorId(const uint8_t* edidBytes8To11, char* id8);
NTSTATUS ZtgmAppendMonitorEdidSection(AdapterContext* adapter, const uint8_t* edid, ULONG length);
NTSTATUS ZtgmAddMonitorConfigFromEdid(AdapterContext* adapter, const uint8_t* edid, uint32_t length);
ULONG ZtgmFindStringInBuffer(const char* buffer, ULONG length, ULONG start, const char* string, ULONG stringLength,
                             ULONG* offset);

// The section "[name]" of a monitor file: its "[" and the end (the next "["
// after it, or the end of the text). 0 when the text has no such header.
ULONG ZtgmFindMonitorFileSection(const char* text, ULONG length, const char* name, ULONG nameLength, ULONG* begin,
                                 ULONG* end);

// The packed-pixel monitor selection history of each output and channel
// (monitor configuration, mode, orientation, LUT), the grey-scale LUTs, the
// connected monitor's id, which input channel carries the first part of a
// split picture, and the split channels' target bits.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;
struct MonitorConfigMode;

// Parts of a history read.
constexpr ULONG kHistoryReadName = 0x1, kHistoryReadMode = 0x2, kHistoryReadLut = 0x4;
// Parts of a history write.
constexpr ULONG kHistoryWriteName = 0x1, kHistoryWriteMode = 0x2, kHistoryWriteLut = 0x4,
                kHistoryWritePortrait = 0x8, kHistoryWriteLandscape = 0x10;

NTSTATUS ZtgmReadPackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel,
                                                 ULONG parts, char* name256, uint32_t* monitorType,
                                                 char* modeName256, uint32_t* lutState);
NTSTATUS ZtgmWritePackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel,
                                                  const char* name256, const char* text256, uint32_t monitorType,
                                                  ULONG parts);
NTSTATUS ZtgmDeletePackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t channel, uint32_t deviceBit,
                                                   ULONG parts);
NTSTATUS ZtgmWritePackedPixelLut(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel, uint32_t depthCode,
                                 const void* lut);
NTSTATUS ZtgmReadPackedPixelLut(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel, uint32_t depthCode,
                                void* buffer);
// Bytes of a depth code's LUT; 0 for a code that names none.
ULONG ZtgmPackedPixelLutBytes(uint32_t depthCode);
void ZtgmFillIdentityLut(AdapterContext* adapter, uint32_t depthCode, void* buffer);
NTSTATUS ZtgmQueryConnectedMonitorId(AdapterContext* adapter, uint32_t deviceBit);
void ZtgmGetRedChannelFirstInfo(AdapterContext* adapter, uint32_t deviceBit, const MonitorConfigMode* mode,
                                uint32_t* redChannelFirst, uint32_t* layoutCodes);

// The packed-pixel mode answer of the private interfaces.
struct PackedPixelModeAnswer {
  uint32_t inputSignalType;
  uint32_t scanlineDirection;
  uint32_t displayPartComposition;
  uint32_t layoutCodes;
  uint32_t redChannelFirstInformation;
  uint32_t control[4];
  uint32_t found;
};
static_assert(sizeof(PackedPixelModeAnswer) == 40, "ten words");
void ZtgmDumpMonitorConfigMode(const PackedPixelModeAnswer* answer);

// The history of one channel (0 Y, 1 Z) as detection reads it: TRUE when
// the output has one with a monitor type; the configuration name (256
// bytes, zero-filled first) and the type.
BOOLEAN ZtgmGetChannelHistory(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel, uint32_t* monitorType,
                              char* configName256);

uint32_t ZtgmDeviceChannelToTargetBit(AdapterContext* adapter, uint32_t deviceBit, uint32_t channel);
ULONG ZtgmTargetBitToDeviceChannel(AdapterContext* adapter, ULONG targetBit, PULONG channel);

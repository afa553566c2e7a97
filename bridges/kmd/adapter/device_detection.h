// What is connected to each output and with which monitor, and the choice at
// boot of the lit outputs and the primary one: detection into the output
// records, the EDID helpers of detection, the change test, the three-slot
// device history of packed-pixel adapters and the boot-time selection rules.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>
#include <ztbios/ztbios.h>

#include "device_context.h"

// A slot of the device history ("DeviceOld%xInfo", x = 0, 1, 2).
struct DeviceHistoryRecord {
  uint32_t device;       // 0 is stored as 1
  uint32_t location;     // 0 none, 1 first (Y), 2 second (Z) channel
  uint32_t connected;
  char monitorId[12];    // 0-terminated, zero-filled
};
static_assert(sizeof(DeviceHistoryRecord) == 24, "a device history record is six words");
constexpr uint32_t kHistorySlots = 3;

// Per-port detection result of the library (three words).
static_assert(sizeof(CBiosDetectPerPort) == 12, "the per-port detection record is 12 bytes");
static_assert(sizeof(CBiosMonitorAttribute) == 64, "the monitor attribute is 64 bytes");

// ---------------------------------------------------------------- detection
void ZtgmInitDisplayDevices(AdapterContext* adapter, uint32_t devices);
void ZtgmInitDeviceMonitorInfo(AdapterContext* adapter, uint32_t devices);
void ZtgmCopyMonitorConfigToDevice(AdapterContext* adapter, DeviceContext* context, const struct MonitorConfigEntry* entry,
                                   uint32_t listed);
uint32_t ZtgmAddEstablishedTimingToEdid(AdapterContext* adapter, uint32_t deviceBit, void* timingTable, uint8_t* edid,
                                        uint32_t packedSize, uint32_t refresh);
uint32_t ZtgmAddDetailedTimingToEdid(AdapterContext* adapter, uint32_t deviceBit, void* timingTable, uint8_t* edid,
                                     uint32_t packedSize, uint32_t refresh);
uint32_t ZtgmAddDviMonitorNameToEdid(AdapterContext* adapter, uint8_t* edid, uint32_t monitorType);
void ZtgmDumpDeviceInfo(AdapterContext* adapter, uint32_t deviceBit);
NTSTATUS ZtgmIsDeviceChanged(AdapterContext* adapter, uint32_t deviceBit, uint32_t oldConnected, uint32_t newConnected,
                             uint32_t* changed);
// Byte 127 made so that the 128 bytes of the block sum to 0 modulo 256.
void ZtgmFixEdidChecksum(uint8_t* block);
uint32_t ZtgmCountEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t length);
// Reads the output's EDID over its DDC bus: TRUE when the library read it.
BOOLEAN GETEDID_OLM(AdapterContext* adapter, uint8_t* buffer, uint32_t length, uint32_t deviceBit);

// ---------------------------------------------------------------- boot-time devices
BOOLEAN ZtgmIsFirstBootAfterInstall(AdapterContext* adapter);
BOOLEAN ZtgmHasPackedPixelHistory(AdapterContext* adapter);
NTSTATUS ZtgmReadDeviceHistory(AdapterContext* adapter, uint32_t slot, DeviceHistoryRecord* record);
void ZtgmBuildDeviceHistoryRecord(DeviceHistoryRecord* record, AdapterContext* adapter, uint32_t slot,
                                  BOOLEAN fromCurrentState);
void ZtgmPrintDeviceHistoryChange(AdapterContext* adapter, const DeviceHistoryRecord* oldRecord,
                                  const DeviceHistoryRecord* newRecord);
uint32_t ZtgmGetDeviceHistory(AdapterContext* adapter, uint32_t kind);
void ZtgmInitDevicesAtBoot(AdapterContext* adapter, uint32_t devices);
void ZtgmReadBootPreference(AdapterContext* adapter);
void ZtgmChooseBootDevices(AdapterContext* adapter, uint32_t lastSamm, uint32_t candidates, uint32_t pref,
                           uint32_t* out);
uint32_t ZtgmChooseBootTopology(AdapterContext* adapter, uint32_t set, BOOLEAN firstBoot);
uint32_t ZtgmBiosGetAlwaysOnDevice(AdapterContext* adapter, uint32_t set);
uint32_t ZtgmPickEmbeddedDefaultDevice(AdapterContext* adapter, uint32_t set);
uint32_t ZtgmGetAlwaysOnDeviceOfSet(AdapterContext* adapter, uint32_t set);
uint32_t ZtgmBiosCheckDeviceCombination(AdapterContext* adapter, uint32_t set);
uint32_t ZtgmGetDefaultPrimaryDevice(AdapterContext* adapter, uint32_t requested);
uint32_t ZtgmGetPrimaryDeviceOfSet(AdapterContext* adapter, uint32_t set);
void ZtgmSetPrimaryDevices(AdapterContext* adapter, uint32_t device);
uint32_t ZtgmReadPrimaryDevicesValue(AdapterContext* adapter);
uint32_t ZtgmGetDisplaysActivePreference(AdapterContext* adapter);
uint32_t ZtgmGetDefaultDeviceIfNone(AdapterContext* adapter, uint32_t set);
// Puts "Docking" in front of a wide value name of `chars` characters on
// systems up to 0x502 while docked, when the result stays below 50
// characters.
void ZtgmApplyDockingPrefix(AdapterContext* adapter, PWSTR valueName, ULONG chars);

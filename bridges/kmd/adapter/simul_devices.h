// The simultaneous-device table: in simultaneous mode each output the
// operating system sees may have a hidden companion showing the same
// picture. The control utility records the pairs; the table keeps them in
// the registry and answers which companions go with a set of outputs.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

// Nine DeviceType sets: 0 all devices, 1 OsDev1|OsDev2, 2 SimulDev1|SimulDev2,
// 3 OsDev1|SimulDev1, 4 OsDev1, 5 SimulDev1, 6 OsDev2|SimulDev2, 7 OsDev2,
// 8 SimulDev2.
struct SimulDeviceEntry {
  uint32_t words[9];
};
static_assert(sizeof(SimulDeviceEntry) == 36, "a simultaneous-device entry is 36 bytes");

struct SimulDeviceTable {
  uint32_t count;
  uint32_t capacity;
  SimulDeviceEntry* entries;  // pool block of capacity entries
  uint32_t dirty;             // a change not yet written
};

BOOLEAN ZtgmParseSimulDeviceEntry(AdapterContext* adapter, SimulDeviceEntry* entry, const char* text, ULONG length);
ULONG ZtgmFindSimulEntryIndex(AdapterContext* adapter, const SimulDeviceEntry* entry);
ULONG ZtgmUpdateSimulDeviceEntry(AdapterContext* adapter, const SimulDeviceEntry* entry, BOOLEAN save);
ULONG ZtgmSetSimultaneousEnable(AdapterContext* adapter, BOOLEAN enable, BOOLEAN persist);
void ZtgmFreeSimulDeviceTable(AdapterContext* adapter);
// Declared with the adapter steps: ZtgmLoadSimulDeviceTable,
// ZtgmSaveSimulDeviceTable; with the power code: ZtgmFindSimulDeviceEntry.
ULONG ZtgmLoadSimulDeviceTable(AdapterContext* adapter);
ULONG ZtgmSaveSimulDeviceTable(AdapterContext* adapter, ULONG first);
ULONG ZtgmFindSimulDeviceEntry(AdapterContext* adapter, ULONG devices, uint32_t* request36);

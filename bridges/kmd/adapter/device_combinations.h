// Device combinations for the control utility and mode setting: splitting a
// set over the two display controllers, the combinations the utility may
// offer, the connected target and source ids, a source's active targets,
// the lit outputs as the utility sees them, and the remembered light-on
// choice for a set of connected outputs.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

constexpr uint32_t kGetIdTarget = 0, kGetIdSource = 1;
constexpr uint32_t kLitDevicesSaved = 1;  // the kind that answers the set saved before

// Divides a set of one or two devices into the IGA1 device and the IGA2
// device (igas[0], igas[1]; igas may be null); TRUE when possible.
BOOLEAN ZtgmSplitDevicesToIgas(AdapterContext* adapter, uint32_t set, uint32_t* igas = nullptr);
// Utility device bits of each combination, at most `capacity`; the count, or
// capacity + 1 when the list was too small.
uint32_t ZtgmGetDeviceCombination(AdapterContext* adapter, uint32_t capacity, uint32_t* list);
uint32_t ZtMGetConnectedID(AdapterContext* adapter, uint32_t set, uint32_t kind, uint32_t bufferBytes, uint32_t* ids,
                           uint32_t* count);
uint32_t ZtgmNextDeviceBit(AdapterContext* adapter, uint32_t set, uint32_t* cursor);
uint32_t GetActiveTopology(AdapterContext* adapter, uint32_t source, uint32_t bufferBytes, uint32_t* targets,
                           uint32_t* count);
uint32_t ZtgmGetLitDevicesForUtility(AdapterContext* adapter, uint32_t kind);
NTSTATUS ZtgmSaveLightOnDevicesForConnection(AdapterContext* adapter, uint32_t connected, uint32_t lit);
NTSTATUS ZtgmGetLightOnDevicesForConnection(AdapterContext* adapter, uint32_t connected, uint32_t* lit);
// The set with its DVI-class outputs replaced by their target bits.
uint32_t ZtgmAddSplitChannelTargets(AdapterContext* adapter, uint32_t set);

// Steps of the adapter's add, start, initialisation and removal that belong
// to the power, clock, dynamic-clocking, thermal, power-up check, ACPI,
// timeout-dump, PCI bus-link and display-device code. The adapter code calls
// them in their place in its sequences; until that code lands they are
// recording stand-ins (stub_adapter_steps.cpp), each of which writes its
// name into the call log that the start-up tests read.
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "ztgm_os.h"

// ---------------------------------------------------------------- power states
// AddDevice: the power-setting notification with the physical device object.
NTSTATUS ZtgmRegisterPowerSettingCallback(AdapterContext* adapter, PDEVICE_OBJECT physicalDeviceObject);
// Removal: unregisters it when it was registered; returns 0.
ULONG ZtgmUnregisterPowerSettingCallback(AdapterContext* adapter);
// Stop: the display outputs off, before the video-BIOS library is unloaded.
void ZtgmStopDisplayOutputs(AdapterContext* adapter);

// ---------------------------------------------------------------- clock levels and power policy
// Registry "PowerChangePlan" into the adapter's plan word.
void ZtgmReadPowerChangePlan(AdapterContext* adapter);
// The library's default clock (MHz) of clock id 0 (MCLK), 4 (ECLK) or 5
// (ICLK) for a VCP state (0 maximum).
ULONG ZtgmGetDefaultClockFromVcp(AdapterContext* adapter, ULONG clockId, ULONG state);
void ZtgmReadInitialClocks(AdapterContext* adapter);
void ZtgmBuildClockLevels(AdapterContext* adapter);
void ZtgmInitVideoClockLevel(AdapterContext* adapter);

// ---------------------------------------------------------------- dynamic clocking and thermal sensor
void ZtgmInitialAmbrel(AdapterContext* adapter);
void ZtgmResetThermalSensor(AdapterContext* adapter);

// ---------------------------------------------------------------- power-up checks
// 1 when MMIO 0x850C bit 1 is set or could be set.
ULONG ZtgmReenableChip(AdapterContext* adapter);

// ---------------------------------------------------------------- ACPI
// Docking, lid and AC status from the platform firmware; returns 0.
ULONG ZtgmUpdateACPIStatus(AdapterContext* adapter);
// The display-output methods _DOD and _DOS; keeps the _DOD output.
NTSTATUS ZtgmEvaluateDodDos(AdapterContext* adapter);

// ---------------------------------------------------------------- timeout dump
// The boot register snapshot, taken once at initialisation.
void ZtgmSaveBootRegisters(AdapterContext* adapter, uint8_t* snapshot);

// ---------------------------------------------------------------- PCI bus link
// The fix-up of a device 0x9060 behind a 0x10B5 bridge on an 0x8086 host
// bridge with device 0x65xx, and the bus-link state (named here: the
// PCI code gives these two steps no names).
void ZtgmFixupBridge9060(AdapterContext* adapter);
void ZtgmSetBusLinkState(AdapterContext* adapter);

// ---------------------------------------------------------------- display devices
// The per-device no-EDID resolution tables: for each device type with a
// device context a 420-byte block and the 80-byte value name
// "NoEdidFakeResTBL" + the device's registry name (named here: the display
// code gives this step no name).
void ZtgmInitNoEdidFakeResTables(AdapterContext* adapter);
// The EDID check of the initialisation.
void EDIDCheck(AdapterContext* adapter);

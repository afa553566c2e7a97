// Steps of the adapter's initialisation that belong to the timeout-dump,
// PCI bus-link and display-device code. The adapter code calls
// them in their place in its sequences; until that code lands they are
// recording stand-ins (stub_adapter_steps.cpp), each of which writes its
// name into the call log that the start-up tests read.
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "ztgm_os.h"

// The power, clock-level, dynamic-clocking, thermal, power-up check and
// ACPI steps are declared with their code.
#include "acpi_methods.h"
#include "power_management.h"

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
// The EDID check of the initialisation.
void EDIDCheck(AdapterContext* adapter);

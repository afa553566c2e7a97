// Stand-ins of the add, start, initialisation and removal steps that belong
// to the power, clock, dynamic-clocking, thermal, power-up check, ACPI,
// timeout-dump, PCI bus-link and display-device code (adapter_steps.h).
// Each records its call by name in the call log the start-up tests read and
// does the least the adapter code needs of it; the code that owns the step
// replaces its function here.
#include <cstring>

#include "adapter_lifecycle.h"
#include "adapter_steps.h"
#include "bios_services.h"

// ---------------------------------------------------------------- power states
NTSTATUS ZtgmRegisterPowerSettingCallback(AdapterContext*, PDEVICE_OBJECT) {
  ZtgmStubRecord("ZtgmRegisterPowerSettingCallback");
  return STATUS_SUCCESS;
}

ULONG ZtgmUnregisterPowerSettingCallback(AdapterContext*) {
  ZtgmStubRecord("ZtgmUnregisterPowerSettingCallback");
  return 0;
}

void ZtgmStopDisplayOutputs(AdapterContext*) { ZtgmStubRecord("ZtgmStopDisplayOutputs"); }

// ---------------------------------------------------------------- clock levels and power policy
void ZtgmReadPowerChangePlan(AdapterContext*) { ZtgmStubRecord("ZtgmReadPowerChangePlan"); }

ULONG ZtgmGetDefaultClockFromVcp(AdapterContext*, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmGetDefaultClockFromVcp");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmGetDefaultClockFromVcp", 0));
}

void ZtgmReadInitialClocks(AdapterContext*) { ZtgmStubRecord("ZtgmReadInitialClocks"); }
void ZtgmBuildClockLevels(AdapterContext*) { ZtgmStubRecord("ZtgmBuildClockLevels"); }
void ZtgmInitVideoClockLevel(AdapterContext*) { ZtgmStubRecord("ZtgmInitVideoClockLevel"); }

// ---------------------------------------------------------------- dynamic clocking and thermal sensor
void ZtgmInitialAmbrel(AdapterContext*) { ZtgmStubRecord("ZtgmInitialAmbrel"); }
void ZtgmResetThermalSensor(AdapterContext*) { ZtgmStubRecord("ZtgmResetThermalSensor"); }

// ---------------------------------------------------------------- power-up checks
ULONG ZtgmReenableChip(AdapterContext*) {
  ZtgmStubRecord("ZtgmReenableChip");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmReenableChip", 1));
}

// ---------------------------------------------------------------- ACPI
// Docking, lid and AC status through the method evaluation: an answered
// method sets its bit of the ACPI-status mask (0x1 docking, 0x2 lid, 0x4 AC)
// and, for docking and lid, its status; an unanswered one clears the bit.
ULONG ZtgmUpdateACPIStatus(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmUpdateACPIStatus");
  struct Method {
    ULONG name;
    uint32_t bit;
    uint32_t* status;
  };
  const Method methods[] = {{ACPI_METHOD_NAME('Z', 't', 'D', 'K'), 0x1, &adapter->dockingStatus},
                            {ACPI_METHOD_NAME('Z', 't', 'L', 'D'), 0x2, &adapter->lidState},
                            {ACPI_METHOD_NAME('Z', 't', 'P', 'R'), 0x4, nullptr}};
  for (const Method& m : methods) {
    ULONG value = 0;
    if (ZtgmQueryACPIMethodStatus(adapter, m.name, &value, 0, nullptr)) {
      if (m.status) *m.status = value;
      adapter->acpiStatusMask |= m.bit;
    } else {
      adapter->acpiStatusMask &= ~m.bit;
    }
  }
  return 0;
}

// _DOD into a kept 148-byte copy of its output record (the child count reads
// the output ids from it), then _DOS with the argument 0, both evaluated on
// the adapter through the graphics kernel.
NTSTATUS ZtgmEvaluateDodDos(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmEvaluateDodDos");
  adapter->acpiOutputList = nullptr;
  adapter->acpiOutputCount = 0;
  const DXGKRNL_INTERFACE* iface = adapter->dxgkInterface;
  if (!iface || !iface->DxgkCbEvalAcpiMethod) return STATUS_NOT_SUPPORTED;
  const ULONG signature =
      adapter->osVersion > 0x600 ? ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE : ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE;
  ACPI_EVAL_INPUT_BUFFER_COMPLEX input;
  std::memset(&input, 0, sizeof(input));
  input.Signature = signature;
  input.MethodNameAsUlong = ACPI_METHOD_NAME('_', 'D', 'O', 'D');
  uint8_t output[kAcpiOutputBytes];
  std::memset(output, 0, sizeof(output));
  NTSTATUS status = iface->DxgkCbEvalAcpiMethod(iface->DeviceHandle, DXGK_ACPI_DEVICE_ADAPTER, &input,
                                                sizeof(input), output, sizeof(output));
  if (status < 0) return status;
  std::memset(&input, 0, sizeof(input));
  input.Signature = signature;
  input.MethodNameAsUlong = ACPI_METHOD_NAME('_', 'D', 'O', 'S');
  input.Size = sizeof(ACPI_METHOD_ARGUMENT);
  input.ArgumentCount = 1;
  input.Argument[0].Type = ACPI_METHOD_ARGUMENT_INTEGER;
  input.Argument[0].DataLength = sizeof(ULONG);
  input.Argument[0].Argument = 0;
  status = iface->DxgkCbEvalAcpiMethod(iface->DeviceHandle, DXGK_ACPI_DEVICE_ADAPTER, &input, sizeof(input), nullptr, 0);
  if (status < 0) return status;
  auto* copy = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kAcpiOutputBytes, ZTGM_POOL_TAG));
  if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(copy, output, kAcpiOutputBytes);
  adapter->acpiOutputList = copy;
  adapter->acpiOutputCount = reinterpret_cast<const ACPI_EVAL_OUTPUT_BUFFER*>(copy)->Count;
  adapter->acpiDisplaySwitching = 1;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- timeout dump
void ZtgmSaveBootRegisters(AdapterContext*, uint8_t*) { ZtgmStubRecord("ZtgmSaveBootRegisters"); }

// ---------------------------------------------------------------- PCI bus link
void ZtgmFixupBridge9060(AdapterContext*) { ZtgmStubRecord("ZtgmFixupBridge9060"); }
void ZtgmSetBusLinkState(AdapterContext*) { ZtgmStubRecord("ZtgmSetBusLinkState"); }

// ---------------------------------------------------------------- display devices
void ZtgmInitNoEdidFakeResTables(AdapterContext*) { ZtgmStubRecord("ZtgmInitNoEdidFakeResTables"); }
void EDIDCheck(AdapterContext*) { ZtgmStubRecord("EDIDCheck"); }

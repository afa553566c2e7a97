// Stand-in of the display-code services that the ACPI code calls: each
// records its call; the mappings return the bit they were given and the ACPI
// output index is what a test chooses (0: none). The display-device code
// replaces this file.
#include "acpi_methods.h"
#include "adapter_lifecycle.h"

ULONG ZtgmTranslateDviDeviceBit(AdapterContext*, ULONG deviceType) {
  ZtgmStubRecord("ZtgmTranslateDviDeviceBit");
  return deviceType;
}

ULONG ZtgmDeviceBitToAcpiIndex(ULONG) {
  ZtgmStubRecord("ZtgmDeviceBitToAcpiIndex");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmDeviceBitToAcpiIndex", 0));
}

ULONG ZtgmTargetBitToDeviceChannel(AdapterContext*, ULONG targetBit, PULONG channel) {
  ZtgmStubRecord("ZtgmTargetBitToDeviceChannel");
  if (channel) *channel = 0;
  return targetBit;
}

void ZtgmSetHdAudioEnable(AdapterContext*, ULONG) { ZtgmStubRecord("ZtgmSetHdAudioEnable"); }

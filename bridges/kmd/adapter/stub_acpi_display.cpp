// Stand-in of the display-code services that the ACPI code calls (the device
// bit translations are shared with the power code's stand-ins): each
// records its call; the mappings return the bit they were given and the ACPI
// output index is what a test chooses (0: none). The display-device code
// replaces this file.
#include "acpi_methods.h"
#include "adapter_lifecycle.h"

ULONG ZtgmDeviceBitToAcpiIndex(ULONG) {
  ZtgmStubRecord("ZtgmDeviceBitToAcpiIndex");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmDeviceBitToAcpiIndex", 0));
}

void ZtgmSetHdAudioEnable(AdapterContext*, ULONG) { ZtgmStubRecord("ZtgmSetHdAudioEnable"); }

// Stand-in of the HD-audio switch of the EDID code that the ACPI code calls:
// it records its call. The EDID code replaces this file.
#include "acpi_methods.h"
#include "adapter_lifecycle.h"


void ZtgmSetHdAudioEnable(AdapterContext*, ULONG) { ZtgmStubRecord("ZtgmSetHdAudioEnable"); }

// Stand-ins of the neighbour services that the power states, the clock
// levels and the power-up checks call: the display devices (HDMI audio
// outputs, device bits, simultaneous devices, the Int10 clock call), the execution core's interrupt switches, the display-controller
// power of the video-BIOS services, the thermal sensor,
// the ACPI status and the TV configuration. Each records its call; results
// come from ZtgmStubResult so tests can choose them. The owning subsystems
// replace these definitions.
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "power_management.h"

// ---------------------------------------------------------------- display devices



// The 0x4F14 set-clock call; the clock in units of 100 Hz.
ULONG ZtgmBiosInt10SetClock(AdapterContext* adapter, ULONG clockId, ULONG clock) {
  ZtgmStubRecord("ZtgmBiosInt10SetClock");
  return ZtgmBiosSetClock(adapter, clockId, clock);
}

// ---------------------------------------------------------------- execution core

// ---------------------------------------------------------------- video-BIOS services
ULONG ZtgmSetIgaDevicesPower(AdapterContext*, ULONG) {
  ZtgmStubRecord("ZtgmSetIgaDevicesPower");
  return 1;
}


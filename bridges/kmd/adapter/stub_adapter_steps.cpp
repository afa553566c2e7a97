// Stand-ins of the initialisation steps that belong to the PCI bus-link and
// display-device code (adapter_steps.h).
// Each records its call by name in the call log the start-up tests read and
// does the least the adapter code needs of it; the code that owns the step
// replaces its function here.
#include <cstring>

#include "adapter_lifecycle.h"
#include "adapter_steps.h"
#include "bios_services.h"

// ---------------------------------------------------------------- PCI bus link
void ZtgmFixupBridge9060(AdapterContext*) { ZtgmStubRecord("ZtgmFixupBridge9060"); }
void ZtgmSetBusLinkState(AdapterContext*) { ZtgmStubRecord("ZtgmSetBusLinkState"); }

// ---------------------------------------------------------------- display devices
void EDIDCheck(AdapterContext*) { ZtgmStubRecord("EDIDCheck"); }

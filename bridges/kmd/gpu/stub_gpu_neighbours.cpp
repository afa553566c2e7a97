// Stand-in of the control interfaces' device events
// until those land: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"

void ZtgmUnregisterDeviceEvent(KmdDevice*, PVOID, PVOID) { ZtgmStubRecord("ZtgmUnregisterDeviceEvent"); }

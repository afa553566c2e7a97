// Stand-ins of the control interfaces' device events, the submission
// code's ring commit and flush sequence and the recovery code's engine soft
// reset until those land: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_init.h"
#include "gpu/gpu_neighbours.h"

void ZtgmUnregisterDeviceEvent(KmdDevice*, PVOID, PVOID) { ZtgmStubRecord("ZtgmUnregisterDeviceEvent"); }

// Hands n written dwords to the chip: the write pointer moves past them.
void ZtgmAdvanceRing(AdapterContext* adapter, uint32_t dwords) {
  ZtgmStubRecord("ZtgmAdvanceRing");
  GpuRing& ring = adapter->gpu.ring;
  ring.write += dwords;
  ring.freeDwords = ring.freeDwords > dwords ? ring.freeDwords - dwords : 0;
}
void ZtgmEmitFlushSequence(AdapterContext*) { ZtgmStubRecord("ZtgmEmitFlushSequence"); }
void ZtgmSoftResetEngine(AdapterContext*) { ZtgmStubRecord("ZtgmSoftResetEngine"); }

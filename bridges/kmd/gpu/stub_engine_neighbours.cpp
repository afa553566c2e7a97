// Stand-ins of the neighbours that submission and the interrupt routine call
// (engine initialisation, video playback, the software cursor,
// display ports, HD audio) until those land: each
// records its call and does nothing else.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"

void ZtgmSetEngineWords(AdapterContext*) { ZtgmStubRecord("ZtgmSetEngineWords"); }
void ZtgmQueueVideoFrame(AdapterContext*, const struct _DXGKARG_SUBMITCOMMAND*) {
  ZtgmStubRecord("ZtgmQueueVideoFrame");
}
BOOLEAN ZtgmVideoFrameQueueStarted(AdapterContext*, uint32_t) { return FALSE; }
void ZtgmLogInterruptTime(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmLogInterruptTime"); }
void ZtgmQueueHdAudioStreamDpc(AdapterContext*) { ZtgmStubRecord("ZtKHdAudioStreamDpc"); }

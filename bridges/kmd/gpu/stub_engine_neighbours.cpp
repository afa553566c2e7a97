// Stand-ins of the neighbours that submission and the interrupt routine call
// (engine initialisation, video playback, the software cursor, packed-pixel
// outputs, display ports, stereo ports, HD audio) until those land: each
// records its call and does nothing else.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"

void ZtgmSetEngineWords(AdapterContext*) { ZtgmStubRecord("ZtgmSetEngineWords"); }
// The chip-14 ring reset: header, pointers and the ring registers, so that
// the chip-14 path has a ring to write.
void ZtgmResetRing(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmResetRing");
  GpuRing& ring = adapter->gpu.ring;
  if (!ring.base || ring.sizeDwords < 32) return;
  const uint32_t bytes = ring.sizeDwords * 4;
  std::memset(ring.base, 0, bytes);
  ring.base[0] = 64;
  ring.base[1] = 64;
  ring.base[2] = bytes & 0x03FFF000u;
  ring.write = ring.base + 16;
  ring.freeDwords = ring.sizeDwords - 16;
  if (!adapter->mmioBase) return;
  auto reg = [&](uint32_t offset, uint32_t value) {
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
  };
  reg(0x300E4, 2);
  reg(0x30048, 64);
  reg(0x3004C, 64);
  reg(0x30050, bytes & 0x03FFF000u);
  reg(0x30054, (ring.gpuAddress & ~0xFFFu) | 2 | (ring.gpuAddress < adapter->videoMemorySize ? 1 : 0));
}
void ZtgmQueueVideoFrame(AdapterContext*, const struct _DXGKARG_SUBMITCOMMAND*) {
  ZtgmStubRecord("ZtgmQueueVideoFrame");
}
BOOLEAN ZtgmVideoFrameQueueStarted(AdapterContext*, uint32_t) { return FALSE; }
void ZtgmLogInterruptTime(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmLogInterruptTime"); }
void ZtgmSoftwareCursorVblank(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmSoftwareCursorVblank"); }
void ZtgmFlipPackedPixelOutputs(AdapterContext*, uint32_t, BOOLEAN) { ZtgmStubRecord("ZtgmFlipPackedPixelOutputs"); }
uint32_t ZtgmSwapDviPortOrder(AdapterContext*, uint32_t devices) { return devices; }
void ZtgmSetStereoEye(AdapterContext*, uint32_t, BOOLEAN) { ZtgmStubRecord("ZtgmSetStereoEye"); }
uint32_t ZtgmHotPlugPortIndex(AdapterContext*, uint32_t) {
  ZtgmStubRecord("ZtgmHotPlugPortIndex");
  return static_cast<uint32_t>(ZtgmStubResult("ZtgmHotPlugPortIndex", 0));
}
void ZtgmQueueHdAudioStreamDpc(AdapterContext*) { ZtgmStubRecord("ZtKHdAudioStreamDpc"); }
void ZtgmCheckHdmiAudioClock(AdapterContext*) { ZtgmStubRecord("ZtgmCheckHdmiAudioClock"); }

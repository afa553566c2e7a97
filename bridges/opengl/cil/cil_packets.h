// Command words the chip-interface layer writes itself: register-write
// headers, per-engine waits and flushes, fence comparison, the pending-sync
// step, the pipeline flush that closes a frame of work and the flush and
// submit of every synchronisation point.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"

namespace zticd {

struct CmRegWriteHeader {
  uint32_t header;
  uint32_t group;
};
// 0x24000000 | f << 24 | (count - 1) << 16 | group << 10 | index << 2, each
// field masked to its width.
CmRegWriteHeader cmMakeRegWriteHeader24(uint32_t f, uint32_t count, uint32_t group, uint32_t index);

// One engine's row of the engine table.
struct CilEngineInfo {
  uint32_t group;
  uint32_t flushKind;
  uint32_t waitValue;
  uint32_t fenceFlag;
  uint32_t class14Kind;
};
extern const CilEngineInfo kCilEngines[kCilEngineCount];

// Fills the device's prepared control words for its chip class.
void cilFillControlWords(CilDevice* device);

void cilEmitEngineWait(CilDevice* device, uint32_t engine, uint32_t** cursor);
void cilEmitEngineWaitClass14(CilDevice* device, uint32_t engine, uint32_t** cursor);
void cilEmitEngineFlush(CilDevice* device, uint32_t engine, uint32_t** cursor);
void cilEmitEngineFlushClass14(CilDevice* device, uint32_t engine, uint32_t** cursor);
void cilEmitPendingSync(CilDevice* device, uint32_t** cursor);
// True when fence value y is newer than x.
bool cilFenceIsNewer(const CilDevice* device, uint32_t x, uint32_t y);
void cilAddFencePatchLocations(CmContext* context, uint32_t* location, uint32_t slot);
// Negative only when its own reservation fails.
HRESULT cilEmitPipelineFlush(CilDevice* device, uint32_t** cursor);
HRESULT cilFlushAndSubmit(CilDevice* device);
HRESULT cilWaitChipIdle(CilDevice* device, uint32_t* word);

}  // namespace zticd

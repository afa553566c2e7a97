// Make-current and lose-current of the back end. The first make-current of a
// context gives it its context-state buffer, the default state image and the
// initial register state; later ones only rebind.
#include "hw/device/hw_make_current.h"

#include <iterator>

#include "cil/alloc_thunks.h"
#include "cil/cil_device_open.h"
#include "cil/cil_packets.h"
#include "chip/cil_state_blocks.h"
#include "cil/cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/present/hw_drawables.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

constexpr uint32_t kInitialStateDwordsWide = 328 + 32;  // chip families 0x40000, 0x90000, 0x90001
constexpr uint32_t kInitialStateDwords = 274 + 32;
constexpr uint32_t kInitialStateAllocations = 6;
constexpr uint32_t kInitialStatePatches = 3 * (8 + 3);
constexpr uint32_t kLoseCurrentWaitDwords = 8;

// The initial register writes: a plain write, then masked writes {header,
// value, mask}.
constexpr uint32_t kPlainWriteHeader = 0x25001008;
constexpr uint32_t kPlainWriteValue = 1;
constexpr uint32_t kStagesWrittenWord = 0x4880F400;  // after the three stages' states
struct MaskedWrite {
  uint32_t header;
  uint32_t value;
  uint32_t mask;
};
constexpr MaskedWrite kInitialMaskedWrites[] = {
    {0x25000E85, 0x1, 0x1},      {0x25000E95, 0x200, 0x200}, {0x250059A5, 0, 0x8000},
    {0x2500581D, 0, 0x1},        {0x2500100D, 0, 0x4001FF00}, {0x25002991, 0xFF, 0xFFF},
    {0x25002995, 0xF, 0xFFF},    {0x25002A41, 0, 0xF},       {0x25003481, 0xFF, 0xFFF},
    {0x25003511, 0, 0xF},
};

// The feature buffer: 16 bytes, flags 2, placement word 4, kind 36.
constexpr uint32_t kFeatureBufferBytes = 16;
constexpr uint32_t kFeatureBufferFlags = 2;
constexpr uint32_t kFeatureBufferPlacement = 4;
constexpr uint32_t kFeatureBufferKind = 36;

bool wideInitialState(const CilDevice* device) {
  const uint32_t family = device->clientKind;
  return family == 0x40000 || family == 0x90000 || family == 0x90001;
}

AdapterInfo* infoOf(const HwContext* hw) { return hw->adapter ? hw->adapter->info : nullptr; }

// The context-state buffer of a context new on the chip, registered with the
// kernel through the adapter's command context. Made once: a make-current
// that failed after this step finds the buffer already there.
void createStateBuffer(HwContext* hw) {
  if (hw->stateBuffer || hw->stateBufferKernelSize) return;
  if (!hwInitContextMemory(hwHeadOf(hw)) || hw->stateBufferId < 0) return;
  AdapterInfo* info = infoOf(hw);
  if (info && info->adapterCmContext)
    cmAddHwContextBuffers(info->adapterCmContext, static_cast<D3DKMT_HANDLE>(hw->stateBufferId));
}

void createFeatureBuffer(HwContext* hw) {
  if (!hw->appFeatures || !(hw->appFeatures->flags & kHwFeatureFeatureBuffer) || hw->featureBuffer) return;
  void* block = nullptr;
  if (osAllocMem(sizeof(CilAllocRecord), kOsTagPool, &block) != kOsMemOk) {
    osDebugPrint(1, "osAlloc - Could not allocate memory \r\n");
    return;
  }
  auto* record = static_cast<CilAllocRecord*>(block);
  *record = {};
  CilAllocDesc desc = {kFeatureBufferBytes, kFeatureBufferFlags, kFeatureBufferPlacement, kFeatureBufferKind,
                       nullptr, record, 1, 0};
  if (cilAllocGpuMemory(&desc, &hw->device) < 0 || !record->allocation) {
    osFreeMem(record);
    return;
  }
  hw->featureBuffer = record;
  hw->featureBufferTag = kHwFeatureBufferTag;
}

// Everything a context needs on the chip before its first draw.
void initialiseChip(GlContext* gc, HwContext* hw) {
  hwUploadDefaultStateImage(hw);
  CmContext* cm = hw->cmContext;
  const uint32_t savedMask = cm->engineMask;
  cm->engineMask = hw->engineMask;
  cilDevicePostOpen(&hw->device);
  cm->engineMask = savedMask;
  hwEmitInitialState(hw);
  ffeSetupChipConstants(gc);
  hwInvalidateStateCache(hw);
  hw->chipReady = 1;
}

}  // namespace

int32_t hwMakeCurrent(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return FALSE;
  if (!hw->chipReady) createStateBuffer(hw);

  CmContext* cm = cmGetThreadContext(gc->lastOwnerSlot[1], hw->adapter);
  if (!cm) return FALSE;
  cmBindContext(cm, hwHeadOf(hw));
  cmResetEngines(cm);

  if (!hwCreateStreamBuffers(gc, hw)) return FALSE;

  // The window's surfaces and the bound objects are bound under the
  // shared-object lock: another context of the share group re-makes the
  // surfaces of a window both draw to under it.
  SharedObjectsGuard shared(gc);
  if (gc->drawFramebufferName != 0)
    hwBindDrawFramebuffer(gc, gc->framebuffers.draw, gc->framebuffers.draw);
  else
    hwBindWindowDrawBuffers(gc);
  if (gc->readFramebufferName != 0)
    hwBindReadFramebuffer(gc, gc->framebuffers.read, gc->framebuffers.read);
  else
    hwBindWindowReadBuffer(gc);

  if (hwDrawableStateValid(gc))
    gc->flags &= ~kGcFlagNoDrawSurfaces;
  else
    gc->flags |= kGcFlagNoDrawSurfaces;
  hw->dirty.rasterDirty |= kHwRasterDirtyDrawables;

  if (!hw->chipReady) initialiseChip(gc, hw);
  // A context whose emulation textures could not be made still draws: their
  // slots stay empty.
  hwCreateContextTextures(gc, hw);
  hwAttachDrawableSurfaces(gc);
  return TRUE;
}

int32_t hwLoseCurrent(GlContext* gc, int32_t flush) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return TRUE;
  SharedObjectsGuard shared(gc);
  if (flush) {
    void* const none[8] = {};
    hwSetRenderTargets(hw, 0, 0, 0, 0, none, nullptr, nullptr, 0);
    hwSetReadTargets(hw, nullptr, nullptr, nullptr);
    if (hw->device.waitPending & (1u << kHwLoseCurrentWaitEngine)) {
      uint32_t* cursor = nullptr;
      CmSpaceRequest request = {0, kLoseCurrentWaitDwords, 0, 0, &cursor, {0, 0}};
      if (cmReserveSpace(hw->cmContext, &request) >= 0 && cursor) {
        uint32_t* start = cursor;
        cilEmitEngineWait(&hw->device, kHwLoseCurrentWaitEngine, &cursor);
        request.dwords = static_cast<uint32_t>(cursor - start);
        cmCommitSpace(hw->cmContext, &request);
      }
      hw->device.waitPending &= ~(1u << kHwLoseCurrentWaitEngine);
    }
    hwFlushDrawable(gc, gc->drawDevice);
  }
  if (hw->cmContext) cmUnbindContext(hw->cmContext, hwHeadOf(hw));
  hwDetachDrawableSurfaces(gc);
  return TRUE;
}

void hwEmitInitialState(HwContext* hw) {
  const uint32_t dwords = wideInitialState(&hw->device) ? kInitialStateDwordsWide : kInitialStateDwords;
  uint32_t* cursor = nullptr;
  // Room also for the stage blocks' references: eight per stage, three more
  // on the families with an auxiliary block.
  CmSpaceRequest request = {0, dwords, kInitialStateAllocations, kInitialStatePatches, &cursor, {0, 0}};
  if (hw->cmContext && cmReserveSpace(hw->cmContext, &request) >= 0 && cursor) {
    uint32_t* start = cursor;
    // The initial state image, then each stage's constant-buffer addresses;
    // the one-dword state word follows only when all three stages were
    // written.
    cilWriteInitialState(&hw->device, &cursor);
    uint32_t written = 0;
    for (HwShaderStage& stage : hw->shaderStages) {
      const CilStageConstantMemory memory = {stage.kind, &stage.constantBlock, &stage.auxBlock, stage.auxOffsets};
      if (cilWriteStageConstantAddresses(&hw->device, &memory, &cursor)) ++written;
    }
    if (written == std::size(hw->shaderStages)) *cursor++ = kStagesWrittenWord;
    *cursor++ = kPlainWriteHeader;
    *cursor++ = kPlainWriteValue;
    for (const MaskedWrite& w : kInitialMaskedWrites) {
      *cursor++ = w.header;
      *cursor++ = w.value;
      *cursor++ = w.mask;
    }
    request.dwords = static_cast<uint32_t>(cursor - start);
    cmCommitSpace(hw->cmContext, &request);
  }
  createFeatureBuffer(hw);
}

void hwInvalidateStateCache(HwContext* hw) {
  for (uint32_t& v : hw->stateCache.values) v = 0xFFFFFFFFu;
  for (uint16_t& v : hw->stateCache.shortValues) v = 0xFFFF;
  for (auto& group : hw->samplerCaches)
    for (auto& stage : group)
      for (int32_t& sampler : stage) sampler = -1;
  // Only the stages with a program bound are sent again; the others have
  // nothing of their own to send.
  if (hw->vertexShaderState) hw->dirty.vertexStageDirty = 0xFFFFFFFFu;
  if (hw->geometryShaderState) hw->dirty.geometryStageDirty = 0xFFFFFFFFu;
  if (hw->pixelShaderState) hw->dirty.pixelStageDirty = 0xFFFFFFFFu;
  // The state just sent is in force: only 3D-engine blits and clear batches
  // from here on make a draw resend it.
  hw->blt3dDrawsSeen = hw->device.blt3dDrawCount;
  hw->modeRestoresSeen = hw->device.modeRestoreCount;
}

}  // namespace zticd

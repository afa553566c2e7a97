/*
 * Lays the captured vertices of successive segments end to end in one buffer per hardware context.
 * Before a segment is captured, hwReserveCaptureSpace computes the bytes needed from
 * capturedVertices and the capture stride, has hwGrowCaptureBuffer replace a missing or short
 * buffer, and points the stream-output binding just past the vertices already held.
 * capturedVertices is only read here, so the caller has to advance it between segments.
 */
#include "hw/hw_capture_flush.h"

#include <cstring>

#include "cil/cil_resource.h"
#include "cil/os_memory.h"
#include "context/gl_context.h"
#include "hw/hw_buffers.h"
#include "hw/hw_context.h"
#include "hw/hw_stage_state.h"

namespace zticd {

namespace {

constexpr uint32_t kGlOutOfMemory = 0x505;
constexpr uint32_t kCaptureStaticPlacement = 1;
constexpr uint32_t kLockRead = 1;
constexpr uint32_t kLockWrite = 2;

}  // namespace

bool hwGrowCaptureBuffer(GlContext* gc, HwContext* hw, uint32_t needed) {
  const uint32_t size = needed > kHwBatchCaptureMinBytes ? needed : kHwBatchCaptureMinBytes;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) {
    gcSetContextError(gc, kGlOutOfMemory);
    return false;
  }
  auto* fresh = static_cast<HwBuffer*>(block);
  std::memset(fresh, 0, sizeof(HwBuffer));
  fresh->storageSize = size;
  fresh->bindKind = kHwBindVertexData | kHwBindTransformFeedback;
  fresh->placementCode = kCaptureStaticPlacement;
  if (!hwCreateBufferResource(hw, &fresh)) {
    osFreeMem(fresh);
    // The vertices captured so far stay in the old buffer.
    gcSetContextError(gc, kGlOutOfMemory);
    return false;
  }
  HwBuffer* old = hw->batchCapture;
  if (old) {
    // Copies by buffer size, not by vertex count, and the smaller size bounds both sides.
    const uint32_t keep = old->storageSize < size ? old->storageSize : size;
    HwBufferLock from = {old, kLockRead, nullptr, 0};
    HwBufferLock to = {fresh, kLockWrite, nullptr, 0};
    if (hwLockBuffer(hw, &from)) {
      if (hwLockBuffer(hw, &to)) {
        std::memcpy(to.address, from.address, keep);
        HwBufferUnlock u = {fresh, 0};
        hwUnlockBuffer(hw, &u);
      }
      HwBufferUnlock u = {old, 0};
      hwUnlockBuffer(hw, &u);
    }
    hwDestroyBuffer(hw, &old);
  }
  // The destroy call above worked on a local pointer, so until this assignment batchCapture still
  // names the old buffer.
  hw->batchCapture = fresh;
  return true;
}

bool hwReserveCaptureSpace(GlContext* gc, HwContext* hw, uint32_t segmentVertices) {
  const uint32_t stride = hw->captureLayout.stride;
  // With stride 32, 100 vertices captured and 50 to come, 4800 bytes are needed and the binding
  // starts at 3200.
  const uint32_t needed = (segmentVertices + hw->capturedVertices) * stride;
  if ((!hw->batchCapture || hw->batchCapture->storageSize < needed) && !hwGrowCaptureBuffer(gc, hw, needed))
    return false;
  // Read only now, because growing may have replaced the buffer.
  HwBuffer* b = hw->batchCapture;
  const uint32_t offset = hw->capturedVertices * stride;
  hw->captureBinding = b;
  hw->captureBindingStride = stride;
  hw->captureBindingOffset = offset;
  hw->captureBindingSize = b->storageSize - offset;
  const CilResource* r = hwBufferResource(b);
  hw->streamOut.buffers[0] = {r ? r->allocations : nullptr, offset, b->storageSize - offset};
  hw->dirty.geometryStageDirty |= kHwStageFeedbackBits;
  return true;
}

void hwReleaseBatchCapture(HwContext* hw) { hwDestroyBuffer(hw, &hw->batchCapture); }

}  // namespace zticd

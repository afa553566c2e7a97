#include "hw/draw/hw_transform_feedback.h"

#include <cstring>

#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/svc_allocation.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_emit_state.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_stage_state.h"

namespace zticd {

namespace {

constexpr uint32_t kPatchAddress = 32;
constexpr uint32_t kPatchBufferAddress = 30;
constexpr uint32_t kGlSeparateAttribs = 0x8C8D;
// The engine whose class-14 wait and flush follow an offset store.
constexpr uint32_t kStoreEngine = 6;

HwContext* hwOf(GlContext* gc) { return gc ? gc->hw.device.hwContext : nullptr; }

uint32_t boundCount(const HwContext* hw) {
  const HwFeedbackRecord* r = hw->tf.bound;
  if (!r || r == &hw->tf.emptyRecord) return 0;
  return r->interleaved ? 1 : (r->bufferCount > kHwFeedbackBuffers ? kHwFeedbackBuffers : r->bufferCount);
}

uint32_t counterOffset(const HwContext* hw, uint32_t i) { return 36 + 4 * (hw->tf.offsetSlot & 7) + 4 * i; }

SvcAllocation* blockAllocation(const HwStreamOutCounter& c) { return c.block ? c.block->allocation : nullptr; }

// An address word at p[index] with its reference of `kind`.
void putAddress(HwContext* hw, uint32_t* base, uint32_t index, uint32_t kind, SvcAllocation* a, uint32_t slot,
                uint32_t offset, uint32_t address) {
  if (hw->cmContext && a) cmAddAllocationRef(hw->cmContext, kind, base, a, slot, 0, offset, index);
  base[index] = address;
}

void clearBindings(HwContext* hw) {
  for (int i = 0; i < kHwFeedbackBuffers; ++i) {
    hw->tf.bindings[i] = {};
    hw->streamOut.buffers[i] = {};
  }
  hw->dirty.geometryStageDirty |= kHwStageFeedbackBits;
}

}  // namespace

bool hwCreateStreamOutCounters(HwContext* hw) {
  HwTransformFeedbackState& tf = hw->tf;
  tf.streamOutActive = tf.queryWritten = tf.offsetsSaved = tf.saveAfterDraws = 0;
  tf.suspended = 0;
  tf.queryGenerated = 1;
  tf.bound = &tf.emptyRecord;
  return true;
}

bool hwEnsureStreamOutCounters(HwContext* hw) {
  for (HwStreamOutCounter& c : hw->tf.counters) {
    if (c.block) continue;
    void* block = nullptr;
    if (osAllocMem(sizeof(CilAllocRecord), kOsTagPool, &block) != kOsMemOk) return false;
    auto* record = static_cast<CilAllocRecord*>(block);
    *record = {};
    CilAllocDesc desc = {kHwCounterBlockBytes, 0, 0, kHwCounterBlockKind, nullptr, record, 1, 0};
    if (cilAllocGpuMemory(&desc, &hw->device) < 0 || !record->allocation) {
      osFreeMem(record);
      return false;
    }
    c.block = record;
    c.address = record->addressWord;
    c.fence = 0;
  }
  return true;
}

void hwDestroyStreamOutCounters(HwContext* hw) {
  for (HwStreamOutCounter& c : hw->tf.counters) {
    if (!c.block) continue;
    cilFreeGpuMemory(c.block, &hw->device);
    osFreeMem(c.block);
    c = {};
  }
}

void hwBindTransformFeedbackBuffers(GlContext* gc, HwContext* hw, uint32_t count) {
  if (count > kHwFeedbackBuffers) count = kHwFeedbackBuffers;
  if (count) hwEnsureStreamOutCounters(hw);
  for (uint32_t i = 0; i < count; ++i) {
    const IndexedBufferBinding& g = gc->transformFeedback.bindings[i];
    HwFeedbackBinding& b = hw->tf.bindings[i];
    HwStreamOutBuffer& so = hw->streamOut.buffers[i];
    b = {};
    so = {};
    const auto* buffer = g.object ? static_cast<const HwBuffer*>(g.object->backEnd) : nullptr;
    CilResource* r = buffer ? hwBufferResource(buffer) : nullptr;
    const uint32_t offset = g.offset > 0 ? static_cast<uint32_t>(g.offset) : 0;
    if (!r || buffer->storageSize < offset) continue;
    const uint32_t left = buffer->storageSize - offset;
    const uint32_t asked = g.size > 0 ? static_cast<uint32_t>(g.size) : 0;
    const uint32_t size = (asked == 0 || asked > left) ? (left & ~3u) : asked;
    b.resource = r;
    b.firstSubresource = 0;
    b.offset = offset;
    b.size = size;
    b.address = r->allocations ? r->allocations->addressWord : 0;
    so.allocation = r->allocations;
    so.offset = offset;
    so.size = size;
  }
  hw->dirty.geometryStageDirty |= kHwStageFeedbackBits;
}

void hwTransformFeedbackPreDraw(GlContext* gc, int32_t keepGenerated, int32_t keepWritten) {
  HwContext* hw = hwOf(gc);
  if (!hw || !gc->transformFeedback.active || hw->tf.suspended) return;
  HwTransformFeedbackState& tf = hw->tf;
  clearBindings(hw);
  tf.bound = &tf.emptyRecord;
  if (keepGenerated) {
    tf.savedGenerated = tf.queryGenerated;
    tf.queryGenerated = 0;
  }
  if (keepWritten) {
    tf.savedWritten = tf.queryWritten;
    tf.queryWritten = 0;
  }
  tf.savedGlActive = gc->transformFeedback.active;
  gc->transformFeedback.active = 0;
  gc->transformFeedback.suspended = 1;
  hw->transformFeedbackActive = 0;
  tf.savedSaveAfterDraws = tf.saveAfterDraws;
  tf.saveAfterDraws = 0;
  tf.suspended = 1;
}

void hwTransformFeedbackPostDraw(GlContext* gc, int32_t keepGenerated, int32_t keepWritten) {
  HwContext* hw = hwOf(gc);
  if (!hw || gc->transformFeedback.active || !hw->tf.suspended) return;
  HwTransformFeedbackState& tf = hw->tf;
  tf.bound = &tf.record;
  hwBindTransformFeedbackBuffers(gc, hw, tf.record.interleaved ? 1 : tf.record.bufferCount);
  if (keepGenerated) tf.queryGenerated = tf.savedGenerated;
  if (keepWritten) tf.queryWritten = tf.savedWritten;
  gc->transformFeedback.active = tf.savedGlActive;
  gc->transformFeedback.suspended = 0;
  hw->transformFeedbackActive = tf.savedGlActive;
  tf.saveAfterDraws = tf.savedSaveAfterDraws;
  tf.suspended = 0;
}

void hwSaveTransformFeedbackOffsets(GlContext*, HwContext* hw) {
  CmContext* cm = hw->cmContext;
  const uint32_t n = boundCount(hw);
  if (!cm || n == 0) return;
  const uint32_t engine = cm->currentEngine < 2 ? cm->currentEngine : 0;
  const bool class14 = cilChipClassOf(&hw->device) == kCilChipClass14;
  for (uint32_t i = 0; i < n; ++i) {
    HwStreamOutCounter& c = hw->tf.counters[i];
    const HwFeedbackBinding& b = hw->tf.bindings[i];
    if (!c.block) continue;
    const uint32_t o = counterOffset(hw, i);
    const uint32_t block = static_cast<uint32_t>(c.address);
    c.fence = static_cast<uint32_t>(cm->fenceValues[engine] + 1);
    hwReserveCommandSpace(hw, 8);
    uint32_t* p = hw->cmdCursor;
    p[0] = 0x4D012C00u | ((324 + 4 * i) & 0x3FC);
    putAddress(hw, p, 1, kPatchAddress, blockAllocation(c), i, o, block + o);
    uint32_t* q = p + 2;
    if (class14) {
      CilDevice* device = &hw->device;
      device->flushValue[kStoreEngine] = ++device->fenceValue[kStoreEngine];
      cilEmitEngineWaitClass14(device, kStoreEngine, &q);
      cilEmitEngineFlushClass14(device, kStoreEngine, &q);
    } else {
      *q++ = 0x55250020u;
      *q++ = c.fence;
    }
    q[0] = 0x43400001u;
    putAddress(hw, q, 1, kPatchAddress, blockAllocation(c), i, 80, block + 80);
    SvcAllocation* target = b.resource && b.resource->allocations ? b.resource->allocations->allocation : nullptr;
    putAddress(hw, q, 2, kPatchBufferAddress, target, i, b.offset, static_cast<uint32_t>(b.address) + b.offset);
    q[3] = 0;
    hw->cmdCursor = q + 4;
    hwCommitCommandSpace(hw);
  }
  hw->tf.offsetsSaved = 1;
}

void hwEmitTransformFeedbackOffsets(GlContext*, HwContext* hw) {
  CmContext* cm = hw->cmContext;
  const uint32_t n = boundCount(hw);
  if (!hw->tf.offsetsSaved || n == 0) return;
  const bool class14 = cilChipClassOf(&hw->device) == kCilChipClass14;
  const uint32_t engine = cm && cm->currentEngine < 2 ? cm->currentEngine : 0;
  for (uint32_t i = 0; i < n; ++i) {
    HwStreamOutCounter& c = hw->tf.counters[i];
    const HwFeedbackBinding& b = hw->tf.bindings[i];
    if (!c.block) continue;
    SvcAllocation* a = blockAllocation(c);
    SvcAllocation* target = b.resource && b.resource->allocations ? b.resource->allocations->allocation : nullptr;
    const uint32_t o = counterOffset(hw, i);
    const uint32_t block = static_cast<uint32_t>(c.address);
    uint32_t* p = hw->cmdCursor;
    p[0] = 0x43400001u;
    putAddress(hw, p, 1, kPatchAddress, a, i, 88, block + 88);
    putAddress(hw, p, 2, kPatchBufferAddress, target, i, b.offset, static_cast<uint32_t>(b.address) + b.offset);
    p[3] = 0;
    p[4] = 0x51008000u;
    p[5] = 0;
    p += 6;
    // The save's store may still be on its way: wait for its fence.
    const uint64_t submitted = cm ? cm->fenceValues[engine] : 0;
    const uint64_t completed =
        cm && cm->fenceCompleted ? cm->fenceCompleted(cm, cm->fenceObjects[engine]) : submitted;
    if (c.fence > completed && c.fence <= submitted) {
      if (class14) {
        if (c.fence > hw->tf.lastFenceWaited) {
          *p++ = 0x44010000u | (engine & 0xF) << 17 | (c.fence & 0xFFFF);
          hw->tf.lastFenceWaited = c.fence;
        }
      } else {
        *p++ = 0x19080000u;
        *p++ = c.fence;
      }
    }
    const uint32_t loads[4][2] = {{0x51408000u, o}, {0x51C08000u, 80}, {0x51408000u, 88},
                                  {class14 ? 0x4D010004u : 0x4D010190u, o}};
    for (const auto& l : loads) {
      p[0] = l[0];
      putAddress(hw, p, 1, kPatchAddress, a, i, l[1], block + l[1]);
      p += 2;
    }
    p[0] = 0x25002C02u | ((4 + 4 * i) & 0x3FC);
    putAddress(hw, p, 1, kPatchAddress, a, i, o, block + o);
    hw->cmdCursor = p + 2;
  }
}

void hwStartTransformFeedback(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  const GlslProgramObject* program = gc ? gc->glslInUse.program : nullptr;
  if (!hw || !program) return;
  HwTransformFeedbackState& tf = hw->tf;
  const bool separate = program->feedbackBufferMode == kGlSeparateAttribs;
  const HwVertexOutputs& outputs = gc->glslInUse.hasGeometryShader ? tf.geometryOutputs : hw->vertexOutputs;
  uint32_t n = program->varyingCount < tf.varyingCount ? program->varyingCount : tf.varyingCount;
  if (separate && n > kHwFeedbackBuffers) n = kHwFeedbackBuffers;
  if (n > kHwFeedbackDeclEntries) n = kHwFeedbackDeclEntries;
  uint32_t total = 0, strides = 0;
  tf.declCount = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const HwFeedbackVarying& v = tf.varyings[k];
    const uint32_t asked = v.componentMask & 0xF;
    const uint32_t written = v.outputRegister < kHwVertexOutputRegisters
                                 ? outputs.registers[v.outputRegister].writeMask & asked
                                 : 0;
    const uint32_t bytes = 4 * static_cast<uint32_t>(__builtin_popcount(written));
    if (separate) strides |= (bytes & 0x1F) << (5 * k);
    total += bytes;
    tf.decl[tf.declCount++] = {separate ? k : 0, v.outputRegister, asked, 0};
  }
  tf.record = {tf.decl, tf.declCount, separate ? strides : total, separate ? n : 1,
               static_cast<uint8_t>(separate ? 0 : 1), {}};
  hw->streamOut.interleaved = tf.record.interleaved;
  hw->dirty.geometryStageDirty |= kHwStageFeedbackBits;
  tf.streamOutActive = 1;
  hw->transformFeedbackActive = 1;
  tf.bound = &tf.record;
  hwBindTransformFeedbackBuffers(gc, hw, separate ? n : 1);
  tf.queryGenerated = tf.queryWritten = 1;
  tf.offsetsSaved = 0;
  tf.saveAfterDraws = 1;
}

void hwStopTransformFeedback(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  HwTransformFeedbackState& tf = hw->tf;
  const uint32_t n = boundCount(hw);
  for (uint32_t i = 0; i < n; ++i) {
    HwFeedbackBinding& b = tf.bindings[i];
    if (b.resource) {
      const HwResourceRange range = {b.resource, b.firstSubresource, 1, 1};
      hwMarkResourceWritten(&range, hw, kHwMarkStreamOut);
    }
  }
  clearBindings(hw);
  tf.streamOutActive = tf.activePrimitiveQueries ? 1 : 0;
  hw->transformFeedbackActive = 0;
  tf.bound = &tf.emptyRecord;
  tf.queryWritten = 0;
  tf.saveAfterDraws = 0;
}

void hwEndPrimitiveQuery(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  HwTransformFeedbackState& tf = hw->tf;
  if (tf.activePrimitiveQueries) --tf.activePrimitiveQueries;
  if (tf.activePrimitiveQueries || gc->transformFeedback.active) return;
  tf.streamOutActive = 0;
  tf.bound = &tf.emptyRecord;
  clearBindings(hw);
}

}  // namespace zticd

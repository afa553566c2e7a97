// SubmitCommand and PreemptCommand: each DMA buffer goes into the ring as a
// call framed by its HW context restore and save, followed by the fence
// writes through which the chip reports completion; the buffers in flight,
// the submission history, the HW context slot lists, the flush sequence, the
// ring restart, the idle wait and the engine busy rate.
#include "gpu/submission.h"

#include <cstring>
#include <initializer_list>

#include "adapter/adapter_lifecycle.h"
#include "adapter/agp_gart.h"
#include "gpu/engine_init.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/paging_buffer.h"
#include "gpu/ring_buffer.h"
#include "gpu/timeout_recovery.h"

// The code of the engine that the idle waits name: 22, the flush type of
// the wait that closes the engine's work (0x55200004 + 22 << 16 is the
// 0x55360004 of the paging flush); chip 14 carries its low four bits.
uint32_t g_ztEngineCode;

namespace {

constexpr uint32_t kEngineCode = 22;
constexpr uint32_t kControlBlockBytes = 64;
constexpr uint32_t kFifoWindowOffset = 0x10000;
constexpr uint32_t kFifoStatus = 0x48D1C;
constexpr uint32_t kEngineStatusGeneric = 0x3009C;
constexpr uint32_t kEngineStatusKorvu = 0x3005C;
constexpr uint32_t kKorvuTail = 0x3004C;
constexpr uint32_t kInterruptEnable1 = 0x8508;
constexpr uint32_t kQtDriverBit = 0x40000;
constexpr int64_t kIdleLimit = 15000000;       // 1.5 s in 100 ns units
constexpr int64_t kIdleLimitQt = 500000000;    // 50 s
constexpr uint32_t kIdlePollMicroseconds = 100;
constexpr NTSTATUS kBusyRateFailed = static_cast<NTSTATUS>(0x80004005);  // E_FAIL

uint32_t mmioRead(AdapterContext* adapter, uint32_t offset) {
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset));
}
void mmioWrite(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

bool isKorvu(const AdapterContext* adapter) { return adapter->genericChipId == 14; }

// Windows Vista and 7 with the graphics kernel's interface: the fourth fence
// copy and the read offset in word 21.
bool secondFenceCopy(const AdapterContext* adapter) {
  return (g_ztOsVersion == 0x600 || g_ztOsVersion == 0x601) && adapter->dxgkInterface != nullptr;
}

bool cursorInForce(const AdapterContext* adapter) { return adapter->softwareCursorEnabled != 0; }

// The submission lock: the clock-control pair when installed, else the
// software cursor's spin lock when the cursor created it (chip 14: the
// pair only), else none.
struct SubmissionLock {
  AdapterContext* adapter;
  KIRQL old;
  enum { kNone, kClockPair, kCursorSpinLock } kind;
};
SubmissionLock takeLock(AdapterContext* adapter, bool pairOnly) {
  SubmissionLock lock{adapter, 0, SubmissionLock::kNone};
  if (adapter->clockChangeEnter && adapter->clockChangeLeave) {
    adapter->clockChangeEnter(adapter, &lock.old);
    lock.kind = SubmissionLock::kClockPair;
  } else if (!pairOnly && adapter->gpu.cursorSpinLock) {
    KeAcquireSpinLock(adapter->gpu.cursorSpinLock, &lock.old);
    lock.kind = SubmissionLock::kCursorSpinLock;
  }
  return lock;
}
void releaseLock(const SubmissionLock& lock) {
  if (lock.kind == SubmissionLock::kClockPair) lock.adapter->clockChangeLeave(lock.adapter, lock.old);
  if (lock.kind == SubmissionLock::kCursorSpinLock) KeReleaseSpinLock(lock.adapter->gpu.cursorSpinLock, lock.old);
}

// The record beside the submitted part of the DMA buffer (the graphics
// kernel's memory: submission clears its present rectangles).
DmaBufferPrivateData* privateOf(const DXGKARG_SUBMITCOMMAND* args) {
  if (!args || !args->pDmaBufferPrivateData ||
      args->DmaBufferPrivateDataSize < args->DmaBufferPrivateDataSubmissionStartOffset + sizeof(DmaBufferPrivateData))
    return nullptr;
  return reinterpret_cast<DmaBufferPrivateData*>(static_cast<uint8_t*>(args->pDmaBufferPrivateData) +
                                                 args->DmaBufferPrivateDataSubmissionStartOffset);
}

uint32_t lengthDwords(const DXGKARG_SUBMITCOMMAND* args, const DmaBufferPrivateData* pd) {
  if (pd && pd->privateDma) return pd->commandLength / 4;
  if (args->DmaBufferSubmissionEndOffset <= args->DmaBufferSubmissionStartOffset) return 0;
  return (args->DmaBufferSubmissionEndOffset - args->DmaBufferSubmissionStartOffset) / 4;
}

uint64_t bufferAddress(const DXGKARG_SUBMITCOMMAND* args, const DmaBufferPrivateData* pd) {
  if (pd && pd->privateDma) return pd->privateAddress + pd->commandOffset + args->DmaBufferSubmissionStartOffset;
  return static_cast<uint64_t>(args->DmaBufferPhysicalAddress.QuadPart) + args->DmaBufferSubmissionStartOffset;
}

// A software-cursor present buffer that leaves the fence bookkeeping alone.
bool quietCursorBuffer(const AdapterContext* adapter, const DmaBufferPrivateData* pd) {
  return pd && (pd->flags & kPrivateCursorPresent) && cursorInForce(adapter) && secondFenceCopy(adapter);
}

uint32_t* flushPacket(uint32_t* c, uint32_t type, uint32_t v) {
  uint32_t third = 0x55000004u | ((type & 0x1F) << 16);
  if (type == 2 || type == 22) third += 0x200000u;
  c[0] = 0x55000008u;
  c[1] = v;
  c[2] = third;
  c[3] = v;
  c[4] = 0x18040000u;
  return c + 5;
}

uint32_t* put(uint32_t* c, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) *c++ = w;
  return c;
}

uint32_t* syncPair(AdapterContext* adapter, uint32_t* c, uint32_t which) {
  static const uint32_t codes[] = {0xE, 0xF, 0xC, 4};
  uint32_t v = 0xFFFF;
  if (which < 3) v = static_cast<uint32_t>(InterlockedIncrement(reinterpret_cast<volatile LONG*>(
                         &adapter->gpu.ring.syncCounters[which])));
  const uint32_t head = 0x44000000u | (codes[which] << 17) | (v & 0xFFFF);
  c[0] = head;
  c[1] = head | 0x10000u;
  return c + 2;
}

uint32_t* slotList(AdapterContext* adapter, uint32_t slot, bool save) {
  GpuEngineState& e = adapter->gpu.engine;
  return e.slotBuffer + kDefaultListDwords + slot * kSlotDwords + (save ? kRestoreListDwords : 0);
}
uint32_t slotListGpu(AdapterContext* adapter, uint32_t slot, bool save) {
  GpuEngineState& e = adapter->gpu.engine;
  return e.slotBufferGpu + 4 * (kDefaultListDwords + slot * kSlotDwords + (save ? kRestoreListDwords : 0));
}

// The HW context buffer the private data names, or null without one. A
// record of another context that Patch never reached carries the address
// Render found: the buffer takes it.
HwContextBuffer* contextBuffer(const DXGKARG_SUBMITCOMMAND* args, const DmaBufferPrivateData* pd) {
  if (!pd || !(pd->flags & kPrivateHwContext) || !pd->context) return nullptr;
  HwContextBuffer* buffer =
      ZtgmFindHwContextBuffer(static_cast<KmdContext*>(pd->context), pd->hwContextBufferId);
  if (buffer && pd->context != args->hContext && pd->patchCount == 0) buffer->address = pd->hwContextAddress;
  return buffer;
}

// Step 2 of a generic submission under the software cursor: the cursor's
// redraw, then the present rectangles of the flagged sources go into both
// dirty boxes of each, which is marked for a whole-surface redraw.
void mergeCursorRectangles(AdapterContext* adapter, DmaBufferPrivateData* pd) {
  GpuAdapterState& g = adapter->gpu;
  if (!adapter->softwareCursorEnabled || !(g_ztOsVersion == 0x600 || g_ztOsVersion == 0x601) || !g.cursorRedrawHook)
    return;
  if (!g.cursorRedrawDisabled) g.cursorRedrawHook(adapter);
  if (!pd || !pd->sourceMask) return;
  for (uint32_t s = 0; s < kPresentSources; ++s) {
    if (!(pd->sourceMask & (1u << s))) continue;
    const uint32_t* r = pd->presentRects[s];
    for (uint32_t* box : {g.dirtyBoxes[s][0], g.dirtyBoxes[s][1]}) {
      if (r[0] < box[0]) box[0] = r[0];
      if (r[1] < box[1]) box[1] = r[1];
      if (r[2] > box[2]) box[2] = r[2];
      if (r[3] > box[3]) box[3] = r[3];
    }
    g.cursorMovedFlags[s] |= 0xA;
  }
  pd->sourceMask = 0;
  for (uint32_t* r : pd->presentRects) {
    r[0] = r[1] = 0xFFFFFFFFu;
    r[2] = r[3] = 0;
  }
}

uint32_t* emitRestore(AdapterContext* adapter, uint32_t* c, const DmaBufferPrivateData* pd, HwContextBuffer* buffer,
                      uint32_t* image) {
  *image = 0;
  if (!buffer || !adapter->gpu.engine.slotBuffer) return put(c, {0, 0});
  ZTG_PRINT(2, "Submit HWCtxBuffer: %d\n", pd->hwContextBufferId);
  GpuEngineState& e = adapter->gpu.engine;
  if (!buffer->used) {
    *image = e.defaultImageGpu;
    buffer->used = 1;
  } else {
    *image = buffer->address;
  }
  slotList(adapter, e.currentSlot, false)[7] = *image;
  c = put(c, {ZtgmCallWord(kRestoreListDwords), slotListGpu(adapter, e.currentSlot, false)});
  GpuAdapterState& g = adapter->gpu;
  g.currentContext = static_cast<KmdContext*>(pd->context);
  g.currentBufferId = pd->hwContextBufferId;
  g.currentHwContextId = buffer->hwContextId;
  g.currentHwContextAddress = buffer->address;
  return c;
}

uint32_t* emitSave(AdapterContext* adapter, uint32_t* c, const DXGKARG_SUBMITCOMMAND* args,
                   const DmaBufferPrivateData* pd, HwContextBuffer* buffer, bool* slotUsed) {
  GpuEngineState& e = adapter->gpu.engine;
  *slotUsed = false;
  if (args->Flags & (kSubmitNull | kSubmitNullRendering)) {
    c = put(c, {0, 0});
  } else if (buffer && e.slotBuffer) {
    uint32_t* save = slotList(adapter, e.currentSlot, true);
    save[40] = buffer->address;
    save[47] = buffer->address;
    c = put(c, {ZtgmCallWord(kSaveListDwords), slotListGpu(adapter, e.currentSlot, true)});
    *slotUsed = true;
  } else {
    c = put(c, {ZtgmCallWord(kDefaultListDwords), e.slotBufferGpu});
  }
  if (!quietCursorBuffer(adapter, pd)) c = put(c, {kFenceIdWrite, args->SubmissionFenceId});
  return put(c, {kBufferEnd});
}

PendingBufferRecord* takeRecord(GpuEngineState& e) {
  PendingBufferRecord* r = e.pendingFree;
  if (r) e.pendingFree = r->next;
  return r;
}

void insertPending(AdapterContext* adapter, const DmaBufferPrivateData* pd, uint32_t fence, uint64_t address,
                   uint32_t dwords) {
  GpuEngineState& e = adapter->gpu.engine;
  PendingBufferRecord* r = takeRecord(e);
  if (!r) {
    ++e.pendingDropped;
    return;
  }
  *r = PendingBufferRecord{};
  r->flags = pd ? pd->flags : 0;
  r->fenceId = fence;
  r->gpuAddress = address;
  r->lengthDwords = dwords;
  ZtgmInsertListEntryAfter(&e.pendingHead, r);
  e.lastDmaAddress = address;
  e.lastDmaDwords = dwords;
}

void recordHistory(AdapterContext* adapter, uint32_t writeDword, uint32_t dwords) {
  GpuEngineState& e = adapter->gpu.engine;
  GpuRing& ring = adapter->gpu.ring;
  std::memmove(e.historyWrite, e.historyWrite + 1, (kRingHistoryEntries - 1) * 4);
  std::memmove(e.historyDwords, e.historyDwords + 1, (kRingHistoryEntries - 1) * 4);
  std::memmove(e.historyFence, e.historyFence + 1, (kRingHistoryEntries - 1) * 4);
  e.historyWrite[kRingHistoryEntries - 1] = writeDword;
  e.historyDwords[kRingHistoryEntries - 1] = dwords;
  e.historyFence[kRingHistoryEntries - 1] = ring.lastFenceWritten;
  ring.lastFenceWritten = 0;
}

void sentFence(AdapterContext* adapter, const DmaBufferPrivateData* pd, bool preempt, uint32_t fence) {
  GpuEngineState& e = adapter->gpu.engine;
  if (preempt) {
    e.lastSentPreempt = fence;
    e.lastKind = 0;
  } else if (!quietCursorBuffer(adapter, pd)) {
    e.lastSentDma = fence;
    e.lastKind = 1;
  }
}

bool engineIdle(const GpuEngineState& e) {
  return e.lastKind ? e.lastSentDma == e.lastCompletedDma : e.lastSentPreempt == e.lastCompletedPreempt;
}

BOOLEAN notifyThunk(PVOID context) { return ZtgmNotifyFenceProgress(static_cast<AdapterContext*>(context)); }

void engineReinit(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  if (adapter->subsystemId == 0x06B0 || adapter->subsystemId == 0x06B1) e.debugResetOnTimeout = 1;
  e.interruptOnce = 1;
  e.fenceProgressOnce = 1;
  e.lastKind = 1;
  ZtgmWaitForEngineIdle(adapter);
  ZtgmSetupEngineInterrupts(adapter);
  ZtgmRestartRing(adapter);
  ZtgmInitContextSwitchWords(adapter);
  ZtgmBuildHwContextSlots(adapter);
  e.engineState &= ~kEngineReinitPending;
}

void firstSubmission(AdapterContext* adapter, bool korvu) {
  GpuEngineState& e = adapter->gpu.engine;
  uint32_t* page = ZtgmFencePage(adapter);
  ZtgmWriteChipWord(page, e.suspendInProgress ? e.lastCompletedDma : 0xDEADBEEF);
  ZtgmWriteChipWord(page + (korvu ? 1 : 2), e.lastSentPreempt);
  if (e.engineFlags & kEngineFlagInitTable) {
    ZtgmEmitEngineInitTable(adapter);
    if (korvu) {
      ZtgmInitEngine2Context(adapter);
      ZtgmEmitEngineInitTable(adapter);
    }
    e.engineState |= kEngineReinitPending;
  }
  e.engineState &= ~kEngineFirstSubmission;
}

void afterRing(AdapterContext* adapter, bool wasIdle) {
  GpuEngineState& e = adapter->gpu.engine;
  if (wasIdle && !e.busy) {
    ZtgmLogEngineActivity(adapter, 1);
    e.busy = 1;
  }
  if (e.engineFlags & kEngineFlagSyncIdle) {
    ZtgmWaitForEngineIdle(adapter);
    if ((e.engineFlags & kEngineFlagInitTable) && adapter->dxgkInterface &&
        adapter->dxgkInterface->DxgkCbSynchronizeExecution) {
      BOOLEAN ignored = FALSE;
      adapter->dxgkInterface->DxgkCbSynchronizeExecution(adapter->dxgkInterface->DeviceHandle, notifyThunk, adapter, 0,
                                                         &ignored);
    }
  }
}

}  // namespace

uint32_t* ZtgmFencePage(AdapterContext* adapter) {
  GpuAdapterState& g = adapter->gpu;
  return reinterpret_cast<uint32_t*>(g.engine.fencePage ? g.engine.fencePage : g.sharePage);
}

void ZtgmLogEngineActivity(AdapterContext* adapter, uint8_t busy) {
  const uint32_t index = (adapter->engineActivityIndex + 1) % kEngineActivityEntries;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  adapter->engineActivityLog[index].busy = busy;
  adapter->engineActivityLog[index].time = now.QuadPart;
  adapter->engineActivityIndex = index;
}

void ZtgmInsertListEntryAfter(PendingBufferRecord** head, PendingBufferRecord* record) {
  record->previous = nullptr;
  record->next = *head;
  if (*head) (*head)->previous = record;
  *head = record;
}

void ZtgmFreeRetiredEntries(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  PendingBufferRecord* r = e.pendingHead;
  while (r) {
    PendingBufferRecord* next = r->next;
    // At or below the last completed fence, modulo 2^32.
    if (static_cast<int32_t>(r->fenceId - e.lastCompletedDma) <= 0) {
      if (r->previous) r->previous->next = r->next;
      if (r->next) r->next->previous = r->previous;
      if (e.pendingHead == r) e.pendingHead = r->next;
      r->previous = nullptr;
      r->next = e.pendingFree;
      e.pendingFree = r;
    }
    r = next;
  }
}

void ZtgmWaitFifoSpace(AdapterContext* adapter, uint32_t dwords) {
  GpuRing& ring = adapter->gpu.ring;
  GpuEngineState& e = adapter->gpu.engine;
  if (e.engineFlags & kEngineFlagNoFifoWait) return;
  uint32_t last = 0xFFFFFFFFu, repeats = 0, status = mmioRead(adapter, kEngineStatusGeneric);
  while (ring.fifoFree < dwords) {
    const uint32_t value = mmioRead(adapter, kFifoStatus);
    ring.fifoFree = value < 0x81000000u ? 512 - (value >> 24) * 4 : 0;
    if (ring.fifoFree >= dwords) break;
    if (value == last && ++repeats >= 0xFFFF) {
      const uint32_t now = mmioRead(adapter, kEngineStatusGeneric);
      if (now == status) return;
      status = now;
      repeats = 0;
    }
    last = value;
  }
}

void ZtgmWriteFifo(AdapterContext* adapter, const uint32_t* words, uint32_t count) {
  GpuEngineState& e = adapter->gpu.engine;
  if (!adapter->mmioBase) return;
  ZtgmWaitFifoSpace(adapter, count);
  // Every burst starts again at the window's base.
  auto* window = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + kFifoWindowOffset);
  for (uint32_t i = 0; i < count; ++i) WRITE_REGISTER_ULONG(window + i, words[i]);
  adapter->gpu.ring.fifoFree = adapter->gpu.ring.fifoFree > count ? adapter->gpu.ring.fifoFree - count : 0;
  (void)e;
}

void ZtgmAdvanceRing(AdapterContext* adapter, uint32_t dwords) {
  GpuRing& ring = adapter->gpu.ring;
  ring.freeDwords = ring.freeDwords > dwords ? ring.freeDwords - dwords : 0;
  if (isKorvu(adapter)) {
    ring.write += dwords;
    mmioWrite(adapter, kKorvuTail, static_cast<uint32_t>(ring.write - ring.base) * 4 & ~3u);
    return;
  }
  recordHistory(adapter, static_cast<uint32_t>(ring.write - ring.base), dwords);
  ring.write += dwords;
  const uint32_t kick[] = {0x240000C8u, static_cast<uint32_t>(ring.write - ring.base) * 4, 0, 0};
  ZtgmWriteFifo(adapter, kick, 4);
}

BOOLEAN ZtgmWriteRingSubmission(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args, uint32_t preemptFence) {
  GpuRing& ring = adapter->gpu.ring;
  GpuEngineState& e = adapter->gpu.engine;
  uint32_t* start = ZtgmReserveRingSpace(adapter, 32);
  if (!start) return FALSE;
  const DmaBufferPrivateData* pd = privateOf(args);
  const bool preempt = args == nullptr;
  const uint32_t fence = preempt ? preemptFence : args->SubmissionFenceId;
  uint32_t address = e.fencePageGpu;
  if (preempt) {
    address += 8;
  } else if (pd && (pd->flags & kPrivateCursorPresent) && cursorInForce(adapter)) {
    address += 0x30;
  }
  uint32_t* c = start;
  if (!preempt) {
    const uint32_t dwords = lengthDwords(args, pd);
    if (!(args->Flags & kSubmitRedirectedPresent) && dwords) {
      const uint64_t gpu = bufferAddress(args, pd);
      HwContextBuffer* buffer = contextBuffer(args, pd);
      uint32_t image = 0;
      c = put(c, {kBufferStart});
      c = emitRestore(adapter, c, pd, buffer, &image);
      c = put(c, {ZtgmCallWord(dwords), static_cast<uint32_t>(gpu)});
      insertPending(adapter, pd, fence, gpu, dwords);
      bool slotUsed = false;
      c = emitSave(adapter, c, args, pd, buffer, &slotUsed);
      if (slotUsed) ZtgmAdvanceHwContextSlot(adapter);
    }
  }
  const uint32_t copies = secondFenceCopy(adapter) ? 4 : 3;
  for (uint32_t k = 0; k < copies; ++k) {
    const uint32_t header = (k == 0 || k == 3) ? kFenceHeaderGeneric & ~kFenceInterruptBit : kFenceHeaderGeneric;
    const uint32_t target = k == 3 ? e.fencePageGpu + 0x50 : address;
    c = put(c, {header, target, fence});
    *c = static_cast<uint32_t>(c + 1 - ring.base) * 4;
    ++c;
  }
  c = ZtgmPadRingSequence(adapter, start, c);
  ring.lastFenceWritten = fence;
  ZtgmAdvanceRing(adapter, static_cast<uint32_t>(c - start));
  sentFence(adapter, pd, preempt, fence);
  return TRUE;
}

BOOLEAN ZtgmWriteRingSubmissionKorvu(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args,
                                     uint32_t preemptFence) {
  GpuRing& ring = adapter->gpu.ring;
  GpuEngineState& e = adapter->gpu.engine;
  uint32_t* start = ZtgmReserveRingSpace(adapter, 96);
  if (!start) return FALSE;
  const DmaBufferPrivateData* pd = privateOf(args);
  const bool preempt = args == nullptr;
  const uint32_t fence = preempt ? preemptFence : args->SubmissionFenceId;
  const uint32_t address = e.fencePageGpu + (preempt ? 4 : 0);
  uint32_t* c = start;
  if (!preempt) {
    const uint32_t dwords = lengthDwords(args, pd);
    if (!(args->Flags & kSubmitRedirectedPresent) && dwords) {
      HwContextBuffer* buffer = contextBuffer(args, pd);
      uint32_t image = 0;
      if (buffer) {
        image = buffer->used ? buffer->address : e.defaultImageGpu;
        buffer->used = 1;
        ZTG_PRINT(2, "Submit HWCtxBuffer: %d\n", pd->hwContextBufferId);
      }
      const uint32_t rounded = (image + 0x400F + ((e.imageLayout & 7) ? 0x10 : 0)) & ~0xFu;
      if (buffer)
        c = put(c, {0x5400280E, 0x54003406, 0x54001408, 0x54001802, 0x54001808, 0x54001C02, 0x29800000, image,
                    0x24207402, rounded, 0x54001804, 0x54001C04});
      const uint64_t gpu = bufferAddress(args, pd);
      c = put(c, {ZtgmCallWord(dwords), static_cast<uint32_t>(gpu)});
      insertPending(adapter, pd, fence, gpu, dwords);
      if (!(args->Flags & (kSubmitNull | kSubmitNullRendering))) {
        const uint32_t saved = buffer ? buffer->address : 0;
        const uint32_t savedRounded = (saved + 0x400F + ((e.imageLayout & 7) ? 0x10 : 0)) & ~0xFu;
        c = put(c, {0x54005803});
        c = syncPair(adapter, c, 0);
        c = put(c, {0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04, 0x54002C01});
        c = syncPair(adapter, c, 0);
        c = syncPair(adapter, c, 3);
        c = syncPair(adapter, c, 1);
        c = put(c, {0x54000802, 0x54000801});
        c = syncPair(adapter, c, 0);
        c = syncPair(adapter, c, 1);
        c = put(c, {0x18000080, 0x18000100});
        if (buffer) c = put(c, {0x4D837404, savedRounded});
        c = syncPair(adapter, c, 2);
        c = put(c, {0, 0, 0, 0, 0x54000810});
        c = syncPair(adapter, c, 1);
        if (buffer) c = put(c, {0x29000000, saved, 0x29000000, e.defaultImageGpu + 0x4200});
        c = syncPair(adapter, c, 1);
        if (buffer) {
          c = put(c, {0x4D010000, saved});
          c = syncPair(adapter, c, 1);
        }
        c = syncPair(adapter, c, 0);
        c = syncPair(adapter, c, 1);
        c = put(c, {0x250059A5, 0, 0x40000, 0x250059A9, 0, 0x40000});
      }
      if (!quietCursorBuffer(adapter, pd)) c = put(c, {kFenceIdWrite, fence});
    }
  }
  c = put(c, {kFenceHeaderKorvu & ~kFenceInterruptBit, address, fence, 0});
  c = syncPair(adapter, c, 0);
  c = syncPair(adapter, c, 1);
  c = put(c, {kFenceHeaderKorvu, address, fence, 0});
  if (adapter->revision16 == 0) {
    c = syncPair(adapter, c, 0);
    c = syncPair(adapter, c, 1);
    c = put(c, {kFenceHeaderKorvu & ~kFenceInterruptBit, e.secondFenceGpu, fence, 0});
  }
  c = ZtgmPadRingSequence(adapter, start, c);
  ring.lastFenceWritten = fence;
  ZtgmAdvanceRing(adapter, static_cast<uint32_t>(c - start));
  sentFence(adapter, pd, preempt, fence);
  return TRUE;
}

void ZtgmBuildHwContextSlots(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  if (!e.slotBuffer) return;
  uint32_t* d = e.slotBuffer;
  d = put(d, {0x54005803});
  d = flushPacket(d, 22, 1);
  d = put(d, {0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04, 0x54002C01});
  d = flushPacket(d, 22, 1);
  d = put(d, {0x54000802, 0x54000801, 0x18000080, 0x18000100});
  d = flushPacket(d, 29, 1);
  d = put(d, {0, 0, 0, 0, 0x54000810});
  d = flushPacket(d, 2, 1);
  flushPacket(d, 2, 1);
  for (uint32_t slot = 0; slot < e.slotCount; ++slot) {
    uint32_t* r = slotList(adapter, slot, false);
    put(r, {0x5400280E, 0x54003406, 0x54001408, 0x54001802, 0x54001808, 0x54001C02, 0x25000003, 0, 0, 0, 0x54001804,
            0x54001C04, 0x55220004, 0xFFFFFFFF});
    uint32_t* s = slotList(adapter, slot, true);
    s = put(s, {0x54005803});
    s = flushPacket(s, 22, 1);
    s = put(s, {0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04, 0x54002C01});
    s = flushPacket(s, 22, 1);
    s = put(s, {0x54000802, 0x54000801, 0x18000080, 0x18000100, 0x4C977400, 0});
    s = flushPacket(s, 29, 1);
    s = put(s, {0, 0, 0, 0, 0x54000810});
    s = flushPacket(s, 2, 1);
    s = put(s, {0x28008000, 0});
    s = flushPacket(s, 2, 1);
    s = put(s, {0x4D010000, 0});
    s = flushPacket(s, 2, 1);
    put(s, {0x250159A4, 0, 0});
  }
  e.currentSlot = 0;
}

void ZtgmAdvanceHwContextSlot(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  e.slotUsed = 1;
  if (++e.currentSlot >= e.slotCount) e.currentSlot = 0;
}

void ZtgmEmitFlushSequence(AdapterContext* adapter) {
  uint32_t* start;
  if (isKorvu(adapter)) {
    start = ZtgmReserveRingSpace(adapter, 264);
    if (!start) return;
    uint32_t* c = syncPair(adapter, start, 0);
    c = syncPair(adapter, c, 1);
    c = put(c, {0x54000808, 0});
    c = syncPair(adapter, c, 1);
    std::memset(c, 0, (264 - (c - start)) * 4);
    ZtgmAdvanceRing(adapter, 264);
    return;
  }
  start = ZtgmReserveRingSpace(adapter, 52);
  if (!start) return;
  uint32_t* c = ZtgmEmitFlushPacket(adapter, start, 22);
  c = ZtgmEmitFlushPacket(adapter, c, 2);
  c = put(c, {0x54000808});
  c = ZtgmEmitFlushPacket(adapter, c, 2);
  std::memset(c, 0, (52 - (c - start)) * 4);
  ZtgmAdvanceRing(adapter, 52);
}

void ZtgmRestartRing(AdapterContext* adapter) {
  GpuRing& ring = adapter->gpu.ring;
  if (!ring.base || ring.sizeDwords < 32) return;
  if (isKorvu(adapter)) {
    ZtgmResetRing(adapter);
    return;
  }
  const uint32_t bytes = ring.sizeDwords * 4;
  ring.base[0] = 64;
  ring.base[1] = 64;
  ring.base[2] = bytes & 0x03FFF000u;
  ring.write = ring.base + kControlBlockBytes / 4;
  ring.freeDwords = ring.sizeDwords - 16;
  std::memset(ring.write, 0, kControlBlockBytes);
  ring.base[0] += 64;
  ring.freeDwords -= 16;
  ring.write += kControlBlockBytes / 4;
  const uint32_t restart[] = {0x2C000000u, ring.gpuAddress, 0, 0};
  ZtgmWriteFifo(adapter, restart, 4);
}

BOOLEAN ZtgmWaitForEngineIdle(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  const bool korvu = isKorvu(adapter);
  const int64_t limit = !korvu && (adapter->featureFlags & kQtDriverBit) ? kIdleLimitQt : kIdleLimit;
  LARGE_INTEGER start{}, now{};
  bool first = true;
  while (!engineIdle(e)) {
    ZtgmQuerySystemTime(&now);
    if (first) {
      start = now;
      first = false;
    } else if (now.QuadPart - start.QuadPart >= limit) {
      const uint32_t statusRegister = korvu ? kEngineStatusKorvu : kEngineStatusGeneric;
      ZTG_PRINT(0, "Engine status(%x): %x  \n", statusRegister, mmioRead(adapter, statusRegister));
      ZTG_PRINT(0, "LastSentDMAFenceID[0] = 0x%x, LastDMAFenceID[0] = 0x%x\n", e.lastSentDma, e.lastCompletedDma);
      ZTG_PRINT(0, "LastSentPreemptFenceID[0] = 0x%x, LastPreemptFenceID[0] = 0x%x\n", e.lastSentPreempt,
                e.lastCompletedPreempt);
      ZTG_PRINT(0, "Last DMA buffer address: %x  \n", static_cast<uint32_t>(e.lastDmaAddress));
      ZTG_PRINT(0, "Last DMA buffer size: %x  \n", e.lastDmaDwords);
      ZTG_PRINT(0, "to display DMA buffer in wdb:dd  %x l%x \n", static_cast<uint32_t>(e.lastDmaAddress),
                e.lastDmaDwords);
      if (korvu) {
        ZTG_PRINT(0, "Current RB CMD: %x  \n", mmioRead(adapter, 0x30068));
        ZTG_PRINT(0, "Current DMA CMD: %x  \n", mmioRead(adapter, 0x30064));
      }
      if (e.debugResetOnTimeout) ZtgmRecoverHungEngine(adapter);
      ++e.idleTimeouts;
      return FALSE;
    }
    KeStallExecutionProcessor(kIdlePollMicroseconds);
  }
  return TRUE;
}

NTSTATUS ZtgmQueryEngineBusyRate(AdapterContext* adapter, uint32_t* percent) {
  GpuEngineState& e = adapter->gpu.engine;
  ZtgmEngineActivityEntry log[kEngineActivityEntries];
  std::memcpy(log, adapter->engineActivityLog, sizeof(log));
  const uint8_t newest = static_cast<uint8_t>(adapter->engineActivityIndex);
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  if (newest == e.busySampleIndex) {
    *percent = e.busy ? 100 : 0;
    return STATUS_SUCCESS;
  }
  int64_t busy = 0, total = 0;
  int64_t from = e.busySampleTime;
  uint8_t state = log[e.busySampleIndex].busy;
  for (uint8_t i = static_cast<uint8_t>(e.busySampleIndex + 1);; ++i) {
    const int64_t span = log[i].time - from;
    if (state) busy += span;
    total += span;
    from = log[i].time;
    state = log[i].busy;
    if (i == newest) break;
  }
  const int64_t tail = now.QuadPart - from;
  if (state) busy += tail;
  total += tail;
  e.busySampleIndex = newest;
  e.busySampleTime = now.QuadPart;
  if (total <= 0 || busy > total) return kBusyRateFailed;
  *percent = static_cast<uint32_t>(busy * 100 / total);
  return STATUS_SUCCESS;
}

NTSTATUS ZtGSubmitCommand(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args) {
  adapter = ZtgmFindAdapter(adapter, args->EngineOrdinal);
  GpuEngineState& e = adapter->gpu.engine;
  const SubmissionLock lock = takeLock(adapter, false);
  mergeCursorRectangles(adapter, privateOf(args));
  const bool wasIdle = engineIdle(e);
  ZTG_PRINT(2, "ZtGSubmitCommand() entered.\n");
  ZtgmFreeRetiredEntries(adapter);
  if (e.engineState & kEngineFirstSubmission) firstSubmission(adapter, false);
  e.currentSubmissionFence = args->SubmissionFenceId;
  if (e.engineState & kEngineReinitPending) engineReinit(adapter);
  if ((adapter->flags & kAdapterFlagGartChanged) && !(args->Flags & kSubmitRedirectedPresent)) {
    ZtgmEmitFlushSequence(adapter);
    adapter->flags &= ~kAdapterFlagGartChanged;
  }
  const DmaBufferPrivateData* pd = privateOf(args);
  DXGKARG_SUBMITCOMMAND video;
  if (!(args->Flags & (kSubmitNull | kSubmitPaging | kSubmitRedirectedPresent | kSubmitNullRendering | kSubmitFlip)) &&
      pd && (pd->flags & (kPrivateVideoReset | kPrivateVideoQueue))) {
    video = *args;
    ZtgmQueueVideoFrame(adapter, &video, pd);
    args = &video;
  }
  ZtgmWriteRingSubmission(adapter, args, 0);
  afterRing(adapter, wasIdle);
  releaseLock(lock);
  return STATUS_SUCCESS;
}

NTSTATUS ZtGSubmitCommandKorvu(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args) {
  adapter = ZtgmFindAdapter(adapter, args->EngineOrdinal);
  GpuEngineState& e = adapter->gpu.engine;
  const SubmissionLock lock = takeLock(adapter, true);
  const bool wasIdle = engineIdle(e);
  ZTG_PRINT(2, "ZtGSubmitCommand() entered.\n");
  if (e.engineState & kEngineFirstSubmission) firstSubmission(adapter, true);
  e.currentSubmissionFence = args->SubmissionFenceId;
  if (e.engineState & kEngineReinitPending) engineReinit(adapter);
  if ((adapter->flags & kAdapterFlagGartChanged) && !(args->Flags & kSubmitRedirectedPresent)) {
    ZtgmEmitFlushSequence(adapter);
    adapter->flags &= ~kAdapterFlagGartChanged;
  }
  ZtgmWriteRingSubmissionKorvu(adapter, args, 0);
  afterRing(adapter, wasIdle);
  releaseLock(lock);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgSubmitCommand(const HANDLE hAdapter, const DXGKARG_SUBMITCOMMAND* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  if (isKorvu(adapter)) {
    ZtGSubmitCommandKorvu(adapter, args);
  } else {
    ZtGSubmitCommand(adapter, args);
  }
  GpuEngineState& e = adapter->gpu.engine;
  if (e.interruptOnce) {
    e.interruptOnce = 0;
    e.mask1 |= (adapter->featureFlags & kQtDriverBit) ? 1 : 5;
    if (adapter->mmioBase) mmioWrite(adapter, kInterruptEnable1, e.mask1);
  }
  return STATUS_SUCCESS;
}

NTSTATUS ZtGPreemptCommand_mrd(const HANDLE hAdapter, const DXGKARG_PREEMPTCOMMAND* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  adapter = ZtgmFindAdapter(adapter, args->EngineOrdinal);
  const SubmissionLock lock = takeLock(adapter, isKorvu(adapter));
  ZTG_PRINT(2, "ZtGPreemptCommand_mrd() entered.\n");
  adapter->gpu.engine.currentPreemptFence = args->PreemptionFenceId;
  if (isKorvu(adapter)) {
    ZtgmWriteRingSubmissionKorvu(adapter, nullptr, args->PreemptionFenceId);
  } else {
    ZtgmWriteRingSubmission(adapter, nullptr, args->PreemptionFenceId);
  }
  releaseLock(lock);
  return STATUS_SUCCESS;
}

void ZtgmResetSubmissionState(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  g_ztEngineCode = kEngineCode;
  e.engineState = kEngineFirstSubmission;
  e.engineFlags = kEngineFlagInitTable;
  e.interruptOnce = 1;
  e.lastCompletedDma = e.lastCompletedPreempt = e.lastSentDma = e.lastSentPreempt = 0;
  e.currentSubmissionFence = e.currentPreemptFence = 0;
  e.lastKind = 1;
  e.busy = 0;
  e.slotCount = (adapter->featureByte & 0x4) ? kMaxHwContextSlots : 8;
  e.currentSlot = 0;
  e.pendingHead = nullptr;
  e.pendingFree = nullptr;
  for (uint32_t i = kPendingRecordPool; i-- > 0;) {
    e.pendingPool[i].next = e.pendingFree;
    e.pendingFree = &e.pendingPool[i];
  }
  adapter->gpu.ring.flushCounter = 1;
  adapter->gpu.ring.fifoFree = 0;
  // Busy-rate samples start now, at the newest activity entry.
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  e.busySampleIndex = static_cast<uint8_t>(adapter->engineActivityIndex);
  e.busySampleTime = now.QuadPart;
  if (isKorvu(adapter) && adapter->ringMapped && !adapter->gpu.ring.base) {
    adapter->gpu.ring.base = static_cast<uint32_t*>(adapter->ringMapped);
    adapter->gpu.ring.gpuAddress = adapter->ringOffset;
    adapter->gpu.ring.sizeDwords = adapter->ringSize / 4;
  }
}

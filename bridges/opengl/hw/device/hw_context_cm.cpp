// The adapter's command contexts: index 0 for work without a GL context, one
// per thread slot for the GL contexts made current on that slot; binding a
// hardware context to one of them, and the refill callback every command
// buffer calls.
#include <cstddef>
#include <cstring>

#include "chip/cil_surface_slots.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/vidmem_suballoc.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_profiles.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "icd/icd_process.h"

namespace zticd {

uint32_t cmTableSizeCount = cmSlotBase(kCmSlotKinds - 1) + 1;

namespace {

constexpr uint32_t kStateBufferSlotKind = 99;
constexpr uint32_t kBufferHeaderWord = 0x10032009;
constexpr uint32_t kBufferHeaderDwords = 4;
constexpr uint32_t kCachedListContexts = 4;

// The adapter whose kernel part a command context submits through: the
// kernel part opens the adapter record.
static_assert(offsetof(AdapterRecord, kernel) == 0, "the adapter record begins with its kernel part");
AdapterInfo* infoOf(const CmContext* cm) {
  if (!cm || !cm->adapter) return nullptr;
  return reinterpret_cast<const AdapterRecord*>(cm->adapter)->info;
}

// The adapter's pair table, as the allocation manager reads it: two words
// per command-context index.
CmContext** pairTableOf(CmContext* cm) {
  AdapterInfo* info = infoOf(cm);
  return info ? &info->contextPairs[0][0] : nullptr;
}

void freeEngineBuffers(CmContext* cm) {
  for (CmEngine& e : cm->engines) {
    osFreeMem(e.staging);
    e.staging = nullptr;
  }
}

}  // namespace

BOOL cmCreateContext(uint32_t index, AdapterRecord* adapter, CmContext** slot) {
  AdapterInfo* ac = adapter ? adapter->info : nullptr;
  if (!ac || index >= static_cast<uint32_t>(kMaxCommandContexts)) return FALSE;
  void* block = nullptr;
  if (osAllocMem(sizeof(CmContext), kOsTagPool, &block) != kOsMemOk) return FALSE;
  CmContext* cm = static_cast<CmContext*>(block);
  *slot = cm;
  cm->contextIndex = index;
  cm->isDefault = index == 0 ? 1 : 0;
  cm->adapter = &adapter->kernel;
  cm->engineCount = hwMultiEngineQuery ? cmQueryEngineCount(cm) : 1;
  cm->bufferCallback = cmRefillBuffer;
  cm->contextTable = pairTableOf;
  cm->dumpEnabled = hwSettings.ZTGDW_Dump_Command_Data;
  static_assert(sizeof(cm->dumpPath) <= sizeof(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path));
  std::memcpy(cm->dumpPath, hwSettings.ZTGSZ_ChipImage_Command_Dump_Path, sizeof(cm->dumpPath) - 1);
  for (uint32_t i = 0; i < cm->engineCount; ++i) {
    void* staging = nullptr;
    if (osAllocMem(kCmStagingBytes, kOsTagPool, &staging) != kOsMemOk) return FALSE;
    cm->engines[i].staging = static_cast<uint8_t*>(staging);
  }
  if (!cmCreateKernelContexts(cm)) return FALSE;
  // The sub-allocator's busy test reads these fences: without them every
  // block this context's submissions use would look idle at once.
  if (index != 0 && adapter->kernel.subAllocator && !hwInstallFences(cm)) return FALSE;
  if (index != 0) cmInstallTimestampCallbacks(cm);
  // Other threads' fence checks read the pair table and the record it names
  // under the sub-allocator's lock: the pair enters it, under that lock,
  // once the record is complete.
  MmHeap* heap = adapter->kernel.subAllocator;
  if (heap) EnterCriticalSection(heap->lock);
  ac->contextPairs[index][0] = cm;
  ac->contextPairs[index][1] = cm;
  if (heap) LeaveCriticalSection(heap->lock);
  return TRUE;
}

uint32_t cmDestroyContext(CmContext** slot) {
  CmContext* cm = *slot;
  if (!cm) return 0;
  const uint32_t index = cm->contextIndex;
  cmDestroyKernelContexts(cm);
  if (AdapterInfo* ac = infoOf(cm)) {
    // The sub-allocator's fence checks of another thread read the pair table
    // and then this record and its fences under the sub-allocator's lock: the
    // pair leaves the table under it, before the fences and the record are
    // freed (once it is gone, the uses this context recorded count as
    // passed and no check reads its fences).
    MmHeap* heap = cm->adapter ? cm->adapter->subAllocator : nullptr;
    if (heap) EnterCriticalSection(heap->lock);
    if (index < static_cast<uint32_t>(kMaxCommandContexts) && ac->contextPairs[index][0] == cm) {
      ac->contextPairs[index][0] = nullptr;
      ac->contextPairs[index][1] = nullptr;
    }
    if (heap) LeaveCriticalSection(heap->lock);
  }
  hwRemoveFences(cm);
  freeEngineBuffers(cm);
  if (index != 0) cmRemoveTimestampQueries(cm);
  osFreeMem(cm);
  *slot = nullptr;
  return index;
}

CmContext* cmGetThreadContext(int32_t threadSlot, AdapterRecord* adapter) {
  AdapterInfo* ac = adapter ? adapter->info : nullptr;
  if (!ac || threadSlot < 0 || threadSlot >= kMaxThreadSlots) return nullptr;
  CmContext*& entry = ac->threadContexts[threadSlot];
  if (entry) return entry;
  // Threads making contexts current and threads detaching take and give
  // back indices at the same time: the table changes under the adapter lock.
  EnterCriticalSection(&ac->adapterLock.cs);
  int32_t index = 1;
  while (index < kMaxCommandContexts && ac->contextInUse[index]) ++index;
  if (index < kMaxCommandContexts) ac->contextInUse[index] = 1;
  LeaveCriticalSection(&ac->adapterLock.cs);
  // Every index is taken: there is no command context to give.
  if (index == kMaxCommandContexts) {
    osDebugPrint(1, "CM: no free command context index\n");
    return nullptr;
  }
  if (!cmCreateContext(static_cast<uint32_t>(index), adapter, &entry)) {
    cmDestroyContext(&entry);
    hwFreeContextIndex(ac, static_cast<uint32_t>(index));
    return nullptr;
  }
  return entry;
}

void hwFreeContextIndex(AdapterInfo* ac, uint32_t index) {
  if (index >= static_cast<uint32_t>(kMaxCommandContexts)) return;
  EnterCriticalSection(&ac->adapterLock.cs);
  ac->contextInUse[index] = 0;
  LeaveCriticalSection(&ac->adapterLock.cs);
}

void cmReleaseThreadContext(int32_t threadSlot, AdapterRecord* adapter) {
  AdapterInfo* ac = adapter ? adapter->info : nullptr;
  if (!ac || threadSlot < 0 || threadSlot >= kMaxThreadSlots) return;
  CmContext*& entry = ac->threadContexts[threadSlot];
  if (!entry) return;
  const uint32_t index = cmDestroyContext(&entry);
  if (index > 0) hwFreeContextIndex(ac, index);
}

// The command context keeps the bound context as the head it reads.
void cmBindContext(CmContext* cm, HwContextHead* hw) {
  hw->cmContext = cm;
  hw->device.cmContext = cm;
  cm->boundHwContext = reinterpret_cast<HwContext*>(hw);
  cm->bound = 1;
  for (uint32_t i = 0; i < kHwMaxEngines; ++i) {
    cm->engines[i].slotTable = &hw->engineBlocks[i];
    hw->engineBlocks[i].enabled = 1;
    hw->engineBlocks[i].reset = 1;
  }
}

void cmUnbindContext(CmContext* cm, HwContextHead* hw) {
  cm->boundHwContext = nullptr;
  cm->bound = 0;
  for (CmEngine& e : cm->engines) e.slotTable = nullptr;
  AdapterInfo* ac = hw->adapter ? hw->adapter->info : nullptr;
  CmContext* adapterCm = ac ? ac->adapterCmContext : nullptr;
  hw->cmContext = adapterCm;
  hw->device.cmContext = adapterCm;
}

void cmBindAdapterContext(HwContextHead* hw) {
  AdapterInfo* ac = hw->adapter ? hw->adapter->info : nullptr;
  if (!ac || !ac->adapterCmContext) return;
  cmBindContext(ac->adapterCmContext, hw);
}

void cmResetEngines(CmContext* cm) {
  const uint32_t selected = cm->currentEngine;
  for (uint32_t i = 0; i < cm->engineCount && i < kHwMaxEngines; ++i) {
    cm->currentEngine = i;
    CmEngine& e = cm->engines[i];
    if (e.bufferBase) {
      cmDiscardReferences(cm, i);
      cmResetEngine(&e);
    }
    if (e.slotTable) e.slotTable->reset = 1;
  }
  cm->currentEngine = selected;
}

// Timestamp queries exist only on an adapter that dumps per-draw timestamps;
// no adapter has the dump object yet, so there is nothing to install.
void cmInstallTimestampCallbacks(CmContext*) {}
void cmRemoveTimestampQueries(CmContext*) {}

uint32_t cmRefillBuffer(CmContext* cm, CmBufferEvent* request) {
  HwContextHead* hw = reinterpret_cast<HwContextHead*>(cm->boundHwContext);
  switch (request->event) {
    case kCmBufferOpened: {
      uint32_t* block = request->position;
      if (!block || request->dwords < kBufferHeaderDwords) {
        request->dwords = 0;
        break;
      }
      std::memset(block, 0, kBufferHeaderDwords * 4);
      // Id 0 names the kernel context's own state buffer.
      const int32_t id = hw ? hw->stateBufferId : 0;
      if (hw && hw->stateBuffer && hw->stateBuffer->allocation) {
        SvcAllocation* buffer = hw->stateBuffer->allocation;
        // A write reference without an offset: the kernel learns the buffer
        // from it and leaves the header word itself alone.
        cmAddAllocationRef(cm, kStateBufferSlotKind, block, buffer, 0, 1, kCmNoOffset, 0);
        if (cm->engineCount > 1 && cm->contextIndex < kCachedListContexts) buffer->listIndex[cm->contextIndex] = -1;
      }
      block[0] = 0xFFFFFFFFu;
      block[1] = static_cast<uint32_t>(id);
      block[2] = kBufferHeaderWord;
      block[3] = 0;
      request->dwords = kBufferHeaderDwords;
      break;
    }
    case kCmBufferClosing:
      if (hw) cilNoteCommandBufferRefill(&hw->device, cm->activeEngineMask);
      request->dwords = 0;
      break;
    case kCmBufferQuery:
      request->dwords = cmTableSizeCount;
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace zticd

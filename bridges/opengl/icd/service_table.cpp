// The service table that every GL context starts with: memory from the DLL
// heap, memory status, logging, the client-table callback and locks; and the
// memory services that every drawable carries.
#include <cstring>

#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "context/icd_services.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/pbuffer.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_swap.h"

namespace zticd {

IcdServiceTable icdServiceTableTemplate = {
    icdAlloc,
    icdCalloc,
    icdRealloc,
    icdFree,
    icdQueryMemoryStatus,
    icdWarning,
    icdFatalError,
    icdSetProcTable,
    icdInitLock,
    icdDeleteLock,
    icdLock,
    icdUnlock,
    icdGetDrawWindow,
    icdGetDC,
    icdReleaseDC,
    icdSwapDrawable,
    icdGetDrawableBuffer,
    icdHandleDisplayModeChange,
    icdGetWindowData,
    icdGetPixelFormatCount,
    nullptr,  // adapter record
    -1,       // adapter index
    -1,       // display source
    nullptr,  // IcdContext: 0 marks the dummy context
};

namespace {

int32_t swapHintOf(DrawableDevice* device, const RECT** bound, uint32_t* count) {
  IcdDrawable* drawable = device ? device->owner : nullptr;
  if (!drawable || !drawable->swapHintRegion) return 0;
  const auto* header = static_cast<const SwapHintHeader*>(drawable->swapHintRegion);
  *bound = &header->bound;
  *count = header->count;
  return 1;
}

int32_t makeCurrentCount() { return icdMakeCurrentCount; }

}  // namespace

const IcdLayerServices icdLayerServices = {
    swapHintOf,
    icdRenderTextureOf,
    makeCurrentCount,
};

// ---- memory ----

void* icdAlloc(GlContext*, uint32_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = nullptr;
  if (osAllocMem(bytes, 0, &block) != kOsMemOk) return nullptr;
  return block;
}

void* icdCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  if (count == 0 || size == 0) return nullptr;
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (bytes > UINT32_MAX) return nullptr;
  return icdAlloc(gc, static_cast<uint32_t>(bytes));
}

void* icdRealloc(GlContext* gc, void* block, uint32_t bytes) {
  if (bytes == 0) {
    icdFree(gc, block);
    return nullptr;
  }
  void* grown = icdAlloc(gc, bytes);
  if (!block || !grown) return grown;  // on failure the old block stays as it was
  // Copy what the old block holds, up to the new size; the rest of the new
  // block is already zero.
  SIZE_T oldSize = HeapSize(osDllHeap, 0, block);
  if (oldSize == static_cast<SIZE_T>(-1)) oldSize = 0;
  memcpy(grown, block, oldSize < bytes ? oldSize : bytes);
  icdFree(gc, block);
  return grown;
}

void icdFree(GlContext*, void* block) {
  if (block) osFreeMem(block);
}

uint32_t icdQueryMemoryStatus(int kind) {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  SIZE_T value;
  switch (kind) {
    case 0: value = status.dwTotalPhys; break;
    case 1: value = status.dwAvailPhys; break;
    case 2: value = status.dwTotalVirtual; break;
    case 3: value = status.dwAvailVirtual; break;
    case 4: value = status.dwMemoryLoad; break;
    default: return 0;
  }
  // A size beyond 32 bits reads as the largest 32-bit size, not as its low bits.
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

void* icdDrawableAlloc(uint32_t bytes) { return icdAlloc(nullptr, bytes); }
void* icdDrawableCalloc(uint32_t count, uint32_t size) { return icdCalloc(nullptr, count, size); }
void* icdDrawableRealloc(void* block, uint32_t bytes) { return icdRealloc(nullptr, block, bytes); }
void icdDrawableFree(void* block) { icdFree(nullptr, block); }

// ---- the runtime's client-table callback ----

void icdSetProcTable(GlContext* gc, const GlDispatchTable* table) {
  IcdContext* context = gc ? gc->services.icdContext : nullptr;
  if (context && context->setProcTable) context->setProcTable(table);
}

// ---- locks ----

namespace {

// The platform raises structured exceptions as C++ exceptions; a failure to
// set up a critical section is ignored, as the callers have no way to report it.
void initCriticalSection(CRITICAL_SECTION* cs) {
  try {
    InitializeCriticalSection(cs);
  } catch (...) {
  }
}

}  // namespace

IcdLock* icdInitLock(IcdLock* lock) {
  if (++lock->refCount == 1) initCriticalSection(&lock->cs);
  return lock;
}

IcdLock* icdDeleteLock(IcdLock* lock) {
  // A lock that holds no reference has nothing to delete; counting below 0
  // would keep the next icdInitLock from setting the section up.
  if (lock->refCount <= 0) return lock;
  if (lock->refCount-- == 1) DeleteCriticalSection(&lock->cs);
  return lock;
}

void icdLock(CRITICAL_SECTION* cs) { EnterCriticalSection(cs); }

void icdUnlock(CRITICAL_SECTION* cs) { LeaveCriticalSection(cs); }

IcdLock* icdCreateLock() {
  IcdLock* lock = static_cast<IcdLock*>(icdAlloc(nullptr, sizeof(IcdLock)));
  if (!lock) return nullptr;
  initCriticalSection(&lock->cs);
  lock->refCount = 1;
  return lock;
}

void icdDestroyLock(IcdLock* lock) {
  if (!lock) return;
  DeleteCriticalSection(&lock->cs);
  icdFree(nullptr, lock);
}

}  // namespace zticd

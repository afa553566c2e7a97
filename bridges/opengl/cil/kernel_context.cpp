// The command manager's kernel side outside submission: the kernel contexts
// and buffers of its engines, the flip context of a two-GPU adapter, and the
// per-context escapes the back end asks through it.
#include <cstring>

#include "cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/sync_objects.h"

namespace zticd {

// Sets up and tears down what the kernel holds for a CmContext. cmCreateKernelContexts gives each
// engine a kernel context, lets cmTakeKernelBuffers adopt the buffers that come with it, and calls
// cmResetEngine so that cursor and room match them; a second engine also brings sync objects and a
// flip context. cmDestroyKernelContexts releases all this, after the deferred frees. The remaining
// functions mostly make one escape per question and read the reply from UmdEscape40. Functions
// returning NTSTATUS pass the status on, while the uint32_t ones fold a failure into 0 or a
// default.
uint32_t cmCommandBufferScale = 1;

namespace {

constexpr uint32_t kCodeAddHwContextBuffer = 6;
constexpr uint32_t kCodeRemoveHwContextBuffer = 7;
constexpr uint32_t kCodeEngineCount = 12;
constexpr uint32_t kCodeAdapterOpened = 16;
constexpr uint32_t kCodeAdapterClosed = 17;
constexpr uint32_t kCodeSharedBlock = 20;
constexpr uint32_t kCodeKernelValue = 24;
constexpr uint32_t kCodeContextBufferInfo = 0x8000000;
constexpr uint32_t kMaxEngines = 2;
constexpr uint32_t kResizeAll = 0x7;  // command buffer, allocation list, patch list
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);

NTSTATUS createKernelContext(CmContext* context, uint32_t affinity, D3DKMT_CREATECONTEXT* create) {
  *create = {};
  create->hDevice = context->adapter->hDevice;
  create->NodeOrdinal = 0;
  create->EngineAffinity = affinity;
  create->Flags = 0;
  create->pPrivateDriverData = nullptr;
  create->PrivateDriverDataSize = 0;
  create->ClientHint = D3DKMT_CLIENTHINT_OPENGL;
  return osKernelThunks.D3DKMTCreateContext(create);
}

// The handle is cleared even when the kernel refuses, so a later teardown skips it instead of
// destroying it twice.
void destroySyncObject(D3DKMT_HANDLE* handle) {
  if (!*handle) return;
  DestroySyncObjectArgs args = {*handle};
  if (osKernelThunks.D3DKMTDestroySynchronizationObject(&args) != 0) {
    osDebugPrint(1, "Error: Destroy SyncObj failed!\n");
  }
  *handle = 0;
}

void destroyKernelContext(D3DKMT_HANDLE* handle) {
  if (!*handle) return;
  D3DKMT_DESTROYCONTEXT args = {*handle};
  osKernelThunks.D3DKMTDestroyContext(&args);
  *handle = 0;
}

}  // namespace

uint32_t cmCreateKernelContexts(CmContext* context) {
  // The cached variants rely on per-allocation index slots, which exist only for context indices
  // below kCmCachedContexts; other contexts search. The pointers must be set before the first
  // submission, because carrying an open command over calls referenceAllocation.
  const bool cached = context->contextIndex < kCmCachedContexts;
  context->referenceAllocation = cached ? cmReferenceAllocationCached : cmReferenceAllocationSearch;
  context->listAllocation = cached ? cmListAllocationCached : cmListAllocationSearch;
  if (context->engineCount > kMaxEngines) context->engineCount = kMaxEngines;
  for (uint32_t i = 0; i < context->engineCount; ++i) {
    CmEngine& e = context->engines[i];
    D3DKMT_CREATECONTEXT create;
    // The affinity is a bit mask: engine 0 passes 1 and engine 1 passes 2. i + 1 equals 1 << i
    // only for these two; an index of 2 would give 3, which names both earlier engines.
    if (createKernelContext(context, i + 1, &create) < 0) return 0;
    e.kernelContext = create.hContext;
    if (cmTakeKernelBuffers(&e, create.pCommandBuffer, create.CommandBufferSize, create.pAllocationList,
                            create.AllocationListSize, create.pPatchLocationList,
                            create.PatchLocationListSize) != 0) {
      return 0;
    }
    cmResetEngine(&e);
    if (!osVmiFlag) {
      const uint32_t scale = cmCommandBufferScale;
      // At scale 1 this asks for 65536 bytes, which is 16384 dwords, with 4096 allocation entries
      // and 16384 patches, one for each dword.
      const CmRenderInitialRequest grow = {scale * 65536, scale * 4096, scale * 16384, i};
      // The status can be ignored: on failure the engine keeps the buffer and lists it already
      // took. On success cursor and room still describe the old buffer, hence the second reset.
      cmRenderInitial(context, &grow);
      cmResetEngine(&e);
    }
  }
  for (uint32_t i = 0; i < context->engineCount; ++i) {
    context->engines[i].syncObject = context->engineCount > 1 ? cmCreateSyncObject(context) : 0;
  }
  if (!osAlternativeHook) {
    UmdEscape40 escape;
    if (osEscape40(context, 0, kEscapeGeneral, kCodeSharedBlock, 0, &escape) < 0) return 0;
    context->sharedBlock = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(escape.answer[0]));
  }
  // Work starts on engine 0 alone.
  context->engineMask = 1;
  context->flipContextInUse = 0;
  context->flipContextReady = 0;
  // The flip context shares affinity 1 with engine 0. flipContextReady is raised last, after the
  // sync objects have been requested, so a failed creation leaves it 0.
  if (context->engineCount > 1) {
    context->flipContextInUse = 1;
    D3DKMT_CREATECONTEXT create;
    if (createKernelContext(context, 1, &create) < 0) {
      osDebugPrint(1, "Create flip context failed when in quad buffer mode\n");
      return 0;
    }
    context->flipContext = create.hContext;
    for (uint32_t i = 0; i < context->engineCount; ++i) context->flipSyncObjects[i] = cmCreateSyncObject(context);
    context->flipContextReady = 1;
  }
  return 1;
}

void cmDestroyKernelContexts(CmContext* context) {
  // Frees that waited for a buffer of this context would otherwise be lost.
  if (context->adapter) cmReleaseDeferredFrees(context);
  // Runs over both engine slots whatever engineCount says. Null pointers and zero handles are
  // skipped, so a context whose creation stopped halfway can be passed too, provided its unfilled
  // fields are zero.
  for (uint32_t i = 0; i < kMaxEngines; ++i) {
    CmEngine& e = context->engines[i];
    if (e.referenceTable) osFreeMem(e.referenceTable);
    if (e.patchShadow) osFreeMem(e.patchShadow);
    e.referenceTable = nullptr;
    e.patchShadow = nullptr;
    destroySyncObject(&e.syncObject);
    destroySyncObject(&context->flipSyncObjects[i]);
    destroyKernelContext(&e.kernelContext);
  }
  destroyKernelContext(&context->flipContext);
}

// Submits no commands (length 0) and only asks for new buffer and list sizes. The kernel's answer
// decides the sizes taken, and the caller must run cmResetEngine before writing.
NTSTATUS cmRenderInitial(CmContext* context, const CmRenderInitialRequest* request) {
  if (request->engine >= context->engineCount || request->engine >= kMaxEngines) return kStatusInvalidParameter;
  CmEngine& e = context->engines[request->engine];
  D3DKMT_RENDER r = {};
  r.hContext = e.kernelContext;
  r.CommandLength = 0;
  r.NewCommandBufferSize = request->commandBytes;
  r.NewAllocationListSize = request->allocationEntries;
  r.NewPatchLocationListSize = request->patchEntries;
  r.Flags = kResizeAll;
  const NTSTATUS status = osKernelThunks.D3DKMTRender(&r);
  if (status < 0) return status;
  return cmTakeKernelBuffers(&e, r.pNewCommandBuffer, r.NewCommandBufferSize, r.pNewAllocationList,
                             r.NewAllocationListSize, r.pNewPatchLocationList, r.NewPatchLocationListSize);
}

// A failed escape or an answer of 0 counts as one engine; an answer of 5 gives 2.
uint32_t cmQueryEngineCount(CmContext* context) {
  UmdEscape40 escape;
  if (osEscape40(context, 0, kEscapeGeneral, kCodeEngineCount, 0, &escape) < 0 || escape.answer[0] == 0) return 1;
  // A context has room for two engines; a larger answer cannot be served.
  return escape.answer[0] < kMaxEngines ? escape.answer[0] : kMaxEngines;
}

// Unlike the other queries, this one treats positive statuses as failure as well. A result of 0
// may be either a failure or the value itself.
uint32_t cmQueryKernelValue(CmContext* context) {
  UmdEscape40 escape;
  if (osEscape40(context, 0, kEscapeGeneral, kCodeKernelValue, 0, &escape) != 0) return 0;
  return escape.answer[0];
}

uint32_t cmNotifyAdapterOpen(uint32_t flag, CmContext* context) {
  UmdEscape40 escape;
  const uint32_t code = flag ? kCodeAdapterOpened : kCodeAdapterClosed;
  return osEscape40(context, 0, kEscapeGeneral, code, 0, &escape) >= 0 ? 1 : 0;
}

// The descriptor is both input and output: its first dword goes out with the escape, and on
// success four dwords are overwritten, so it needs room for 16 bytes. On failure it stays
// untouched.
uint32_t cmQueryContextBufferInfo(CmContext* context, uint32_t* descriptor) {
  UmdEscape40 escape;
  if (osEscape40(context, 0, kEscapeGeneral, kCodeContextBufferInfo, descriptor[0], &escape) < 0) return 0;
  const uint64_t first = escape.answer[0] | static_cast<uint64_t>(escape.answer[1]) << 32;
  const uint64_t second = escape.answer[2] | static_cast<uint64_t>(escape.answer[3]) << 32;
  // Each half is tested as a full 64-bit value: answers 0 and 1 combine to 0x100000000 and pass,
  // although the low dword is zero.
  if (first == 0 || second == 0) return 0;
  std::memcpy(descriptor, &escape.answer[0], 8);
  std::memcpy(descriptor + 2, &escape.answer[2], 8);
  return 1;
}

namespace {

// Asks once per engine and stops at the first failure, so a result of 0 can mean that engine 0 has
// already accepted the code.
uint32_t hwContextBufferEscape(CmContext* context, uint32_t code, D3DKMT_HANDLE buffer) {
  for (uint32_t i = 0; i < context->engineCount && i < kMaxEngines; ++i) {
    UmdEscape40 escape;
    if (osEscape40(context, i, kEscapeGeneral, code, buffer, &escape) < 0) return 0;
  }
  return 1;
}

}  // namespace

uint32_t cmAddHwContextBuffers(CmContext* context, D3DKMT_HANDLE contextStateBuffer) {
  return hwContextBufferEscape(context, kCodeAddHwContextBuffer, contextStateBuffer);
}

uint32_t cmRemoveHwContextBuffers(CmContext* context, D3DKMT_HANDLE contextStateBuffer) {
  return hwContextBufferEscape(context, kCodeRemoveHwContextBuffer, contextStateBuffer);
}

NTSTATUS cmSetQueuedPresentLimit(CmContext* context, uint32_t limit) {
  return osSetPresentQueueLimit(context->adapter, limit);
}

}  // namespace zticd

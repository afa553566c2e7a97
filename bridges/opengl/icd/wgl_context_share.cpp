// Sharing and copying contexts (DrvShareLists, DrvCopyContext), context
// creation with attributes (wglCreateContextAttribsARB), and the runtime's
// version check and callbacks.
#include "cil/os/os_kernel.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

#include <cstdlib>

namespace zticd {

// Joins contexts so that they share objects, copies state between them, and creates contexts from
// an attribute list. Handles are turned into IcdContext pointers under globalLock, which stays
// held while the pointers are used. Before two contexts share, their command queues are drained
// and one queue adopts the other's name lists; the GL context's own procedures then do the rest.
// The two callbacks here are set by icdSetCallbackProcs, and the first decides how a runtime
// context becomes a driver handle.
IcdRuntimeContextToHandle icdRuntimeContextHandle = nullptr;
IcdRuntimePresentBuffers icdRuntimePresentBuffers = nullptr;

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidOperation = 4317;  // ERROR_INVALID_OPERATION
constexpr uint32_t kCopyMaskLimit = 0xFFFFF;

// An untyped procedure as the function type it has.
template <typename Fn, typename Proc>
Fn procAs(Proc proc) {
  // A function pointer may be cast to another function type, but must be called through its real
  // one, so Fn has to match the procedure's true signature.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

struct GlobalGuard {
  GlobalGuard() { icdLock(&globalLock.cs); }
  ~GlobalGuard() { icdUnlock(&globalLock.cs); }
};

// The target queue gives up its three client-side name lists and takes the
// source queue's.
void icdShareQueueNameLists(MtCommandQueue* target, MtCommandQueue* source) {
  if (!target || !source || target == source) return;
  for (int i = 0; i < kMtqNameListCount; ++i) {
    // A list both queues already use is skipped, so sharing the same pair twice leaves its
    // references untouched.
    if (target->nameLists[i] == source->nameLists[i]) continue;
    icdReleaseNameList(target->nameLists[i]);
    target->nameLists[i] = source->nameLists[i];
    icdRetainNameList(target->nameLists[i]);
  }
}

void drainQueue(IcdContext* context) {
  MtCommandQueue* queue = context->commandQueue;
  // Only a queue with running threads in a non-synchronous mode is waited for; the others are left
  // alone.
  if (queue && queue->threadsRunning && queue->mode != kMtqModeSynchronous) mtqFinish(context);
}

// Drains both contexts' queues and lets `target` adopt `source`'s name lists.
void syncQueuesForSharing(IcdContext* target, IcdContext* source) {
  // Both queues are drained before the lists change hands, so that no queued command runs against
  // a list being replaced.
  if (!multithreadRunning) return;
  drainQueue(target);
  drainQueue(source);
  if (target->commandQueue && source->commandQueue)
    icdShareQueueNameLists(target->commandQueue, source->commandQueue);
}

// Handle 0 is refused before the search, because icdFindContext also looks at dummyContext.
IcdContext* findRealContext(uint32_t handle) { return handle ? icdFindContext(handle) : nullptr; }

uint32_t handleOfRuntimeContext(HGLRC context) { return icdHandleOfRuntimeContext(context); }

// The runtime's wglCreateLayerContext as start-up found it with the kernel
// thunks; it goes with them at detach, so nothing keeps pointing into a
// runtime library the driver has let go. Without them (no kernel driver, so
// no adapter) the driver asks itself, which refuses the DC cleanly.
HGLRC runtimeCreateLayerContext(HDC hdc, int layerPlane) {
  if (osWglCreateLayerContext) return osWglCreateLayerContext(hdc, layerPlane);
  return reinterpret_cast<HGLRC>(static_cast<uintptr_t>(icdCreateLayerContext(hdc, layerPlane)));
}

}  // namespace

// Here context is the side that adopts and share the side that gives. The caller holds globalLock,
// as wglCreateContextAttribsARB does, so that neither can be deleted midway.
BOOL icdShareWithContext(IcdContext* context, IcdContext* share) {
  syncQueuesForSharing(context, share);
  GlContext* gc = context->glContext;
  if (!gc || !share->glContext || !gc->procs.shareLists) return FALSE;
  return gc->procs.shareLists(gc, share->glContext) != 0;
}

BOOL icdShareLists(uint32_t handle1, uint32_t handle2) {
  // Under globalLock, so that neither context can be deleted meanwhile.
  GlobalGuard guard;
  IcdContext* first = findRealContext(handle1);
  IcdContext* second = findRealContext(handle2);
  if (!first || !second || !first->glContext || !second->glContext) {
    icdSystemError(kErrorInvalidHandle, "DrvShareLists");
    return FALSE;
  }
  // Contexts on different adapters are refused before either queue is touched.
  if (first->glContext->services.adapterIndex != second->glContext->services.adapterIndex) return FALSE;
  // The second context is the target: it takes over the lists of the first, and its own shareLists
  // procedure is the one called.
  syncQueuesForSharing(second, first);
  GlContext* gc = second->glContext;
  if (!gc->procs.shareLists || !gc->procs.shareLists(gc, first->glContext)) {
    icdSystemError(kErrorInvalidParameter, "DrvShareLists");
    return FALSE;
  }
  return TRUE;
}

BOOL icdCopyContext(uint32_t source, uint32_t target, uint32_t mask) {
  GlobalGuard guard;
  IcdContext* from = findRealContext(source);
  IcdContext* to = findRealContext(target);
  if (!from || !from->glContext || !to || !to->glContext) {
    icdSystemError(kErrorInvalidHandle, "DrvCopyContext");
    return FALSE;
  }
  // The limit itself is allowed: 0xFFFFF passes and 0x100000 is refused.
  if (mask > kCopyMaskLimit) {
    icdSystemError(kErrorInvalidParameter, "DrvCopyContext");
    return FALSE;
  }
  // The current context cannot be the target of a copy, though it may be the source.
  if (to->glContext == gcCurrent()) {
    icdSystemError(kErrorAccessDenied, "DrvCopyContext");
    return FALSE;
  }
  GlContext* gc = to->glContext;
  if (!gc->procs.copyContextState) return FALSE;
  return gc->procs.copyContextState(gc, from->glContext, mask) ? TRUE : FALSE;
}

// Reads name and value pairs up to a 0 name. A null list is valid and leaves the caller's
// defaults, a repeated name takes its last value, and an unknown name fails the parse with earlier
// pairs already stored.
BOOL icdParseContextAttribs(const int* attribList, GcContextAttributes* block, int32_t* layerPlane) {
  if (!attribList) return TRUE;
  for (const int* a = attribList; a[0] != 0; a += 2) {
    switch (a[0]) {
      case kWglContextMajorVersion: block->majorVersion = a[1]; break;
      case kWglContextMinorVersion: block->minorVersion = a[1]; break;
      case kWglContextLayerPlane: *layerPlane = a[1]; break;
      case kWglContextFlags: block->contextFlags = a[1]; break;
      case kWglContextProfileMask: break;  // accepted whatever its value
      default: return FALSE;
    }
  }
  return TRUE;
}

// Accepts 1.0 to 1.5, 2.0, 2.1, 3.0 and 3.1, and raises everything below 3 to 3.1 in the block. So
// 2.1 becomes 3.1, 3.0 stays 3.0, and 2.2 or 3.2 fails. The forward-compatible flag is tested
// against the requested version, before it is raised.
BOOL icdValidateContextVersion(GcContextAttributes* block) {
  const int32_t major = block->majorVersion;
  const int32_t minor = block->minorVersion;
  if (major < 1 || major > 3) return FALSE;
  if (major < 3 && (block->contextFlags & kWglContextForwardCompatibleBit)) return FALSE;
  const bool known = (major == 1 && minor >= 0 && minor <= 5) || (major == 2 && (minor == 0 || minor == 1)) ||
                     (major == 3 && (minor == 0 || minor == 1));
  if (!known) return FALSE;
  if (major < 3) {
    block->majorVersion = 3;
    block->minorVersion = 1;
  }
  return TRUE;
}

HGLRC wglCreateContextAttribsARB(HDC hdc, HGLRC shareContext, const int* attributes) {
  auto* block = static_cast<GcContextAttributes*>(icdAlloc(nullptr, sizeof(GcContextAttributes)));
  if (!block) {
    icdSystemError(8, "wglCreateContextAttribsARB");
    return nullptr;
  }
  *block = GcContextAttributes{1, 0, 0, 0};
  int32_t layerPlane = 0;
  if (!icdParseContextAttribs(attributes, block, &layerPlane) || !icdValidateContextVersion(block)) {
    icdFree(nullptr, block);
    icdSystemError(kErrorInvalidVersion, "wglCreateContextAttribsARB");
    return nullptr;
  }
  // Held across the creation too, so the share context stays alive until it is used.
  // icdCreateLayerContext takes the same lock again on this thread, which a critical section
  // permits.
  GlobalGuard guard;
  // A share context that is not a live context fails the creation rather
  // than giving an unshared context.
  IcdContext* share = shareContext ? findRealContext(handleOfRuntimeContext(shareContext)) : nullptr;
  // The dummy context is in the searched list, so it has to be ruled out by address.
  if (shareContext && (!share || share == &dummyContext)) {
    icdFree(nullptr, block);
    SetLastError(kErrorInvalidOperation);
    return nullptr;
  }
  block->shareWord = share ? 1 : 0;

  HGLRC created = runtimeCreateLayerContext(hdc, layerPlane);
  IcdContext* context = created ? findRealContext(handleOfRuntimeContext(created)) : nullptr;
  if (!context) {
    icdFree(nullptr, block);
    return created;
  }
  // These hold the version after validation, so a request without attributes, which starts as 1.0,
  // is recorded as 3.1.
  context->majorVersion = block->majorVersion;
  context->minorVersion = block->minorVersion;
  context->contextFlags = block->contextFlags;
  context->sharedAtCreation = block->shareWord;
  GlContext* gc = context->glContext;
  if (gc && gc->procs.setContextAttributes) gc->procs.setContextAttributes(gc, block);
  icdFree(nullptr, block);
  if (share) icdShareWithContext(context, share);
  return created;
}

uint32_t icdHandleOfRuntimeContext(HGLRC context) {
  if (!context) return 0;
  const DWORD_PTR handle =
      icdRuntimeContextHandle ? icdRuntimeContextHandle(context) : reinterpret_cast<uintptr_t>(context);
  // A value beyond 32 bits becomes 0, the no-context handle. Cutting it down would turn
  // 0x100000001 into 1, which may be another context's handle.
  return handle > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(handle);
}

void icdSetCallbackProcs(int32_t count, const PROC* procs) {
  // An entry past count, or a null array, reads as null. With a count of 3, index 2 is taken and
  // index 4 is cleared; without the first callback, the runtime context's value itself serves as
  // the handle.
  auto callback = [&](int32_t index) -> PROC { return (procs && index < count) ? procs[index] : nullptr; };
  icdRuntimeContextHandle = procAs<IcdRuntimeContextToHandle>(callback(2));
  icdRuntimePresentBuffers = procAs<IcdRuntimePresentBuffers>(callback(4));
}

}  // namespace zticd

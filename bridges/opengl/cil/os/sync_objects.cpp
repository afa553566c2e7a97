// Kernel synchronisation objects: creating the mutex objects of the engines
// and the flip context, and waiting for or signalling them between engines.
#include "sync_objects.h"

#include "cil/cm_context.h"
#include "os_debug.h"
#include "os_kernel.h"

namespace zticd {

// Creates kernel mutex objects and orders work between engines by signalling an object on one
// context and waiting for it on another. Creation returns the new handle, or 0 on failure. A
// request is checked first, then the pending command buffer is submitted, and only then does the
// signal or wait go to the kernel.
D3DKMT_HANDLE cmCreateSyncObject(CmContext* context) {
  CreateSyncObjectArgs args = {};
  args.hDevice = context->adapter->hDevice;
  args.info.type = kSyncMutexType;
  args.info.synchronizationMutex.initialState = FALSE;
  if (osKernelThunks.D3DKMTCreateSynchronizationObject(&args) != 0) {
    osDebugPrint(1, "Error: Create SyncObj failed!\n");
    return 0;
  }
  return args.hSyncObject;
}

namespace {

bool signalObject(D3DKMT_HANDLE hContext, D3DKMT_HANDLE object) {
  SignalSyncObjectArgs args = {};
  args.hContext = hContext;
  args.objectCount = 1;
  args.objects[0] = object;
  if (osKernelThunks.D3DKMTSignalSynchronizationObject(&args) >= 0) return true;
  osDebugPrint(1, "Error: pfnKTSignalSynchronizationObject() failed!\n");
  return false;
}

// The wait is issued for the given context, and true means only that the kernel accepted it.
bool waitObject(D3DKMT_HANDLE hContext, D3DKMT_HANDLE object) {
  WaitSyncObjectArgs args = {};
  args.hContext = hContext;
  args.objectCount = 1;
  args.objects[0] = object;
  if (osKernelThunks.D3DKMTWaitForSynchronizationObject(&args) >= 0) return true;
  osDebugPrint(1, "Error: pfnKTWaitForSyncronizationObject() failed!\n");
  return false;
}

}  // namespace

uint32_t cmWaitOrSignalSyncObject(CmContext* context, const CmSyncRequest* request) {
  if (request->kind == 0) {
    // Engine a releases engine b.
    if (request->a >= context->engineCount || request->b >= context->engineCount) return 1;
    // Submitted before the signal, so that engine b is not released ahead of the commands buffered
    // so far.
    cmSubmitBuffer(context);
    const CmEngine& a = context->engines[request->a];
    if (!signalObject(a.kernelContext, a.syncObject)) return 1;
    // Engine b waits on the object that engine a has just signalled, not on its own.
    return waitObject(context->engines[request->b].kernelContext, a.syncObject) ? 0 : 1;
  }
  if (request->kind == 1) {
    // Bit 0 selects signal over wait, bit 1 the flip context over engine b, and bit 2 a flip
    // object over a handle in memory. With a = 7 and c = 1, flipSyncObjects[1] is signalled on the
    // flip context and b is ignored.
    const uint32_t flags = request->a;
    D3DKMT_HANDLE hContext;
    if (flags & 2) {
      hContext = context->flipContext;
    } else {
      if (request->b >= context->engineCount) return 1;
      hContext = context->engines[request->b].kernelContext;
    }
    D3DKMT_HANDLE object;
    if (flags & 4) {
      if (request->c >= 2) return 1;
      object = context->flipSyncObjects[request->c];
    } else {
      if (!request->c) return 1;
      // Here c carries the address of a handle, whereas with bit 2 set it is an index of 0 or 1.
      object = *reinterpret_cast<const D3DKMT_HANDLE*>(request->c);
    }
    cmSubmitBuffer(context);
    const bool ok = (flags & 1) ? signalObject(hContext, object) : waitObject(hContext, object);
    return ok ? 0 : 1;
  }
  // Other kinds do nothing and count as success.
  return 0;
}

}  // namespace zticd

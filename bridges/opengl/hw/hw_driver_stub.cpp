// Stand-in for the back end's process start-up: only what the WGL layer's
// process and thread life needs until the back end lands. It creates the DLL
// heap and opens no adapters.
#include "hw/hw_driver.h"

#include "cil/os_memory.h"

namespace zticd {

AdapterRecord* hwOpenAdapters[kMaxOpenAdapters] = {};
HANDLE hwHeapHandle = nullptr;
DWORD hwProcessId = 0;
BlockPool* hwBlockPool = nullptr;
int32_t hwInitializeDriverFailure = 0;
uint32_t hwDisableVertexCaching = 0;
uint32_t hwContextFlagAllowance = 1;

BOOL hwInitializeDriver(DWORD processId) {
  if (hwInitializeDriverFailure) return FALSE;
  OsHeapRequest request = {1, 0x40000, 0, &hwHeapHandle};
  if (osCreateHeap(&request) != kOsMemOk) return FALSE;
  hwProcessId = processId;
  return TRUE;
}

BOOL hwCloseAllAdapters() {
  for (AdapterRecord*& adapter : hwOpenAdapters) adapter = nullptr;
  return TRUE;
}

// The kernel thunks come with the OS layer's thunk loader, which replaces this
// stand-in (and removes it from here) when it lands: nothing is loaded yet, so
// there is nothing to unload.
uint32_t osUnloadKernelThunks() { return 1; }

}  // namespace zticd

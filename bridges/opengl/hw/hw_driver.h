// The back end's process start-up and its open adapters, as far as the WGL
// layer's process and thread life calls them. The adapter record holds only
// the operations the thread life calls until the back end's adapters land.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct AdapterRecord;
struct BlockPool;

// Operations an adapter may install for thread life; null when not installed.
struct AdapterThreadOps {
  BOOL (*threadAttach)(AdapterRecord* adapter, DWORD threadId);
  // Releases the slot's per-adapter state; free is the drawable services' heap free.
  uint8_t (*threadDetach)(AdapterRecord* adapter, int32_t threadSlot, void (*free)(void* block));
};

struct AdapterRecord {
  AdapterThreadOps threadOps;
};

constexpr int kMaxOpenAdapters = 4;

// The open adapters; null entries are free.
extern AdapterRecord* hwOpenAdapters[kMaxOpenAdapters];
// The driver's heap handle, as the heap creation stores it.
extern HANDLE hwHeapHandle;
// The process id recorded at start-up.
extern DWORD hwProcessId;
// The driver's block pool; null while none exists.
extern BlockPool* hwBlockPool;
// Test hook: a non-zero value makes the next hwInitializeDriver fail.
extern int32_t hwInitializeDriverFailure;

// Process-attach start-up of the back end: creates the DLL heap. TRUE on success.
BOOL hwInitializeDriver(DWORD processId);
// Closes every open adapter; TRUE.
BOOL hwCloseAllAdapters();

// Unloads the kernel thunks (OS layer); 1.
uint32_t osUnloadKernelThunks();

}  // namespace zticd

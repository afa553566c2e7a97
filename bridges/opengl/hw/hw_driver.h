// The back end's process start-up and its open adapters, as far as the WGL
// layer's process and thread life calls them. The adapter record holds only
// the operations the thread life calls until the back end's adapters land.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct AdapterRecord;
struct BlockPool;
struct GlContext;
struct GlLimits;

// Operations an adapter may install for thread life; null when not installed.
struct AdapterThreadOps {
  BOOL (*threadAttach)(AdapterRecord* adapter, DWORD threadId);
  // Releases the slot's per-adapter state; free is the drawable services' heap free.
  uint8_t (*threadDetach)(AdapterRecord* adapter, int32_t threadSlot, void (*free)(void* block));
};

// Operations an adapter offers the GL context; null when not installed.
struct AdapterContextOps {
  // Creates the back end's part of a new GL context; the result is not used.
  void (*createContext)(GlContext* gc);
  // Fills the context's strings and implementation limits.
  void (*getCapabilities)(GlContext* gc, GlLimits* limits);
};

struct AdapterRecord {
  AdapterThreadOps threadOps;
  AdapterContextOps contextOps;
  uint32_t exclusiveMode;      // non-zero while the adapter is in its full-screen mode
  uint32_t videoMemorySize;    // bytes of video memory
  uint32_t vertexCacheBudget;  // bytes the vertex cache may use; written by gcCreate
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
// The setting ZTGDW_OGL_DISABLEVERTEXCACHING: non-zero keeps the vertex
// cache off in every context.
extern uint32_t hwDisableVertexCaching;
// The back end's process-wide allowance word: while it is 0 every GL context
// keeps its flag 0x2 set.
extern uint32_t hwContextFlagAllowance;
// Test hook: a non-zero value makes the next hwInitializeDriver fail.
extern int32_t hwInitializeDriverFailure;

// Process-attach start-up of the back end: creates the DLL heap. TRUE on success.
BOOL hwInitializeDriver(DWORD processId);
// Closes every open adapter; TRUE.
BOOL hwCloseAllAdapters();

// Unloads the kernel thunks (OS layer); 1.
uint32_t osUnloadKernelThunks();

}  // namespace zticd

// The client driver's process-wide state and the process and thread life:
// DLL entry, start-up and shut-down, per-thread records and thread slots.
#pragma once

#include <cstdint>

#include <windows.h>

#include "icd/icd_context.h"
#include "context/icd_services.h"

namespace zticd {

struct GlContext;

// One per thread that attached; allocated zeroed from the DLL heap.
struct IcdThreadRecord {
  HHOOK hookCallWndProc;
  HHOOK hookGetMessage;
  int32_t threadSlot;  // -1 until the thread first makes a context current
  HWND lastWindow;
  void* threadStorage;  // handed by address to make-current and lose-current
  IcdThreadRecord* next;
};

// An entry of the thread-slot table; a thread's slot is its entry's index.
struct ThreadSlotEntry {
  uint32_t threadId;
  int32_t slot;  // -1 when free, else the entry's own index
};

constexpr int kThreadSlotCount = 256;
constexpr int32_t kNoThreadSlot = -1;

// The module handle while the process is attached; 0 from the first step of
// process detach on.
extern HMODULE processAttached;
extern uint32_t multithreadAllowed;
extern int32_t errorLogLevel;
// The TLS index that holds each thread's record; TLS_OUT_OF_INDEXES when none.
extern DWORD icdThreadRecordTls;
// Head of the thread-record list; the list ends at icdThreadListEnd.
extern IcdThreadRecord* icdThreadListHead;
extern IcdThreadRecord icdThreadListEnd;
extern ThreadSlotEntry ThreadSlotTable[kThreadSlotCount];

extern IcdLock globalLock;
extern IcdLock threadListLock;
extern IcdLock contextListLock;
extern IcdLock windowDataLock;
extern IcdLock drawableListLock;
extern IcdLock pbufferListLock;
extern IcdLock pbufferClassLock;
extern IcdLock threadSlotLock;

// Head of the context list; its GL context is dummyGlContext.
extern IcdContext dummyContext;
// The GL context of every thread without a current context: its active
// dispatch copy is the no-op table.
extern GlContext* dummyGlContext;

// The DLL entry: reasons 0 to 3 go to the functions below; others give TRUE.
BOOL icdDllMain(HMODULE module, DWORD reason, LPVOID reserved);
BOOL icdProcessAttach(HMODULE module);
BOOL icdProcessDetach();
BOOL attachThread();
BOOL icdThreadDetach();
BOOL icdReleaseThread(IcdThreadRecord* record);
void icdUnlinkThreadRecord(IcdThreadRecord* record);

BOOL icdCheckWindowsVersion();
int32_t icdReadErrorLogLevel();
void icdCreateDummyContext();
// The multithreading rule: more than one processor, and processors 0 and 1
// both in the active mask.
uint32_t icdMultithreadRule(DWORD processorCount, DWORD_PTR activeMask);

// The calling thread's slot, claimed on first use; -1 when every entry
// belongs to another thread.
int32_t icdGetThreadSlot(uint32_t threadId);
// Frees the entry of a slot (thread release).
void icdFreeThreadSlot(int32_t slot);

}  // namespace zticd

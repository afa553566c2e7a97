// The DLL entry and the process life of the client driver: start-up in a
// fixed order at process attach, and shut-down in a fixed order at process
// detach.
#include <cstdlib>

#include "context/gc_diagnostics.h"
#include "immediate/vc_slot_buffers.h"
#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"

namespace zticd {

HMODULE processAttached = nullptr;
uint32_t multithreadAllowed = 0;
int32_t errorLogLevel = 0;
DWORD icdThreadRecordTls = TLS_OUT_OF_INDEXES;
IcdThreadRecord icdThreadListEnd = {};
IcdThreadRecord* icdThreadListHead = nullptr;
ThreadSlotEntry ThreadSlotTable[kThreadSlotCount] = {};

IcdLock globalLock = {};
IcdLock threadListLock = {};
IcdLock contextListLock = {};
IcdLock windowDataLock = {};
IcdLock drawableListLock = {};
IcdLock pbufferListLock = {};
IcdLock pbufferClassLock = {};
IcdLock threadSlotLock = {};

IcdContext dummyContext = {};
GlContext* dummyGlContext = nullptr;

namespace {

constexpr char kErrorLogVariable[] = "__GL_ERROR_LOG";
constexpr char kErrorLogKey[] = "Software\\Generic\\OpenGL";
constexpr char kErrorLogValue[] = "ErrorLog";
constexpr uint32_t kGeneralFailure = 0xC0000000u;

}  // namespace

BOOL icdDllMain(HMODULE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_DETACH: return icdProcessDetach();
    case DLL_PROCESS_ATTACH: return icdProcessAttach(module);
    case DLL_THREAD_ATTACH: return attachThread();
    case DLL_THREAD_DETACH: return icdThreadDetach();
    default: return TRUE;
  }
}

BOOL icdCheckWindowsVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExA(&info) ? TRUE : FALSE;
}

uint32_t icdMultithreadRule(DWORD processorCount, DWORD_PTR activeMask) {
  return (processorCount > 1 && (activeMask & 0x3) == 0x3) ? 1 : 0;
}

int32_t icdReadErrorLogLevel() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kErrorLogKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegQueryValueExA(key, kErrorLogValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return 0;
  return static_cast<int32_t>(value);
}

void icdCreateDummyContext() {
  icdLock(&contextListLock.cs);
  icdServiceTableTemplate.adapter = nullptr;
  icdServiceTableTemplate.adapterIndex = -1;
  icdServiceTableTemplate.icdContext = nullptr;
  dummyContext = IcdContext{};
  Visual visual = {};
  dummyGlContext = gcCreate(&icdServiceTableTemplate, &visual);
  if (dummyGlContext) {
    dummyGlContext->services.icdContext = &dummyContext;
    dummyContext.glContext = dummyGlContext;
  }
  icdUnlock(&contextListLock.cs);
}

BOOL icdProcessAttach(HMODULE module) {
  processAttached = module;
  if (!icdCheckWindowsVersion()) return FALSE;

  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  multithreadAllowed = icdMultithreadRule(system.dwNumberOfProcessors, system.dwActiveProcessorMask);

  icdInitLock(&globalLock);
  icdInitLock(&contextListLock);
  icdInitLock(&windowDataLock);
  icdInitLock(&drawableListLock);
  icdInitLock(&pbufferListLock);
  icdInitLock(&pbufferClassLock);
  icdInitLock(&threadSlotLock);

  const char* level = getenv(kErrorLogVariable);
  errorLogLevel = level ? atoi(level) : icdReadErrorLogLevel();
  gcDiagnosticsToLog = errorLogLevel != 0;

  // Without the TLS slot no thread could keep its record.
  icdThreadRecordTls = TlsAlloc();
  if (icdThreadRecordTls == TLS_OUT_OF_INDEXES) return FALSE;

  icdThreadListHead = &icdThreadListEnd;
  icdInitLock(&threadListLock);

  for (int i = 0; i < kThreadSlotCount; ++i) ThreadSlotTable[i] = {0, kNoThreadSlot};

  if (!hwInitializeDriver(GetCurrentProcessId())) return FALSE;

  // Every thread without a context runs on the dummy context; without it a
  // GL call would have no table to go through.
  icdCreateDummyContext();
  if (!dummyGlContext) return FALSE;

  return attachThread();
}

BOOL icdProcessDetach() {
  processAttached = nullptr;

  icdDeleteAllContexts();
  icdReleaseAllDrawables();
  icdDestroyAllPbuffers();
  icdFreeWindowData();

  // The list exists only when the attach got that far.
  if (icdThreadListHead) {
    for (;;) {
      icdLock(&threadListLock.cs);
      IcdThreadRecord* head = icdThreadListHead;
      icdUnlock(&threadListLock.cs);
      if (head == &icdThreadListEnd) break;
      icdUnlinkThreadRecord(head);
      icdReleaseThread(head);
    }
  }

  icdFreeWglExtensionString();

  if (dummyGlContext) {
    dummyGlContext->services.icdContext = nullptr;
    if (!dummyGlContext->procs.destroy(dummyGlContext)) {
      icdSystemError(kGeneralFailure, "wglDeleteContext");
      return FALSE;
    }
  }
  // The detaching thread must not keep the freed dummy context in its TEB:
  // a later attach in this process would otherwise find the slot taken.
  if (ztCurrentTeb.glContext == dummyGlContext) ztCurrentTeb.glContext = nullptr;
  dummyContext.glContext = nullptr;
  dummyGlContext = nullptr;

  if (hwBlockPool) {
    osBlockPoolDestroy(hwBlockPool);
    hwBlockPool = nullptr;
  }
  hwCloseAllAdapters();
  osUnloadKernelThunks();
  // Slots of threads that never detached keep storage; it goes with the
  // heap, and the slot table must not point into it afterwards.
  vcFreeAllSlotBuffers();
  osDestroyHeap();

  if (icdThreadRecordTls != TLS_OUT_OF_INDEXES) {
    TlsFree(icdThreadRecordTls);
    icdThreadRecordTls = TLS_OUT_OF_INDEXES;
  }
  icdThreadListHead = nullptr;
  icdDeleteLock(&globalLock);
  icdDeleteLock(&threadListLock);
  icdDeleteLock(&contextListLock);
  icdDeleteLock(&windowDataLock);
  icdDeleteLock(&drawableListLock);
  icdDeleteLock(&pbufferListLock);
  icdDeleteLock(&pbufferClassLock);
  icdDeleteLock(&threadSlotLock);

  hwHeapHandle = nullptr;
  return TRUE;
}

}  // namespace zticd

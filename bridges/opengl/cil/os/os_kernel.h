// The client driver's road to the kernel driver: the graphics kernel's
// thunks bound at run time, the adapters among the display devices, the
// kernel adapter and device of an adapter record, and the present-queue
// wrapper.
#pragma once

#include <cstdint>
#include <type_traits>

#include <windows.h>
#include <win/d3dkmthk.h>

namespace zticd {

struct MmHeap;

using KmtPendingThunk = NTSTATUS (*)(const VOID*);

// The 51 thunks, in table order, with the type each is called through.
#define ZT_KERNEL_THUNKS(X)                                                      \
  X(D3DKMTCreateAllocation, NTSTATUS (*)(D3DKMT_CREATEALLOCATION*))              \
  X(D3DKMTDestroyAllocation, NTSTATUS (*)(const D3DKMT_DESTROYALLOCATION*))      \
  X(D3DKMTSetAllocationPriority, NTSTATUS (*)(const D3DKMT_SETALLOCATIONPRIORITY*)) \
  X(D3DKMTQueryAllocationResidency, NTSTATUS (*)(const D3DKMT_QUERYALLOCATIONRESIDENCY*)) \
  X(D3DKMTQueryResourceInfo, NTSTATUS (*)(D3DKMT_QUERYRESOURCEINFO*))            \
  X(D3DKMTOpenResource, NTSTATUS (*)(D3DKMT_OPENRESOURCE*))                      \
  X(D3DKMTCreateDevice, NTSTATUS (*)(D3DKMT_CREATEDEVICE*))                      \
  X(D3DKMTDestroyDevice, NTSTATUS (*)(const D3DKMT_DESTROYDEVICE*))              \
  X(D3DKMTQueryAdapterInfo, NTSTATUS (*)(const D3DKMT_QUERYADAPTERINFO*))        \
  X(D3DKMTLock, NTSTATUS (*)(D3DKMT_LOCK*))                                      \
  X(D3DKMTUnlock, NTSTATUS (*)(const D3DKMT_UNLOCK*))                            \
  X(D3DKMTGetDisplayModeList, KmtPendingThunk)                                   \
  X(D3DKMTSetDisplayMode, KmtPendingThunk)                                       \
  X(D3DKMTGetMultisampleMethodList, KmtPendingThunk)                             \
  X(D3DKMTPresent, KmtPendingThunk)                                              \
  X(D3DKMTRender, NTSTATUS (*)(D3DKMT_RENDER*))                                  \
  X(D3DKMTOpenAdapterFromHdc, NTSTATUS (*)(D3DKMT_OPENADAPTERFROMHDC*))          \
  X(D3DKMTOpenAdapterFromDeviceName, NTSTATUS (*)(D3DKMT_OPENADAPTERFROMDEVICENAME*)) \
  X(D3DKMTCloseAdapter, NTSTATUS (*)(const D3DKMT_CLOSEADAPTER*))                \
  X(D3DKMTGetSharedPrimaryHandle, KmtPendingThunk)                               \
  X(D3DKMTEscape, NTSTATUS (*)(const D3DKMT_ESCAPE*))                            \
  X(D3DKMTSetVidPnSourceOwner, KmtPendingThunk)                                  \
  X(D3DKMTCreateOverlay, KmtPendingThunk)                                        \
  X(D3DKMTUpdateOverlay, KmtPendingThunk)                                        \
  X(D3DKMTFlipOverlay, KmtPendingThunk)                                          \
  X(D3DKMTDestroyOverlay, KmtPendingThunk)                                       \
  X(D3DKMTWaitForVerticalBlankEvent, KmtPendingThunk)                            \
  X(D3DKMTSetGammaRamp, KmtPendingThunk)                                         \
  X(D3DKMTGetDeviceState, NTSTATUS (*)(D3DKMT_GETDEVICESTATE*))                  \
  X(D3DKMTCreateDCFromMemory, KmtPendingThunk)                                   \
  X(D3DKMTDestroyDCFromMemory, KmtPendingThunk)                                  \
  X(D3DKMTSetContextSchedulingPriority, KmtPendingThunk)                         \
  X(D3DKMTGetContextSchedulingPriority, KmtPendingThunk)                         \
  X(D3DKMTSetProcessSchedulingPriorityClass, KmtPendingThunk)                    \
  X(D3DKMTGetProcessSchedulingPriorityClass, KmtPendingThunk)                    \
  X(D3DKMTReleaseProcessVidPnSourceOwners, KmtPendingThunk)                      \
  X(D3DKMTGetScanLine, KmtPendingThunk)                                          \
  X(D3DKMTPollDisplayChildren, KmtPendingThunk)                                  \
  X(D3DKMTChangeSurfacePointer, KmtPendingThunk)                                 \
  X(D3DKMTSetQueuedLimit, KmtPendingThunk)                                       \
  X(D3DKMTInvalidateActiveVidPn, KmtPendingThunk)                                \
  X(D3DKMTCheckOcclusion, KmtPendingThunk)                                       \
  X(D3DKMTWaitForIdle, KmtPendingThunk)                                          \
  X(D3DKMTCheckExclusiveOwnership, KmtPendingThunk)                              \
  X(D3DKMTSetDisplayPrivateDriverFormat, KmtPendingThunk)                        \
  X(D3DKMTCreateContext, NTSTATUS (*)(D3DKMT_CREATECONTEXT*))                    \
  X(D3DKMTDestroyContext, NTSTATUS (*)(const D3DKMT_DESTROYCONTEXT*))            \
  X(D3DKMTCreateSynchronizationObject, KmtPendingThunk)                          \
  X(D3DKMTDestroySynchronizationObject, KmtPendingThunk)                         \
  X(D3DKMTWaitForSynchronizationObject, KmtPendingThunk)                         \
  X(D3DKMTSignalSynchronizationObject, KmtPendingThunk)

struct KernelThunkTable {
#define ZT_THUNK_FIELD(name, type) std::type_identity_t<type> name;
  ZT_KERNEL_THUNKS(ZT_THUNK_FIELD)
#undef ZT_THUNK_FIELD
};
constexpr uint32_t kKernelThunkCount = 51;
static_assert(sizeof(KernelThunkTable) == kKernelThunkCount * sizeof(void*), "one pointer per thunk");

// The process-wide thunks; all null while unloaded.
extern KernelThunkTable osKernelThunks;
using WglCreateLayerContextFn = HGLRC (*)(HDC, int);
extern WglCreateLayerContextFn osWglCreateLayerContext;
// Nonzero while every thunk goes to the alternative library.
extern uint32_t osVmiFlag;
// The alternative library's hook (one 32-bit argument); null with the kernel
// driver. Never taken from an address that the adapter information carries.
using AlternativeHookFn = uint32_t (*)(uint32_t);
extern AlternativeHookFn osAlternativeHook;

// How the thunk libraries are loaded; tests put doubles here.
struct KernelLoaderCalls {
  HMODULE (*loadLibrary)(LPCSTR path);
  FARPROC (*getProcAddress)(HMODULE module, LPCSTR name);
  BOOL (*freeLibrary)(HMODULE module);
};
// Null restores the Win32 loader.
void osSetKernelLoaderCalls(const KernelLoaderCalls* calls);

// Binds the thunks from the system folder's "gdi32.dll" ("ztkmtalt.dll" with
// the VMI flag) and wglCreateLayerContext from its "opengl32.dll". 1 when
// every thunk but D3DKMTChangeSurfacePointer and D3DKMTWaitForIdle and
// wglCreateLayerContext were found; otherwise 0 with nothing left loaded.
uint32_t osLoadKernelThunks();
// Frees both libraries and clears every pointer. 1.
uint32_t osUnloadKernelThunks();

constexpr uint32_t kOsDeviceNameChars = 32;

struct KernelAdapterQuery {
  HDC hdc;
  int32_t adapterIndex;  // slot in the kernel driver's adapter list, 0 to 4; -1 until found
  int32_t sourceId;      // video-present source; -1 until found
};

struct AdapterEnumRecord {
  int32_t adapterIndex;  // -1 when the device is not ours
  int32_t sourceId;
  char deviceName[kOsDeviceNameChars + 1];
};

// The head of the back end's adapter record (AdapterRecord), in record
// order; the back end's record begins with it.
struct AdapterRecordHead {
  uint32_t callerValue;
  uint32_t one;
  uint32_t callerValue2;  // 4096 from the back end
  D3DKMT_HANDLE hAdapter;
  uint32_t sourceId;  // filled later by the back end
  D3DKMT_HANDLE hDevice;
  uint32_t cleared0;
  uint32_t luidLow;
  int32_t luidHigh;
  HANDLE checkExclusiveMutex;
  HANDLE exclusiveMutex;
  uint32_t exclusive;              // 1 while this process owns the source
  uint32_t compositionUnchanged;   // 1 while the composition state is untouched
  uint32_t savedComposition;
  uint32_t osVersion;  // 0x600 or 0x601
  uint32_t cleared1;
  uint32_t cleared2;
  char deviceName[kOsDeviceNameChars + 1];
  int32_t minusOne;
  uint32_t cleared3;
  uint32_t one2;
  // Behind the head.
  uint32_t uma;  // the UMA client-driver service is installed
  MmHeap* subAllocator;  // the video-memory sub-allocator, or null
};

struct KernelDeviceOpenRequest {
  uint32_t callerValue2;
  uint32_t callerValue;
  char deviceName[kOsDeviceNameChars];
  char secondName[kOsDeviceNameChars];
  AdapterRecordHead* record;
  void* adapterInfo;  // 180 bytes
};

constexpr uint32_t kOsAdapterInfoBytes = 180;

uint32_t osEnumAdapters(AdapterEnumRecord* record, uint32_t displayIndex);
uint32_t osQueryHdcAdapter(KernelAdapterQuery* query);
uint32_t osOpenKernelDevice(const KernelDeviceOpenRequest* request);
HRESULT osOpenExclusiveModeMutexes(AdapterRecordHead* record);
NTSTATUS osSetPresentQueueLimit(AdapterRecordHead* record, uint32_t limit);

struct CmContext;

// What the back end's drawable code asks to present.
struct OsPresentRequest {
  HWND window;
  D3DKMT_HANDLE sourceAllocation;
  D3DKMT_HANDLE context;
  uint32_t flipInterval;
  uint32_t subRectCount;
  const RECT* subRects;
  uint32_t flags;  // only the Blt, Flip and Rotate bits (mask 0x2005) are passed on
};
NTSTATUS osPresent(const OsPresentRequest* request);

// Switches the adapter's source to a full-screen mode on the primary
// allocation: progressive scan when some mode of at least the size is
// progressive (or no mode list could be read), else interlaced.
NTSTATUS osGetDisplayModes(CmContext* context, D3DKMT_HANDLE primaryAllocation, uint32_t minWidth,
                           uint32_t minHeight);

// How long an acquisition waits for another process's check of exclusive
// mode before it gives up (milliseconds).
extern uint32_t osExclusiveModeWaitMs;
// Acquires (flag set) or releases exclusive ownership of the adapter's
// source. 0, or a failure: an acquisition that does not end up owning the
// source never reports 0.
HRESULT osSetExclusiveOwnership(CmContext* context, uint32_t acquire);


}  // namespace zticd

/* The graphics kernel's user-mode thunks (D3DKMT*), exported by gdi32.dll.
 * Our own declarations; fields in the platform's order at x86_64 width. */
#ifndef ZT_WIN_D3DKMTHK_H
#define ZT_WIN_D3DKMTHK_H

#include "types.h"

#ifdef __cplusplus
/* C linkage keeps the exported names unmangled, so a lookup by plain name, such as D3DKMTRender,
   finds them. A C compiler needs no such marking, hence the empty form. */
#define ZT_D3DKMT_EXTERN extern "C"
#else
#define ZT_D3DKMT_EXTERN
#endif
/* Default visibility keeps the thunks exported even when the library is built with hidden symbols. */
#define D3DKMT_API ZT_D3DKMT_EXTERN __attribute__((visibility("default")))

/* Kernel objects are named by 32-bit numbers, not pointers. Widening this type would shift the
   fields after each handle in the records below. */
typedef uint32_t D3DKMT_HANDLE;
typedef uint32_t D3DDDI_VIDEO_PRESENT_SOURCE_ID;
typedef uint64_t D3DGPU_VIRTUAL_ADDRESS;

#ifndef ZT_LUID_DEFINED
#define ZT_LUID_DEFINED
/* The guard macro lets another header declare the same record: whichever is included first defines
   it, and the second is skipped instead of causing a redefinition. */
typedef struct _LUID {
  ULONG LowPart;
  LONG HighPart;
} LUID, *PLUID;
#endif

/* The caller fills hDc; the other fields are answers. With an 8-byte hDc, hAdapter lies at offset
   8, the LUID at 12 and the source id at 20, 24 bytes in all. The LUID needs only 4-byte
   alignment, so no padding comes before it. */
typedef struct _D3DKMT_OPENADAPTERFROMHDC {
  HDC hDc;
  D3DKMT_HANDLE hAdapter;
  LUID AdapterLuid;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
} D3DKMT_OPENADAPTERFROMHDC;

typedef struct _D3DKMT_OPENADAPTERFROMDEVICENAME {
  const WCHAR* pDeviceName;
  D3DKMT_HANDLE hAdapter;
  LUID AdapterLuid;
} D3DKMT_OPENADAPTERFROMDEVICENAME;

typedef struct _D3DKMT_CLOSEADAPTER {
  D3DKMT_HANDLE hAdapter;
} D3DKMT_CLOSEADAPTER;

/* The value chosen here decides what the buffer in D3DKMT_QUERYADAPTERINFO must hold;
   KMTQAITYPE_GETSEGMENTSIZE, for instance, goes with D3DKMT_SEGMENTSIZEINFO. */
typedef enum _KMTQUERYADAPTERINFOTYPE {
  KMTQAITYPE_UMDRIVERPRIVATE = 0,
  KMTQAITYPE_UMDRIVERNAME = 1,
  KMTQAITYPE_UMOPENGLINFO = 2,
  KMTQAITYPE_GETSEGMENTSIZE = 3
} KMTQUERYADAPTERINFOTYPE;

typedef struct _D3DKMT_QUERYADAPTERINFO {
  D3DKMT_HANDLE hAdapter;
  KMTQUERYADAPTERINFOTYPE Type;
  /* The answer is written through this pointer, which is why the thunk can take the record itself
     as const. The buffer belongs to the caller. */
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
} D3DKMT_QUERYADAPTERINFO;

/* Three 64-bit byte counts, so PrivateDriverDataSize for this query is 24. */
typedef struct _D3DKMT_SEGMENTSIZEINFO {
  ULONGLONG DedicatedVideoMemorySize;
  ULONGLONG DedicatedSystemMemorySize;
  ULONGLONG SharedSystemMemorySize;
} D3DKMT_SEGMENTSIZEINFO;

typedef struct _D3DDDI_ALLOCATIONLIST {
  D3DKMT_HANDLE hAllocation;
  UINT Value;
} D3DDDI_ALLOCATIONLIST;

/* One place in the command buffer that needs an allocation's address. AllocationIndex selects an
   entry of the allocation list submitted with it, not a handle. With index 2, AllocationOffset
   0x100 and PatchOffset 0x40, the address of entry 2 plus 0x100 belongs at byte 0x40. */
typedef struct _D3DDDI_PATCHLOCATIONLIST {
  UINT AllocationIndex;
  UINT Value;
  UINT DriverId;
  UINT AllocationOffset;
  UINT PatchOffset;
  UINT SplitOffset;
} D3DDDI_PATCHLOCATIONLIST;

typedef struct _D3DKMT_CREATEDEVICE {
  /* The pointer member makes this union 8 bytes wide although a handle fills only 4, so Flags sits
     at offset 8 and hDevice at 12. Zero the whole record first, or the upper half of the union
     stays undefined when only hAdapter is set. */
  union {
    D3DKMT_HANDLE hAdapter;
    VOID* pAdapter;
  };
  UINT Flags;
  D3DKMT_HANDLE hDevice;
  VOID* pCommandBuffer;
  UINT CommandBufferSize;
  D3DDDI_ALLOCATIONLIST* pAllocationList;
  UINT AllocationListSize;
  D3DDDI_PATCHLOCATIONLIST* pPatchLocationList;
  UINT PatchLocationListSize;
} D3DKMT_CREATEDEVICE;

typedef struct _D3DKMT_DESTROYDEVICE {
  D3DKMT_HANDLE hDevice;
} D3DKMT_DESTROYDEVICE;

typedef enum _D3DKMT_CLIENTHINT {
  D3DKMT_CLIENTHINT_UNKNOWN = 0,
  D3DKMT_CLIENTHINT_OPENGL = 1
} D3DKMT_CLIENTHINT;

/* Fields down to ClientHint are the request; from hContext on they are the answer. The returned
   command buffer and its two lists are the ones to fill for the first D3DKMTRender on this
   context, and their sizes bound what may be written: bytes for the buffer, entries for the lists. */
typedef struct _D3DKMT_CREATECONTEXT {
  D3DKMT_HANDLE hDevice;
  UINT NodeOrdinal;
  UINT EngineAffinity;
  UINT Flags;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  D3DKMT_CLIENTHINT ClientHint;
  D3DKMT_HANDLE hContext;
  VOID* pCommandBuffer;
  UINT CommandBufferSize;
  D3DDDI_ALLOCATIONLIST* pAllocationList;
  UINT AllocationListSize;
  D3DDDI_PATCHLOCATIONLIST* pPatchLocationList;
  UINT PatchLocationListSize;
  D3DGPU_VIRTUAL_ADDRESS CommandBuffer;
} D3DKMT_CREATECONTEXT;

typedef struct _D3DKMT_DESTROYCONTEXT {
  D3DKMT_HANDLE hContext;
} D3DKMT_DESTROYCONTEXT;

/* One element of the array passed to D3DKMTCreateAllocation. The caller describes the allocation
   and receives hAllocation in the same element, so the array must be writable and outlive the
   call. */
typedef struct _D3DDDI_ALLOCATIONINFO {
  D3DKMT_HANDLE hAllocation;
  const VOID* pSystemMem;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  /* Matters for a primary, marked by bit 0 of Flags, which belongs to one display source. */
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  UINT Flags; /* bit 0 Primary */
} D3DDDI_ALLOCATIONINFO;

#define D3DKMT_CREATEALLOCATION_CREATE_RESOURCE 0x1u
/* Sharing applies to a resource, so this bit goes together with CREATE_RESOURCE, giving Flags 0x3. */
#define D3DKMT_CREATEALLOCATION_CREATE_SHARED 0x2u

/* Creates NumAllocations allocations in one call, described by as many elements at
   pAllocationInfo. With CREATE_RESOURCE they are grouped under the returned hResource; with
   CREATE_SHARED as well, hGlobalShare returns the handle by which another device can open the
   group. */
typedef struct _D3DKMT_CREATEALLOCATION {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hResource;
  D3DKMT_HANDLE hGlobalShare;
  const VOID* pPrivateRuntimeData;
  UINT PrivateRuntimeDataSize;
  const VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  UINT NumAllocations;
  D3DDDI_ALLOCATIONINFO* pAllocationInfo;
  UINT Flags;
} D3DKMT_CREATEALLOCATION;

/* Names its target in one of two ways: a nonzero hResource stands for the whole resource with its
   allocations, otherwise phAllocationList gives AllocationCount single handles. */
typedef struct _D3DKMT_DESTROYALLOCATION {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hResource;
  const D3DKMT_HANDLE* phAllocationList;
  UINT AllocationCount;
} D3DKMT_DESTROYALLOCATION;

/* First half of opening a shared resource. Given hDevice and hGlobalShare, it reports the sizes
   and the allocation count from which the caller allocates the buffers for D3DKMTOpenResource. */
typedef struct _D3DKMT_QUERYRESOURCEINFO {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hGlobalShare;
  VOID* pPrivateRuntimeData;
  UINT PrivateRuntimeDataSize;
  UINT TotalPrivateDriverDataSize;
  UINT ResourcePrivateDriverDataSize;
  UINT NumAllocations;
} D3DKMT_QUERYRESOURCEINFO;

typedef struct _D3DDDI_OPENALLOCATIONINFO {
  D3DKMT_HANDLE hAllocation;
  const VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
} D3DDDI_OPENALLOCATIONINFO;

/* Second half of opening a shared resource. The caller supplies an array of NumAllocations
   elements and three data buffers, sized from D3DKMT_QUERYRESOURCEINFO, and gets a local hResource
   plus one hAllocation per element. */
typedef struct _D3DKMT_OPENRESOURCE {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hGlobalShare;
  UINT NumAllocations;
  D3DDDI_OPENALLOCATIONINFO* pOpenAllocationInfo;
  VOID* pPrivateRuntimeData;
  UINT PrivateRuntimeDataSize;
  VOID* pResourcePrivateDriverData;
  UINT ResourcePrivateDriverDataSize;
  /* Holds the private data of all the allocations together. Each element's pPrivateDriverData
     points into this buffer, so keep it alive as long as those pointers are used. */
  VOID* pTotalPrivateDriverDataBuffer;
  UINT TotalPrivateDriverDataBufferSize;
  D3DKMT_HANDLE hResource;
} D3DKMT_OPENRESOURCE;

/* pData returns the CPU address of the allocation and is to be used only until the matching
   D3DKMTUnlock. Locking handles one allocation per call, whereas unlocking takes a list. */
typedef struct _D3DKMT_LOCK {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hAllocation;
  UINT PrivateDriverData;
  UINT NumPages;
  const UINT* pPages;
  VOID* pData;
  UINT Flags;
  D3DGPU_VIRTUAL_ADDRESS GpuVirtualAddress;
} D3DKMT_LOCK;

typedef struct _D3DKMT_UNLOCK {
  D3DKMT_HANDLE hDevice;
  UINT NumAllocations;
  const D3DKMT_HANDLE* phAllocations;
} D3DKMT_UNLOCK;

typedef enum _D3DKMT_ESCAPETYPE {
  D3DKMT_ESCAPE_DRIVERPRIVATE = 0
} D3DKMT_ESCAPETYPE;

/* The record is const, but pPrivateDriverData is not: the driver can answer in the same buffer
   that carried the request. Its layout is a private matter between the user-mode and kernel-mode
   driver. */
typedef struct _D3DKMT_ESCAPE {
  D3DKMT_HANDLE hAdapter;
  D3DKMT_HANDLE hDevice;
  D3DKMT_ESCAPETYPE Type;
  UINT Flags; /* bit 0 HardwareAccess */
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  D3DKMT_HANDLE hContext;
} D3DKMT_ESCAPE;

typedef enum _D3DKMT_DEVICESTATE_TYPE {
  D3DKMT_DEVICESTATE_EXECUTION = 1,
  D3DKMT_DEVICESTATE_PRESENT = 2,
  D3DKMT_DEVICESTATE_RESET = 3
} D3DKMT_DEVICESTATE_TYPE;

typedef enum _D3DKMT_DEVICEEXECUTION_STATE {
  D3DKMT_DEVICEEXECUTION_ACTIVE = 1,
  D3DKMT_DEVICEEXECUTION_RESET = 2,
  D3DKMT_DEVICEEXECUTION_HUNG = 3,
  D3DKMT_DEVICEEXECUTION_STOPPED = 4
} D3DKMT_DEVICEEXECUTION_STATE;

typedef struct _D3DKMT_GETDEVICESTATE {
  D3DKMT_HANDLE hDevice;
  D3DKMT_DEVICESTATE_TYPE StateType;
  /* StateType selects the meaning of this union; ExecutionState may be read only after asking for
     D3DKMT_DEVICESTATE_EXECUTION. Reserved fixes the union at 32 bytes, so the record stays 40
     bytes for every query. */
  union {
    D3DKMT_DEVICEEXECUTION_STATE ExecutionState;
    UINT Reserved[8];
  };
} D3DKMT_GETDEVICESTATE;

typedef struct _D3DKMT_SETALLOCATIONPRIORITY {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hResource;
  const D3DKMT_HANDLE* phAllocationList;
  UINT AllocationCount;
  /* Runs parallel to phAllocationList: pPriorities[i] goes with phAllocationList[i]. */
  const UINT* pPriorities;
} D3DKMT_SETALLOCATIONPRIORITY;

/* The states start at 1, so an entry still 0 in a zeroed status array was never filled in. */
#define D3DKMT_ALLOCATIONRESIDENCYSTATUS_RESIDENTINGPUMEMORY 1
#define D3DKMT_ALLOCATIONRESIDENCYSTATUS_RESIDENTINSHAREDMEMORY 2
#define D3DKMT_ALLOCATIONRESIDENCYSTATUS_NOTRESIDENT 3

typedef struct _D3DKMT_QUERYALLOCATIONRESIDENCY {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hResource;
  const D3DKMT_HANDLE* phAllocationList;
  UINT AllocationCount;
  UINT* pResidencyStatus;
} D3DKMT_QUERYALLOCATIONRESIDENCY;

/* Submits the commands built in the current buffer and hands back the next one. After a successful
   call, build further commands through the pNew pointers and their new sizes, since the buffer and
   lists just submitted are no longer the caller's to write. */
typedef struct _D3DKMT_RENDER {
  union {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hContext;
  };
  UINT CommandOffset;
  UINT CommandLength;
  UINT AllocationCount;
  UINT PatchLocationCount;
  VOID* pNewCommandBuffer;
  UINT NewCommandBufferSize;
  D3DDDI_ALLOCATIONLIST* pNewAllocationList;
  UINT NewAllocationListSize;
  D3DDDI_PATCHLOCATIONLIST* pNewPatchLocationList;
  UINT NewPatchLocationListSize;
  UINT Flags; /* D3DKMT_RENDERFLAGS */
  ULONGLONG PresentHistoryToken;
  ULONG BroadcastContextCount;
  /* A fixed inline array, so BroadcastContextCount must not exceed 64. The count covers these
     additional contexts and leaves out the one in hContext. */
  D3DKMT_HANDLE BroadcastContext[64];
  ULONG QueuedBufferCount;
  D3DGPU_VIRTUAL_ADDRESS NewCommandBuffer;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
} D3DKMT_RENDER;

/* The thunks this stand-in serves now. */
D3DKMT_API NTSTATUS D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* args);
/* A non-const record is one the call writes its answers into; a const one is only read, though a
   pointer inside it may still lead to an output buffer. */
D3DKMT_API NTSTATUS D3DKMTOpenAdapterFromDeviceName(D3DKMT_OPENADAPTERFROMDEVICENAME* args);
D3DKMT_API NTSTATUS D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* args);
D3DKMT_API NTSTATUS D3DKMTQueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* args);
/* Objects are built in layers: an adapter handle is needed to create a device, and a device to
   create contexts and allocations. Release them in the reverse order, ending with
   D3DKMTCloseAdapter. */
D3DKMT_API NTSTATUS D3DKMTCreateDevice(D3DKMT_CREATEDEVICE* args);
D3DKMT_API NTSTATUS D3DKMTDestroyDevice(const D3DKMT_DESTROYDEVICE* args);
D3DKMT_API NTSTATUS D3DKMTCreateContext(D3DKMT_CREATECONTEXT* args);
D3DKMT_API NTSTATUS D3DKMTRender(D3DKMT_RENDER* args);
D3DKMT_API NTSTATUS D3DKMTDestroyContext(const D3DKMT_DESTROYCONTEXT* args);
D3DKMT_API NTSTATUS D3DKMTCreateAllocation(D3DKMT_CREATEALLOCATION* args);
D3DKMT_API NTSTATUS D3DKMTDestroyAllocation(const D3DKMT_DESTROYALLOCATION* args);
D3DKMT_API NTSTATUS D3DKMTQueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* args);
D3DKMT_API NTSTATUS D3DKMTOpenResource(D3DKMT_OPENRESOURCE* args);
D3DKMT_API NTSTATUS D3DKMTLock(D3DKMT_LOCK* args);
D3DKMT_API NTSTATUS D3DKMTUnlock(const D3DKMT_UNLOCK* args);
D3DKMT_API NTSTATUS D3DKMTEscape(const D3DKMT_ESCAPE* args);
D3DKMT_API NTSTATUS D3DKMTGetDeviceState(D3DKMT_GETDEVICESTATE* args);
D3DKMT_API NTSTATUS D3DKMTSetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* args);
D3DKMT_API NTSTATUS D3DKMTQueryAllocationResidency(const D3DKMT_QUERYALLOCATIONRESIDENCY* args);

/* Synchronization objects. A fence object is signalled on the GPU timeline
   of the context that signals it; a wait returns once that point passed. */
typedef enum _D3DDDI_SYNCHRONIZATIONOBJECT_TYPE {
  D3DDDI_SYNCHRONIZATION_MUTEX = 1,
  D3DDDI_SEMAPHORE = 2,
  D3DDDI_FENCE = 3
} D3DDDI_SYNCHRONIZATIONOBJECT_TYPE;

typedef struct _D3DDDI_SYNCHRONIZATIONOBJECTINFO {
  D3DDDI_SYNCHRONIZATIONOBJECT_TYPE Type;
  /* Pads every object type to the same size: 4 + 64 = 68 bytes, which puts hSyncObject at offset
     72 in the create record. */
  UINT Reserved[16];
} D3DDDI_SYNCHRONIZATIONOBJECTINFO;

typedef struct _D3DKMT_CREATESYNCHRONIZATIONOBJECT {
  D3DKMT_HANDLE hDevice;
  D3DDDI_SYNCHRONIZATIONOBJECTINFO Info;
  D3DKMT_HANDLE hSyncObject; /* out */
} D3DKMT_CREATESYNCHRONIZATIONOBJECT;

typedef struct _D3DKMT_DESTROYSYNCHRONIZATIONOBJECT {
  D3DKMT_HANDLE hSyncObject;
} D3DKMT_DESTROYSYNCHRONIZATIONOBJECT;

#define D3DDDI_MAX_OBJECT_WAITED_ON 32
#define D3DDDI_MAX_OBJECT_SIGNALED 32

/* The handles are stored inline, so the record is always 136 bytes and ObjectCount, at most 32,
   tells how many entries count. */
typedef struct _D3DKMT_WAITFORSYNCHRONIZATIONOBJECT {
  D3DKMT_HANDLE hContext;
  UINT ObjectCount;
  D3DKMT_HANDLE ObjectHandleArray[D3DDDI_MAX_OBJECT_WAITED_ON];
} D3DKMT_WAITFORSYNCHRONIZATIONOBJECT;

typedef struct _D3DKMT_SIGNALSYNCHRONIZATIONOBJECT {
  D3DKMT_HANDLE hContext;
  UINT ObjectCount;
  D3DKMT_HANDLE ObjectHandleArray[D3DDDI_MAX_OBJECT_SIGNALED];
  UINT Flags;
} D3DKMT_SIGNALSYNCHRONIZATIONOBJECT;

D3DKMT_API NTSTATUS D3DKMTCreateSynchronizationObject(D3DKMT_CREATESYNCHRONIZATIONOBJECT* args);
D3DKMT_API NTSTATUS D3DKMTDestroySynchronizationObject(const D3DKMT_DESTROYSYNCHRONIZATIONOBJECT* args);
D3DKMT_API NTSTATUS D3DKMTWaitForSynchronizationObject(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT* args);
D3DKMT_API NTSTATUS D3DKMTSignalSynchronizationObject(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT* args);

/* Present: a copy (Blt) of the source allocation or a colour fill onto the
 * destination allocation, or, with hDestination 0, onto the primary surface
 * of the window's display source at the window's place; or a flip of the
 * source's scan-out to the source allocation. Rectangles are in window
 * coordinates unless DstRectValid or SrcRectValid say they were given. */
#define D3DKMT_PRESENT_BLT 0x1u
#define D3DKMT_PRESENT_COLORFILL 0x2u
#define D3DKMT_PRESENT_FLIP 0x4u
#define D3DKMT_PRESENT_DSTRECTVALID 0x40u
#define D3DKMT_PRESENT_SRCRECTVALID 0x80u
#define D3DKMT_PRESENT_SRCCOLORKEY 0x200u
#define D3DKMT_PRESENT_LINEARTOSRGB 0x800u
#define D3DKMT_PRESENT_ROTATE 0x2000u
#define D3DKMT_MAX_PRESENT_SUBRECTS 32u

/* The source and destination are allocation handles, and the bits in Flags decide which fields
   matter: Color for a fill, DstRect and SrcRect only with their VALID bits. pSrcSubRects points to
   SubRectCnt rectangles, at most D3DKMT_MAX_PRESENT_SUBRECTS. */
typedef struct _D3DKMT_PRESENT {
  union {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hContext;
  };
  HWND hWindow;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  D3DKMT_HANDLE hSource;
  D3DKMT_HANDLE hDestination;
  UINT Color;
  RECT DstRect;
  RECT SrcRect;
  UINT SubRectCnt;
  const RECT* pSrcSubRects;
  UINT PresentCount;
  UINT FlipInterval;
  UINT Flags; /* D3DKMT_PRESENT_* */
  ULONG BroadcastContextCount;
  D3DKMT_HANDLE BroadcastContext[64];
  HANDLE PresentLimitSemaphore;
  ULONGLONG PresentHistoryToken;
} D3DKMT_PRESENT;

D3DKMT_API NTSTATUS D3DKMTPresent(const D3DKMT_PRESENT* args);

/* The thunks whose work lands later; they answer STATUS_NOT_IMPLEMENTED. */
#define ZT_D3DKMT_PENDING_THUNKS(X)          \
  X(D3DKMTGetDisplayModeList)                \
  X(D3DKMTSetDisplayMode)                    \
  X(D3DKMTGetMultisampleMethodList)          \
  X(D3DKMTGetSharedPrimaryHandle)            \
  X(D3DKMTSetVidPnSourceOwner)               \
  X(D3DKMTCreateOverlay)                     \
  X(D3DKMTUpdateOverlay)                     \
  X(D3DKMTFlipOverlay)                       \
  X(D3DKMTDestroyOverlay)                    \
  X(D3DKMTWaitForVerticalBlankEvent)         \
  X(D3DKMTSetGammaRamp)                      \
  X(D3DKMTCreateDCFromMemory)                \
  X(D3DKMTDestroyDCFromMemory)               \
  X(D3DKMTSetContextSchedulingPriority)      \
  X(D3DKMTGetContextSchedulingPriority)      \
  X(D3DKMTSetProcessSchedulingPriorityClass) \
  X(D3DKMTGetProcessSchedulingPriorityClass) \
  X(D3DKMTReleaseProcessVidPnSourceOwners)   \
  X(D3DKMTGetScanLine)                       \
  X(D3DKMTPollDisplayChildren)               \
  X(D3DKMTChangeSurfacePointer)              \
  X(D3DKMTSetQueuedLimit)                    \
  X(D3DKMTInvalidateActiveVidPn)             \
  X(D3DKMTCheckOcclusion)                    \
  X(D3DKMTWaitForIdle)                       \
  X(D3DKMTCheckExclusiveOwnership)           \
  X(D3DKMTSetDisplayPrivateDriverFormat)

/* Turns each name in the list into a prototype with an untyped argument. A thunk that gains its
   own record type must leave the list, because two C-linkage declarations of one name with
   different parameters conflict. */
#define ZT_D3DKMT_DECLARE_PENDING(name) D3DKMT_API NTSTATUS name(const VOID* args);
ZT_D3DKMT_PENDING_THUNKS(ZT_D3DKMT_DECLARE_PENDING)
#undef ZT_D3DKMT_DECLARE_PENDING

#endif /* ZT_WIN_D3DKMTHK_H */

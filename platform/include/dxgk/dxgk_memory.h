/* The graphics kernel's memory-side DDI records: adapter information,
 * devices, contexts, allocations and the escape. Our own declarations; field
 * order is the platform's, widths are x86_64. */
#ifndef ZT_DXGK_MEMORY_H
#define ZT_DXGK_MEMORY_H

#include "dxgk/dxgkrnl.h"

/* Lays out the argument records that the graphics kernel and a display driver hand each other by
   pointer. Many carry both directions at once: the caller fills some fields and the callee writes
   its answers into others of the same record. Variable data travels as a pointer with a byte size
   or an element count beside it. An allocation is described at creation, then opened per device,
   closed and destroyed, with handles from one record reappearing in the next. Field order and
   width are the contract, so inserting or resizing a field breaks the other side. */
typedef ULONG D3DDDIFORMAT;
/* Names list channels from the highest bits down, so on little-endian memory this format is stored
   as B, G, R, A, while A8B8G8R8 is stored as R, G, B, A. */
#define D3DDDIFMT_A8R8G8B8 21u
#define D3DDDIFMT_X8R8G8B8 22u
#define D3DDDIFMT_R5G6B5 23u
#define D3DDDIFMT_A8 28u
#define D3DDDIFMT_A2B10G10R10 31u
#define D3DDDIFMT_A8B8G8R8 32u
#define D3DDDIFMT_X8B8G8R8 33u
#define D3DDDIFMT_A2R10G10B10 35u
#define D3DDDIFMT_P8 41u
#define D3DDDIFMT_A16B16G16R16F 113u

/* Compared as unsigned numbers, with a larger value meaning higher priority. Both exceed the
   signed 32-bit range, hence the suffix. */
#define D3DDDI_ALLOCATIONPRIORITY_HIGH 0xA0000000u
#define D3DDDI_ALLOCATIONPRIORITY_MAXIMUM 0xC8000000u

/* ---------------------------------------------------------------- adapter information */

typedef enum _DXGK_QUERYADAPTERINFOTYPE {
  DXGKQAITYPE_UMDRIVERPRIVATE = 0,
  DXGKQAITYPE_DRIVERCAPS = 1,
  DXGKQAITYPE_QUERYSEGMENT = 2
} DXGK_QUERYADAPTERINFOTYPE;

/* Type decides what pOutputData points to: DXGK_DRIVERCAPS for DRIVERCAPS, DXGK_QUERYSEGMENTOUT
   for QUERYSEGMENT, and a layout private to the driver for UMDRIVERPRIVATE. OutputDataSize bounds
   what may be written there. */
typedef struct _DXGKARG_QUERYADAPTERINFO {
  DXGK_QUERYADAPTERINFOTYPE Type;
  PVOID pInputData;
  UINT InputDataSize;
  PVOID pOutputData;
  UINT OutputDataSize;
} DXGKARG_QUERYADAPTERINFO;

typedef struct _DXGK_SEGMENTFLAGS {
  union {
    struct {
      UINT Aperture : 1;
      UINT Agp : 1;
      UINT CpuVisible : 1;
      UINT UseBanking : 1;
      UINT CacheCoherent : 1;
      UINT PitchAlignment : 1;
      UINT PopulatedFromSystemMemory : 1;
      /* Pads the seven flags to 32 bits. A new flag must take its bit from here so that the struct
         stays the size of Value. */
      UINT Reserved : 25;
    };
    /* The same bits as one word: Aperture and CpuVisible together read as 1 + 4 = 5. */
    UINT Value;
  };
} DXGK_SEGMENTFLAGS;

typedef struct _DXGK_SEGMENTDESCRIPTOR {
  PHYSICAL_ADDRESS BaseAddress;
  PHYSICAL_ADDRESS CpuTranslatedAddress;
  SIZE_T Size;
  /* Followed by four bytes of padding, since the next pointer needs 8-byte alignment. The whole
     descriptor takes 56 bytes, which is the stride of the segment array. */
  UINT NbOfBanks;
  PVOID pBankRangeTable;
  SIZE_T CommitLimit;
  DXGK_SEGMENTFLAGS Flags;
} DXGK_SEGMENTDESCRIPTOR;

typedef struct _DXGK_QUERYSEGMENTOUT {
  UINT NbSegment;
  /* Null on the first query, when the driver reports just the count in NbSegment; the second query
     supplies an array of that many descriptors to fill. */
  DXGK_SEGMENTDESCRIPTOR* pSegmentDescriptor;
  UINT PagingBufferSegmentId;
  UINT PagingBufferSize;
  UINT PagingBufferPrivateDataSize;
} DXGK_QUERYSEGMENTOUT;

typedef struct _DXGK_DRIVERCAPS {
  PHYSICAL_ADDRESS HighestAcceptableAddress;
  /* Four bytes of padding follow, putting ApertureSegmentCommitLimit at offset 16. From
     MaxPointerWidth at 24 on, the fields are packed 32-bit words. */
  UINT MaxAllocationListSlotId;
  SIZE_T ApertureSegmentCommitLimit;
  UINT MaxPointerWidth;
  UINT MaxPointerHeight;
  UINT PointerCaps;
  UINT InterruptMessageNumber;
  UINT NumberOfSwizzlingRanges;
  UINT MaxOverlays;
  UINT GammaRampCaps;
  UINT PresentationCaps;
  UINT MaxQueuedFlipOnVSync;
  UINT FlipCaps;
  UINT SchedulingCaps;
  UINT MemoryManagementCaps;
  UINT GpuEngineTopology;
} DXGK_DRIVERCAPS;

/* ---------------------------------------------------------------- devices and contexts */

typedef struct _DXGK_DEVICEINFO {
  UINT DmaBufferSize;
  UINT DmaBufferSegmentSet;
  UINT DmaBufferPrivateDataSize;
  UINT AllocationListSize;
  UINT PatchLocationListSize;
  UINT Flags;
} DXGK_DEVICEINFO;

typedef struct _DXGKARG_CREATEDEVICE {
  /* One slot serves both directions, so a driver that needs the kernel's handle later has to save
     it before storing its own. */
  HANDLE hDevice; /* in: the graphics kernel's device; out: the driver's */
  UINT Flags;     /* bit 0 SystemDevice, bit 1 GdiDevice */
  DXGK_DEVICEINFO* pInfo;
} DXGKARG_CREATEDEVICE;

typedef struct _DXGK_CONTEXTINFO {
  UINT DmaBufferSize;
  UINT DmaBufferSegmentSet;
  UINT DmaBufferPrivateDataSize;
  UINT AllocationListSize;
  UINT PatchLocationListSize;
  UINT Reserved;
} DXGK_CONTEXTINFO;

#define DXGK_CREATECONTEXT_SYSTEM 0x1u
#define DXGK_CREATECONTEXT_GDI 0x2u

typedef struct _DXGKARG_CREATECONTEXT {
  HANDLE hContext;
  UINT NodeOrdinal;
  UINT EngineAffinity;
  UINT Flags;
  PVOID pPrivateDriverData;
  UINT PrivateDriverDataSize;
  /* Embedded in the record, unlike pInfo in DXGKARG_CREATEDEVICE, which is a pointer. The driver
     writes its buffer and list sizes straight into it. */
  DXGK_CONTEXTINFO ContextInfo;
} DXGKARG_CREATECONTEXT;

/* ---------------------------------------------------------------- allocations */

/* DXGK_ALLOCATIONINFOFLAGS bits. */
#define DXGK_ALLOC_CPU_VISIBLE 0x1u
#define DXGK_ALLOC_PERMANENT_SYS_MEM 0x2u
#define DXGK_ALLOC_CACHED 0x4u
/* The bit values are not consecutive: 0x8 is skipped here, and there are further gaps below. They
   are fixed by the interface and cannot be renumbered. */
#define DXGK_ALLOC_EXISTING_SYS_MEM 0x10u
#define DXGK_ALLOC_SWIZZLED 0x80u
#define DXGK_ALLOC_LINK_MIRRORED 0x1000u
#define DXGK_ALLOC_LINK_INSTANCED 0x2000u

typedef struct _DXGK_ALLOCATIONINFO {
  PVOID pPrivateDriverData;
  UINT PrivateDriverDataSize;
  UINT Alignment;
  SIZE_T Size;
  SIZE_T PitchAlignedSize;
  UINT HintedBank;
  /* Segment 2 as first choice and segment 1 as second gives 2 + (1 << 6) = 66; setting the first
     choice's direction bit adds 32. */
  UINT PreferredSegment; /* bits 0-4 segment id, bit 5 direction, bits 6-10 and 11 the second choice */
  /* A bit mask, unlike the ids in PreferredSegment: segment 1 is bit 0 and segment 2 is bit 1, so
     both together are 0x3. */
  UINT SupportedReadSegmentSet;
  UINT SupportedWriteSegmentSet;
  UINT EvictionSegmentSet;
  UINT MaximumRenamingListLength;
  /* Written by the driver with its own handle, which comes back in the destroy, describe and
     swizzling-range records. */
  HANDLE hAllocation;
  UINT Flags;
  PVOID pAllocationUsageHint;
  UINT AllocationPriority;
} DXGK_ALLOCATIONINFO;

#define DXGK_CREATEALLOCATION_RESOURCE 0x1u
#define DXGK_CREATEALLOCATION_STANDARD 0x2u /* the graphics kernel's own standard allocation */

typedef struct _DXGKARG_CREATEALLOCATION {
  const VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  UINT NumAllocations;
  DXGK_ALLOCATIONINFO* pAllocationInfo;
  /* Matters when Flags has DXGK_CREATEALLOCATION_RESOURCE, which groups the allocations under one
     resource. */
  HANDLE hResource;
  UINT Flags;
} DXGKARG_CREATEALLOCATION;

/* With this bit the driver frees hResource as well as the listed allocations; without it the
   resource lives on. */
#define DXGK_DESTROYALLOCATION_DESTROY_RESOURCE 0x1u

typedef struct _DXGKARG_DESTROYALLOCATION {
  UINT NumAllocations;
  const HANDLE* pAllocationList;
  HANDLE hResource;
  UINT Flags;
} DXGKARG_DESTROYALLOCATION;

/* A fraction holds rates that no whole number can: 60000 / 1001 is about 59.94 Hz. */
typedef struct _D3DDDI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
} D3DDDI_RATIONAL;

typedef struct _DXGKARG_DESCRIBEALLOCATION {
  HANDLE hAllocation;
  UINT Width;
  UINT Height;
  D3DDDIFORMAT Format;
  UINT MultisampleNumSamples;
  UINT MultisampleNumQualityLevels;
  D3DDDI_RATIONAL RefreshRate;
} DXGKARG_DESCRIBEALLOCATION;

typedef enum _D3DKMDT_STANDARDALLOCATION_TYPE {
  /* Numbering starts at 1, so a zeroed record does not name a valid type. */
  D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE = 1,
  D3DKMDT_STANDARDALLOCATION_SHADOWSURFACE = 2,
  D3DKMDT_STANDARDALLOCATION_STAGINGSURFACE = 3,
  D3DKMDT_STANDARDALLOCATION_GDISURFACE = 4
} D3DKMDT_STANDARDALLOCATION_TYPE;

typedef struct _D3DKMDT_SHAREDPRIMARYSURFACEDATA {
  UINT Width;
  UINT Height;
  D3DDDIFORMAT Format;
  D3DDDI_RATIONAL RefreshRate;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
} D3DKMDT_SHAREDPRIMARYSURFACEDATA;

typedef struct _D3DKMDT_SHADOWSURFACEDATA {
  UINT Width;
  UINT Height;
  D3DDDIFORMAT Format;
  /* Bytes from one row to the next, chosen by the driver. A row of 100 four-byte pixels needs 400
     bytes; with a 256-byte alignment the pitch would be 512. */
  UINT Pitch; /* out */
} D3DKMDT_SHADOWSURFACEDATA;

typedef struct _D3DKMDT_STAGINGSURFACEDATA {
  UINT Width;
  UINT Height;
  UINT Pitch; /* out */
} D3DKMDT_STAGINGSURFACEDATA;

typedef enum _D3DKMDT_GDISURFACETYPE {
  D3DKMDT_GDISURFACE_INVALID = 0,
  D3DKMDT_GDISURFACE_TEXTURE = 1,
  D3DKMDT_GDISURFACE_STAGING_CPUVISIBLE = 2,
  D3DKMDT_GDISURFACE_STAGING = 3,
  D3DKMDT_GDISURFACE_LOOKUPTABLE = 4,
  D3DKMDT_GDISURFACE_EXISTINGSYSMEM = 5
} D3DKMDT_GDISURFACETYPE;

typedef struct _D3DKMDT_GDISURFACEDATA {
  UINT Width;
  UINT Height;
  D3DDDIFORMAT Format;
  /* Held as UINT instead of the enum type, which keeps the field at 32 bits whatever size a
     compiler gives the enum. */
  UINT Type; /* D3DKMDT_GDISURFACETYPE */
  UINT Flags;
  UINT Pitch; /* out */
} D3DKMDT_GDISURFACEDATA;

typedef struct _DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA {
  /* Selects the valid member of the union below. Reading another member would interpret the record
     with the wrong layout. */
  D3DKMDT_STANDARDALLOCATION_TYPE StandardAllocationType;
  union {
    D3DKMDT_SHAREDPRIMARYSURFACEDATA* pCreateSharedPrimarySurfaceData;
    D3DKMDT_SHADOWSURFACEDATA* pCreateShadowSurfaceData;
    D3DKMDT_STAGINGSURFACEDATA* pCreateStagingSurfaceData;
    D3DKMDT_GDISURFACEDATA* pCreateGdiSurfaceData;
  };
  VOID* pAllocationPrivateDriverData;
  /* When the data pointers are null the driver returns the sizes it needs here and in
     ResourcePrivateDriverDataSize; a later call passes buffers of those sizes to fill. */
  UINT AllocationPrivateDriverDataSize;
  VOID* pResourcePrivateDriverData;
  UINT ResourcePrivateDriverDataSize;
} DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA;

typedef struct _DXGK_OPENALLOCATIONINFO {
  /* The kernel's 32-bit handle, not the driver's pointer-sized HANDLE from creation. The two types
     must not be mixed. */
  D3DKMT_HANDLE hAllocation;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  /* Filled in by the driver for each opened allocation; pOpenHandleList hands the same values back
     on closing. */
  HANDLE hDeviceSpecificAllocation;
} DXGK_OPENALLOCATIONINFO;

typedef struct _DXGKARG_OPENALLOCATION {
  UINT NumAllocations;
  DXGK_OPENALLOCATIONINFO* pOpenAllocation;
  VOID* pPrivateDriverData;
  UINT PrivateDriverSize;
  UINT Flags;
} DXGKARG_OPENALLOCATION;

typedef struct _DXGKARG_CLOSEALLOCATION {
  UINT NumAllocations;
  const HANDLE* pOpenHandleList;
} DXGKARG_CLOSEALLOCATION;

typedef enum _DXGK_HANDLE_TYPE {
  DXGK_HANDLE_ALLOCATION = 1,
  DXGK_HANDLE_RESOURCE = 2
} DXGK_HANDLE_TYPE;

typedef struct _DXGKARGCB_GETHANDLEDATA {
  D3DKMT_HANDLE hObject;
  /* Says whether hObject names an allocation or a resource, since the handle value itself does not
     show it. */
  DXGK_HANDLE_TYPE Type;
  UINT Flags;
} DXGKARGCB_GETHANDLEDATA;

typedef struct _DXGKARG_STOPCAPTURE {
  HANDLE hAllocation;
  UINT hCaptureBuffer;
} DXGKARG_STOPCAPTURE;

/* ---------------------------------------------------------------- unswizzling ranges */

#define STATUS_GRAPHICS_ALLOCATION_BUSY ((NTSTATUS)0xC01E0102L)
/* The cast makes these codes negative, so NT_SUCCESS treats them as failures. */
#define STATUS_GRAPHICS_UNSWIZZLING_APERTURE_UNAVAILABLE ((NTSTATUS)0xC01E0107L)
#define STATUS_GRAPHICS_UNSWIZZLING_APERTURE_UNSUPPORTED ((NTSTATUS)0xC01E0108L)

typedef struct _DXGKARG_ACQUIRESWIZZLINGRANGE {
  HANDLE hAllocation;
  UINT PrivateDriverData;
  /* The release record names the same RangeId, which pairs it with this acquisition. */
  UINT RangeId;
  UINT SegmentId;
  SIZE_T RangeSize;
  PHYSICAL_ADDRESS CPUTranslatedAddress;
} DXGKARG_ACQUIRESWIZZLINGRANGE;

typedef struct _DXGKARG_RELEASESWIZZLINGRANGE {
  HANDLE hAllocation;
  UINT PrivateDriverData;
  UINT RangeId;
} DXGKARG_RELEASESWIZZLINGRANGE;

/* ---------------------------------------------------------------- linked adapters */

/* The scan-line query of one target. */
typedef struct _DXGKARG_GETSCANLINE {
  D3DDDI_VIDEO_PRESENT_TARGET_ID VidPnTargetId;
  /* A single byte; three bytes of padding follow, so ScanLine lies at offset 8. */
  BOOLEAN InVerticalBlank;
  UINT ScanLine;
} DXGKARG_GETSCANLINE;

typedef struct _DXGKARG_LINKDEVICE {
  ULONG ChainUid;
  ULONG NumberOfLinksInChain;
  BOOLEAN LeadLink;
} DXGKARG_LINKDEVICE, LINKED_DEVICE;

/* ---------------------------------------------------------------- escape */

typedef struct _DXGKARG_ESCAPE {
  HANDLE hDevice;
  UINT Flags; /* bit 0 HardwareAccess */
  /* The layout is private to the driver and its user-mode side, so PrivateDriverDataSize is the
     one bound this record gives for reading it. */
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
  HANDLE hContext;
} DXGKARG_ESCAPE;

#endif /* ZT_DXGK_MEMORY_H */

/* The graphics kernel's paging and timeout-recovery DDI records:
 * BuildPagingBuffer with its operations, QueryCurrentFence and
 * CollectDbgInfo. Our own declarations; field order is the platform's,
 * widths are x86_64. */
#ifndef ZT_DXGK_PAGING_H
#define ZT_DXGK_PAGING_H

#include "dxgk/dxgk_memory.h"

typedef enum _DXGK_BUILDPAGINGBUFFER_OPERATION {
  DXGK_OPERATION_TRANSFER = 0,
  DXGK_OPERATION_FILL = 1,
  DXGK_OPERATION_DISCARD_CONTENT = 2,
  DXGK_OPERATION_READ_PHYSICAL = 3,
  DXGK_OPERATION_WRITE_PHYSICAL = 4,
  DXGK_OPERATION_MAP_APERTURE_SEGMENT = 5,
  DXGK_OPERATION_UNMAP_APERTURE_SEGMENT = 6,
  DXGK_OPERATION_SPECIAL_LOCK_TRANSFER = 7,
  /* Keeps the type 32 bits wide: the graphics kernel may pass any value. */
  DXGK_OPERATION_FORCE_UINT = 0x7FFFFFFF
} DXGK_BUILDPAGINGBUFFER_OPERATION;

/* Transfer flags. */
#define DXGK_TRANSFERFLAGS_SWIZZLE 0x1u
#define DXGK_TRANSFERFLAGS_UNSWIZZLE 0x2u
/* Map flags. */
#define DXGK_MAPAPERTUREFLAGS_CACHECOHERENT 0x1u

/* One end of a transfer: a segment address, or an MDL when the segment id
 * is 0 (system memory). */
typedef struct _DXGK_TRANSFER_END {
  UINT SegmentId;
  union {
    PHYSICAL_ADDRESS SegmentAddress;
    PMDL pMdl;
  };
} DXGK_TRANSFER_END;

typedef struct _DXGK_BUILDPAGINGBUFFER_TRANSFER {
  HANDLE hAllocation;
  UINT TransferOffset;
  SIZE_T TransferSize;
  DXGK_TRANSFER_END Source;
  DXGK_TRANSFER_END Destination;
  UINT Flags; /* DXGK_TRANSFERFLAGS_* */
  UINT MdlOffset;
} DXGK_BUILDPAGINGBUFFER_TRANSFER;

typedef struct _DXGK_BUILDPAGINGBUFFER_FILL {
  HANDLE hAllocation;
  SIZE_T FillSize;
  UINT FillPattern;
  struct {
    UINT SegmentId;
    PHYSICAL_ADDRESS SegmentAddress;
  } Destination;
} DXGK_BUILDPAGINGBUFFER_FILL;

typedef struct _DXGK_BUILDPAGINGBUFFER_DISCARDCONTENT {
  HANDLE hAllocation;
  UINT SegmentId;
  PHYSICAL_ADDRESS SegmentAddress;
} DXGK_BUILDPAGINGBUFFER_DISCARDCONTENT;

typedef struct _DXGK_BUILDPAGINGBUFFER_MAPAPERTURESEGMENT {
  HANDLE hDevice;
  HANDLE hAllocation;
  UINT SegmentId;
  SIZE_T OffsetInPages;
  SIZE_T NumberOfPages;
  PMDL pMdl;
  UINT Flags; /* DXGK_MAPAPERTUREFLAGS_* */
  ULONG MdlOffset;
} DXGK_BUILDPAGINGBUFFER_MAPAPERTURESEGMENT;

typedef struct _DXGK_BUILDPAGINGBUFFER_UNMAPAPERTURESEGMENT {
  HANDLE hDevice;
  HANDLE hAllocation;
  UINT SegmentId;
  SIZE_T OffsetInPages;
  SIZE_T NumberOfPages;
  PHYSICAL_ADDRESS DummyPage;
} DXGK_BUILDPAGINGBUFFER_UNMAPAPERTURESEGMENT;

typedef struct _DXGKARG_BUILDPAGINGBUFFER {
  VOID* pDmaBuffer;
  UINT DmaSize;
  VOID* pDmaBufferPrivateData;
  UINT DmaBufferPrivateDataSize;
  DXGK_BUILDPAGINGBUFFER_OPERATION Operation;
  UINT MultipassOffset;
  union {
    DXGK_BUILDPAGINGBUFFER_TRANSFER Transfer;
    DXGK_BUILDPAGINGBUFFER_FILL Fill;
    DXGK_BUILDPAGINGBUFFER_DISCARDCONTENT DiscardContent;
    DXGK_BUILDPAGINGBUFFER_MAPAPERTURESEGMENT MapApertureSegment;
    DXGK_BUILDPAGINGBUFFER_UNMAPAPERTURESEGMENT UnmapApertureSegment;
  };
  HANDLE hSystemContext; /* the driver's paging context, or null */
} DXGKARG_BUILDPAGINGBUFFER;

typedef struct _DXGKARG_QUERYCURRENTFENCE {
  UINT NodeOrdinal;
  UINT EngineOrdinal;
  UINT CurrentFence;
} DXGKARG_QUERYCURRENTFENCE;

typedef struct _DXGKARG_COLLECTDBGINFO {
  ULONG Reason;
  VOID* pBuffer;
  SIZE_T BufferSize;
} DXGKARG_COLLECTDBGINFO;

#endif /* ZT_DXGK_PAGING_H */

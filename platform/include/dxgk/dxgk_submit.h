/* The graphics kernel's submission-side DDI records: Render, Patch and
 * SubmitCommand with the allocation list they carry. Our own declarations;
 * field order is the platform's, widths are x86_64. */
#ifndef ZT_DXGK_SUBMIT_H
#define ZT_DXGK_SUBMIT_H

#include "dxgk/dxgk_memory.h"
#include "win/d3dkmthk.h"

/* One entry of the allocation list the graphics kernel hands the driver. */
typedef struct _DXGK_ALLOCATIONLIST {
  HANDLE hDeviceSpecificAllocation;
  UINT Flags; /* bit 0 WriteOperation, bits 1-5 SegmentId */
  PHYSICAL_ADDRESS PhysicalAddress;
} DXGK_ALLOCATIONLIST;

#define DXGK_ALLOCATIONLIST_SEGMENT(entry) (((entry)->Flags >> 1) & 0x1Fu)

typedef struct _DXGKARG_RENDER {
  const VOID* pCommand;
  UINT CommandLength;
  VOID* pDmaBuffer;
  UINT DmaSize;
  VOID* pDmaBufferPrivateData;
  UINT DmaBufferPrivateDataSize;
  DXGK_ALLOCATIONLIST* pAllocationList;
  UINT AllocationListSize;
  D3DDDI_PATCHLOCATIONLIST* pPatchLocationListIn;
  UINT PatchLocationListInSize;
  D3DDDI_PATCHLOCATIONLIST* pPatchLocationListOut;
  UINT PatchLocationListOutSize;
  UINT MultipassOffset;
  UINT DmaBufferSegmentId;
  PHYSICAL_ADDRESS DmaBufferPhysicalAddress;
} DXGKARG_RENDER;

#define DXGK_PATCHFLAGS_PAGING 0x1u

typedef struct _DXGKARG_PATCH {
  HANDLE hContext;
  UINT DmaBufferSegmentId;
  PHYSICAL_ADDRESS DmaBufferPhysicalAddress;
  VOID* pDmaBuffer;
  UINT DmaBufferSize;
  UINT DmaBufferSubmissionStartOffset;
  UINT DmaBufferSubmissionEndOffset;
  VOID* pDmaBufferPrivateData;
  UINT DmaBufferPrivateDataSize;
  UINT DmaBufferPrivateDataSubmissionStartOffset;
  UINT DmaBufferPrivateDataSubmissionEndOffset;
  const DXGK_ALLOCATIONLIST* pAllocationList;
  UINT AllocationListSize;
  const D3DDDI_PATCHLOCATIONLIST* pPatchLocationList;
  UINT PatchLocationListSize;
  UINT PatchLocationListSubmissionStart;
  UINT PatchLocationListSubmissionLength;
  UINT SubmissionFenceId;
  UINT Flags; /* DXGK_PATCHFLAGS_* */
  UINT EngineOrdinal;
} DXGKARG_PATCH;

typedef struct _DXGKARG_SUBMITCOMMAND {
  HANDLE hContext;
  UINT DmaBufferSegmentId;
  PHYSICAL_ADDRESS DmaBufferPhysicalAddress;
  UINT DmaBufferSubmissionStartOffset;
  UINT DmaBufferSubmissionEndOffset;
  VOID* pDmaBufferPrivateData;
  UINT DmaBufferPrivateDataSize;
  UINT DmaBufferPrivateDataSubmissionStartOffset;
  UINT DmaBufferPrivateDataSubmissionEndOffset;
  UINT SubmissionFenceId;
  UINT VidPnSourceId;
  UINT FlipInterval;
  UINT Flags; /* bit 0 Null, bit 1 Flip */
  UINT EngineOrdinal;
} DXGKARG_SUBMITCOMMAND;

typedef struct _DXGKARG_PREEMPTCOMMAND {
  UINT PreemptionFenceId;
  UINT NodeOrdinal;
  UINT EngineOrdinal;
} DXGKARG_PREEMPTCOMMAND;

#endif /* ZT_DXGK_SUBMIT_H */

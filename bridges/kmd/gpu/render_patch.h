// Render and Patch: the per-buffer record they leave for submission and the
// services they share with flip.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dxgk/dxgk_present.h>
#include <dxgk/dxgk_submit.h>

#include "gpu/kmd_gpu.h"

// What Render and Patch record for the submission of one DMA buffer, in the
// graphics kernel's private data of the buffer.
struct DmaBufferPrivateData {
  void* buffer;                // the DMA buffer (Patch: the buffer actually patched)
  uint32_t hwContextBufferId;  // from the header, 0 without one
  uint32_t submission;         // the context's submission counter
  uint32_t flags;              // bit 0 Render, bit 4 keep the HW context address current, bits 5-8 video frame
  uint32_t hwContextAddress;
  uint32_t patchCount;
  uint32_t reserved0;
  void* context;  // the KmdContext
  uint32_t privateDma;
  uint32_t reserved1;
  void* privateStream;      // kernel mapping of the stream in the private allocation
  uint64_t privateAddress;  // physical address of the private allocation
  uint32_t commandLength;
  uint32_t commandOffset;
  // Present: the rectangle {left, top, right, bottom} each source 0-2 grew
  // ({-1, -1, 0, 0} when none) and the mask of those sources (bit = source);
  // submission merges them into the sources' dirty boxes.
  uint32_t presentRects[kPresentSources][4];
  uint32_t sourceMask;
  uint32_t spare;
};
// With 64-bit pointers the fields take 124 bytes: the record is 128.
static_assert(sizeof(DmaBufferPrivateData) == 128, "the DMA buffer record is 128 bytes");
static_assert(offsetof(DmaBufferPrivateData, context) == 32 && offsetof(DmaBufferPrivateData, commandLength) == 64 &&
                  offsetof(DmaBufferPrivateData, presentRects) == 72 && offsetof(DmaBufferPrivateData, sourceMask) == 120,
              "fields in their fixed places");

HwContextBuffer* ZtgmFindHwContextBuffer(KmdContext* context, uint32_t id);
uint32_t ZtgmLookupScanoutRecord(AdapterContext* adapter, KmdAllocation* allocation, uint32_t addressLow,
                                 uint32_t addressHigh, uint32_t source, BOOLEAN assign);
// Writes one patch entry's address into `buffer` (bounds checked by callers).
void PatchDmaBuffer_st(AdapterContext* adapter, uint8_t* buffer, const D3DDDI_PATCHLOCATIONLIST* entry,
                       const DXGK_ALLOCATIONLIST* listEntry);
// Patches now the entries from `first` up to `end` that name allocation-list
// entry `index`, and marks them (offset 0xFFFFFFFF) so that the later patch of
// the buffer passes them over: a pass's own target keeps its address while
// the entry is lent to the primary again.
void ZtgmPatchEntriesNow(AdapterContext* adapter, uint8_t* buffer, D3DDDI_PATCHLOCATIONLIST* first,
                         const D3DDDI_PATCHLOCATIONLIST* end, uint32_t index, const DXGK_ALLOCATIONLIST* listEntry);

// The fields of a present that a pass of its own borrows (allocation-list
// entries 1 and 2, the rectangles, the sub-rectangles, the flags and the
// multipass offset), kept to be put back after the pass.
struct PresentArgsKept {
  DXGK_ALLOCATIONLIST source;
  DXGK_ALLOCATIONLIST target;
  RECT dst;
  RECT src;
  UINT subCount;
  UINT flags;
  UINT multipass;
  const RECT* subs;
};
PresentArgsKept ZtgmKeepPresentArgs(const DXGKARG_PRESENT* p);
void ZtgmRestorePresentArgs(DXGKARG_PRESENT* p, const PresentArgsKept& kept);
NTSTATUS ZtGRender_mrd_Share(DXGKARG_RENDER* args, HANDLE hContext);

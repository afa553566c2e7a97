// Stand-ins of the single-adapter GART mapping, of the engine code and the
// retired fence list that submission keeps, and of the fence report of the
// interrupt code, until that code lands: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/paging_buffer.h"

uint32_t g_ztEngineCode;

BOOLEAN ZtgmMapApertureSegmentPages(AdapterContext*, PMDL, ULONG, ULONG, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmMapApertureSegmentPages");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmMapApertureSegmentPages", TRUE));
}

BOOLEAN ZtgmUnmapApertureSegmentPages(AdapterContext*, ULONG, ULONG, ULONGLONG, UCHAR) {
  ZtgmStubRecord("ZtgmUnmapApertureSegmentPages");
  return TRUE;
}

BOOLEAN ZtgmNotifyFenceProgress(AdapterContext*) {
  ZtgmStubRecord("ZtgmNotifyFenceProgress");
  return FALSE;
}

void ZtgmFreeRetiredEntries(AdapterContext*) { ZtgmStubRecord("ZtgmFreeRetiredEntries"); }
